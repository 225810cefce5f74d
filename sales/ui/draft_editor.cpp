/*
 * Edits an invoice draft in a dialog whose table holds the lines until they are saved.
 * editInvoiceDraft loads the header and customers, calls build, then setHeader for a stored draft,
 * and adds the lines last; this order matters because each new row looks at the tax status of the
 * invoice date. Changes to a cell, spin box or VAT combo lead to updateDraftTotals, which reads
 * the table through collectDraftLines, the same function that saving uses. Descriptions keep their
 * full text in the user role, while the display role is only for show. Text measuring, line break
 * and due date helpers stand outside the dialog class so that they can be called without it.
 */
#include "sales/ui/draft_editor.h"

#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "core/value_helpers.h"
#include "masterdata/tax_status.h"
#include "masterdata/ui/item_picker_dialog.h"
#include "sales/draft_store.h"
#include "sales/invoice_states.h"
#include "sales/ui/editor_combos.h"
#include "sales/ui/invoice_manager_widget.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Set on a row's VAT combo to tell a line loaded from the database from one added in this run.
// applyDraftTaxStatus changes the rate of the latter only.
const char *const kSavedLineProperty = "tl_v14_saved_line";
// Set on the due date field once its date changes by anything other than the automatic step in
// wireDueDate. From then on the invoice date no longer moves it.
const char *const kManualDueProperty = "manual_due_date";

// The editor of one run; the lines live only in its table until they are saved.
class TlInvoiceDraftDialog : public QDialog
{
public:
    TlInvoiceDraftDialog(InvoiceManagerWidget *page, qint64 draftId, bool isNew);

    // Must run once before setHeader, addDraftLineRow or rowCount, because the widgets they use
    // are null until then.
    bool build(EditorCustomerModel *customers, qint64 partnerId);
    void setHeader(const QDate &invoiceDate, const QDate &dueDate, const QString &terms,
                   const QString &notes);
    void addDraftLineRow(const QString &sku, const QString &description, const QString &unit, double quantity,
                         qint64 priceCents, int discountBp, int rateBp, const QString &source, bool saved);
    int rowCount() const { return m_table->rowCount(); }

private:
    void updateDraftTaxStatus();
    void applyDraftTaxStatus();
    void updateDraftTotals();
    void addFreeDraftLine();
    void takeItemIntoDraft();
    void editDraftLineText();
    void saveDraftLineAsOwnItem();
    void removeCurrentLine();
    void setAllDraftLinesZeroVat();
    void bringIntoView(int row);
    QComboBox *vatCombo(int row) const;

    InvoiceManagerWidget *m_page;
    // Zero for a new invoice; saving then passes 0 as the header id.
    qint64 m_draftId;
    bool m_isNew;
    // Whether the current invoice date falls in a small business period. updateDraftTaxStatus sets
    // it; new rows, the locking of the combos and the zero VAT button read it.
    bool m_smallBusiness = false;
    QComboBox *m_customer = nullptr;
    QDateEdit *m_invoiceDate = nullptr;
    QDateEdit *m_dueDate = nullptr;
    QLineEdit *m_terms = nullptr;
    QLineEdit *m_notes = nullptr;
    QLabel *m_taxStatus = nullptr;
    QLabel *m_totals = nullptr;
    QTableWidget *m_table = nullptr;
};

// Range and decimals come before the value, because setValue clamps and rounds to the limits in
// force. With Qt's defaults of 99.99 and two decimals, 1500 would turn into 99.99 and 0.125 would
// lose its third decimal. The box has no parent until setCellWidget takes it over.
QDoubleSpinBox *spinBox(double minimum, double maximum, int decimals, double value)
{
    auto *spin = new QDoubleSpinBox;
    spin->setRange(minimum, maximum);
    spin->setDecimals(decimals);
    spin->setSingleStep(1.0);
    spin->setValue(value);
    spin->setMaximumHeight(34);
    return spin;
}

// Null when the cell is empty or holds another kind of widget, so callers test the result before
// using it.
QDoubleSpinBox *spinAt(const QTableWidget *table, int row, int column)
{
    return qobject_cast<QDoubleSpinBox *>(table->cellWidget(row, column));
}

QComboBox *comboAt(const QTableWidget *table, int row)
{
    return qobject_cast<QComboBox *>(table->cellWidget(row, DraftColumn::Vat));
}

TlInvoiceDraftDialog::TlInvoiceDraftDialog(InvoiceManagerWidget *page, qint64 draftId, bool isNew)
    : QDialog(page), m_page(page), m_draftId(draftId), m_isNew(isNew)
{
    setObjectName(QStringLiteral("tl_invoice_draft_editor"));
    setWindowTitle(isNew ? QStringLiteral("Neue Rechnung (Entwurf)")
                         : QStringLiteral("Rechnungsentwurf bearbeiten"));
    TlWindowSize::resizeWithin(this, 1170, 760);
}

