/*
 * Checks that the PDF manual is copied from the embedded resource into a folder per program
 * version and then opened, and what the about box shows. The tests call openManual or
 * openManualFrom, then read the prompts recorded by TlPrompt, the URLs recorded by TlDesktop and
 * the bytes of the copy. The target path follows the application version, so a test sets the
 * version before it asks manualCopyPath for the path. Copies are real files that outlast a test,
 * so a test that needs a certain starting state creates it first.
 */
#include "app/manual.h"
#include "core/prompt.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUrl>

namespace {

const QString resourcePath = QStringLiteral(":/help/Lumetta-Handbuch.pdf");

// A file that cannot be opened reads as empty. embeddedManualIsPdf proves that the resource has
// content, so comparing a copy with it cannot pass on two failed reads.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The result of mkpath is not checked because a missing folder makes open fail anyway. The QFile
// is closed and flushed on return, so the caller can read the bytes at once.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestManual : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void embeddedManualIsPdf();
    void copiedOnceAndOpened();
    void damagedCopyIsReplaced();
    void newVersionNewFolder();
    void failures_data();
    void failures();
    void aboutBox();
};

// Runs before each test and each data row. The version is application-wide and several tests
// change it, so it has to be set back here.
void TestManual::init()
{
    TlTest::resetPrompts();
    QCoreApplication::setApplicationVersion(QStringLiteral("0.10.0"));
}

void TestManual::embeddedManualIsPdf()
{
    const QByteArray bytes = readAll(resourcePath);
    QVERIFY(bytes.startsWith("%PDF-"));
    QVERIFY(bytes.size() > 2000);
}

