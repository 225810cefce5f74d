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

// What an interrupted restore left in the data folder (a half-done swap, staging folders) is
// finished or undone by the script's second form; this runs it and waits. message receives what the
// script tells the user, empty when there was nothing worth saying; false when it could not settle
// the data (message says why and where the fallback copy is).
bool settleInterruptedRestore(const QString &scriptPath, const QString &dataFolder, QString *message);