bool TlInvoiceDraftDialog::build(EditorCustomerModel *customers, qint64 partnerId)
{
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_customer = new QComboBox(this);
    m_customer->setObjectName(QLatin1String(DraftEditorNames::Customer));
    m_customer->setMinimumWidth(450);
    fillCustomerCombo(m_customer, customers, partnerId);
    form->addRow(QStringLiteral("Kunde:"), m_customer);

    auto dateEdit = [this](const char *name) {
        auto *edit = new QDateEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        return edit;
    };
    m_invoiceDate = dateEdit(DraftEditorNames::InvoiceDate);
    m_dueDate = dateEdit(DraftEditorNames::DueDate);
    // These defaults are set before wireDueDate connects its handlers. In the other order, setting
    // the due date would already mark it as chosen by hand.
    m_invoiceDate->setDate(QDate::currentDate());
    m_dueDate->setDate(QDate::currentDate().addDays(14));
    form->addRow(QStringLiteral("Rechnungsdatum (Entwurf):"), m_invoiceDate);
    form->addRow(QStringLiteral("Fälligkeitsdatum:"), m_dueDate);
    m_terms = new QLineEdit(QStringLiteral("Zahlbar innerhalb von 14 Tagen ohne Abzug"), this);
    m_terms->setObjectName(QLatin1String(DraftEditorNames::PaymentTerms));
    form->addRow(QStringLiteral("Zahlungsbedingungen:"), m_terms);
    m_notes = new QLineEdit(this);
    m_notes->setObjectName(QLatin1String(DraftEditorNames::Notes));
    form->addRow(QStringLiteral("Bemerkung:"), m_notes);
    layout->addLayout(form);
    // Only a new invoice couples the two dates. For a stored draft the due date is left as it was
    // saved, even when the invoice date is changed.
    if (m_isNew)
        wireDueDate(m_invoiceDate, m_dueDate, this);

    auto wrapped = [this](const QString &text) {
        auto *label = new QLabel(text, this);
        label->setWordWrap(true);
        return label;
    };
    layout->addWidget(
        wrapped(QStringLiteral("Nettoverkaufspreise bitte selbst eingeben und pruefen. Die "
                               "Rechnungsnummer wird erst beim spaeteren Ausstellen vergeben.")));
    layout->addWidget(wrapped(QStringLiteral(
        "BEARBEITEN: Menge, VK netto, Rabatt und USt direkt in den Feldern der Tabelle anklicken. "
        "Artikelbeschreibung: Position markieren und 'Artikeltext bearbeiten ...' wählen. Zum Abschluss "
        "unten 'Entwurf speichern' anklicken.")));
    m_taxStatus = wrapped(QString());
    m_taxStatus->setObjectName(QLatin1String(DraftEditorNames::TaxStatus));
    m_taxStatus->setMinimumHeight(46);
    layout->addWidget(m_taxStatus);
    // Needs the invoice date field and the status label, so both are created above. The table does
    // not exist yet, which is why this calls the variant that leaves the rows alone.
    updateDraftTaxStatus();

    m_table = new QTableWidget(0, 7, this);
    m_table->setObjectName(QLatin1String(DraftEditorNames::Lines));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Artikelnummer"),
                                        QStringLiteral("Beschreibung / Leistung"), QStringLiteral("Einheit"),
                                        QStringLiteral("Menge"), QStringLiteral("VK netto (€)"),
                                        QStringLiteral("Rabatt (%)"), QStringLiteral("USt (%)")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(true);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView *header = m_table->horizontalHeader();
    // The general mode goes first and the stretch for the description second; reversed, the
    // general call would overwrite the stretch.
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(DraftColumn::Description, QHeaderView::Stretch);
    m_table->setColumnWidth(DraftColumn::Sku, 130);
    m_table->setColumnWidth(DraftColumn::Unit, 90);
    m_table->setColumnWidth(DraftColumn::Quantity, 100);
    m_table->setColumnWidth(DraftColumn::Price, 120);
    m_table->setColumnWidth(DraftColumn::Discount, 100);
    m_table->setColumnWidth(DraftColumn::Vat, 100);
    layout->addWidget(m_table, 1);

    m_totals = new QLabel(this);
    m_totals->setObjectName(QLatin1String(DraftEditorNames::Totals));
    m_totals->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_totals);

    auto *buttons = new QHBoxLayout;
    // Each button calls a member function of the dialog without arguments. Switching off
    // auto-default keeps Enter in a field from setting off one of these line actions.
    auto lineButton = [this, buttons](const QString &text, void (TlInvoiceDraftDialog::*action)()) {
        auto *button = new QPushButton(text, this);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        buttons->addWidget(button);
    };
    lineButton(QStringLiteral("+ Freie Position"), &TlInvoiceDraftDialog::addFreeDraftLine);
    lineButton(QStringLiteral("+ Artikel übernehmen"), &TlInvoiceDraftDialog::takeItemIntoDraft);
    lineButton(QStringLiteral("Artikeltext bearbeiten ..."), &TlInvoiceDraftDialog::editDraftLineText);
    lineButton(QStringLiteral("Im eigenen Artikelstamm speichern"),
               &TlInvoiceDraftDialog::saveDraftLineAsOwnItem);
    lineButton(QStringLiteral("Markierte Position entfernen"), &TlInvoiceDraftDialog::removeCurrentLine);
    lineButton(QStringLiteral("Alle Positionen auf 0 % USt setzen"),
               &TlInvoiceDraftDialog::setAllDraftLinesZeroVat);
    buttons->addStretch();
    layout->addLayout(buttons);

    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Entwurf speichern"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    layout->addWidget(box);
    // The button box does not close the dialog itself. saveInvoiceDraft accepts it after a
    // successful save, so a refused save leaves the editor open with all entries.
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        saveInvoiceDraft(m_page, this, m_invoiceDate, m_dueDate, m_customer, m_table, m_notes, m_terms,
                         m_draftId, m_isNew);
    });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Another date can fall into another tax period, so the rows are locked or released along with
    // the status text.
    connect(m_invoiceDate, &QDateEdit::dateChanged, this, [this] { applyDraftTaxStatus(); });
    connect(header, &QHeaderView::sectionResized, this, [this](int column) {
        if (column == DraftColumn::Description)
            fitDescriptionRowHeights(m_table, DraftColumn::Description);
    });
    // Descriptions cannot be edited in the cell. The row is made current first because
    // editDraftLineText works on the current row.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column != DraftColumn::Description)
            return;
        m_table->selectRow(row);
        m_table->setCurrentCell(row, column);
        editDraftLineText();
    });
    // Covers typing in the text cells. The spin boxes and combos are cell widgets, not items, and
    // are connected one by one in addDraftLineRow.
    connect(m_table, &QTableWidget::itemChanged, this, [this] { updateDraftTotals(); });
    updateDraftTotals();
    return true;
}

