/*
 * Runs the offer editor: a modal dialog over one in-memory list of lines, opened for a new offer
 * or for the marked one. editOffer loads the customers and the stored offer first, then builds the
 * dialog, fills it and reloads the page's list if it was accepted. Line edits go through
 * editOfferLine on a copy, change the list and redraw the table from it, so the table is never
 * read back for content. Only saveOffer stores the offer, after its checks, and it alone accepts
 * the dialog. Prices are kept in cents, rates in basis points.
 */
#include "sales/ui/offer_editor.h"

#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "core/value_helpers.h"
#include "masterdata/entry_checks.h"
#include "masterdata/ui/item_picker_dialog.h"
#include "sales/offer_store.h"
#include "sales/ui/draft_editor.h"
#include "sales/ui/editor_combos.h"
#include "sales/ui/offer_manager_widget.h"

#include <QCheckBox>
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
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {

// One run of the editor. The line list is the only truth about the lines.
class TlOfferEditorDialog : public QDialog
{
public:
    TlOfferEditorDialog(OfferManagerWidget *page, qint64 offerId, bool isNew);

    // Has to run before setHeader and setLines, which use the widgets created here. It does not
    // take ownership of customers; editOffer has made the model a child of the dialog beforehand.
    void build(EditorCustomerModel *customers, qint64 partnerId);
    void setHeader(const QDate &offerDate, const QDate &validUntil, const QString &notes);
    void setLines(const QList<OfferLine> &lines);
    // Heights from the real column width once the dialog is laid out.
    void fitRowsAndScrollToTop()
    {
        fitOfferRowHeights(m_table, m_lines);
        m_table->scrollToTop();
    }

private:
    // Rebuilds the table and the totals from m_lines. The rows are deleted on the way, so callers
    // that want a row selected call selectRow afterwards.
    void refill() { fillOfferLineTable(m_table, m_lines, m_page->numberLocale(), m_totals); }
    void addLine(OfferLine line);
    void addFreeLine();
    void takeArticle();
    void editCurrentLine();
    void removeCurrentLine();
    void selectRow(int row, bool last);

    OfferManagerWidget *m_page;
    qint64 m_offerId;
    bool m_isNew;
    // Table row i shows m_lines[i]; the row index is used directly as list index.
    QList<OfferLine> m_lines;
    QComboBox *m_customer = nullptr;
    QDateEdit *m_offerDate = nullptr;
    QDateEdit *m_validUntil = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_totals = nullptr;
    QPlainTextEdit *m_notes = nullptr;
};

TlOfferEditorDialog::TlOfferEditorDialog(OfferManagerWidget *page, qint64 offerId, bool isNew)
    : QDialog(page), m_page(page), m_offerId(offerId), m_isNew(isNew)
{
    setObjectName(QLatin1String(OfferEditorNames::Dialog));
    setWindowTitle(isNew ? QStringLiteral("Neues Angebot (Entwurf)") : QStringLiteral("Angebot bearbeiten"));
    TlWindowSize::resizeWithin(this, 1120, 760);
}

void TlOfferEditorDialog::build(EditorCustomerModel *customers, qint64 partnerId)
{
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_customer = new QComboBox(this);
    m_customer->setObjectName(QLatin1String(OfferEditorNames::Customer));
    m_customer->setMinimumWidth(350);
    fillCustomerCombo(m_customer, customers, partnerId);
    form->addRow(QStringLiteral("Kunde:"), m_customer);
    auto dateEdit = [this](const char *name, const QDate &date) {
        auto *edit = new QDateEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        edit->setDate(date);
        return edit;
    };
    const QDate today = QDate::currentDate();
    m_offerDate = dateEdit(OfferEditorNames::OfferDate, today);
    // These dates are defaults: setHeader replaces them for a stored offer. An offer dated 1 March
    // runs to 31 March.
    m_validUntil = dateEdit(OfferEditorNames::ValidUntil, today.addDays(30));
    form->addRow(QStringLiteral("Angebotsdatum:"), m_offerDate);
    form->addRow(QStringLiteral("Gültig bis:"), m_validUntil);
    layout->addLayout(form);

    auto *hint =
        new QLabel(QStringLiteral("DATANORM-Katalogpreise sind noch nicht freigegeben. Übernommene "
                                  "DATANORM-Artikel bekommen deshalb 0,00 €; den Verkaufspreis bitte "
                                  "selbst bestätigen."),
                   this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    m_table = new QTableWidget(0, 7, this);
    m_table->setObjectName(QLatin1String(OfferEditorNames::Lines));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Artikel-Nr."), QStringLiteral("Beschreibung"),
                                        QStringLiteral("Einheit"), QStringLiteral("Menge"),
                                        QStringLiteral("VK netto (€)"), QStringLiteral("Rabatt (%)"),
                                        QStringLiteral("USt (%)")});
    // Cells are read-only because text typed into them would not reach m_lines and would be lost
    // at the next refill; editing goes through the line dialog.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(true);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The description column takes the remaining width, so resizing the dialog or another column
    // changes how its text wraps. The sectionResized handler below then recomputes the row
    // heights.
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->setColumnWidth(0, 110);
    m_table->setColumnWidth(2, 75);
    layout->addWidget(m_table, 1);

    m_totals = new QLabel(this);
    m_totals->setObjectName(QLatin1String(OfferEditorNames::Totals));
    m_totals->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_totals);

    auto *buttons = new QHBoxLayout;
    auto lineButton = [this, buttons](const QString &text, void (TlOfferEditorDialog::*action)()) {
        auto *button = new QPushButton(text, this);
        // Push buttons in a dialog are auto-default, and Enter could otherwise trigger one of
        // these line actions while the user is in a field.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        buttons->addWidget(button);
    };
    lineButton(QStringLiteral("+ Freie Position"), &TlOfferEditorDialog::addFreeLine);
    lineButton(QStringLiteral("+ Artikel übernehmen"), &TlOfferEditorDialog::takeArticle);
    lineButton(QStringLiteral("Position bearbeiten"), &TlOfferEditorDialog::editCurrentLine);
    lineButton(QStringLiteral("Position entfernen"), &TlOfferEditorDialog::removeCurrentLine);
    buttons->addStretch();
    layout->addLayout(buttons);

    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QLatin1String(OfferEditorNames::Notes));
    m_notes->setPlaceholderText(QStringLiteral("Angebotstext / Hinweise (optional)"));
    m_notes->setMaximumHeight(85);
    layout->addWidget(m_notes);

    auto *box = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Save)->setText(QStringLiteral("Angebot speichern"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        saveOffer(m_page, this, m_lines, m_offerDate, m_validUntil, m_customer, m_notes, m_offerId, m_isNew);
    });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(header, &QHeaderView::sectionResized, this, [this](int column) {
        if (column == 1)
            fitOfferRowHeights(m_table, m_lines);
    });
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this] { editCurrentLine(); });
}

