/*
 * Checks a backup folder against its JSON file lists, examines the database in it and brings
 * additional files and settings back into the live program. Both lists pass through
 * checkBackupFileList, which turns raw JSON into verified entries of path and checksum, and the
 * take-over acts on those entries. inspectBackupFolder chains manifest, database, file list and
 * take-over and stops at the first failure; checkBackupForRestore tests the live places first and
 * changes nothing. The take-over logs its copies and added keys in a TakeOver and two key lists,
 * from which takeOverAdditionalFiles undoes a failed run. Paths are compared in canonical form.
 */
#include "backup/backup_check.h"

#include "backup/backup_format.h"
#include "core/database_identity.h"
#include "core/file_checks.h"
#include "core/restore_lock.h"
#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>

#include <memory>

namespace {

// Paths are compared with the file system's own rule: on Linux a folder differing only in case is
// another folder, so a case-blind test would let a link into a sibling pass.
#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseSensitive;
#endif

// The slash belongs to the prefix: without it a sibling such as "Zusatzdateien2/x" would pass the
// prefix test in checkBackupFileList.
QString extrasPrefix()
{
    return QLatin1String(BackupFormat::kExtrasFolder) + QLatin1Char('/');
}

// Working state of one take-over run. Both methods stop at their first failure, leave the reason
// in error and undo nothing themselves; the caller does that from copiedFiles and the added keys.
struct TakeOver
{
    QString backupFolder;
    // A reference, so the caller's list must outlive the run.
    const QList<VerifiedEntry> &verified;
    // Maps the first path part below the extras folder to the live folder that receives its files.
    QMap<QString, QString> areas;
    // Files this run has created, including one whose checksum failed afterwards. Files that were
    // there before must stay out, because the undo deletes what is listed here.
    QStringList copiedFiles;
    int copied = 0;
    int kept = 0;
    QString error;

    bool copyAdditionalFiles();
    bool mergeProgramSettings(const QString &iniName, QSettings &live, QStringList *addedKeys);
};

// The target folder must lie below the area's root without a link on the way; the root itself may be
// reached through a link. Missing folders are created only after the part that exists has passed.
bool isTargetFolderSafe(const QString &areaRoot, const QString &targetFolder)
{
    const QString root = QDir::cleanPath(areaRoot);
    QString existing = QDir::cleanPath(targetFolder);
    // Climbs to the deepest folder that exists. For "/d/Angebote/2024/05" with just "/d/Angebote"
    // present, it stops there after two steps.
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        // The file system root is its own parent; without this exit the loop could not end there.
        if (parent == existing)
            return false;
        existing = parent;
    }
    // Compares where a folder really lies with where it should lie. If root "/d/A" is a link to
    // "/m/a", then "/d/A/x" is expected at "/m/a/x"; should x itself be a link to "/t", its
    // canonical path is "/t" and the test fails.
    const auto matchesBelowRoot = [&](const QString &folder) {
        const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        // canonicalFilePath() is empty for a path that does not exist, and two empty texts must
        // not count as a match.
        if (canonicalRoot.isEmpty() || canonical.isEmpty())
            return false;
        const QString relative = QDir(root).relativeFilePath(folder);
        const QString expected = relative == QLatin1String(".")
                                     ? canonicalRoot
                                     : QDir::cleanPath(canonicalRoot + QLatin1Char('/') + relative);
        return canonical.compare(expected, kPathCase) == 0;
    };
    // With the slash, "/d/Angebote2" does not count as lying below "/d/Angebote".
    const QString rootPrefix = root + QLatin1Char('/');
    const bool existingBelowRoot = existing == root || existing.startsWith(rootPrefix, kPathCase);
    // When the area root is still missing, the climb ends above it and there is nothing to compare
    // yet; the test after mkpath covers that case.
    if (existingBelowRoot && !matchesBelowRoot(existing))
        return false;
    if (!QFileInfo(existing).isDir())
        return false;
    // mkpath also succeeds when the folder exists already, so this line serves both cases.
    if (!QDir().mkpath(targetFolder))
        return false;
    return matchesBelowRoot(targetFolder);
}

