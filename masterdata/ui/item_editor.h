#pragma once

#include "masterdata/item_records.h"

#include <QDialog>
#include <QSqlDatabase>

class ItemManagerWidget;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;

// Creates (createMode) or edits the page's current item; reloads the page's list when saved.
void editItem(ItemManagerWidget *page, bool createMode);

// The modal item editor; id <= 0 creates a new item.
class TlItemEditorDialog : public QDialog
{
public:
    TlItemEditorDialog(QSqlDatabase db, int id, const ItemRecord &item, QWidget *parent = nullptr);

    // The dialog's input as a record (prices and rate already in cents and basis points).
    ItemRecord input() const;
    void calculateSalesPrice();
    // Validates and writes; accepts the dialog only on success.
    void saveItem();

private:
    QSqlDatabase db;
    int itemId;
    QLineEdit *skuEdit = nullptr;
    QLineEdit *descriptionEdit = nullptr;
    QComboBox *typeBox = nullptr;
    QLineEdit *groupEdit = nullptr;
    QLineEdit *unitEdit = nullptr;
    QDoubleSpinBox *purchaseSpin = nullptr;
    QDoubleSpinBox *markupSpin = nullptr;
    QDoubleSpinBox *salesSpin = nullptr;
    QDoubleSpinBox *rateSpin = nullptr;
    QLineEdit *supplierSkuEdit = nullptr;
    QLineEdit *notesEdit = nullptr;
};
