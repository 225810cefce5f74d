#include "app/restore_at_start.h"

#include "backup/backup_restore.h"
#include "core/prompt.h"
#include "core/restore_lock.h"

namespace {

const QString kTitle = QStringLiteral("Wiederherstellung");

} // namespace

bool guardDataFolderAtStart(const QString &dataFolder, const QString &restoreScript, RestoreLock *lock)
{
    QString error;
    if (!lock->acquireShared(&error)) {
        TlPrompt::critical(nullptr, kTitle, error, QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }
    // Held shared now, so no restore is writing its marker.
    removeRestoreMarkerDraft(dataFolder);
    if (!hasRestoreLeftovers(dataFolder))
        return true;
    // The script needs the lock exclusively; nothing of ours touches the data in between.
    lock->release();
    QString message;
    const bool settled = settleInterruptedRestore(restoreScript, dataFolder, &message);
    if (!lock->acquireShared(&error)) {
        TlPrompt::critical(nullptr, kTitle, error, QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }
    if (!settled) {
        TlPrompt::critical(nullptr, kTitle, message, QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }
    if (!message.isEmpty())
        TlPrompt::information(nullptr, kTitle, message, QMessageBox::Ok, QMessageBox::NoButton);
    return true;
}