// Works through the entries in list order and creates target folders as needed. An existing target
// counts as kept, whatever its content, so a repeated take-over leaves earlier copies alone.
bool TakeOver::copyAdditionalFiles()
{
    for (const VerifiedEntry &entry : verified) {
        // Cutting by length relies on the prefix test in checkBackupFileList:
        // "Zusatzdateien/Angebote/a.pdf" becomes "Angebote/a.pdf".
        const QString relative = entry.first.mid(extrasPrefix().size());
        // The two settings files are merged key by key in mergeProgramSettings instead of being
        // copied as files.
        if (relative == QLatin1String(BackupFormat::kProgramIni) ||
            relative == QLatin1String(BackupFormat::kFormsIni))
            continue;
        // A file directly in the extras folder has no slash left and therefore no area; it ends
        // the run just like an unknown area name.
        const int slash = relative.indexOf(QLatin1Char('/'));
        const QString area = slash < 0 ? QString() : relative.left(slash);
        if (slash < 0 || !areas.contains(area)) {
            error = QStringLiteral("Unbekannter Zielbereich: %1").arg(relative);
            return false;
        }
        const QString areaRoot = QFileInfo(areas.value(area)).absoluteFilePath();
        const QString rest = relative.mid(slash + 1);
        const QString target = QDir::cleanPath(areaRoot + QLatin1Char('/') + rest);
        const QString targetFolder = QFileInfo(target).absolutePath();
        if (!isTargetFolderSafe(areaRoot, targetFolder)) {
            error = QStringLiteral("Zielordner nicht sicher erreichbar: %1").arg(targetFolder);
            return false;
        }
        const QFileInfo targetInfo(target);
        // The link test has to stand beside exists(), which follows links: a link to a missing
        // file would otherwise look like a free place.
        if (targetInfo.isSymLink() || (targetInfo.exists() && !targetInfo.isFile())) {
            error = QStringLiteral("Ziel ist keine reguläre Datei: %1").arg(target);
            return false;
        }
        if (targetInfo.exists()) {
            ++kept;
            continue;
        }
        // QFile::copy refuses an existing target, so a file that appears after the test above
        // causes a failure and is not overwritten.
        if (!QFile::copy(QDir(backupFolder).filePath(entry.first), target)) {
            error = QStringLiteral("Datei konnte nicht übernommen werden: %1").arg(target);
            return false;
        }
        // Noted before the checksum test, so that the undo also removes a copy that turns out to
        // be wrong.
        copiedFiles << target;
        QString hashError;
        // Hashing the copy rather than the source catches both a source changed since the check
        // and a faulty write.
        const QString checksum = sha256OfFile(target, &hashError);
        if (checksum != entry.second) {
            error =
                !hashError.isEmpty()
                    ? hashError
                    : QStringLiteral("Datei hat sich während der Übernahme geändert: %1").arg(entry.first);
            return false;
        }
        ++copied;
    }
    return true;
}

// Adds the keys that the live store lacks; a value that exists there wins. If the list does not
// name the ini file, nothing happens and the result is true. Added keys go to addedKeys even when
// the method fails later, because the caller needs them for the undo.
bool TakeOver::mergeProgramSettings(const QString &iniName, QSettings &live, QStringList *addedKeys)
{
    const QString listed = extrasPrefix() + iniName;
    for (const VerifiedEntry &entry : verified) {
        if (entry.first != listed)
            continue;
        const QString path = QDir(backupFolder).filePath(listed);
        QString hashError;
        // The file may have changed since the list was checked. A failed read gives an empty hash,
        // which cannot equal a checksum of 64 characters.
        if (sha256OfFile(path, &hashError) != entry.second) {
            error = !hashError.isEmpty() ? hashError
                                         : QStringLiteral("Einstellungsdatei wurde geändert: %1").arg(listed);
            return false;
        }
        QSettings ini(path, QSettings::IniFormat);
        // Keys are read relative to this group, so "Einstellungen/x" in the ini file is compared
        // with and written as "x" in the live store. Entries outside the group are ignored.
        ini.beginGroup(QStringLiteral("Einstellungen"));
        const QStringList keys = ini.allKeys();
        for (const QString &key : keys) {
            if (live.contains(key))
                continue;
            // A name can be a group in the live store without having a value: with "a/b" stored,
            // contains("a") is false. Such a name is skipped, so that no value is set on a group
            // and a later remove("a") cannot take "a/b" with it.
            live.beginGroup(key);
            const bool isGroup = !live.allKeys().isEmpty();
            live.endGroup();
            if (isGroup)
                continue;
            live.setValue(key, ini.value(key));
            addedKeys->append(key);
        }
        ini.endGroup();
        // Writes the pending changes now, because status() can report a failed write only after it
        // has been tried.
        live.sync();
        if (ini.status() != QSettings::NoError || live.status() != QSettings::NoError) {
            error = QStringLiteral("Einstellungen konnten nicht übernommen werden: %1").arg(iniName);
            return false;
        }
    }
    return true;
}