// An invalid stored date is skipped, so the default from build stays in that field.
void TlOfferEditorDialog::setHeader(const QDate &offerDate, const QDate &validUntil, const QString &notes)
{
    if (offerDate.isValid())
        m_offerDate->setDate(offerDate);
    if (validUntil.isValid())
        m_validUntil->setDate(validUntil);
    m_notes->setPlainText(notes);
}

void TlOfferEditorDialog::setLines(const QList<OfferLine> &lines)
{
    m_lines = lines;
    refill();
}

// Makes row current and ignores an index outside the table. last additionally scrolls it into view
// at the bottom, as needed for an appended line.
void TlOfferEditorDialog::selectRow(int row, bool last)
{
    if (row < 0 || row >= m_table->rowCount())
        return;
    m_table->setCurrentCell(row, 0);
    if (!last)
        return;
    m_table->scrollToItem(m_table->item(row, 0), QAbstractItemView::PositionAtBottom);
    // Row heights may still change once the layout has run.
    QTimer::singleShot(0, m_table, [table = m_table, row] {
        // The row may have gone by the time the timer fires; with the table as context the
        // callback is dropped if the table is destroyed.
        if (row < table->rowCount()) {
            table->setCurrentCell(row, 0);
            table->scrollToItem(table->item(row, 0), QAbstractItemView::PositionAtBottom);
        }
    });
}

// line is a private copy: on Cancel it is discarded and the list stays as it was. On success it
// goes to the end, becomes the current row and is scrolled into view.
void TlOfferEditorDialog::addLine(OfferLine line)
{
    if (!editOfferLine(this, offerDatabase(m_page), line))
        return;
    m_lines.append(line);
    refill();
    selectRow(m_lines.size() - 1, true);
}

void TlOfferEditorDialog::addFreeLine()
{
    addLine(OfferLine());
}

// Turns the picked article into a line with quantity 1 and no discount, then sends it through the
// same editor as a free line. The user can still correct price and text there, and cancelling that
// editor adds nothing.
void TlOfferEditorDialog::takeArticle()
{
    ArticlePick pick;
    if (!pickArticle(this, offerDatabase(m_page), pick))
        return;
    OfferLine line;
    line.sku = pick.sku;
    line.description = pick.description;
    line.unit = pick.unit;
    line.quantity = 1.0;
    line.unit_price_cents = pick.netCents;
    line.discount_bp = 0;
    line.tax_bp = pick.taxBp;
    line.source = pick.sourceTag;
    addLine(line);
}

