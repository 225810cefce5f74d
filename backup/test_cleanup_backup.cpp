#include "backup/test_cleanup_backup.h"

#include "core/job_leftovers.h"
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

const char *const kCopyName = "tolvanis_vor_testbereinigung.sqlite";
const char *const kUnfinishedSuffix = ".unfertig";

// Copies of runs that were killed: the unfinished name, or a final name without a single page
// (written by versions that copied straight onto it). Folders left empty go with them.
void removeAbandonedCopies(const QString &backupsFolder)
{
    const QFileInfoList folders = QDir(backupsFolder)
                                      .entryInfoList({QStringLiteral("Testrechnungen_*")},
                                                     QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &info : folders) {
        const QString folder = info.absoluteFilePath();
        TlJobHold hold(folder);
        if (!hold.isHeld())
            continue;
        QDir dir(folder);
        QFile::remove(dir.filePath(QLatin1String(kCopyName) + QLatin1String(kUnfinishedSuffix)));
        const QFileInfo copy(dir.filePath(QLatin1String(kCopyName)));
        if (copy.isFile() && copy.size() < kMinimumDatabaseCopyBytes)
            QFile::remove(copy.absoluteFilePath());
        if (dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            QDir(backupsFolder).rmdir(info.fileName());
    }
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
    const QString backups = QDir(rootFolder).filePath(QStringLiteral("Datensicherungen"));
    removeAbandonedCopies(backups);
    const QString folder =
        QDir(backups).filePath(QStringLiteral("Testrechnungen_") +
                               QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")));
    if (!QDir().mkpath(folder)) {
        setText(error, QStringLiteral("Sicherungsordner nicht anlegbar: ") + folder);
        return false;
    }
    // Held while the copy is made, so that a purge starting meanwhile leaves this folder alone.
    TlJobHold hold(folder);
    const QString path = QDir::fromNativeSeparators(QDir(folder).filePath(QLatin1String(kCopyName)));
    setText(copyPath, path);
    // The copy gets its name only once it has passed the check: a killed run leaves an unfinished
    // file, never one that looks like a safety copy.
    const QString unfinished = path + QLatin1String(kUnfinishedSuffix);
    auto failed = [&](const QString &text) {
        setText(error, text);
        QFile::remove(unfinished);
        QDir(QFileInfo(folder).absolutePath()).rmdir(QFileInfo(folder).fileName());
        return false;
    };

    // The path is bound, not spliced in; the message shows the statement as it reads with its value.
    const QString statement = QStringLiteral("VACUUM INTO ") + sqlQuote(unfinished);
    QSqlQuery vacuum(db);
    if (!vacuum.prepare(QStringLiteral("VACUUM INTO ?")))
        return failed(vacuum.lastError().text() + QStringLiteral("\nSQL: ") + statement);
    vacuum.addBindValue(unfinished);
    if (!vacuum.exec())
        return failed(vacuum.lastError().text() + QStringLiteral("\nSQL: ") + statement);
    vacuum.finish();
    QString checkError;
    if (!verifyTestCleanupCopy(unfinished, &checkError))
        return failed(checkError);
    if (!QFile::rename(unfinished, path))
        return failed(QStringLiteral("Sicherungsdatei konnte nicht fertiggestellt werden: ") + path);
    return true;
}

bool backupBeforeTestCleanup(QSqlDatabase db, QString *copyPath, QString *error)
{
    return backupBeforeTestCleanupIn(dataRootFolder(), db, copyPath, error);
}