// The restore script refuses control characters anywhere in the manifest, raw or as JSON escapes,
// and escaped backslashes: a path holding one could read differently to each tool it passes.
bool isPlainManifestText(const QByteArray &bytes, QString *error)
{
    for (const char c : bytes) {
        // char may be signed; without the cast a UTF-8 byte such as 0xC3 would be negative and be
        // taken for a control character.
        const uchar u = uchar(c);
        if ((u < 0x20 && u != '\n' && u != '\r' && u != '\t') || u == 0x7f) {
            *error = QStringLiteral("manifest.json enthält Steuerzeichen.");
            return false;
        }
    }
    static const QRegularExpression escape(QStringLiteral("\\\\(u00[01][0-9a-f]|u007f|[bfnrt\\\\])"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Latin-1 turns each byte into one character, so the ASCII escapes are found whatever the
    // other bytes are.
    if (escape.match(QString::fromLatin1(bytes)).hasMatch()) {
        *error = QStringLiteral("manifest.json enthält Steuerzeichen oder einen umgekehrten Schrägstrich.");
        return false;
    }
    return true;
}

// Tests the decoded path. The additional file list needs this, since isPlainManifestText is
// applied to the manifest alone.
bool hasControlCharacter(const QString &path)
{
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// A link to a folder inside the backup would pass the canonical-path test; the script refuses it.
bool hasLinkOnTheWay(const QDir &folder, const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    QString prefix;
    // The last part, the file itself, is left to isFileInsideFolder. For
    // "Eingangsbelege/2024/a.pdf" the loop tests "Eingangsbelege" and "Eingangsbelege/2024".
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        prefix += (i == 0 ? QString() : QStringLiteral("/")) + parts.at(i);
        if (QFileInfo(folder.filePath(prefix)).isSymLink())
            return true;
    }
    return false;
}

// A link is refused even when its target is missing; exists() alone would report that place as
// absent.
bool isPlainFileOrAbsent(const QString &path)
{
    const QFileInfo info(path);
    return !info.isSymLink() && (!info.exists() || info.isFile());
}

bool isPlainFolderOrAbsent(const QString &path)
{
    const QFileInfo info(path);
    return !info.isSymLink() && (!info.exists() || info.isDir());
}

// What the swap replaces or writes beside the live database must be what it seems.
bool checkLivePlaces(const QString &dataFolder, QString *error)
{
    const QDir data(dataFolder);
    const QString database = data.filePath(QLatin1String(BackupFormat::kDatabaseName));
    // Next to the database stand the names SQLite gives its rollback journal, write-ahead log and
    // shared memory file. Absent files pass, so an empty data folder is accepted.
    for (const QString &file :
         {database, database + QStringLiteral("-journal"), database + QStringLiteral("-wal"),
          database + QStringLiteral("-shm"), data.filePath(QLatin1String(kRestoreLockName))}) {
        if (!isPlainFileOrAbsent(file)) {
            *error = QStringLiteral("%1 ist keine reguläre Datei.").arg(file);
            return false;
        }
    }
    for (const QString &folder : {data.filePath(QLatin1String(BackupFormat::kReceiptsPrefix)),
                                  data.filePath(QStringLiteral("Rückfallsicherungen"))}) {
        if (!isPlainFolderOrAbsent(folder)) {
            *error = QStringLiteral("%1 ist kein gewöhnlicher Ordner.").arg(folder);
            return false;
        }
    }
    return true;
}

} // namespace

// Goes from the cheap tests to the costly one: place and size, owner, schema step, then the
// integrity check. Each branch that fails sets its own text and leaves ok false.
bool checkBackupDatabase(const QString &backupFolder, QString *error)
{
    const QDir folder(QFileInfo(backupFolder).absoluteFilePath());
    const QFileInfo file(folder.filePath(QLatin1String(BackupFormat::kDatabaseName)));
    if (!isFileInsideFolder(folder.path(), file)) {
        *error = QStringLiteral("Die Datenbank fehlt in der Sicherung.");
        return false;
    }
    // An empty file passes the integrity check and would leave the program without data.
    if (file.size() < 4096) {
        *error =
            QStringLiteral("Die Datenbank der Sicherung ist leer oder zu klein (%1 Bytes).").arg(file.size());
        return false;
    }
    // Connection names are shared by the whole process, and addDatabase replaces a connection of
    // the same name. The UUID keeps simultaneous checks apart.
    const QString connection =
        QStringLiteral("tl_backup_database_check_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        // The inner block ends the life of db and the query before removeDatabase, which must not
        // run while either still uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        // QSQLITE_OPEN_URI is required for the parameters after the file name to be read as such.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        // Encoding keeps characters of the path from being read as URI syntax: "#" becomes "%23"
        // and "?" becomes "%3F", so the parameters start at the question mark appended here.
        db.setDatabaseName(QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded) +
                           QStringLiteral("?mode=ro&immutable=1"));
        DatabaseOwner owner = DatabaseOwner::Foreign;
        // open() alone proves little, because SQLite reads the file's content only when a query
        // needs it. databaseOwner therefore has to succeed too.
        if (!db.open() || !databaseOwner(db, &owner)) {
            *error = QStringLiteral("Die Datenbank der Sicherung ist keine SQLite-Datenbank.");
        } else if (owner == DatabaseOwner::Blank) {
            *error = QStringLiteral("Die Datenbank der Sicherung enthält keine Tabellen.");
        } else if (owner == DatabaseOwner::Foreign) {
            *error = QStringLiteral("Die Datenbank der Sicherung ist keine Tolvanis-Datenbank.");
        } else if (qint64 step = 0; !recordedSchemaStep(db, &step)) {
            *error = QStringLiteral("Der Stand der Datenbank der Sicherung ist nicht lesbar.");
        } else if (step > kBaseSchemaStep) {
            // Restored, it would keep the program from starting.
            *error = newerSchemaText(file.absoluteFilePath(), step);
        } else {
            QSqlQuery check(db);
            // A sound database yields a single row "ok"; otherwise the rows describe the damage,
            // so reading the first row is enough.
            ok = check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next() &&
                 check.value(0).toString() == QLatin1String("ok");
            if (!ok)
                *error = QStringLiteral("Die Datenbank der Sicherung besteht die Integritätsprüfung nicht.");
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

// Reads without changing anything and sets verifiedFiles only on success. The count includes the
// database, which the manifest must list.
bool checkBackupForRestore(const QString &backupFolder, const QString &dataFolder, int *verifiedFiles,
                           QString *error)
{
    const QString canonicalBackup = QFileInfo(backupFolder).canonicalFilePath();
    // Canonical paths reveal the same folder behind a link or another spelling. The test for empty
    // keeps two missing folders from counting as the same one.
    if (!canonicalBackup.isEmpty() && canonicalBackup == QFileInfo(dataFolder).canonicalFilePath()) {
        *error = QStringLiteral("Sicherungsordner und Datenordner sind derselbe Ordner.");
        return false;
    }
    if (!checkLivePlaces(dataFolder, error))
        return false;
    QList<VerifiedEntry> verified;
    if (!checkBackupFileList(backupFolder, QLatin1String(BackupFormat::kManifestName),
                             QLatin1String(BackupFormat::kManifestFormat), &verified, error) ||
        !checkBackupDatabase(backupFolder, error))
        return false;
    *verifiedFiles = int(verified.size());
    return true;
}

bool isFileInsideFolder(const QString &folder, const QFileInfo &file)
{
    if (file.isSymLink() || !file.isFile())
        return false;
    const QString canonicalFolder = QFileInfo(QFileInfo(folder).absoluteFilePath()).canonicalFilePath();
    const QString canonicalFile = file.canonicalFilePath();
    if (canonicalFolder.isEmpty() || canonicalFile.isEmpty())
        return false;
    // The slash ends the folder name, so a file in "/b/TL_10" does not count as lying in
    // "/b/TL_1".
    return canonicalFile.startsWith(QDir::cleanPath(canonicalFolder) + QLatin1Char('/'), kPathCase);
}

// Handles both kinds of list; listPath decides which paths are allowed. Each entry passes the
// tests on its text before the file system is touched, and the size before the costly checksum.
// The first bad entry ends the check, with the earlier ones already appended.
bool checkBackupFileList(const QString &backupFolder, const QString &listPath, const QString &expectedFormat,
                         QList<VerifiedEntry> *verified, QString *error)
{
    const QDir folder(QFileInfo(backupFolder).absoluteFilePath());
    QFile listFile(folder.filePath(listPath));
    if (!isFileInsideFolder(folder.path(), QFileInfo(listFile.fileName())) ||
        !isReadableFileKind(listFile.fileName()) || !listFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Dateiliste fehlt oder ist nicht lesbar: %1").arg(listPath);
        return false;
    }
    const QByteArray bytes = listFile.readAll();
    listFile.close();
    const bool isManifest = listPath == QLatin1String(BackupFormat::kManifestName);
    if (isManifest && !isPlainManifestText(bytes, error))
        return false;
    // Text that is not valid JSON gives an empty object, which the format test then refuses.
    const QJsonObject list = QJsonDocument::fromJson(bytes).object();
    if (list.value(QStringLiteral("format")).toString() != expectedFormat ||
        !list.value(QStringLiteral("files")).isArray()) {
        *error = QStringLiteral("Unbekanntes Format der Dateiliste: %1").arg(listPath);
        return false;
    }
    const QString databaseName = QLatin1String(BackupFormat::kDatabaseName);
    QSet<QString> seen;
    const QJsonArray files = list.value(QStringLiteral("files")).toArray();
    for (const QJsonValue &value : files) {
        const QJsonObject entry = value.toObject();
        const QString path = entry.value(QStringLiteral("path")).toString();
        // sha256OfFile returns lower-case digits, so the listed value is brought to the same form.
        const QString checksum = entry.value(QStringLiteral("sha256")).toString().toLower();
        const bool prefixOk =
            isManifest ? (path == databaseName ||
                          path.startsWith(QLatin1String(BackupFormat::kReceiptsPrefix) + QLatin1Char('/')))
                       : path.startsWith(extrasPrefix());
        // "A.pdf" and "a.pdf" would be one file on a file system that ignores case, so the second
        // counts as a duplicate.
        const QString folded = path.toCaseFolded();
        // An entry that is no object, or has no path, arrives here with an empty path and is
        // refused. The length alone is tested for the checksum; wrong characters in it fail at the
        // later comparison.
        if (!isSafeRelativePath(path) || hasControlCharacter(path) || !prefixOk || checksum.size() != 64 ||
            seen.contains(folded)) {
            *error = QStringLiteral("Ungültiger oder doppelter Eintrag in %1: %2").arg(listPath, path);
            return false;
        }
        seen.insert(folded);
        if (hasLinkOnTheWay(folder, path)) {
            *error = QStringLiteral("Verknüpfung im Pfad: %1").arg(path);
            return false;
        }
        const QFileInfo file(folder.filePath(path));
        // A missing or non-numeric size becomes -1, which no file size equals.
        const double size = entry.value(QStringLiteral("size")).toDouble(-1);
        if (!isFileInsideFolder(folder.path(), file) || size != double(file.size())) {
            *error = QStringLiteral("Datei fehlt oder hat eine abweichende Größe: %1").arg(path);
            return false;
        }
        QString hashError;
        const QString actual = sha256OfFile(file.absoluteFilePath(), &hashError);
        if (!hashError.isEmpty()) {
            *error = hashError;
            return false;
        }
        if (actual != checksum) {
            *error = QStringLiteral("Prüfsumme stimmt nicht überein: %1").arg(path);
            return false;
        }
        verified->append({path, checksum});
    }
    if (isManifest && !seen.contains(databaseName.toCaseFolded())) {
        *error = QStringLiteral("Die Datenbank fehlt in der Dateiliste.");
        return false;
    }
    return true;
}

bool takeOverAdditionalFiles(const QString &backupFolder, const QList<VerifiedEntry> &verified,
                             const QString &templatesFolder, int *filesCopied, int *filesKept,
                             int *settingsAdded, QString *error)
{
    // The values follow the order of the fields in TakeOver.
    TakeOver run{QFileInfo(backupFolder).absoluteFilePath(), verified, {}, {}, 0, 0, {}};
    const QStringList areaNames = BackupFormat::areaNames();
    const QDir dataRoot(dataRootFolder());
    // The first area is the template folder, which the caller passes in; the loop starts at 1
    // because the others lie below the data root under their own names.
    run.areas.insert(areaNames.first(), templatesFolder);
    for (int i = 1; i < areaNames.size(); ++i)
        run.areas.insert(areaNames.at(i), dataRoot.filePath(areaNames.at(i)));

    TlProfileSettings program(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
    // With fallbacks on, contains() would also find keys from broader settings locations, and the
    // merge would skip them although this store lacks them.
    program.setFallbacksEnabled(false);
    TlProfileSettings forms(QStringLiteral("Orvalen"), QStringLiteral("Lumetta"));
    forms.setFallbacksEnabled(false);

    QStringList addedProgram;
    QStringList addedForms;
    // The files come first, and a failure skips the steps after it. The lists of added keys are
    // then shorter or empty, which the undo below can handle.
    const bool ok =
        run.copyAdditionalFiles() &&
        run.mergeProgramSettings(QLatin1String(BackupFormat::kProgramIni), program, &addedProgram) &&
        run.mergeProgramSettings(QLatin1String(BackupFormat::kFormsIni), forms, &addedForms);
    *filesCopied = run.copied;
    *filesKept = run.kept;
    if (ok) {
        *settingsAdded = int(addedProgram.size() + addedForms.size());
        return true;
    }

    QString message = run.error;
    // Goes on after a failed removal and adds each such file to the message, so the user learns
    // what was left behind.
    for (const QString &file : std::as_const(run.copiedFiles)) {
        if (!QFile::remove(file))
            message += QStringLiteral("\nDatei konnte nicht zurückgenommen werden: %1").arg(file);
    }
    // These keys were absent before the run, so removing them restores the earlier state; there
    // are no old values to put back.
    for (const QString &key : std::as_const(addedProgram))
        program.remove(key);
    for (const QString &key : std::as_const(addedForms))
        forms.remove(key);
    program.sync();
    forms.sync();
    if (program.status() != QSettings::NoError || forms.status() != QSettings::NoError)
        message += QStringLiteral("\nBitte die geänderten Programmeinstellungen überprüfen.");
    *error = message;
    return false;
}

// Later steps run only while ok is true. The counts and the message are filled in on failure as
// well, so ok must be read first.
BackupInspection inspectBackupFolder(const QString &backupFolder, const QString &templatesFolder,
                                     bool takeOver)
{
    BackupInspection result;
    const QString fileListPath = QLatin1String(BackupFormat::kFileListPath);
    const bool hasFileList = QFileInfo::exists(QDir(backupFolder).filePath(fileListPath));
    QList<VerifiedEntry> manifestEntries;
    QList<VerifiedEntry> fileListEntries;
    result.ok =
        checkBackupFileList(backupFolder, QLatin1String(BackupFormat::kManifestName),
                            QLatin1String(BackupFormat::kManifestFormat), &manifestEntries, &result.error) &&
        checkBackupDatabase(backupFolder, &result.error);
    // A backup without additional files passes a plain check, but a take-over needs the list, so a
    // missing one is then an error.
    if (result.ok && (hasFileList || takeOver))
        result.ok =
            checkBackupFileList(backupFolder, fileListPath, QLatin1String(BackupFormat::kFileListFormat),
                                &fileListEntries, &result.error);
    if (result.ok && takeOver)
        result.ok =
            takeOverAdditionalFiles(backupFolder, fileListEntries, templatesFolder, &result.filesCopied,
                                    &result.filesKept, &result.settingsAdded, &result.error);
    result.verifiedFiles = int(manifestEntries.size() + fileListEntries.size());
    result.message =
        takeOver ? QStringLiteral("%1 Dateien übernommen, %2 vorhandene Dateien behalten, %3 fehlende "
                                  "Einstellungen ergänzt.")
                       .arg(result.filesCopied)
                       .arg(result.filesKept)
                       .arg(result.settingsAdded)
                 : QStringLiteral("%1 Dateien der Datensicherung anhand ihrer Prüfsummen geprüft.")
                       .arg(result.verifiedFiles);
    return result;
}
