/*
 * Runs the form for one item or service, from opening it to writing the record. editItem fetches
 * the page's current id and its record and hands both to TlItemEditorDialog, which spreads them
 * over input fields; input() gathers the fields into a record again, and saveItem checks and
 * stores that before the dialog closes. Amounts are whole hundredths in ItemRecord but decimals in
 * the fields, so the division by 100.0 in the constructor and hundredthsFromDecimal in input()
 * have to stay a pair.
 */
#include "masterdata/ui/item_editor.h"

#include "core/prompt.h"
#include "masterdata/ui/item_manager_widget.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit *lineEdit(QWidget *parent, const char *objectName, const QString &text)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(objectName));
    return edit;
}

// The order of the setters matters: a spin box rounds its range to the decimals set and clamps a
// value to the current range. With setValue before setRange, a price of 250.00 would be cut to
// Qt's default maximum of 99.99.
QDoubleSpinBox *decimalField(QWidget *parent, const char *objectName, double maximum, const QString &suffix,
                             double value)
{
    auto *spin = new QDoubleSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(objectName));
    spin->setDecimals(2);
    spin->setRange(0, maximum);
    spin->setSuffix(suffix);
    spin->setValue(value);
    return spin;
}

} // namespace

TlItemEditorDialog::TlItemEditorDialog(QSqlDatabase database, int id, const ItemRecord &item, QWidget *parent)
    : QDialog(parent), db(database), itemId(id)
{
    setObjectName(QStringLiteral("tl_item_editor"));
    setWindowTitle(id > 0 ? QStringLiteral("Artikel / Leistung bearbeiten")
                          : QStringLiteral("Artikel / Leistung anlegen"));
    setMinimumWidth(520);

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);

    skuEdit = lineEdit(this, "tl_item_sku", item.sku);
    descriptionEdit = lineEdit(this, "tl_item_description", item.description);
    typeBox = new QComboBox(this);
    typeBox->setObjectName(QStringLiteral("tl_item_type"));
    typeBox->addItem(QStringLiteral("Artikel"), QStringLiteral("article"));
    typeBox->addItem(QStringLiteral("Leistung"), QStringLiteral("service"));
    // A stored type other than "service" shows as Artikel, and input() then returns "article", so
    // saving such a record rewrites its type.
    typeBox->setCurrentIndex(item.itemType == QLatin1String("service") ? 1 : 0);
    groupEdit = lineEdit(this, "tl_item_group", item.groupName);
    unitEdit = lineEdit(this, "tl_item_unit", item.unit);
    purchaseSpin =
        decimalField(this, "tl_item_purchase", 100000000, QStringLiteral(" €"), item.purchaseCents / 100.0);
    // The markup is a calculation aid that ItemRecord does not receive from input(); it starts at
    // 0 whenever the dialog opens, whatever the two prices are.
    markupSpin = decimalField(this, "tl_item_markup", 9999, QStringLiteral(" %"), 0);
    auto *calculateButton = new QPushButton(QStringLiteral("VK aus EK + Aufschlag berechnen"), this);
    salesSpin = decimalField(this, "tl_item_sales", 100000000, QStringLiteral(" €"), item.netCents / 100.0);
    // The tax rate is held in basis points: 1900 / 100.0 shows as 19.00 %.
    rateSpin = decimalField(this, "tl_item_rate", 100, QStringLiteral(" %"), item.taxBp / 100.0);
    supplierSkuEdit = lineEdit(this, "tl_item_supplier_sku", item.supplierSku);
    notesEdit = lineEdit(this, "tl_item_notes", item.notes);

    form->addRow(QStringLiteral("Artikelnummer *"), skuEdit);
    form->addRow(QStringLiteral("Bezeichnung *"), descriptionEdit);
    form->addRow(QStringLiteral("Typ"), typeBox);
    form->addRow(QStringLiteral("Warengruppe"), groupEdit);
    form->addRow(QStringLiteral("Einheit"), unitEdit);
    form->addRow(QStringLiteral("Einkaufspreis netto"), purchaseSpin);
    form->addRow(QStringLiteral("Aufschlag auf EK"), markupSpin);
    form->addRow(QStringLiteral("Kalkulation"), calculateButton);
    form->addRow(QStringLiteral("Verkaufspreis netto"), salesSpin);
    form->addRow(QStringLiteral("Umsatzsteuer"), rateSpin);
    form->addRow(QStringLiteral("Lieferantenartikelnummer"), supplierSkuEdit);
    form->addRow(QStringLiteral("Notiz / DATANORM-Vorbereitung"), notesEdit);

    auto *note = new QLabel(
        QStringLiteral("Alle Preise gelten netto. Mit dem Kalkulationsknopf wird der VK aus EK und "
                       "Aufschlag berechnet.\nDie Lieferantenartikelnummer dient später dem "
                       "DATANORM- und Rechnungsabgleich."),
        this);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Speichern"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    layout->addWidget(buttons);

    connect(calculateButton, &QPushButton::clicked, this, [this] { calculateSalesPrice(); });
    // Save leads to saveItem instead of straight to accept, so that a rejected or failed save
    // leaves the dialog open with the input intact.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { saveItem(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Texts are passed on as typed, without trimming. The type comes from the combo box's item data,