void TlInvoiceDraftDialog::setHeader(const QDate &invoiceDate, const QDate &dueDate, const QString &terms,
                                     const QString &notes)
{
    // Changing the date runs applyDraftTaxStatus through its signal. editInvoiceDraft calls this
    // before it adds the stored lines, so they meet the tax status of the stored date and not that
    // of today.
    m_invoiceDate->setDate(invoiceDate);
    m_dueDate->setDate(dueDate);
    m_terms->setText(terms);
    m_notes->setText(notes);
    // The date change above already ran the tax status; an unchanged date did not.
    updateDraftTaxStatus();
}

void TlInvoiceDraftDialog::addDraftLineRow(const QString &sku, const QString &description,
                                           const QString &unit, double quantity, qint64 priceCents,
                                           int discountBp, int rateBp, const QString &source, bool saved)
{
    const int row = m_table->rowCount();
    // Inserting items would emit itemChanged and total up a row whose spin boxes are still
    // missing. The block covers the table's own signals until the function returns, and the totals
    // are then updated once at the end.
    const QSignalBlocker blocker(m_table);
    m_table->insertRow(row);
    const Qt::Alignment topLeft = Qt::AlignLeft | Qt::AlignTop;
    auto *skuItem = new QTableWidgetItem(sku);
    // The source tag has no column of its own. It travels in the user role of the article number,
    // where collectDraftLines reads it back.
    skuItem->setData(Qt::UserRole, source);
    skuItem->setTextAlignment(topLeft);
    auto *descriptionItem = new QTableWidgetItem(normalizeLineBreaks(description));
    descriptionItem->setData(Qt::UserRole, description);
    descriptionItem->setToolTip(QString());
    // Saving reads the user role, so text typed straight into the cell would show up but never be
    // stored. Changes therefore go through editDraftLineText, which sets both roles.
    descriptionItem->setFlags(descriptionItem->flags() & ~Qt::ItemIsEditable);
    descriptionItem->setTextAlignment(topLeft);
    auto *unitItem = new QTableWidgetItem(unit);
    unitItem->setTextAlignment(topLeft);
    m_table->setItem(row, DraftColumn::Sku, skuItem);
    m_table->setItem(row, DraftColumn::Description, descriptionItem);
    m_table->setItem(row, DraftColumn::Unit, unitItem);

    // Stored values are cents and basis points, the fields show euros and percent: 1250 cents
    // appear as 12.50 and 250 basis points as 2.50. Quantities keep three decimals and start at
    // 0.001.
    QDoubleSpinBox *quantitySpin = spinBox(0.001, 1000000.0, 3, quantity);
    QDoubleSpinBox *priceSpin = spinBox(0.0, 100000000.0, 2, double(priceCents) / 100.0);
    QDoubleSpinBox *discountSpin = spinBox(0.0, 100.0, 2, double(discountBp) / 100.0);
    auto *combo = new QComboBox;
    combo->setMaximumHeight(34);
    fillVatRateCombo(combo, rateBp, saved);
    // A new line in a small business period starts at 0 %, whatever rate the caller passed. A
    // saved line keeps its stored rate.
    if (m_smallBusiness && !saved)
        combo->setCurrentIndex(combo->findData(0));
    combo->setProperty(kSavedLineProperty, saved);
    // Outside a small business period the rate is free. Within one, only a saved line with a rate
    // other than zero stays open, so that it can be corrected: saved 1900 is enabled, saved 0 and
    // every new line are locked.
    combo->setEnabled(!m_smallBusiness || (saved && rateBp != 0));
    m_table->setCellWidget(row, DraftColumn::Quantity, quantitySpin);
    m_table->setCellWidget(row, DraftColumn::Price, priceSpin);
    m_table->setCellWidget(row, DraftColumn::Discount, discountSpin);
    m_table->setCellWidget(row, DraftColumn::Vat, combo);
    m_table->setRowHeight(row, rowHeightForText(m_table, DraftColumn::Description, description));

    // Connected after the values are set, so filling the row does not trigger totals. The handlers
    // hold no row number and therefore stay right when rows above are removed.
    for (QDoubleSpinBox *spin : {quantitySpin, priceSpin, discountSpin})
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this] { updateDraftTotals(); });
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { updateDraftTotals(); });
    updateDraftTotals();
}

