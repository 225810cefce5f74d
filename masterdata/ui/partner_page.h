#pragma once

#include "masterdata/partner_store.h"

#include <QSqlDatabase>
#include <QString>

class MainWindow;
class QPushButton;
class QTableWidgetItem;
class QVBoxLayout;
class QWidget;

// The business partner page is built by the main window into its own members.
void buildPartnerPage(MainWindow *window, QWidget *page, QVBoxLayout *layout);
void reloadPartnerList(MainWindow *window);

// A list item with the text; ids of 0 or more go into Qt::UserRole, -1 stores nothing.
QTableWidgetItem *makePartnerItem(const QString &text, int id);
// The partner id of the table's current row, -1 when there is none.
int selectedPartnerId(MainWindow *window);
void updatePartnerActiveButton(MainWindow *window);
// Deactivates or reactivates the selected partner after a confirmation.
void togglePartnerActive(MainWindow *window);
void connectNewPartnerButton(MainWindow *window, QPushButton *button);
void connectEditPartnerButton(MainWindow *window, QPushButton *button);
