#include "backup/test_cleanup_backup.h"

#include "core/settings.h"
#include "core/value_helpers.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

void setText(QString *target, const QString &text)
{
    if (target)
        *target = text;
}

} // namespace

// A missing copy would open as a new empty database whose check answers "ok", so the file must
// be there with at least one page, and the check must not be able to create it.
bool verifyTestCleanupCopy(const QString &path, QString *error)
{
    const QFileInfo file(path);
    if (!file.isFile() || file.size() < kMinimumDatabaseCopyBytes) {
        setText(error, QStringLiteral("Sicherungsdatei fehlt oder ist unvollstaendig: ") + path);
        return false;
    }
    const QString name =
        QStringLiteral("tl_test_backup_check_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool sound = false;
    {
        QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        check.setDatabaseName(path);
        check.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!check.open()) {
            setText(error, check.lastError().text());
        } else {
            QSqlQuery query(check);
            sound = query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next() &&
                    query.value(0).toString() == QLatin1String("ok");
            if (!sound)
                setText(error, QStringLiteral("Sicherung hat Integritaetspruefung nicht bestanden."));
        }
        check.close();
    }
    QSqlDatabase::removeDatabase(name);
    return sound;
}

bool backupBeforeTestCleanupIn(const QString &rootFolder, QSqlDatabase db, QString *copyPath, QString *error)
{
    const QString folder =
        QDir(rootFolder)
            .filePath(QStringLiteral("Datensicherungen/Testrechnungen_") +
                      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")));
    if (!QDir().mkpath(folder)) {
        setText(error, QStringLiteral("Sicherungsordner nicht anlegbar: ") + folder);
        return false;
    }
    const QString path = QDir::fromNativeSeparators(
        QDir(folder).filePath(QStringLiteral("tolvanis_vor_testbereinigung.sqlite")));
    setText(copyPath, path);

    // The path is bound, not spliced in; the message shows the statement as it reads with its value.
    const QString statement = QStringLiteral("VACUUM INTO ") + sqlQuote(path);
    QSqlQuery vacuum(db);
    if (!vacuum.prepare(QStringLiteral("VACUUM INTO ?"))) {
        setText(error, vacuum.lastError().text() + QStringLiteral("\nSQL: ") + statement);
        return false;
    }
    vacuum.addBindValue(path);
    if (!vacuum.exec()) {
        setText(error, vacuum.lastError().text() + QStringLiteral("\nSQL: ") + statement);
        return false;
    }
    vacuum.finish();
    return verifyTestCleanupCopy(path, error);
}

bool backupBeforeTestCleanup(QSqlDatabase db, QString *copyPath, QString *error)
{
    return backupBeforeTestCleanupIn(dataRootFolder(), db, copyPath, error);
}