QComboBox *TlInvoiceDraftDialog::vatCombo(int row) const
{
    return comboAt(m_table, row);
}

// Refreshes the flag and the label but does not touch the rows; applyDraftTaxStatus adds that. It
// is also called where there are no rows to adjust, from build and setHeader.
void TlInvoiceDraftDialog::updateDraftTaxStatus()
{
    const QDate date = m_invoiceDate->date();
    const QString day = date.toString(QStringLiteral("dd.MM.yyyy"));
    QString kind;
    QString error;
    if (!companyTaxKindAt(widgetDatabase(m_page), date, &kind, &error)) {
        // If the tax kind cannot be read, the editor behaves as outside a small business period:
        // the rates stay selectable and the label shows the error.
        m_smallBusiness = false;
        m_taxStatus->setText(QStringLiteral("STEUERSTATUS FEHLER zum %1: %2").arg(day, error));
        return;
    }
    m_smallBusiness = kind == QLatin1String("small");
    // A kind other than small and regular means that no known period covers the date. The user is
    // told, but the combos remain usable.
    QString text;
    if (m_smallBusiness)
        text = QStringLiteral("KLEINUNTERNEHMER (§ 19 UStG): Neue Positionen = 0 % USt (gesperrt).");
    else if (kind == QLatin1String("regular"))
        text = QStringLiteral("Regelbesteuerung: Steuersatz je Leistung pruefen.");
    else
        text = QStringLiteral("KEIN Steuerzeitraum fuer dieses Datum: Bitte Firmeneinstellungen pruefen.");
    m_taxStatus->setText(QStringLiteral("Steuerstatus zum %1: %2").arg(day, text));
}

void TlInvoiceDraftDialog::applyDraftTaxStatus()
{
    updateDraftTaxStatus();
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QComboBox *combo = vatCombo(row);
        if (!combo)
            continue;
        const bool saved = combo->property(kSavedLineProperty).toBool();
        // A saved line keeps its rate when the date moves and only its lock changes. The lock
        // looks at the rate selected now, so a saved line that the user has already set to 0 % is
        // locked in a small business period.
        if (saved) {
            combo->setEnabled(!m_smallBusiness || combo->currentData().toInt() != 0);
        } else if (m_smallBusiness) {
            // A line added in this run drops to 0 % when the date enters a small business period.
            // Moving the date out again unlocks the combo but leaves the 0 % selected until the
            // user picks another rate.
            combo->setCurrentIndex(combo->findData(0));
            combo->setEnabled(false);
        } else {
            combo->setEnabled(true);
        }
    }
    updateDraftTotals();
}

void TlInvoiceDraftDialog::updateDraftTotals()
{
    // Row building and signals may ask for totals at any point, so this does nothing until both
    // widgets exist.
    if (!m_totals || !m_table)
        return;
    qint64 net = 0;
    qint64 vat = 0;
    // VAT is worked out for each line from its net after discount and then summed, not taken from
    // the total. Line nets of 1000 and 500 cents with VAT of 190 and 95 show 1500 net, 285 VAT and
    // 1785 gross.
    for (const DraftLine &line : collectDraftLines(m_table)) {
        const qint64 lineNet = lineNetCents(line.unit_price_cents, line.quantity, line.discount_bp);
        net += lineNet;
        vat += basisPointShare(lineNet, line.tax_bp);
    }
    m_totals->setText(QStringLiteral("Netto: %1      Umsatzsteuer: %2      Brutto: %3")
                          .arg(formatCentsDe(net), formatCentsDe(vat), formatCentsDe(net + vat)));
}

