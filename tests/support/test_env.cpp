/*
 * Gives test programs a private environment and helpers to drive the interface. setUpEnvironment()
 * comes first: it creates a temporary root, points the home and XDG folders into it and configures
 * the offscreen screen; databases opened later are placed under that same root. Each opened
 * database is kept alive in a map by connection name until closeDatabase() drops it. The remaining
 * helpers read recorded prompts, find buttons, feed search fields, answer modal windows and fetch
 * single SQL values.
 */
#include "tests/support/test_env.h"

#include "app/database_setup.h"
#include "core/prompt.h"
#include "core/ui/search_debounce.h"

#include <QAbstractButton>
#include <QDir>
#include <QPointer>
#include <QSqlQuery>
#include <QTimer>

#include <map>
#include <memory>

namespace {

QString &rootPath()
{
    static QString path;
    return path;
}

std::map<QString, std::unique_ptr<DatabaseSetup>> &setups()
{
    static std::map<QString, std::unique_ptr<DatabaseSetup>> map;
    return map;
}

} // namespace

namespace TlTest {

QString setUpEnvironment()
{
    // Static, so the folder lasts until the program ends and is then removed with its contents.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tolvanis-test-XXXXXX"));
    rootPath() = dir.path();
    const QStringList subfolders = {QStringLiteral("data"), QStringLiteral("config"),
                                    QStringLiteral("runtime"), QStringLiteral("home"), QStringLiteral("tmp")};
    for (const QString &sub : subfolders)
        QDir(dir.path()).mkpath(sub);
    QFile::setPermissions(dir.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (dir.path() + QStringLiteral("/runtime")).toLocal8Bit());
    qputenv("HOME", (dir.path() + QStringLiteral("/home")).toLocal8Bit());
    qputenv("TMPDIR", (dir.path() + QStringLiteral("/tmp")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Needs the root path and the platform variable set above: it writes its file under the root
    // and returns at once for another platform.
    useOffscreenScreen(QSize(1920, 1080));
    return dir.path();
}

// Takes effect only for an application object created afterwards, since Qt reads the platform
// variable at start-up.
void useOffscreenScreen(const QSize &size)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // Both forms are accepted because this function leaves the longer one behind; a second call
    // can thus set another size.
    if (platform != "offscreen" && !platform.startsWith("offscreen:"))
        return;
    const QString path =
        QDir(rootPath()).filePath(QStringLiteral("screen_%1x%2.json").arg(size.width()).arg(size.height()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("screen configuration not written: %s", qPrintable(path));
    file.write(QStringLiteral(R"({"screens":[{"name":"Test","x":0,"y":0,"width":%1,"height":%2,)"
                              R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})")
                   .arg(size.width())
                   .arg(size.height())
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
}

QString environmentRoot()
{
    return rootPath();
}

QSqlDatabase openBootstrappedDatabase(const QString &fileName, QString *error)
{
    auto setup = std::make_unique<DatabaseSetup>();
    QString localError;
    const QString path = QDir(rootPath()).filePath(fileName);
    // On failure the setup is destroyed on return and the caller gets an invalid QSqlDatabase;
    // without an error pointer the reason goes to the log.
    if (!setup->openFile(path, error ? error : &localError)) {
        if (!error)
            qWarning("bootstrap failed: %s", qPrintable(localError));
        return QSqlDatabase();
    }
    // Read before the move, after which setup is null. A setup stored earlier under the same name
    // is replaced and destroyed.
    const QString name = setup->connectionName();
    setups()[name] = std::move(setup);
    return QSqlDatabase::database(name);
}

void closeDatabase(const QString &connectionName)
{
    setups().erase(connectionName);
}

void resetPrompts()
{
    TlPrompt::setTestMode(true);
    TlPrompt::clearAnswers();
    TlPrompt::clearShown();
    TlPrompt::setDialogHandler(nullptr);
    TlDesktop::setTestMode(true);
    TlDesktop::clearOpened();
}

QStringList shownPrompts()
{
    QStringList texts;
    for (const TlPrompt::Shown &s : TlPrompt::shown())
        texts << s.kind + QLatin1Char('|') + s.title + QLatin1Char('|') + s.text;
    return texts;
}

bool wasShown(const QString &kind, const QString &titlePart, const QString &textPart)
{
    for (const TlPrompt::Shown &s : TlPrompt::shown())
        if (s.kind == kind && s.title.contains(titlePart) && s.text.contains(textPart))
            return true;
    return false;
}

QPushButton *buttonByText(QWidget *root, const QString &text)
{
    for (QPushButton *button : root->findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Call this before the code that opens the modal window: that call blocks in its own event loop,
// where the timer still fires every 10 ms until a visible modal window is found.
void pressEscapeInNextModal(const QString &fallbackButton)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, fallbackButton] {
        const QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        QWidget *focus = modal->focusWidget();
        QTest::keyClick(focus ? focus : modal.data(), Qt::Key_Escape);
        // Looks again one event-loop pass later, when Esc has had its effect. The QPointer is null
        // if the window was deleted meanwhile; a window that stays and lacks the fallback button
        // ends the program, as the test would otherwise hang.
        QTimer::singleShot(0, qApp, [modal, fallbackButton] {
            if (!modal || !modal->isVisible())
                return;
            for (QAbstractButton *button : modal->findChildren<QAbstractButton *>())
                if (button->text() == fallbackButton)
                    return button->click();
            qFatal("A modal window ignored Esc and has no button \"%s\"", qPrintable(fallbackButton));
        });
    });
    poll->start();
}

void searchFor(QLineEdit *field, const QString &text)
{
    field->setText(text);
    TlSearchDebounce::runPending(field);
}

// An SQL error and an empty result both give an invalid QVariant, so a caller that converts it to
// a number reads 0.
QVariant scalar(QSqlDatabase db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        return QVariant();
    return query.value(0);
}

} // namespace TlTest
