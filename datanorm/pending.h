#pragma once

// Placeholders for DATANORM functions of a later version; each is replaced where it is built.

#include <QSqlDatabase>
#include <QString>

class QComboBox;
class QWidget;

// Placeholder: the price and discount check dialog.
void showPriceDiscountCheck(QWidget *parent, QSqlDatabase db);
// Placeholder: the manual and DATANORM discount groups of the manager's current supplier.
void showDiscountGroups(QComboBox *supplierBox, QWidget *parent, QSqlDatabase db);
// Placeholder: browsing the catalogue of the manager's current supplier.
void showSupplierCatalog(QComboBox *supplierBox, QWidget *parent, QSqlDatabase db);
// Placeholder: the read-only check of the manager's current supplier's catalogue.
void showCatalogCheck(QComboBox *supplierBox, QWidget *parent, QSqlDatabase db);
// Placeholder: browsing the catalogue articles of all suppliers.
void showWholesalerBrowser(QWidget *parent, QSqlDatabase db);
