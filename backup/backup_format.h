#pragma once

// The backup folder format shared by the writer, the check, the take-over and the restore:
// names, file lists and the two helpers for checksums and path safety.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace BackupFormat {

inline constexpr char kManifestFormat[] = "Tolvanis-Backup-1";
inline constexpr char kFileListFormat[] = "Tolvanis-Backup-Zusatzdateien-1";
inline constexpr char kManifestName[] = "manifest.json";
inline constexpr char kFileListPath[] = "Zusatzdateien/Dateiliste.json";
inline constexpr char kDatabaseName[] = "tolvanis.sqlite";
inline constexpr char kReceiptsPrefix[] = "Eingangsbelege";
inline constexpr char kExtrasFolder[] = "Zusatzdateien";
inline constexpr char kUnfinishedSuffix[] = ".unfertig";
inline constexpr char kProgramIni[] = "Tolvanis.ini";
inline constexpr char kFormsIni[] = "Lumetta.ini";

// The additional-file areas in their fixed order; each is a folder of the data root except
// "Vorlagen", which is the form-template folder.
QStringList areaNames();

// "TL_Backup_yyyyMMdd_HHmmss_" + the first 6 characters of a new UUID, directly inside the location.
QString newBackupFolderPath(const QString &location,
                            const QDateTime &localStart = QDateTime::currentDateTime());

} // namespace BackupFormat

// SHA-256 of a file's bytes as 64 lower-case hex characters, read in 1 MiB blocks. On failure an
// empty text and, when error is set, "Datei nicht lesbar: %1" or "Lesefehler: %1"; untouched on success.
QString sha256OfFile(const QString &filePath, QString *error = nullptr);

// A relative path with "/" separators that names the same place on every file system the backup
// may travel to: no empty, dot or blank-ended parts, no backslash, colon or NUL, no device names.
bool isSafeRelativePath(const QString &path);
