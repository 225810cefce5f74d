/*
 * Shows a pending-feature notice under the backup title, ignoring the path.
 */
#include "backup/pending.h"

#include "core/pending_feature.h"

void openBackupDialog(QWidget *mainWindow, const QString &)
{
    showPendingFeature(mainWindow, QStringLiteral("Tolvanis | Datensicherung"));
}
