#pragma once

// Placeholders for DATANORM functions of a later version; each is replaced where it is built.

#include <QSqlDatabase>
#include <QString>

class QComboBox;
class QWidget;

// Placeholder: the run log tables come with the DATANORM import; until then nothing to prepare.
bool ensureDatanormRunSchema(QSqlDatabase db, QString &error);
// Placeholder: the price and discount check dialog.
void showPriceDiscountCheck(QWidget *parent, QSqlDatabase db);
// Placeholder: the read-only check of the manager's current supplier's catalogue.
void showCatalogCheck(QComboBox *supplierBox, QWidget *parent, QSqlDatabase db);

namespace TlDnChanges0966 {
// Placeholder: the read-only compare of a DATANORM delivery with the stored catalogue.
void show(QWidget *parent, QSqlDatabase db);
} // namespace TlDnChanges0966

namespace TlDnApply0967 {
// Placeholder: comparing and then applying a DATANORM delivery.
void show(QWidget *parent, QSqlDatabase db);
} // namespace TlDnApply0967