void TestManual::copiedOnceAndOpened()
{
    const QString target = manualCopyPath();
    QCOMPARE(target, QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                         QStringLiteral("/Hilfe/0.10.0/Lumetta-Handbuch.pdf"));
    // Makes the first openManual call write the file even if an earlier run left a copy. Nothing
    // is checked, since there may be no file to remove.
    QFile::remove(target);

    openManual(nullptr);
    QVERIFY(TlPrompt::shown().isEmpty());
    QCOMPARE(readAll(target), readAll(resourcePath));
    QCOMPARE(TlDesktop::openedUrls(), QList<QUrl>{QUrl::fromLocalFile(target)});

    // An unchanged copy is not written again.
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    {
        // A back-dated file makes a rewrite visible: writing it again would move the time from
        // three days ago to now.
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    openManual(nullptr);
    // Compared in whole seconds because file systems may store times more coarsely than
    // milliseconds.
    QCOMPARE(QFileInfo(target).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    QCOMPARE(TlDesktop::openedUrls().size(), 2);
    QVERIFY(TlPrompt::shown().isEmpty());
}

// Two kinds of damage: half the length, then a changed letter. "Lumetta" and "Lumetto" are equally
// long, so comparing sizes alone would not notice the second.
void TestManual::damagedCopyIsReplaced()
{
    const QString target = manualCopyPath();
    const QByteArray original = readAll(resourcePath);
    QVERIFY(writeFile(target, original.left(original.size() / 2))); // cut short
    openManual(nullptr);
    QCOMPARE(readAll(target), original);
    QVERIFY(writeFile(target, QByteArray(original).replace("Lumetta", "Lumetto")));
    openManual(nullptr);
    QCOMPARE(readAll(target), original);
    QVERIFY(TlPrompt::shown().isEmpty());
}

void TestManual::newVersionNewFolder()
{
    openManual(nullptr);
    const QString oldCopy = manualCopyPath();
    QCoreApplication::setApplicationVersion(QStringLiteral("0.11.0"));
    const QString newCopy = manualCopyPath();
    QVERIFY(newCopy != oldCopy);
    QVERIFY(newCopy.contains(QStringLiteral("/Hilfe/0.11.0/")));
    openManual(nullptr);
    QVERIFY(QFile::exists(oldCopy));
    QCOMPARE(readAll(newCopy), readAll(resourcePath));
    QCOMPARE(TlDesktop::openedUrls().last(), QUrl::fromLocalFile(newCopy));
}

void TestManual::failures_data()
{
    // "warning" may hold %1 for the native path of the copy. "opened" tells whether the viewer
    // callback is reached, which is so only in the last row.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("opened");
    QTest::newRow("missing resource") << "missing"
                                      << "Das Handbuch fehlt in dieser Programmversion." << false;
    QTest::newRow("not a PDF") << "notPdf"
                               << "Das Handbuch konnte nicht bereitgestellt werden." << false;
    QTest::newRow("folder cannot be made") << "blockedFolder"
                                           << "Das Handbuch konnte nicht bereitgestellt werden." << false;
    QTest::newRow("copy cannot be saved") << "blockedFile"
                                          << "Das Handbuch konnte nicht gespeichert werden: %1" << false;
    QTest::newRow("no PDF program")
        << "noViewer"
        << "Kein PDF-Programm konnte das Handbuch öffnen. Die Datei liegt hier:\n%1" << true;
}

void TestManual::failures()
{
    QFETCH(QString, failure);
    QFETCH(QString, warning);
    QFETCH(bool, opened);

    // A version folder of its own per case.
    QCoreApplication::setApplicationVersion(QStringLiteral("9.") + failure);
    // Read after the version change: the row "missing" runs as version "9.missing", so an obstacle
    // left by one row is not in the way of another.
    const QString target = manualCopyPath();
    const QString folder = QFileInfo(target).absolutePath();
    QString source = resourcePath;
    bool viewerWorks = true;
    if (failure == QStringLiteral("missing")) {
        source = QStringLiteral(":/help/Fehlt.pdf");
    } else if (failure == QStringLiteral("notPdf")) {
        source = TlTest::environmentRoot() + QStringLiteral("/kein.pdf");
        QVERIFY(writeFile(source, "<html>kein PDF</html>"));
    } else if (failure == QStringLiteral("blockedFolder")) {
        // Creates only the parent. A plain file then takes the version folder's name, so that
        // folder cannot be made.
        QDir().mkpath(QFileInfo(folder).absolutePath());
        QVERIFY(writeFile(folder, "a file where the version folder belongs"));
    } else if (failure == QStringLiteral("blockedFile")) {
        QVERIFY(QDir().mkpath(target)); // a folder in place of the file
    } else {
        // The row "noViewer": source and target are fine, only the callback reports failure.
        viewerWorks = false;
    }

    int openCalls = 0;
    openManualFrom(nullptr, source, [&](const QUrl &) {
        ++openCalls;
        return viewerWorks;
    });

    QCOMPARE(TlPrompt::shown().size(), 1);
    const TlPrompt::Shown shown = TlPrompt::shown().first();
    QCOMPARE(shown.kind, QStringLiteral("warning"));
    QCOMPARE(shown.title, QStringLiteral("PDF-Handbuch"));
    // arg is called only where there is a %1, because QString::arg warns when the marker is
    // missing.
    QCOMPARE(shown.text, warning.contains(QStringLiteral("%1"))
                             ? warning.arg(QDir::toNativeSeparators(target))
                             : warning);
    QCOMPARE(openCalls > 0, opened);
    if (failure == QStringLiteral("notPdf") || failure == QStringLiteral("missing"))
        QVERIFY(!QFile::exists(target));
    // The warning names the path of the copy, so the file must be there and complete although no
    // viewer took it.
    if (failure == QStringLiteral("noViewer"))
        QCOMPARE(readAll(target), readAll(resourcePath));
}

void TestManual::aboutBox()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("0.10.0 <beta>"));
    QString title;
    QString text;
    // Starts as plain text so that the later check for rich text fails if the handler never sees a
    // message box.
    Qt::TextFormat format = Qt::PlainText;
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (box) {
            title = box->windowTitle();
            text = box->text();
            format = box->textFormat();
        }
        return int(QMessageBox::Ok);
    });
    showAboutBox(nullptr);
    // The handler refers to local variables of this test and must be gone before they are.
    TlPrompt::setDialogHandler(nullptr);
    QCOMPARE(title, QStringLiteral("Über Lumetta"));
    QCOMPARE(format, Qt::RichText);
    QVERIFY(text.startsWith(QStringLiteral("<h3>Lumetta</h3>")));
    QVERIFY(text.contains(QStringLiteral("Version 0.10.0 &lt;beta&gt;<br>")));
    QVERIFY(text.contains(QStringLiteral("Ersteller: Tolvanis-Team<br>Entwicklungsjahr: 2026")));
    QVERIFY(
        text.endsWith(QStringLiteral("<p>Das Benutzerhandbuch findest du im Menü Hilfe oder über F1.</p>")));
}

TL_TEST_MAIN(TestManual)
#include "tst_manual.moc"
