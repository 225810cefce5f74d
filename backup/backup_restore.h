#pragma once

// The restore hand-over: the program checks a backup folder, starts the restore script detached and
// quits, so the script can swap the data once the program is gone.

#include <QString>
#include <QStringList>

inline constexpr char kRestoreScriptName[] = "wiederherstellen_v58.sh";

// The restore script beside the executable. Only that place counts: a path outside the program's
// own folder could hold a script anyone put there.
QString restoreScriptPathBesideExecutable();

// The quick look before the full check: "manifest.json" readable, a JSON object of the backup format,
// and "tolvanis.sqlite" present. On failure error holds the box text.
bool looksLikeRestorableBackup(const QString &backupFolder, QString *error);

// The script's arguments for /bin/sh: the script, the backup and data folders, the process id to wait
// for, and "-Vennat" in that edition.
QStringList restoreScriptArguments(const QString &scriptPath, const QString &backupFolder,
                                   const QString &dataFolder, qint64 processId, bool profileEdition);

// Starts the script detached with the data folder as working folder; false when it did not start.
bool startRestoreScript(const QString &scriptPath, const QString &backupFolder, const QString &dataFolder);

// The shell that runs the script ("/bin/sh"); tests point it elsewhere to see a failed start.
void setRestoreShellProgram(const QString &program);