void TlInvoiceDraftDialog::bringIntoView(int row)
{
    m_table->setCurrentCell(row, DraftColumn::Description);
    m_table->scrollToItem(m_table->item(row, DraftColumn::Description), QAbstractItemView::PositionAtBottom);
    // The row height is only final once the layout has run.
    QTimer::singleShot(0, m_table, [table = m_table, row] {
        // The row may have been removed before the timer fires, so the item is looked up again.
        // The lambda holds only the table, which is also the timer's context.
        if (QTableWidgetItem *item = table->item(row, DraftColumn::Description))
            table->scrollToItem(item, QAbstractItemView::PositionAtBottom);
    });
}

void TlInvoiceDraftDialog::addFreeDraftLine()
{
    // One piece at price zero with 1900 basis points, which is 19 %. It is passed as unsaved, so
    // addDraftLineRow sets 0 % instead in a small business period.
    addDraftLineRow(QString(), QString(), QStringLiteral("ST"), 1.0, 0, 0, 1900, QStringLiteral("frei"),
                    false);
    const int row = m_table->rowCount() - 1;
    bringIntoView(row);
    // The price is the value still missing, so it gets the focus with its zero selected, and
    // typing replaces it.
    if (QDoubleSpinBox *price = spinAt(m_table, row, DraftColumn::Price)) {
        price->setFocus();
        price->selectAll();
    }
}

void TlInvoiceDraftDialog::takeItemIntoDraft()
{
    ArticlePick pick;
    if (!pickArticle(this, widgetDatabase(m_page), pick))
        return;
    // An item without a unit gets ST, the same default that a free line has. The other values are
    // copied into the row, and the user can still change them there.
    const QString unit = pick.unit.trimmed().isEmpty() ? QStringLiteral("ST") : pick.unit;
    addDraftLineRow(pick.sku, pick.description, unit, 1.0, pick.netCents, 0, pick.taxBp, pick.sourceTag,
                    false);
    bringIntoView(m_table->rowCount() - 1);
    // Items with this source tag need a price entered by hand. The note comes after the row has
    // been added, so the line is already in the table behind the box.
    if (pick.sourceTag == QLatin1String("datanorm_ungeprueft"))
        TlPrompt::information(this, QStringLiteral("DATANORM-Artikel"),
                              QStringLiteral("Der Verkaufspreis wurde bewusst auf 0,00 € gesetzt. Bitte "
                                             "bestätigten Netto-Verkaufspreis eingeben."));
}

void TlInvoiceDraftDialog::editDraftLineText()
{
    const int row = m_table->currentRow();
    QTableWidgetItem *item = row >= 0 ? m_table->item(row, DraftColumn::Description) : nullptr;
    if (!item) {
        TlPrompt::information(this, QStringLiteral("Artikeltext"),
                              QStringLiteral("Bitte zuerst eine Position markieren."));
        return;
    }
    // The editor works on a copy of the full text, so cancelling leaves the line as it was.
    QString text = item->data(Qt::UserRole).toString();
    if (!editLongText(this, text, QStringLiteral("Artikeltext der Rechnungsposition")))
        return;
    // Both roles must change together: the user role is what gets saved and measured, the display
    // role is what the cell shows.
    item->setData(Qt::UserRole, text);
    item->setText(normalizeLineBreaks(text));
    item->setToolTip(QString());
    m_table->setRowHeight(row, rowHeightForText(m_table, DraftColumn::Description, text));
}

