/*
 * Drives TlBackupWidget the way a user would, by clicking its buttons while queued answers stand
 * in for folder dialogs and message boxes, then checks status text, progress bar, recorded prompts
 * and the folders on disk. One database and one good backup are built up front, and tests that
 * need a backup work on copies of it. In the restore tests a stub shell script records how it was
 * called, and a counter takes the place of quitting the program. Answers must be queued before the
 * click that uses them, and results of a run are awaited by polling through the event loop. The
 * last test lets a separate helper process perform the real quit.
 */
#include "tests/support/test_env.h"
#include "tests/support/test_files.h"

#include "backup/backup_format.h"
#include "backup/backup_restore.h"
#include "backup/backup_writer.h"
#include "backup/ui/backup_page.h"
#include "core/prompt.h"
#include "core/test_seams.h"
#include "output/template_store.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <QUuid>

namespace {

// Walks files only, so empty folders are not recreated. A failing QVERIFY returns from this
// function alone: the test is marked as failed, but the caller carries on with a partial copy.
void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // The path below the source folder is kept, so Eingangsbelege/2026/beleg.pdf ends up under
        // the same subfolders of the target.
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        // QFile::copy creates no folders and does not overwrite, so the parent must exist first
        // and the target tree should be fresh.
        QDir().mkpath(QFileInfo(target).absolutePath());
        QVERIFY(QFile::copy(source, target));
    }
}

