#include "backup/pending.h"

#include "app/pending_feature.h"

void openBackupDialog(QWidget *mainWindow, const QString &)
{
    showPendingFeature(mainWindow, QStringLiteral("Tolvanis | Datensicherung"));
}