void TlInvoiceDraftDialog::saveDraftLineAsOwnItem()
{
    const int row = m_table->currentRow();
    if (row < 0) {
        TlPrompt::information(this, QStringLiteral("Artikelstamm"),
                              QStringLiteral("Bitte zuerst eine Position markieren."));
        return;
    }
    ArticlePick pick;
    // Reads a cell in the role asked for and gives an empty string where there is no item. The
    // description is taken from the user role, so the item master gets the text with its original
    // line breaks.
    auto text = [this, row](int column, int role) {
        const QTableWidgetItem *item = m_table->item(row, column);
        return item ? item->data(role).toString() : QString();
    };
    pick.sku = text(DraftColumn::Sku, Qt::DisplayRole);
    pick.description = text(DraftColumn::Description, Qt::UserRole);
    pick.unit = text(DraftColumn::Unit, Qt::DisplayRole);
    const QDoubleSpinBox *price = spinAt(m_table, row, DraftColumn::Price);
    // Turns euros back into cents, so 12.50 becomes 1250.
    pick.netCents = price ? hundredthsFromDecimal(price->value()) : 0;
    const QComboBox *combo = vatCombo(row);
    pick.taxBp = combo ? combo->currentData().toInt() : 1900;
    if (TlPrompt::question(this, QStringLiteral("Artikel übernehmen"),
                           QStringLiteral("Diesen Artikel dauerhaft im eigenen Artikelstamm speichern? Der "
                                          "DATANORM-Katalog bleibt unverändert."),
                           QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    if (!saveLineAsOwnItem(this, widgetDatabase(m_page), pick))
        return;
    // Article number and source are taken from pick after the save, so the line names the stored
    // item as saveLineAsOwnItem left it there.
    if (QTableWidgetItem *skuItem = m_table->item(row, DraftColumn::Sku)) {
        skuItem->setText(pick.sku);
        skuItem->setData(Qt::UserRole, pick.sourceTag);
    }
    TlPrompt::information(
        this, QStringLiteral("Artikelstamm"),
        QStringLiteral("Artikel %1 wurde im eigenen Artikelstamm gespeichert.").arg(pick.sku));
}

void TlInvoiceDraftDialog::removeCurrentLine()
{
    const int row = m_table->currentRow();
    if (row < 0)
        return;
    m_table->removeRow(row);
    // Removing a row also deletes its cell widgets but emits no itemChanged, so the totals must be
    // refreshed by hand. The stored draft does not change until the user saves.
    updateDraftTotals();
}

void TlInvoiceDraftDialog::setAllDraftLinesZeroVat()
{
    // The button is always visible, so the period is checked here. Outside a small business period
    // no rate is changed.
    if (!m_smallBusiness) {
        TlPrompt::information(
            this, QStringLiteral("Steuerstatus"),
            QStringLiteral("Diese Umstellung ist nur fuer Kleinunternehmer-Zeitraeume vorgesehen."));
        return;
    }
    if (TlPrompt::question(
            this, QStringLiteral("Steuersaetze umstellen"),
            QStringLiteral("Alle Positionen dieses ENTWURFS jetzt auf 0 % Umsatzsteuer setzen? Die "
                           "Aenderung wird erst beim Speichern des Entwurfs dauerhaft."),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Unlike a change of date, this also resets saved lines: a stored 1900 becomes 0 and its combo
    // is locked. That is why the question comes first.
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (QComboBox *combo = vatCombo(row)) {
            combo->setCurrentIndex(combo->findData(0));
            combo->setEnabled(false);
        }
    }
    updateDraftTotals();
}

} // namespace

QString vatRateText(int basisPoints)
{
    // Uses as few decimals as the rate needs: 1900 gives "19 %", 1950 gives "19,5 %" and 1905
    // gives "19,05 %".
    const int decimals = basisPoints % 100 == 0 ? 0 : (basisPoints % 10 == 0 ? 1 : 2);
    return germanLocale().toString(double(basisPoints) / 100.0, 'f', decimals) + QStringLiteral(" %");
}

QString normalizeLineBreaks(const QString &text)
{
    QString result = text;
    // The pair has to be replaced before the single \r. The other way round, "a\r\nb" would become
    // "a\n\nb" and gain an empty line.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

int rowHeightForText(QTableView *view, int column, const QString &text)
{
    // Leaves 18 pixels of the column for margins and wraps at no less than 80: a column of 400
    // wraps at 382. Without a view the minimum width and the default font are used.
    const int lineWidth = std::max(80, (view ? view->columnWidth(column) : 0) - 18);
    const QFont font = view ? view->font() : QFont();
    const QFontMetricsF metrics(font);
    const QStringList parts = normalizeLineBreaks(text).split(QLatin1Char('\n'));
    qreal sum = 0;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString &part : parts) {
        // The result is capped at 240, so measuring more than 260 pixels cannot change it.
        // Stopping there keeps very long texts cheap.
        if (sum > 260)
            break;
        // An empty part is a blank line in the text and counts with one line spacing.
        if (part.isEmpty()) {
            sum += metrics.lineSpacing();
            continue;
        }
        QTextLayout layout(part, font);
        layout.setTextOption(option);
        layout.beginLayout();
        // Each line needs its width before its height is known and before the next line can be
        // created, because the width decides where the text breaks.
        for (QTextLine line = layout.createLine(); line.isValid() && sum <= 260; line = layout.createLine()) {
            line.setLineWidth(lineWidth);
            sum += line.height();
        }
        layout.endLayout();
    }
    // Adds 8 pixels of padding and keeps the row between 40 and 240. Three lines of 16 give 48 + 8
    // = 56, a single one gives 24 and is raised to 40.
    return std::clamp(int(std::ceil(sum)) + 8, 40, 240);
}

void fitDescriptionRowHeights(QTableWidget *table, int column)
{
    if (!table)
        return;
    for (int row = 0; row < table->rowCount(); ++row) {
        // Measures the full text from the user role, so tables that use this must fill that role
        // in the given column. Rows without an item keep their height.
        if (const QTableWidgetItem *item = table->item(row, column))
            table->setRowHeight(row, rowHeightForText(table, column, item->data(Qt::UserRole).toString()));
    }
    // Every refit ends at the top of the table, including one caused by a change of column width.
    table->scrollToTop();
}

void wireDueDate(QDateEdit *invoiceDate, QDateEdit *dueDate, QObject *context)
{
    // Any change that reaches this signal counts as made by hand. Initial dates must therefore be
    // set before wireDueDate is called.
    QObject::connect(dueDate, &QDateEdit::dateChanged, context,
                     [dueDate] { dueDate->setProperty(kManualDueProperty, true); });
    QObject::connect(invoiceDate, &QDateEdit::dateChanged, context, [dueDate](const QDate &date) {
        if (dueDate->property(kManualDueProperty).toBool())
            return;
        // Without the block, the automatic date would trigger the handler above and mark itself as
        // manual, ending the coupling after one change. Invoice date 1 March sets 15 March; once
        // the user picks 20 March, moving the invoice date to 5 March leaves it there.
        const bool wasBlocked = dueDate->blockSignals(true);
        dueDate->setDate(date.addDays(14));
        dueDate->blockSignals(wasBlocked);
    });
}

bool editLongText(QWidget *parent, QString &text, const QString &title)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("tl_long_text_editor"));
    dialog.setWindowTitle(title);
    TlWindowSize::resizeWithin(&dialog, 780, 510);
    auto *layout = new QVBoxLayout(&dialog);
    auto *label =
        new QLabel(QStringLiteral("Artikelbeschreibung / Leistungstext. Absätze und Zeilenumbrüche werden "
                                  "gespeichert und in der PDF-Ausgabe übernommen."),
                   &dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto *editor = new QPlainTextEdit(&dialog);
    editor->setPlainText(text);
    editor->setPlaceholderText(
        QStringLiteral("Artikelbezeichnung, Ausführung, Maße, Lieferumfang, Hinweise …"));
    // Tab inserts a tab character into the text instead of moving to the buttons.
    editor->setTabChangesFocus(false);
    editor->setMinimumHeight(330);
    layout->addWidget(editor, 1);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Text übernehmen"));
    layout->addWidget(box);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, [&dialog, editor] {
        // A blank text cannot be accepted: the dialog stays open and the cursor returns to the
        // field. Cancel is still possible.
        if (editor->toPlainText().trimmed().isEmpty()) {
            editor->setFocus();
            return;
        }
        dialog.accept();
    });
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    editor->setFocus();
    if (TlPrompt::execDialog(&dialog) != QDialog::Accepted)
        return false;
    // The caller's text is replaced only on success, with blanks and line breaks at both ends
    // removed but those inside kept.
    const QString result = editor->toPlainText().trimmed();
    if (result.isEmpty())
        return false;
    text = result;
    return true;
}