// Returns bare folder names, not paths; callers join them with the location again. A location that
// does not exist gives an empty list.
QStringList backupFolders(const QString &location)
{
    return QDir(location).entryList({QStringLiteral("TL_Backup_*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// Stands in for the restore script: records its working folder and arguments beside itself.
QString writeStubScript(const QString &folder)
{
    // The space in the name makes the tests notice if the script path is ever split into two
    // arguments.
    const QString path = QDir(folder).filePath(QStringLiteral("stub skript.sh"));
    // The first recorded line is the working folder, followed by one line per argument. Everything
    // goes to a temporary file that is then renamed, so a polling test sees either no args.txt or
    // a complete one.
    TlTest::writeFile(
        path, "out=\"$(dirname \"$0\")/args.txt\"\n"
              "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >\"$out.tmp\" && mv \"$out.tmp\" "
              "\"$out\"\n");
    return path;
}

// An empty list means to the tests that the script has not run. Skipping empty parts removes the
// piece after the last newline, but it would also hide an argument that is an empty string.
QStringList recordedCall(const QString &stubFolder)
{
    return QString::fromUtf8(TlTest::readFile(QDir(stubFolder).filePath(QStringLiteral("args.txt"))))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// This and the next two helpers rely on object names set by the page. Renaming one there makes
// findChild return null here, so both sides must change together.
QLineEdit *locationEdit(TlBackupWidget *page)
{
    return page->findChild<QLineEdit *>(QStringLiteral("tl_backup_location"));
}

QProgressBar *progressBar(TlBackupWidget *page)
{
    return page->findChild<QProgressBar *>(QStringLiteral("tl_backup_progress"));
}

QString statusText(TlBackupWidget *page)
{
    return page->findChild<QLabel *>(QStringLiteral("tl_backup_status"))->text();
}

// These must be disabled during a run. "Ordner wählen …" is left out on purpose, because the
// location may still be changed while a backup is running.
const QStringList kGuardedButtons{
    QStringLiteral("Jetzt sichern"), QStringLiteral("Sicherung wiederherstellen …"),
    QStringLiteral("Sicherung prüfen …"), QStringLiteral("Zusatzdateien übernehmen …")};

} // namespace

// Qt Test calls initTestCase once, then init before each test function and each data row. A slot
// ending in _data supplies the rows for the slot of the same name. Helpers stay above the slots
// section so that they are not run as tests.
class TestBackupPage : public QObject
{
    Q_OBJECT

    QString m_root;
    QString m_databasePath;
    // Shared by the tests and never changed by them; anything that damages a backup or hands one
    // to the page takes a copy first.
    QString m_goodBackup;
    // Counts calls of the replaced quit action since the last init().
    int m_quits = 0;

    // Eight hex digits of a new UUID follow the name, as in Stub_1a2b3c4d, so data rows asking for
    // the same name do not see each other's files.
    QString freshFolder(const QString &name)
    {
        const QString path = QDir(m_root).filePath(name + QLatin1Char('_') +
                                                   QUuid::createUuid().toString(QUuid::Id128).left(8));
        QDir().mkpath(path);
        return path;
    }

    // The copy does not carry the TL_Backup_ prefix, so the tests also expect the page to accept a
    // backup folder under another name.
    QString copyOfGoodBackup(const QString &name = QStringLiteral("Kopie"))
    {
        const QString copy = freshFolder(name);
        copyTree(m_goodBackup, copy);
        return copy;
    }

private slots:
    // A failure here makes Qt Test skip the test functions, which all build on the database path
    // and some on the good backup.
    void initTestCase()
    {
        m_root = TlTest::environmentRoot();
        // SQLite creates a missing database file but not a missing folder.
        QDir().mkpath(QDir(m_root).filePath(QStringLiteral("daten")));
        QSqlDatabase db = TlTest::openBootstrappedDatabase(QStringLiteral("daten/tolvanis.sqlite"));
        QVERIFY(db.isOpen());
        m_databasePath = db.databaseName();
        QSqlQuery insert(db);
        QVERIFY(insert.exec(QStringLiteral("INSERT INTO business_partners(name) VALUES('Malerei Vogt')")));
        // The tampered receipt row later overwrites a copy of this file with text of the same
        // length, so keep the two in step.
        TlTest::writeFile(QDir(m_root).filePath(QStringLiteral("daten/Eingangsbelege/2026/beleg.pdf")),
                          "%PDF beleg");

        const QString location = QDir(m_root).filePath(QStringLiteral("Vorrat"));
        const QString target = BackupFormat::newBackupFolderPath(location);
        QString error;
        QVERIFY2(createBackup(m_databasePath, location, target, QStringLiteral("vorrat"),
                              templatesFolderPath(), &error),
                 qPrintable(error));
        m_goodBackup = target;
        // The real action would close the test runner. It is set once for the whole run, and
        // init() resets only the counter.
        TestSeams::restoreQuitAction = [this] { ++m_quits; };
    }

    void init()
    {
        TlTest::resetPrompts();
        m_quits = 0;
        // restoreStartFailure points this at a program that does not exist; without the reset that
        // path would leak into later restore tests.
        TestSeams::restoreShellProgram.clear();
    }

    void initialState()
    {
        TlBackupWidget page(m_databasePath, QString());
        QVERIFY(locationEdit(&page)->isReadOnly());
        QVERIFY(locationEdit(&page)->text().endsWith(QStringLiteral("/Tolvanis-Sicherungen")));
        // A range up to 1 with value 0 is the idle, empty bar. A successful run leaves value 1, a
        // failed one goes back to 0.
        QCOMPARE(progressBar(&page)->maximum(), 1);
        QCOMPARE(progressBar(&page)->value(), 0);
        QCOMPARE(statusText(&page), QStringLiteral("Bereit."));
        QCOMPARE(TlTest::buttonByText(&page, QStringLiteral("Jetzt sichern"))->objectName(),
                 QStringLiteral("primaryButton"));
    }

    void blankLocationStartsNothing()
    {
        TlBackupWidget page(m_databasePath, QString());
        // setText works although the field is read-only for the user. The text is not empty, so
        // the page has to treat mere spaces as no location.
        locationEdit(&page)->setText(QStringLiteral("   "));
        TlTest::buttonByText(&page, QStringLiteral("Jetzt sichern"))->click();
        QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Sicherungsordner"),
                                 QStringLiteral("Bitte Speicherort auswählen.")));
        QVERIFY(!page.isBusy());
        QCOMPARE(statusText(&page), QStringLiteral("Bereit."));
    }

    void backupThroughPage()
    {
        TlBackupWidget page(m_databasePath, QString());
        const QString location = freshFolder(QStringLiteral("Ziel"));
        const QString later = freshFolder(QStringLiteral("Später"));
        locationEdit(&page)->setText(location);
        TlTest::buttonByText(&page, QStringLiteral("Jetzt sichern"))->click();

        // The result can only arrive through the event loop, so the busy state is seen here for sure.
        QVERIFY(page.isBusy());
        // With minimum and maximum both 0, QProgressBar shows its moving busy indicator instead of
        // a percentage.
        QCOMPARE(progressBar(&page)->maximum(), 0);
        for (const QString &text : kGuardedButtons)
            QVERIFY2(!TlTest::buttonByText(&page, text)->isEnabled(), qPrintable(text));
        QPushButton *choose = TlTest::buttonByText(&page, QStringLiteral("Ordner wählen …"));
        QVERIFY(choose->isEnabled());
        // The answer is taken by the folder dialog that the next click opens, so it has to be
        // queued first.
        TlPrompt::queueAnswer(later);
        choose->click();
        QCOMPARE(locationEdit(&page)->text(), later);
        TlTest::buttonByText(&page, QStringLiteral("Jetzt sichern"))->click(); // ignored while busy

        // Polls while running the event loop, which the result needs to arrive; a plain sleep
        // would block it.
        QTRY_VERIFY_WITH_TIMEOUT(!page.isBusy(), 60000);
        for (const QString &text : kGuardedButtons)
            QVERIFY(TlTest::buttonByText(&page, text)->isEnabled());
        QCOMPARE(progressBar(&page)->maximum(), 1);
        QCOMPARE(progressBar(&page)->value(), 1);
        const QStringList made = backupFolders(location);
        // One folder in the old location and none in the new one show two things: the run keeps
        // the location it started with, and the second click started nothing.
        QCOMPARE(made.size(), 1);
        QVERIFY(backupFolders(later).isEmpty());
        const QString target = QDir(location).filePath(made.first());
        QCOMPARE(statusText(&page), QStringLiteral("Sicherung abgeschlossen: %1").arg(target));
        QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Datensicherung"),
                                 QStringLiteral("Datenbank, Belege, Vorlagen und Einstellungen wurden "
                                                "gesichert.\n\n") +
                                     target));
    }

    void failedBackup()
    {
        TlBackupWidget page(m_databasePath, QString());
        // A location inside the receipts folder would back itself up.
        locationEdit(&page)->setText(
            QDir(m_root).filePath(QStringLiteral("daten/Eingangsbelege/Sicherungen")));
        TlTest::buttonByText(&page, QStringLiteral("Jetzt sichern"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page.isBusy(), 60000);
        // A failed run must leave the busy indicator too, otherwise the page would look as if it
        // were still working.
        QCOMPARE(progressBar(&page)->maximum(), 1);
        QCOMPARE(progressBar(&page)->value(), 0);
        QVERIFY(statusText(&page).startsWith(QStringLiteral("Sicherung fehlgeschlagen: ")));
        QVERIFY(
            TlTest::wasShown(QStringLiteral("critical"), QStringLiteral("Datensicherung fehlgeschlagen")));
    }

    // The column ok is the expected outcome and also selects the box kind, information or warning.
    // messagePart has to occur both in the status line and in the box.
    void checkThroughPage_data()
    {
        QTest::addColumn<bool>("takeOver");
        QTest::addColumn<bool>("withoutFileList");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("check") << false << false << true
                               << "Dateien der Datensicherung anhand ihrer Prüfsummen";
        // A plain check passes without Dateiliste.json, while taking over the extra files needs it
        // and must name the missing file in its message.
        QTest::newRow("check without file list") << false << true << true << "2 Dateien der Datensicherung";
        QTest::newRow("take-over") << true << false << true << "Dateien übernommen";
        QTest::newRow("take-over without file list") << true << true << false << "Dateiliste.json";
    }

    void checkThroughPage()
    {
        QFETCH(bool, takeOver);
        QFETCH(bool, withoutFileList);
        QFETCH(bool, ok);
        QFETCH(QString, messagePart);
        // Each row gets its own copy, because a row may delete the file list.
        const QString backup = copyOfGoodBackup();
        if (withoutFileList)
            QVERIFY(QFile::remove(QDir(backup).filePath(QStringLiteral("Zusatzdateien/Dateiliste.json"))));
        TlBackupWidget page(m_databasePath, QString());
        TlPrompt::queueAnswer(backup);
        TlTest::buttonByText(&page, takeOver ? QStringLiteral("Zusatzdateien übernehmen …")
                                             : QStringLiteral("Sicherung prüfen …"))
            ->click();
        QVERIFY(page.isBusy());
        QCOMPARE(statusText(&page), QStringLiteral("Dateien der Sicherung werden geprüft …"));
        QTRY_VERIFY_WITH_TIMEOUT(!page.isBusy(), 60000);
        QCOMPARE(progressBar(&page)->value(), ok ? 1 : 0);
        QVERIFY2(statusText(&page).contains(messagePart), qPrintable(statusText(&page)));
        QVERIFY(TlTest::wasShown(ok ? QStringLiteral("information") : QStringLiteral("warning"),
                                 QStringLiteral("Datensicherung"), messagePart));
    }

    void cancelledCheckDoesNothing()
    {
        TlBackupWidget page(m_databasePath, QString());
        // No answer is queued, so the folder dialog counts as cancelled.
        TlTest::buttonByText(&page, QStringLiteral("Sicherung prüfen …"))->click();
        QVERIFY(!page.isBusy());
        QCOMPARE(TlTest::shownPrompts().size(), 1); // only the folder dialog
    }

    // The window's own "Schliessen" and Esc close it without a run.
    void dialogCloses_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Schliessen") << false;
        QTest::newRow("Esc") << true;
    }

    void dialogCloses()
    {
        QFETCH(bool, escape);
        // Stays at -1 if the handler is never called, which fails the comparison below.
        int result = -1;
        TlPrompt::setDialogHandler([&](QDialog *dialog) {
            // exec() blocks, so the closing action is scheduled beforehand and fires once the
            // dialog's own event loop runs. With the dialog as context, the timer is dropped if
            // the dialog is destroyed first.
            QTimer::singleShot(0, dialog, [dialog, escape] {
                if (escape) {
                    // The key goes to the focused widget, as real typing would, and has to travel
                    // up to the dialog from there.
                    QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
                    return;
                }
                QPushButton *close = TlTest::buttonByText(dialog, QStringLiteral("Schliessen"));
                // A failure returns only from this lambda and leaves the dialog open; the longer
                // timer below then ends exec().
                QVERIFY(close && close->isVisible());
                QTest::mouseClick(close, Qt::LeftButton);
            });
            // A window that stays open ends after a while as accepted, which fails the comparison.
            QTimer::singleShot(20000, dialog, [dialog] { dialog->done(QDialog::Accepted); });
            result = dialog->exec();
            return result;
        });
        openBackupDialog(nullptr, m_databasePath);
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(TlTest::shownPrompts().size(), 1); // the dialog itself, no box
    }

    void closingDuringBackupWaits()
    {
        const QString location = freshFolder(QStringLiteral("Schliessen"));
        // The handler never calls exec(): it starts a backup and at once reports the dialog as
        // closed, so the window goes away while the run is still under way.
        TlPrompt::setDialogHandler([&](QDialog *dialog) {
            auto *page = dialog->findChild<TlBackupWidget *>();
            locationEdit(page)->setText(location);
            TlTest::buttonByText(page, QStringLiteral("Jetzt sichern"))->click();
            return int(QDialog::Rejected);
        });
        openBackupDialog(nullptr, m_databasePath);
        // The page waited for the run: the folder is complete, and its result is dropped with the page.
        QCOMPARE(backupFolders(location).size(), 1);
        // Gives a late result the chance to arrive, and the next line carries out pending
        // deleteLater() calls. Only then does the absence of a box mean something.
        QTest::qWait(50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Datensicherung")));
        QVERIFY(!TlTest::wasShown(QStringLiteral("critical"), QStringLiteral("Datensicherung")));
    }

    // The damage text picks the branch in restoreRefusals. Values without a branch there, such as
    // "answered no", leave the backup intact, so a misspelt one would test an undamaged copy.
    void restoreRefusals_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("textPart");
        const QString unknown =
            QStringLiteral("Die ausgewählte Sicherung ist unvollständig oder hat ein unbekanntes Format.");
        QTest::newRow("no manifest") << "no manifest"
                                     << "warning"
                                     << "Ungültige Sicherung"
                                     << "Der ausgewählte Ordner enthält kein manifest.json.";
        QTest::newRow("file list format") << "file list format"
                                          << "warning"
                                          << "Ungültige Sicherung" << unknown;
        QTest::newRow("not json") << "not json"
                                  << "warning"
                                  << "Ungültige Sicherung" << unknown;
        QTest::newRow("database missing") << "database missing"
                                          << "warning"
                                          << "Ungültige Sicherung" << unknown;
        QTest::newRow("tampered receipt") << "tampered receipt"
                                          << "warning"
                                          << "Ungültige Sicherung"
                                          << "Prüfsumme stimmt nicht überein: Eingangsbelege/2026/beleg.pdf";
        QTest::newRow("escaping path") << "escaping path"
                                       << "warning"
                                       << "Ungültige Sicherung"
                                       << "Eingangsbelege/../../x.pdf";
        QTest::newRow("script missing") << "script missing"
                                        << "critical"
                                        << "Wiederherstellung"
                                        << "Wiederherstellungsskript fehlt:\n";
        QTest::newRow("answered no") << "answered no"
                                     << "warning"
                                     << "Daten wirklich wiederherstellen?"
                                     << "Wiederherstellung starten?";
        QTest::newRow("box closed") << "box closed"
                                    << "warning"
                                    << "Daten wirklich wiederherstellen?"
                                    << "Wiederherstellung starten?";
    }

    void restoreRefusals()
    {
        QFETCH(QString, damage);
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, textPart);
        const QString backup = copyOfGoodBackup();
        const QDir folder(backup);
        const QString manifest = folder.filePath(QStringLiteral("manifest.json"));
        QJsonObject object = QJsonDocument::fromJson(TlTest::readFile(manifest)).object();
        if (damage == QLatin1String("no manifest")) {
            QVERIFY(QFile::remove(manifest));
        } else if (damage == QLatin1String("file list format")) {
            // The manifest stays valid JSON and names the format of the extra file list, so only
            // the comparison of the format can refuse it.
            object.insert(QStringLiteral("format"), QStringLiteral("Tolvanis-Backup-Zusatzdateien-1"));
            TlTest::writeFile(manifest, QJsonDocument(object).toJson());
        } else if (damage == QLatin1String("not json")) {
            // The format name is right but the object is cut off, so the refusal has to come from
            // parsing.
            TlTest::writeFile(manifest, "{\"format\": \"Tolvanis-Backup-1\",");
        } else if (damage == QLatin1String("database missing")) {
            QVERIFY(QFile::remove(folder.filePath(QStringLiteral("tolvanis.sqlite"))));
        } else if (damage == QLatin1String("tampered receipt")) {
            // Both "%PDF beleg" and "%PDF belex" have 10 bytes. The size still matches, and only
            // the checksum can reveal the change.
            TlTest::writeFile(folder.filePath(QStringLiteral("Eingangsbelege/2026/beleg.pdf")), "%PDF belex");
        } else if (damage == QLatin1String("escaping path")) {
            // The entry is true in every respect but its path. From the copy in the root folder,
            // Eingangsbelege/../../x.pdf leads to this x.pdf beside the copy, and size and
            // checksum fit. The refusal must therefore come from the path leaving the backup.
            TlTest::writeFile(QDir(m_root).filePath(QStringLiteral("x.pdf")), "x");
            QJsonArray files = object.value(QStringLiteral("files")).toArray();
            QJsonObject entry;
            entry.insert(QStringLiteral("path"), QStringLiteral("Eingangsbelege/../../x.pdf"));
            entry.insert(QStringLiteral("size"), 1);
            entry.insert(
                QStringLiteral("sha256"),
                QString::fromLatin1(QCryptographicHash::hash("x", QCryptographicHash::Sha256).toHex()));
            files.append(entry);
            object.insert(QStringLiteral("files"), files);
            TlTest::writeFile(manifest, QJsonDocument(object).toJson());
        }
        const QString stubFolder = freshFolder(QStringLiteral("Stub"));
        // The stub folder exists in this row as well, so the check for a recorded call at the end
        // works for every row.
        const QString script = damage == QLatin1String("script missing")
                                   ? QDir(stubFolder).filePath(QStringLiteral("fehlt.sh"))
                                   : writeStubScript(stubFolder);

        TlBackupWidget page(m_databasePath, script);
        TlPrompt::queueAnswer(backup);
        // Unanswered, the box gives its default button, as Escape or closing it would.
        if (damage == QLatin1String("answered no"))
            TlPrompt::queueAnswer(int(QMessageBox::No));
        TlTest::buttonByText(&page, QStringLiteral("Sicherung wiederherstellen …"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page.isBusy(), 60000);
        QVERIFY2(TlTest::wasShown(kind, title, textPart), qPrintable(TlTest::shownPrompts().join(u'\n')));
        if (title == QLatin1String("Daten wirklich wiederherstellen?")) {
            // The question has to name the chosen folder, so the user can see which backup would
            // replace the data.
            const TlPrompt::Shown last = TlPrompt::shown().constLast();
            QVERIFY(last.text.contains(backup));
        }
        // That nothing happens cannot be polled for, so a script started by mistake gets a moment
        // to leave its record.
        QTest::qWait(300);
        QVERIFY(recordedCall(stubFolder).isEmpty());
        QCOMPARE(m_quits, 0);
    }

    void restoreCancelledFolderDialog()
    {
        TlBackupWidget page(m_databasePath, writeStubScript(freshFolder(QStringLiteral("Stub"))));
        TlTest::buttonByText(&page, QStringLiteral("Sicherung wiederherstellen …"))->click();
        QVERIFY(!page.isBusy());
        // Recorded prompts read as kind, title and text joined by bars. For a folder dialog the
        // text is the folder it starts in, here the current location.
        QCOMPARE(TlTest::shownPrompts(),
                 QStringList{QStringLiteral("directory|Tolvanis-Sicherungsordner auswählen|") +
                             locationEdit(&page)->text()});
    }

    void restoreStartsScript()
    {
        const QString backup = copyOfGoodBackup(QStringLiteral("Sicherung mit Leerzeichen"));
        const QString dataFolder = freshFolder(QStringLiteral("Daten Ordner"));
        const QString stubFolder = freshFolder(QStringLiteral("Stub"));
        const QString script = writeStubScript(stubFolder);
        // The data folder is empty and the database file does not exist. The restore must work
        // from the path alone, as it would after the data was lost.
        TlBackupWidget page(QDir(dataFolder).filePath(QStringLiteral("tolvanis.sqlite")), script);
        TlPrompt::queueAnswer(backup);
        // Answers are used in the order they were queued: first the folder, then the confirmation.
        TlPrompt::queueAnswer(int(QMessageBox::Yes));
        TlTest::buttonByText(&page, QStringLiteral("Sicherung wiederherstellen …"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_quits == 1, 60000);
        // The script runs as its own process and may write its record after the quit was
        // requested, so it is awaited separately.
        QTRY_VERIFY_WITH_TIMEOUT(!recordedCall(stubFolder).isEmpty(), 60000);
        const QStringList call = recordedCall(stubFolder);
        QCOMPARE(call.first(), dataFolder);
        // Both lists drop their first entry for different reasons: in the record it is the working
        // folder, in the argument list it is the script path, which the shell takes as $0 and not
        // as an argument.
        QCOMPARE(call.mid(1),
                 restoreScriptArguments(script, backup, dataFolder, QCoreApplication::applicationPid(), false)
                     .mid(1));
        const TlPrompt::Shown confirmation = TlPrompt::shown().constLast();
        QCOMPARE(confirmation.title, QStringLiteral("Daten wirklich wiederherstellen?"));
    }

    void restoreStartFailure()
    {
        // The script exists, but the program meant to run it does not, so the start itself fails.
        TestSeams::restoreShellProgram = QDir(m_root).filePath(QStringLiteral("kein/sh"));
        TlBackupWidget page(m_databasePath, writeStubScript(freshFolder(QStringLiteral("Stub"))));
        TlPrompt::queueAnswer(copyOfGoodBackup());
        TlPrompt::queueAnswer(int(QMessageBox::Yes));
        TlTest::buttonByText(&page, QStringLiteral("Sicherung wiederherstellen …"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page.isBusy(), 60000);
        QVERIFY(TlTest::wasShown(QStringLiteral("critical"), QStringLiteral("Wiederherstellung"),
                                 QStringLiteral("Das Wiederherstellungsskript konnte nicht gestartet werden. "
                                                "Daten bleiben unverändert.")));
        QTest::qWait(50);
        // Quitting after a failed start would close the program with no restore under way.
        QCOMPARE(m_quits, 0);
    }

    void restoreArguments_data()
    {
        QTest::addColumn<bool>("profileEdition");
        QTest::newRow("working edition") << false;
        QTest::newRow("Vennat") << true;
    }

    void restoreArguments()
    {
        QFETCH(bool, profileEdition);
        // Paths with spaces must stay single list entries without added quotes, and the process ID
        // becomes plain decimal text.
        const QStringList arguments =
            restoreScriptArguments(QStringLiteral("/opt/t v/w.sh"), QStringLiteral("/s i"),
                                   QStringLiteral("/d a"), 4711, profileEdition);
        QStringList expected{QStringLiteral("/opt/t v/w.sh"), QStringLiteral("-BackupPath"),
                             QStringLiteral("/s i"),          QStringLiteral("-DataPath"),
                             QStringLiteral("/d a"),          QStringLiteral("-WaitForPid"),
                             QStringLiteral("4711")};
        // The edition switch comes last and is missing entirely for the working edition.
        if (profileEdition)
            expected << QStringLiteral("-Vennat");
        QCOMPARE(arguments, expected);
    }

    // The real quit runs in a helper process: closing every window and leaving the event loop
    // would end this test runner.
    void programQuitsAfterStart_data()
    {
        QTest::addColumn<bool>("profileEdition");
        QTest::newRow("working edition") << false;
        QTest::newRow("Vennat") << true;
    }

    void programQuitsAfterStart()
    {
        QFETCH(bool, profileEdition);
        QString helper =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tl_restore_helper"));
        QVERIFY(QFileInfo(helper).isExecutable());
        if (profileEdition) {
            // The edition is read from a flag file beside the executable.
            const QString folder = freshFolder(QStringLiteral("Vennat"));
            // The helper is copied so that the flag file affects this copy only and not the one
            // beside the test runner.
            const QString copy = QDir(folder).filePath(QStringLiteral("tl_restore_helper"));
            QVERIFY(QFile::copy(helper, copy));
            // Keeps the other permissions and makes sure the owner can execute the copy.
            QVERIFY(QFile::setPermissions(copy, QFile::permissions(copy) | QFile::ExeOwner));
            TlTest::writeFile(QDir(folder).filePath(QStringLiteral("lum-vennat.flag")), "");
            helper = copy;
        }
        const QString backup = copyOfGoodBackup(QStringLiteral("Helfer Sicherung"));
        const QString dataFolder = freshFolder(QStringLiteral("Helfer Daten"));
        const QString stubFolder = freshFolder(QStringLiteral("Stub"));
        const QString script = writeStubScript(stubFolder);

        QProcess process;
        process.start(helper, {QDir(dataFolder).filePath(QStringLiteral("tolvanis.sqlite")), script, backup});
        QVERIFY(process.waitForStarted(60000));
        // Read while the helper is running, because QProcess reports 0 once the process has ended.
        // The script must have been told to wait for exactly this process.
        const qint64 pid = process.processId();
        QVERIFY(process.waitForFinished(120000));
        // The exit code is meaningful only after a normal exit, so a crash is ruled out first.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput().trimmed(), QByteArray("beendet"));
        // The stub is expected to outlive the helper that started it, so its record may appear
        // only after the helper has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!recordedCall(stubFolder).isEmpty(), 60000);
        const QStringList call = recordedCall(stubFolder);
        QCOMPARE(call.mid(1), restoreScriptArguments(script, backup, dataFolder, pid, profileEdition).mid(1));
    }
};

TL_TEST_MAIN(TestBackupPage)
#include "tst_backup_page.moc"
