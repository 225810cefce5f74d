/*
 * Writes a backup into a folder that gets its final name only when complete. createBackup refuses
 * a location inside a folder to be copied, first by path text and then with links resolved, and
 * builds under an unfinished name beside the target. fillBackupFolder copies the database, then
 * lets a BackupRun copy files and settings and gather one JSON entry per stored file. That list is
 * taken and emptied once: database and receipts go to the manifest, the extras to a file list of
 * their own. Each list is written after the files it describes.
 */
#include "backup/backup_writer.h"

#include "backup/backup_format.h"
#include "core/db_util.h"
#include "core/file_write.h"
#include "core/job_leftovers.h"
#include "core/settings.h"
#include "incoming/incoming_store.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

// Location tests compare without regard to case: a location that differs only in case from a
// backed-up folder may be the same folder on a case-insensitive file system.
QString folderPrefix(const QString &path)
{
    // The closing slash makes a prefix test respect folder borders: "/data/a" becomes "/data/a/",
    // and "/data/ab/" does not start with that.
    return QDir::cleanPath(path) + QLatin1Char('/');
}

// The first listed folder that the location lies in or equals, or an empty text.
QString enclosingFolder(const QString &location, const QStringList &folders, const QStringList &comparable)
{
    // The location gets the slash too, so a location equal to a listed folder also counts as lying
    // in it.
    const QString locationPrefix = folderPrefix(location);
    // Both lists run in parallel: comparable holds the prefix to test, folders the text for the
    // message. An empty prefix must be skipped, since every text starts with it.
    for (int i = 0; i < folders.size(); ++i) {
        if (!comparable.at(i).isEmpty() && locationPrefix.startsWith(comparable.at(i), Qt::CaseInsensitive))
            return folders.at(i);
    }
    return QString();
}

// After a method returns false, error holds the reason, and files may already hold entries for
// earlier files, so the caller gives up the whole folder.
class BackupRun
{
public:
    explicit BackupRun(const QString &temporaryFolder) : m_temporary(temporaryFolder) {}

    QString error;
    QJsonArray files;

    bool addManifestEntry(const QString &filePath, const QString &listedPath);
    bool copyTreeWithManifest(const QString &sourceFolder, const QString &prefix);
    bool backupProgramSettings(const QString &organization, const QString &application,
                               const QString &iniName);

private:
    QString m_temporary;
};

// Callers pass the stored copy, not the source, so size and checksum describe what lies in the
// backup even if the source changes later.
bool BackupRun::addManifestEntry(const QString &filePath, const QString &listedPath)
{
    QString hashError;
    const QString checksum = sha256OfFile(filePath, &hashError);
    if (checksum.isEmpty()) {
        error = hashError;
        return false;
    }
    QJsonObject entry;
    entry.insert(QStringLiteral("path"), listedPath);
    // A double holds whole numbers exactly up to 2^53, so byte counts up to that size lose
    // nothing.
    entry.insert(QStringLiteral("size"), double(QFileInfo(filePath).size()));
    entry.insert(QStringLiteral("sha256"), checksum);
    files.append(entry);
    return true;
}

// Keeps the relative path of each file: "2024/a.pdf" with the prefix "P" is listed as
// "P/2024/a.pdf" and copied there below the temporary folder. Folders are made only for files
// found in them, so an empty source folder does not appear in the backup.
bool BackupRun::copyTreeWithManifest(const QString &sourceFolder, const QString &prefix)
{
    const QFileInfo source(sourceFolder);
    // A source that does not exist has nothing to save and counts as success. A link with a
    // missing target also fails exists(), but isSymLink() lets it reach the error below instead of
    // being passed over in silence.
    if (!source.exists() && !source.isSymLink())
        return true;
    if (!source.isDir() || !source.isReadable()) {
        error = QStringLiteral("Quellordner nicht lesbar: %1").arg(sourceFolder);
        return false;
    }
    const QDir sourceDir(source.absoluteFilePath());
    // Regular files only: without QDir::System, FIFOs, sockets and devices are never opened, and
    // without FollowSymlinks a link to a folder is not entered.
    QDirIterator walk(sourceDir.path(), QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString file = walk.next();
        const QString relative = sourceDir.relativeFilePath(file);
        // What the program is still writing (or a killed run left) is no file of the user's.
        const QStringList parts = relative.split(QLatin1Char('/'));
        // Each part of the path is tested, so a work name on a folder leaves out everything below
        // it.
        if (std::any_of(parts.cbegin(), parts.cend(), isProgramWorkName))
            continue;
        const QString listed = prefix + QLatin1Char('/') + relative;
        const QString copy = QDir(m_temporary).filePath(listed);
        if (!QDir().mkpath(QFileInfo(copy).absolutePath())) {
            error = QStringLiteral("Datei konnte nicht gesichert werden: %1").arg(file);
            return false;
        }
        if (!QFile::copy(file, copy)) {
            // Deleted or renamed since the folder was listed: nothing of it to keep.
            const QFileInfo gone(file);
            if (!gone.exists() && !gone.isSymLink()) {
                // Clears what the broken-off copy may have left, which would otherwise lie in the
                // backup without an entry.
                QFile::remove(copy);
                continue;
            }
            error = QStringLiteral("Datei konnte nicht gesichert werden: %1").arg(file);
            return false;
        }
        if (!addManifestEntry(copy, listed))
            return false;
    }
    return true;
}