void TlOfferEditorDialog::editCurrentLine()
{
    const int row = m_table->currentRow();
    if (row < 0 || row >= m_lines.size())
        return;
    // The editor works on a copy that replaces the entry at the same index, so the order of the
    // lines is kept.
    OfferLine copy = m_lines.at(row);
    if (!editOfferLine(this, offerDatabase(m_page), copy))
        return;
    m_lines[row] = copy;
    refill();
    selectRow(row, false);
}

void TlOfferEditorDialog::removeCurrentLine()
{
    const int row = m_table->currentRow();
    if (row < 0 || row >= m_lines.size())
        return;
    // Changes only the list in memory; the stored offer keeps the line until Save.
    m_lines.removeAt(row);
    refill();
}

// Basis points are hundredths of a percent: 1900 becomes 19.00 and 250 becomes 2.50, with the
// decimal sign of the locale.
QString rateOrPercentText(const QLocale &locale, qint64 basisPoints)
{
    return locale.toString(double(basisPoints) / 100.0, 'f', 2);
}

} // namespace

// Edits one line in a modal dialog. line is written only at the very end, so false always means
// that it is unchanged; the handler of Save keeps the dialog open until the entries pass.
bool editOfferLine(QWidget *parent, QSqlDatabase db, OfferLine &line)
{
    QDialog dialog(parent);
    dialog.setObjectName(QLatin1String(OfferEditorNames::LineDialog));
    dialog.setWindowTitle(QStringLiteral("Angebotsposition – mehrzeiliger Artikeltext"));
    TlWindowSize::resizeWithin(&dialog, 800, 610);
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    auto *sku = new QLineEdit(line.sku, &dialog);
    sku->setObjectName(QLatin1String(OfferEditorNames::LineSku));
    auto *description = new QPlainTextEdit(&dialog);
    description->setObjectName(QLatin1String(OfferEditorNames::LineDescription));
    description->setMinimumHeight(205);
    description->setPlaceholderText(
        QStringLiteral("Vollständige Beschreibung, Absätze und Zeilenumbrüche …"));
    description->setPlainText(line.description);
    // An empty unit is shown as ST and, unless the user changes it, is also stored that way on
    // Save.
    const QString shownUnit = line.unit.isEmpty() ? QStringLiteral("ST") : line.unit;
    auto *unit = new QLineEdit(shownUnit, &dialog);
    unit->setObjectName(QLatin1String(OfferEditorNames::LineUnit));
    // Range and decimals are set before the value because QDoubleSpinBox clamps and rounds in
    // setValue. With its defaults of 99.99 and two decimals, a price of 250 would become 99.99 and
    // a quantity of 0.125 would lose its third decimal.
    auto spin = [&dialog](const char *name, double minimum, double maximum, int decimals,
                          const QString &suffix, double value) {
        auto *box = new QDoubleSpinBox(&dialog);
        box->setObjectName(QLatin1String(name));
        box->setRange(minimum, maximum);
        box->setDecimals(decimals);
        box->setSuffix(suffix);
        box->setValue(value);
        return box;
    };
    // The lower bound rules out a zero quantity; a line that arrives with 0 is shown as 0.001.
    QDoubleSpinBox *quantity = spin(OfferEditorNames::LineQuantity, 0.001, 1000000.0, 3,
                                    QLatin1Char(' ') + shownUnit, line.quantity);
    // Cents and basis points are divided by 100 for display, 1250 cents giving 12.50 €, and
    // converted back after Save.
    QDoubleSpinBox *price = spin(OfferEditorNames::LinePrice, 0.0, 100000000.0, 2, QStringLiteral(" €"),
                                 double(line.unit_price_cents) / 100.0);
    QDoubleSpinBox *discount = spin(OfferEditorNames::LineDiscount, 0.0, 100.0, 2, QStringLiteral(" %"),
                                    double(line.discount_bp) / 100.0);
    auto *vat = new QComboBox(&dialog);
    vat->setObjectName(QLatin1String(OfferEditorNames::LineVat));
    // A stored rate outside 19/7/0 % stays selectable, so opening the line does not change it.
    fillVatRateCombo(vat, line.tax_bp, true);
    form->addRow(QStringLiteral("Artikelnummer:"), sku);
    form->addRow(QStringLiteral("Beschreibung *:"), description);
    form->addRow(QStringLiteral("Einheit:"), unit);
    form->addRow(QStringLiteral("Menge:"), quantity);
    form->addRow(QStringLiteral("Verkaufspreis netto:"), price);
    form->addRow(QStringLiteral("Rabatt:"), discount);
    form->addRow(QStringLiteral("Umsatzsteuer:"), vat);
    layout->addLayout(form);
    auto *ownItem = new QCheckBox(
        QStringLiteral("Diesen Artikel zusätzlich im eigenen Artikelstamm speichern (freiwillig)"), &dialog);
    ownItem->setObjectName(QLatin1String(OfferEditorNames::LineOwnItem));
    layout->addWidget(ownItem);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, &dialog);
    box->button(QDialogButtonBox::Save)->setText(QStringLiteral("Speichern"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    layout->addWidget(box);
    // Runs the checks while the dialog is still open, so a warning leaves the entries in place. A
    // description of nothing but spaces or line breaks counts as missing.
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, [&dialog, sku, description, unit] {
        if (description->toPlainText().trimmed().isEmpty()) {
            TlPrompt::warning(&dialog, QStringLiteral("Beschreibung"),
                              QStringLiteral("Bitte eine Beschreibung eingeben."));
            return;
        }
        const QString badText =
            firstForbiddenCharacterMessage({{QStringLiteral("Artikelnummer"), sku->text()},
                                            {QStringLiteral("Beschreibung"), description->toPlainText()},
                                            {QStringLiteral("Einheit"), unit->text()}});
        if (!badText.isEmpty()) {
            TlPrompt::warning(&dialog, QStringLiteral("Unzulässiges Zeichen"), badText);
            return;
        }
        dialog.accept();
    });
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (TlPrompt::execDialog(&dialog) != QDialog::Accepted)
        return false;

    // Starts from the incoming line, so what the dialog does not show, such as the source tag,
    // survives the edit.
    OfferLine edited = line;
    edited.sku = sku->text().trimmed();
    edited.description = description->toPlainText().trimmed();
    edited.unit = unit->text().trimmed();
    edited.quantity = quantity->value();
    edited.unit_price_cents = hundredthsFromDecimal(price->value());
    edited.discount_bp = qint32(hundredthsFromDecimal(discount->value()));
    edited.tax_bp = vat->currentData().toInt();
    // The article is saved from the edited values, not the original ones. After success the line
    // takes over the number and source tag that pick then holds.
    if (ownItem->isChecked()) {
        ArticlePick pick;
        pick.sku = edited.sku;
        pick.description = edited.description;
        pick.unit = edited.unit;
        pick.netCents = edited.unit_price_cents;
        pick.taxBp = edited.tax_bp;
        // A refusal has shown its warning; the line itself is still wanted, with its old tag.
        if (saveLineAsOwnItem(&dialog, db, pick)) {
            edited.sku = pick.sku;
            edited.source = pick.sourceTag;
        }
    }
    line = edited;
    return true;
}

