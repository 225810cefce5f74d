#pragma once

// Placeholders for backup functions of a later version; each is replaced where it is built.

#include <QString>

class QWidget;

// Placeholder: the backup and restore dialog.
void openBackupDialog(QWidget *mainWindow, const QString &databasePath);