QList<DraftLine> collectDraftLines(QTableWidget *lines)
{
    QList<DraftLine> collected;
    if (!lines)
        return collected;
    // Every row yields one line, in table order, blank ones included. Judging whether a line is
    // complete is not done here.
    for (int row = 0; row < lines->rowCount(); ++row) {
        const QDoubleSpinBox *quantity = spinAt(lines, row, DraftColumn::Quantity);
        const QDoubleSpinBox *price = spinAt(lines, row, DraftColumn::Price);
        const QDoubleSpinBox *discount = spinAt(lines, row, DraftColumn::Discount);
        const QComboBox *vat = comboAt(lines, row);
        DraftLine line;
        const QTableWidgetItem *sku = lines->item(row, DraftColumn::Sku);
        const QTableWidgetItem *description = lines->item(row, DraftColumn::Description);
        const QTableWidgetItem *unit = lines->item(row, DraftColumn::Unit);
        line.sku = sku ? sku->text().trimmed() : QString();
        line.source = sku ? sku->data(Qt::UserRole).toString() : QString();
        // A line without a source tag counts as a free position, the same tag that
        // addFreeDraftLine gives.
        if (line.source.isEmpty())
            line.source = QStringLiteral("frei");
        line.description = description ? description->data(Qt::UserRole).toString().trimmed() : QString();
        line.unit = unit ? unit->text().trimmed() : QString();
        // A missing cell widget counts as zero instead of stopping the read. Price and discount go
        // back from euros and percent to cents and basis points, so 2.50 % becomes 250; the combo
        // already carries basis points as its data.
        line.quantity = quantity ? quantity->value() : 0.0;
        line.unit_price_cents = price ? hundredthsFromDecimal(price->value()) : 0;
        line.discount_bp = discount ? int(hundredthsFromDecimal(discount->value())) : 0;
        line.tax_bp = vat ? vat->currentData().toInt() : 0;
        collected.append(line);
    }
    return collected;
}