// VAT is worked out for each line from its discounted net and then summed, not taken once from the
// total. Two pieces at 1000 cents with 1000 basis points discount give 1800 net; 1900 basis points
// of that are 342, so gross is 2142. The VAT shown is gross minus net, which keeps the three
// figures consistent.
void showOfferTotals(QLabel *totals, const QList<OfferLine> &lines)
{
    qint64 net = 0;
    qint64 gross = 0;
    for (const OfferLine &line : lines) {
        const qint64 lineNet = lineNetCents(line.unit_price_cents, line.quantity, line.discount_bp);
        net += lineNet;
        gross += lineNet + basisPointShare(lineNet, line.tax_bp);
    }
    if (totals)
        totals->setText(QStringLiteral("Netto: %1     Umsatzsteuer: %2     Brutto: %3")
                            .arg(formatCentsDe(net), formatCentsDe(gross - net), formatCentsDe(gross)));
}

// Stops at the shorter of table and list, because the two can differ while the table is being
// refilled.
void fitOfferRowHeights(QTableWidget *table, const QList<OfferLine> &lines)
{
    if (!table)
        return;
    for (int row = 0; row < table->rowCount() && row < lines.size(); ++row)
        table->setRowHeight(row, rowHeightForText(table, 1, lines.at(row).description));
}

