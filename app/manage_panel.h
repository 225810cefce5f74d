#pragma once

#include <QString>

class QListWidget;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

// The "VERWALTUNG" panel above the quit button: tax evaluation, backup and settings. Its two
// checkable buttons replace the hidden navigation rows "Steuerauswertung" and "Einstellungen".
// Runs once per sidebar.
void installManagePanel(QWidget *sidebar, QVBoxLayout *sidebarLayout, QListWidget *navigation,
                        QStackedWidget *pages);

// First row whose trimmed text equals the text exactly (case included), or -1.
int findListRowByText(QListWidget *list, const QString &text);

// Makes the settings page current and clicks its backup button, found by its words.
void openBackupFromManagePanel(QListWidget *navigation, QStackedWidget *pages, int settingsRow,
                               QWidget *sidebar);
