#pragma once

#include <QString>

// Writes one complete backup folder at targetFolderPath (directly inside location): the database
// copied by SQLite and verified, the receipts, the additional files and both settings stores, each
// listed with its checksum. The folder is built as "<target>.unfertig" and renamed only when complete;
// on failure it is removed and error holds one German sentence. Runs on a worker thread: it opens
// its own connections (named after connectionId) and settings objects and touches no widget.
bool createBackup(const QString &databasePath, const QString &location, const QString &targetFolderPath,
                  const QString &connectionId, const QString &templatesFolder, QString *error);
