#pragma once

// The hand-kept discount rates of one supplier, per discount group code. A rate kept here wins
// over the rate of the same group from the supplier's DATANORM.RAB file.

#include <QSqlDatabase>

class QComboBox;
class QDialog;
class QTableWidget;
class QWidget;

// Opens the rates of the supplier chosen in the manager's supplier box.
void showDiscountGroups(QComboBox *supplierBox, QWidget *parent, QSqlDatabase db);

// Replaces the supplier's rates with the table's when every row holds (dnRefusedRateRow); accepts
// the dialog on success. False when a row was refused or the database failed (box shown).
bool saveDiscountGroups(QTableWidget *table, QDialog *dialog, QSqlDatabase db, int supplierId);