void fillOfferLineTable(QTableWidget *table, const QList<OfferLine> &lines, const QLocale &locale,
                        QLabel *totals)
{
    table->setRowCount(0);
    for (int i = 0; i < lines.size(); ++i) {
        const OfferLine &line = lines.at(i);
        table->insertRow(i);
        // The order has to match the column headers set in build; the loop below relies on exactly
        // seven entries.
        const QString texts[] = {line.sku,
                                 normalizeLineBreaks(line.description),
                                 line.unit,
                                 locale.toString(line.quantity, 'f', 3),
                                 locale.toString(double(line.unit_price_cents) / 100.0, 'f', 2) +
                                     QStringLiteral(" €"),
                                 rateOrPercentText(locale, line.discount_bp),
                                 rateOrPercentText(locale, line.tax_bp)};
        for (int column = 0; column < 7; ++column) {
            auto *item = new QTableWidgetItem(texts[column]);
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
            table->setItem(i, column, item);
        }
        table->setRowHeight(i, rowHeightForText(table, 1, line.description));
    }
    showOfferTotals(totals, lines);
}

// Checks, asks, stores and then accepts, in that order. A failure or a No returns with the dialog
// still open, so the user can correct the entries and save again.
void saveOffer(OfferManagerWidget *page, QDialog *dialog, const QList<OfferLine> &lines, QDateEdit *offerDate,
               QDateEdit *validUntil, QComboBox *customer, QPlainTextEdit *notes, qint64 offerId, bool isNew)
{
    OfferDocument offer;
    offer.id = isNew ? 0 : offerId;
    offer.partnerId = customer->currentData().toLongLong();
    offer.offerDate = offerDate->date();
    offer.validUntil = validUntil->date();
    offer.notes = notes->toPlainText();
    auto show = [dialog](const OfferFailure &failure) {
        if (failure.critical)
            TlPrompt::critical(dialog, failure.title, failure.text);
        else
            TlPrompt::warning(dialog, failure.title, failure.text);
    };
    OfferFailure failure;
    if (!checkOffer(offer, lines, &failure)) {
        show(failure);
        return;
    }
    // Asked only if the list has such a line; offers without one are saved without a question.
    if (hasUnpricedCatalogueLine(lines) &&
        TlPrompt::question(
            dialog, QStringLiteral("Ungeprüfte DATANORM-Preise"),
            QStringLiteral("Mindestens eine DATANORM-Position hat noch 0,00 € Verkaufspreis.\nDer "
                           "Lieferantenpreis ist nicht geprüft. Angebot trotzdem als ENTWURF "
                           "speichern?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    if (!storeOffer(offerDatabase(page), offer, lines, nullptr, nullptr, &failure)) {
        show(failure);
        return;
    }
    dialog->accept();
}

// The reads that can fail, customers and stored offer, come before the dialog is built, so an
// error there ends in a box on the page and no half-filled editor appears.
void editOffer(OfferManagerWidget *page, bool isNew)
{
    qint64 offerId = 0;
    if (!isNew) {
        offerId = selectedOfferId(page);
        if (offerId <= 0) {
            TlPrompt::information(page, QStringLiteral("Angebot"),
                                  QStringLiteral("Bitte zuerst ein Angebot markieren."));
            return;
        }
    }
    QSqlDatabase db = offerDatabase(page);
    QString error;
    // Held by a unique_ptr so the early returns below free it.
    auto customers = std::make_unique<EditorCustomerModel>(db);
    if (!customers->load(&error)) {
        TlPrompt::warning(page, QStringLiteral("Kunden laden"), error);
        return;
    }
    if (!customers->hasCustomers()) {
        TlPrompt::information(
            page, QStringLiteral("Kunde fehlt"),
            QStringLiteral("Bitte zuerst unter 'Kunden & Lieferanten' einen Kunden anlegen."));
        return;
    }

    OfferDocument stored;
    QList<OfferLine> lines;
    if (!isNew) {
        OfferFailure failure;
        if (!loadStoredOffer(db, offerId, &stored, &lines, &failure)) {
            TlPrompt::warning(page, failure.title, failure.text);
            return;
        }
        // Saving must not move the offer to another customer behind the user's back.
        customers->keepPartner(stored.partnerId);
    }

    TlOfferEditorDialog dialog(page, offerId, isNew);
    // From here the dialog owns the model as its child. The unique_ptr lets go of it in the next
    // call; without release() the model would be deleted twice.
    customers->setParent(&dialog);
    dialog.build(customers.release(), stored.partnerId);
    if (!isNew)
        dialog.setHeader(stored.offerDate, stored.validUntil, stored.notes);
    // Called for a new offer too, with an empty list, so the totals label shows zeros from the
    // start.
    dialog.setLines(lines);
    // Runs once the event loop of the dialog has started, when the stretched column has its real
    // width; heights measured earlier would rest on a provisional one.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.fitRowsAndScrollToTop(); });
    if (TlPrompt::execDialog(&dialog) == QDialog::Accepted)
        reloadOfferList(page);
}