bool BackupRun::backupProgramSettings(const QString &organization, const QString &application,
                                      const QString &iniName)
{
    const QString listed = QLatin1String(BackupFormat::kExtrasFolder) + QLatin1Char('/') + iniName;
    const QString iniPath = QDir(m_temporary).filePath(listed);
    if (!QDir().mkpath(QFileInfo(iniPath).absolutePath())) {
        error = QStringLiteral("Ordner für Einstellungen konnte nicht erstellt werden.");
        return false;
    }
    TlProfileSettings live(organization, application);
    // With fallbacks on, QSettings also answers with organization-wide and system-wide values, and
    // allKeys() would mix them into this application's backup.
    live.setFallbacksEnabled(false);
    const QStringList keys = live.allKeys();
    if (live.status() != QSettings::NoError) {
        error = QStringLiteral("Programmeinstellungen konnten nicht gelesen werden.");
        return false;
    }
    {
        // The block ends the life of ini before the file is hashed, so nothing is written to it
        // after its checksum was taken.
        QSettings ini(iniPath, QSettings::IniFormat);
        ini.setValue(QStringLiteral("Sicherung/Anwendung"), application);
        ini.beginGroup(QStringLiteral("Einstellungen"));
        for (const QString &key : keys)
            ini.setValue(key, live.value(key));
        ini.endGroup();
        // setValue() may only cache; sync() writes the file, so the status below covers write
        // errors.
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            error = QStringLiteral("Einstellungen konnten nicht gesichert werden: %1").arg(iniPath);
            return false;
        }
    }
    return addManifestEntry(iniPath, listed);
}

// Copies the live database through VACUUM INTO and accepts the copy only when a read-only
// connection's integrity check answers exactly "ok".
bool copyDatabase(const QString &databasePath, const QString &copyPath, const QString &connectionId,
                  QString *error)
{
    // Qt keeps connections by name for the whole process, and adding a name again replaces the
    // connection that has it; hence the caller's id in the name.
    const QString name = QStringLiteral("tl_backup_") + connectionId;
    bool copied = false;
    {
        // db and its query must be gone before removeDatabase(), which otherwise finds the
        // connection still in use. The inner block sees to that, here and for the second
        // connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databasePath);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        QString pragmaError;
        if (!db.open()) {
            *error = QStringLiteral("SQLite-Verbindung fehlgeschlagen: %1").arg(db.lastError().text());
        } else if (!runStatements(db, connectionPragmas(), &pragmaError) ||
                   // The copy may wait longer for a writer than the program's other connections.
                   !runStatements(db, {QStringLiteral("PRAGMA busy_timeout = 10000")}, &pragmaError)) {
            *error = QStringLiteral("SQLite-Verbindung fehlgeschlagen: %1").arg(pragmaError);
        } else {
            // VACUUM INTO writes a consistent snapshot as one file, even while other connections
            // use the database.
            QSqlQuery vacuum(db);
            if (!vacuum.prepare(QStringLiteral("VACUUM INTO ?"))) {
                *error = vacuum.lastError().text();
            } else {
                vacuum.addBindValue(copyPath);
                if (!vacuum.exec())
                    *error =
                        QStringLiteral("SQLite-Sicherung fehlgeschlagen: %1").arg(vacuum.lastError().text());
                else
                    copied = true;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!copied)
        return false;

    const QString verifyName = name + QStringLiteral("_verify");
    bool sound = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), verifyName);
        db.setDatabaseName(copyPath);
        // Read-only, so a missing copy fails to open instead of being created as an empty database
        // that would pass the check.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            *error = QStringLiteral("Sicherung ist nicht lesbar: %1").arg(db.lastError().text());
        } else {
            QString pragmaError;
            QSqlQuery check(db);
            // integrity_check gives the single row "ok" or rows that describe damage, so the first
            // row decides.
            sound = runStatements(db, connectionPragmas(), &pragmaError) &&
                    check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next() &&
                    check.value(0).toString() == QLatin1String("ok");
            if (!sound)
                *error = QStringLiteral("SQLite-Integritätsprüfung fehlgeschlagen.");
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(verifyName);
    return sound;
}

