#pragma once

// Placeholders for DATANORM functions of a later version; each is replaced where it is built.

#include <QSqlDatabase>
#include <QString>

class QComboBox;
class QWidget;

// Placeholder: the price and discount check dialog.
void showPriceDiscountCheck(QWidget *parent, QSqlDatabase db);
// Placeholder: the read-only check of the manager's current supplier's catalogue.
void showCatalogCheck(QComboBox *supplierBox, QWidget *parent, QSqlDatabase db);
