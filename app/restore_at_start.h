#pragma once

#include <QString>

class RestoreLock;

// Before the database is opened: a start while the restore script works on the data folder is
// refused, and what an interrupted restore left behind is finished or undone by the script, with a
// word to the user where the fallback copy is. On true the lock is held shared for as long as the
// program runs.
bool guardDataFolderAtStart(const QString &dataFolder, const QString &restoreScript, RestoreLock *lock);