// so the German labels can change without touching stored values.
ItemRecord TlItemEditorDialog::input() const
{
    ItemRecord item;
    item.sku = skuEdit->text();
    item.description = descriptionEdit->text();
    item.itemType = typeBox->currentData().toString();
    item.groupName = groupEdit->text();
    item.unit = unitEdit->text();
    item.purchaseCents = hundredthsFromDecimal(purchaseSpin->value());
    item.netCents = hundredthsFromDecimal(salesSpin->value());
    item.taxBp = int(hundredthsFromDecimal(rateSpin->value()));
    item.supplierSku = supplierSkuEdit->text();
    item.notes = notesEdit->text();
    return item;
}

// Overwrites the sales price field, including a price typed by hand, and runs on the button click
// alone; changing the purchase price or markup later does not update it. The result comes back in
// cents, hence the division for the field.
void TlItemEditorDialog::calculateSalesPrice()
{
    salesSpin->setValue(salesPriceCents(purchaseSpin->value(), markupSpin->value()) / 100.0);
}

// Works on one snapshot of the fields, so the record that passed validation is the one that is
// written. Both failure paths return before accept(), and editItem therefore does not reload the
// list for them.
void TlItemEditorDialog::saveItem()
{
    const ItemRecord item = input();
    QString title;
    QString text;
    if (!validateItemInput(item, &title, &text)) {
        TlPrompt::warning(this, title, text);
        return;
    }
    QString error;
    bool vanished = false;
    // The vanished flag picks the kind of box: a warning when it is set, otherwise a critical
    // error.
    if (!storeItemRecord(db, item, itemId, &error, &vanished)) {
        if (vanished)
            TlPrompt::warning(this, QStringLiteral("Speichern fehlgeschlagen"), error);
        else
            TlPrompt::critical(this, QStringLiteral("Speichern fehlgeschlagen"), error);
        return;
    }
    accept();
}

void editItem(ItemManagerWidget *page, bool createMode)
{
    int id = 0;
    ItemRecord item;
    if (!createMode) {
        id = page->currentItemId();
        // currentItemId gives -1 without a usable row, so nothing is loaded or opened then.
        if (id < 0) {
            TlPrompt::information(page, QStringLiteral("Auswahl"),
                                  QStringLiteral("Bitte zuerst eine Zeile auswählen."));
            return;
        }
        // The record is read from the database again because the table holds formatted texts and
        // lacks the notes.
        if (!loadItemRecord(page->database(), id, &item, nullptr)) {
            TlPrompt::warning(page, QStringLiteral("Artikel"),
                              QStringLiteral("Artikel konnte nicht geladen werden."));
            return;
        }
    }
    // In create mode the dialog gets id 0 and a default ItemRecord, which selects both the window
    // title and the creating path on saving.
    TlItemEditorDialog dialog(page->database(), createMode ? 0 : id, item, page);
    if (TlPrompt::execDialog(&dialog) == QDialog::Accepted)
        page->reloadItemList();
}
