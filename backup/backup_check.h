#pragma once

#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QString>

// A list entry that passed the check: (listed path, checksum in lower case). The take-over works
// only from these, never from the raw list.
using VerifiedEntry = QPair<QString, QString>;

// Checks one file list of a backup folder ("manifest.json" with "Tolvanis-Backup-1", or
// "Zusatzdateien/Dateiliste.json" with "Tolvanis-Backup-Zusatzdateien-1"): format, path rules (no
// control character, no link on the way), size and checksum of every listed file. Appends every
// entry that passed; on failure the list is to be discarded and error holds the reason.
bool checkBackupFileList(const QString &backupFolder, const QString &listPath, const QString &expectedFormat,
                         QList<VerifiedEntry> *verified, QString *error);

// The database of a backup as a restore needs it: at least 4096 bytes, this program's own (its
// application id, or only tables the program knows), of no newer schema step than this program knows
// and sound by "PRAGMA integrity_check". The file
// is read as immutable, so nothing beside it (a journal) is looked at or written.
bool checkBackupDatabase(const QString &backupFolder, QString *error);

// Everything the restore script checks before it touches the live data, so that the program quits
// for a restore only when the script will carry it out: the manifest and every file it lists, the
// database, and the live places in the data folder that the swap replaces.
bool checkBackupForRestore(const QString &backupFolder, const QString &dataFolder, int *verifiedFiles,
                           QString *error);

// True for a regular file, not a symbolic link, whose canonical path lies below the folder's
// canonical path.
bool isFileInsideFolder(const QString &folder, const QFileInfo &file);

// Copies the verified additional files into the live folders without overwriting any file and adds
// the settings keys the live stores lack. On failure everything it did is taken back. The counters
// start at zero; settingsAdded is set only on success.
bool takeOverAdditionalFiles(const QString &backupFolder, const QList<VerifiedEntry> &verified,
                             const QString &templatesFolder, int *filesCopied, int *filesKept,
                             int *settingsAdded, QString *error);

// What the check of a backup folder found, as the backup page shows it.
struct BackupInspection
{
    bool ok = false;
    QString error;
    QString message;
    int verifiedFiles = 0;
    int filesCopied = 0;
    int filesKept = 0;
    int settingsAdded = 0;
};

// The check job: the manifest and the database, then the file list when it exists or a take-over is
// asked for, then the take-over. Runs on a worker thread.
BackupInspection inspectBackupFolder(const QString &backupFolder, const QString &templatesFolder,
                                     bool takeOver);