bool writeFileList(const QString &path, const QJsonArray &files)
{
    QJsonObject list;
    list.insert(QStringLiteral("format"), QLatin1String(BackupFormat::kFileListFormat));
    list.insert(QStringLiteral("files"), files);
    const QByteArray bytes = QJsonDocument(list).toJson(QJsonDocument::Indented);
    return writeFileWhole(path, bytes);
}

bool writeManifest(const QString &path, const QJsonArray &files)
{
    QJsonObject manifest;
    manifest.insert(QStringLiteral("format"), QLatin1String(BackupFormat::kManifestFormat));
    manifest.insert(QStringLiteral("created_utc"),
                    QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")));
    manifest.insert(QStringLiteral("database_filename"), QLatin1String(BackupFormat::kDatabaseName));
    manifest.insert(QStringLiteral("files"), files);
    const QByteArray bytes = QJsonDocument(manifest).toJson(QJsonDocument::Indented);
    return writeFileWhole(path, bytes);
}

// Everything after the temporary folder exists; the caller removes it on failure.
bool fillBackupFolder(const QString &databasePath, const QString &temporary, const QString &connectionId,
                      const QStringList &areaSources, QString *error)
{
    const QString copyPath = QDir(temporary).filePath(QLatin1String(BackupFormat::kDatabaseName));
    if (!copyDatabase(databasePath, copyPath, connectionId, error))
        return false;

    BackupRun run(temporary);
    if (!run.addManifestEntry(copyPath, QLatin1String(BackupFormat::kDatabaseName)) ||
        !run.copyTreeWithManifest(receiptsFolderForDatabase(databasePath),
                                  QLatin1String(BackupFormat::kReceiptsPrefix))) {
        *error = run.error;
        return false;
    }
    // With one database and three receipts the manifest gets four entries; without the reset on
    // the next line, the extras' list would repeat them.
    const QJsonArray manifestFiles = run.files;
    run.files = QJsonArray();

    const QStringList areas = BackupFormat::areaNames();
    // areaSources must hold one source per area name in the same order, since the index alone ties
    // them together. An empty source, such as an unset templates folder, is passed over by
    // copyTreeWithManifest.
    for (int i = 0; i < areas.size(); ++i) {
        if (!run.copyTreeWithManifest(areaSources.at(i), QLatin1String(BackupFormat::kExtrasFolder) +
                                                             QLatin1Char('/') + areas.at(i))) {
            *error = run.error;
            return false;
        }
    }
    if (!run.backupProgramSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"),
                                   QLatin1String(BackupFormat::kProgramIni)) ||
        !run.backupProgramSettings(QStringLiteral("Orvalen"), QStringLiteral("Lumetta"),
                                   QLatin1String(BackupFormat::kFormsIni))) {
        *error = run.error;
        return false;
    }
    if (!writeFileList(QDir(temporary).filePath(QLatin1String(BackupFormat::kFileListPath)), run.files)) {
        *error = QStringLiteral("Dateiliste der Zusatzsicherung konnte nicht geschrieben werden.");
        return false;
    }
    // Written last, so a manifest in the folder means that the steps before it succeeded.
    if (!writeManifest(QDir(temporary).filePath(QLatin1String(BackupFormat::kManifestName)), manifestFiles)) {
        *error = QStringLiteral("Sicherungsmanifest konnte nicht geschrieben werden.");
        return false;
    }
    return true;
}

} // namespace