void saveInvoiceDraft(InvoiceManagerWidget *page, QDialog *dialog, QDateEdit *invoiceDate, QDateEdit *dueDate,
                      QComboBox *customer, QTableWidget *lines, QLineEdit *notes, QLineEdit *paymentTerms,
                      qint64 draftId, bool isNew)
{
    DraftHeader header;
    // An id of 0 goes with a new draft; otherwise the id names the draft that was opened for
    // editing.
    header.id = isNew ? 0 : draftId;
    header.partnerId = customer->currentData().toLongLong();
    header.invoiceDate = invoiceDate->date();
    header.dueDate = dueDate->date();
    header.notes = notes->text();
    header.paymentTerms = paymentTerms->text();
    const QList<DraftLine> collected = collectDraftLines(lines);
    DraftSaveFailure failure;
    QString code;
    // On failure the box appears over the editor, which stays open so that the entries can be
    // corrected and saved again.
    if (!storeInvoiceDraft(widgetDatabase(page), header, collected, nullptr, &code, &failure)) {
        if (failure.critical)
            TlPrompt::critical(dialog, failure.title, failure.text);
        else
            TlPrompt::warning(dialog, failure.title, failure.text);
        return;
    }
    // The editor closes first, then the list is read again, so the new state is already visible
    // behind the final message. That box belongs to the page because the dialog is finished.
    dialog->accept();
    reloadInvoiceList(page);
    TlPrompt::information(page, QStringLiteral("Entwurf gespeichert"), draftSavedMessage(code));
}

void editInvoiceDraft(InvoiceManagerWidget *page, bool isNew)
{
    const QString draftTitle = QStringLiteral("Rechnungsentwurf");
    QSqlDatabase db = widgetDatabase(page);
    qint64 draftId = 0;
    qint64 partnerId = 0;
    QDate invoiceDate;
    QDate dueDate;
    QString terms;
    QString notes;
    QString error;
    if (!isNew) {
        draftId = selectedInvoiceId(page);
        if (draftId <= 0) {
            TlPrompt::information(page, draftTitle, QStringLiteral("Bitte zuerst einen Entwurf markieren."));
            return;
        }
        InvoiceHeader stored;
        if (!loadInvoiceHeader(db, draftId, stored, &error)) {
            TlPrompt::warning(page, draftTitle,
                              QStringLiteral("Entwurf konnte nicht gelesen werden: ") + error);
            return;
        }
        // The status is checked on the freshly loaded header and not on the list, which may be out
        // of date. Anything but a draft is refused before the editor is built.
        if (stored.status != InvoiceState::Draft) {
            TlPrompt::information(page, QStringLiteral("Rechnung gesperrt"),
                                  QStringLiteral("Nur Rechnungsentwuerfe koennen bearbeitet werden."));
            return;
        }
        partnerId = stored.partner_id;
        // Dates are stored as ISO text. One that cannot be parsed gives an invalid QDate, which is
        // replaced by today when the header is filled.
        invoiceDate = QDate::fromString(stored.invoice_date, Qt::ISODate);
        dueDate = QDate::fromString(stored.due_date, Qt::ISODate);
        terms = stored.payment_terms;
        notes = stored.notes;
    }

    TlInvoiceDraftDialog dialog(page, draftId, isNew);
    // The model belongs to the dialog, so the early returns below need no cleanup.
    auto *customers = new EditorCustomerModel(db, &dialog);
    const QString customerTitle = QStringLiteral("Kundenauswahl");
    if (!customers->load(&error)) {
        TlPrompt::warning(page, customerTitle,
                          QStringLiteral("Kunden konnten nicht geladen werden: ") + error);
        return;
    }
    if (!customers->hasCustomers()) {
        TlPrompt::information(
            page, customerTitle,
            QStringLiteral("Bitte zuerst unter Kunden & Lieferanten einen Kunden anlegen."));
        return;
    }
    // Must come before build, which fills the customer combo from this model.
    if (!isNew)
        customers->keepPartner(partnerId);
    dialog.build(customers, partnerId);
    if (!isNew)
        dialog.setHeader(invoiceDate.isValid() ? invoiceDate : QDate::currentDate(),
                         dueDate.isValid() ? dueDate : QDate::currentDate(), terms, notes);

    // Stored lines are marked as saved, so their rates survive a small business period. If they
    // cannot be loaded the editor is not shown, since saving from an incomplete table could lose
    // lines.
    if (!isNew) {
        QList<DraftLine> lines;
        if (!loadDraftLines(db, draftId, &lines, &error)) {
            TlPrompt::warning(page, QStringLiteral("Positionen laden"), error);
            return;
        }
        for (const DraftLine &line : lines)
            dialog.addDraftLineRow(line.sku, line.description, line.unit, line.quantity,
                                   line.unit_price_cents, line.discount_bp, line.tax_bp, line.source, true);
    }
    // The editor never opens with an empty table. A stored draft without lines also gets this row,
    // and as an unsaved one it follows the tax status of the date.
    if (dialog.rowCount() == 0)
        dialog.addDraftLineRow(QString(), QString(), QStringLiteral("ST"), 1.0, 0, 0, 1900,
                               QStringLiteral("frei"), false);

    // The table is private to the dialog, so it is found by the object name that build gave it.
    // The timers run once the event loop starts, when the stretched description column can be
    // measured at its real width.
    auto *table = dialog.findChild<QTableWidget *>(QLatin1String(DraftEditorNames::Lines));
    QTimer::singleShot(0, table, [table] { table->scrollToTop(); });
    QTimer::singleShot(0, table, [table] { fitDescriptionRowHeights(table, DraftColumn::Description); });
    TlPrompt::execDialog(&dialog);
}
