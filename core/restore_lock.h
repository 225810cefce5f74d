#pragma once

#include <QString>

// The live database and the restore script keep out of each other's way through a lock file beside
// the database: every process that works on the database holds a shared lock on it while it runs,
// the script holds it exclusively from before its fallback copy until the swap is done. The script
// (backup/wiederherstellen_v58.sh) uses the same names.
inline constexpr char kRestoreLockName[] = "tolvanis.sqlite.lock";
// Written by the script before it swaps the new data in and removed once the swap is complete.
inline constexpr char kRestoreMarkerName[] = ".wiederherstellung-tausch";
// The marker is written under this suffix first and renamed into place; a draft that is left was
// never renamed, so no swap had begun.
inline constexpr char kRestoreMarkerDraftSuffix[] = ".neu";
// The script's staging folders beside the database start with this.
inline constexpr char kRestoreStagePrefix[] = ".wiederherstellung.";

class RestoreLock
{
public:
    explicit RestoreLock(const QString &dataFolder);
    ~RestoreLock();
    RestoreLock(const RestoreLock &) = delete;
    RestoreLock &operator=(const RestoreLock &) = delete;

    // Takes the shared lock without waiting; false while a restore holds it, error then holds
    // restoreRunningText(). A lock file that cannot be opened at all (a folder nobody may write to)
    // is no refusal: no restore can run there either.
    bool acquireShared(QString *error);
    void release();
    bool isHeld() const { return m_fd >= 0; }

private:
    QString m_path;
    int m_fd = -1;
};

// The text of a start refused while a restore runs.
QString restoreRunningText();

// True while the marker of an interrupted swap lies in the data folder.
bool restoreSwapInterrupted(const QString &dataFolder);
// True when an interrupted restore left its marker or a staging folder in the data folder.
bool hasRestoreLeftovers(const QString &dataFolder);
// Removes a marker draft that a restore killed before its swap left. Only while a lock on the folder
// is held: a running restore may be writing its draft. True when nothing of it is left.
bool removeRestoreMarkerDraft(const QString &dataFolder);