bool createBackup(const QString &databasePath, const QString &location, const QString &targetFolderPath,
                  const QString &connectionId, const QString &templatesFolder, QString *error)
{
    QString localError;
    // message refers to a real string even when the caller passes no error, so the code below can
    // write to it unchecked.
    QString &message = error ? *error : localError;

    const QFileInfo database(databasePath);
    // SQLite creates a missing database file on opening, so without this test a wrong path could
    // give a sound but empty backup.
    if (!database.isFile()) {
        message = QStringLiteral("Datenbank nicht gefunden: %1").arg(databasePath);
        return false;
    }

    // The seven area sources in their order, then the database's folder (which holds the receipts).
    const QDir dataRoot(dataRootFolder());
    // The caller says where the templates lie, so they take the place of the first area name. The
    // loop therefore starts at 1 and finds the other areas by name below the data root.
    QStringList folders{templatesFolder};
    const QStringList areas = BackupFormat::areaNames();
    for (int i = 1; i < areas.size(); ++i)
        folders << dataRoot.filePath(areas.at(i));
    // Taken before the database's folder is added: that folder counts in the location tests but is
    // not copied as a whole.
    const QStringList areaSources = folders;
    folders << database.absolutePath();

    // An empty folder keeps an empty entry, so the indexes still match. folderPrefix would turn it
    // into "/", which each absolute Unix path starts with, and the location would be refused.
    QStringList absolute;
    for (const QString &folder : folders)
        absolute << (folder.isEmpty() ? QString() : folderPrefix(QFileInfo(folder).absoluteFilePath()));
    // Tested before the location is created, so a path refused here leaves no new folder among the
    // user's data.
    const QString hit = enclosingFolder(QFileInfo(location).absoluteFilePath(), folders, absolute);
    if (!hit.isEmpty()) {
        message =
            QStringLiteral("Der Sicherungsordner darf nicht in einem Ordner liegen, der gesichert wird: %1")
                .arg(hit);
        return false;
    }

    if (!QDir().mkpath(location) || !QFileInfo(location).isDir()) {
        message = QStringLiteral("Sicherungsordner nicht beschreibbar.");
        return false;
    }

    // Links and junctions resolved: a location may lead into a backed-up folder by another road.
    QStringList canonical;
    // canonicalFilePath() is empty for a path that does not exist, so this test must follow
    // mkpath(). A backed-up folder that is missing gets an empty entry and is skipped.
    for (const QString &folder : folders) {
        const QString resolved = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
        canonical << (resolved.isEmpty() ? QString() : folderPrefix(resolved));
    }
    const QString canonicalHit = enclosingFolder(QFileInfo(location).canonicalFilePath(), folders, canonical);
    if (!canonicalHit.isEmpty()) {
        message = QStringLiteral("Der Sicherungsordner verweist auf einen Ordner, der gesichert wird: %1")
                      .arg(canonicalHit);
        return false;
    }

    const QString temporary = targetFolderPath + QLatin1String(BackupFormat::kUnfinishedSuffix);
    const QFileInfo temporaryInfo(temporary);
    const QFileInfo targetInfo(targetFolderPath);
    // exists() is false for a link without a target; isSymLink() treats that name as taken too.
    if (temporaryInfo.exists() || temporaryInfo.isSymLink() || targetInfo.exists() ||
        targetInfo.isSymLink()) {
        message = QStringLiteral("Sicherungsname existiert bereits. Bitte erneut versuchen.");
        return false;
    }
    // Unfinished folders of killed runs; a run still going holds its folder and keeps it.
    removeAbandonedJobFiles(location,
                            {QStringLiteral("TL_Backup_*") + QLatin1String(BackupFormat::kUnfinishedSuffix)});
    if (!QDir().mkpath(temporary)) {
        message = QStringLiteral("Temporärer Sicherungsordner kann nicht erstellt werden.");
        return false;
    }
    const TlJobHold hold(temporary);

    bool done = fillBackupFolder(databasePath, temporary, connectionId, areaSources, &message);
    // Both names are relative to location, which works only when targetFolderPath lies directly in
    // it.
    if (done && !QDir(location).rename(temporaryInfo.fileName(), targetInfo.fileName())) {
        message = QStringLiteral("Fertige Sicherung konnte nicht umbenannt werden.");
        done = false;
    }
    if (!done)
        QDir(temporary).removeRecursively();
    return done;
}
