#pragma once

#include <QSqlDatabase>

class QComboBox;
class QWidget;

// The check of the supplier chosen in the manager's supplier box.
void showCatalogCheck(QComboBox *supplierBox, QWidget *parent, QSqlDatabase db);
