/*
 * Shows a supplier's catalogue rows page by page with their raw price, discount rate and check
 * status, and changes no data. Supplier box, search field and problem filter are the only inputs;
 * a change of supplier or filter, Enter in the search field and the refresh button go back to page
 * 0. Paging just moves m_page, and every path ends in loadPriceDiscountCheckPage, which reads the
 * inputs afresh, counts, clamps the page and fills the table. The supplier box has to be filled
 * before the first load, since its item data carries the supplier id.
 */
#include "datanorm/ui/dn_price_discount_check.h"

#include "core/prompt.h"
#include "core/ui/enter_keys.h"
#include "core/ui/window_size.h"
#include "datanorm/dn_discount_check.h"
#include "datanorm/dn_price_rules.h"
#include "datanorm/dn_suppliers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order of these entries is the column order of the table. The cell list in
// loadPriceDiscountCheckPage must follow it, and so must the column numbers 2 and 5 that are
// right-aligned there. A new column needs a change in both places.
const struct
{
    const char *header;
    int width;
} kColumns[] = {{"Artikelnummer", 165}, {"Beschreibung", 330}, {"Preis roh", 120},
                {"Preisgruppe", 120},   {"Rabattgruppe", 135}, {"Rabatt", 105},
                {"Quelle", 140},        {"Preisbasis", 155},   {"Pruefstatus", 210}};

} // namespace

// Builds the widgets and connects them but runs no query, so the window starts without suppliers
// or rows. showPriceDiscountCheck fills both in afterwards.
DnPriceDiscountCheck::DnPriceDiscountCheck(QSqlDatabase db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("tl_dn_price_discount_check"));
    setWindowTitle(QStringLiteral("DATANORM | Preis- und Rabattpruefung (v0.9.69)"));
    TlWindowSize::resizeWithin(this, 1260, 750);
    setMinimumSize(860, 500);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(9);
    auto *note =
        new QLabel(QStringLiteral("Kontrolle der Lieferantenkataloge. Listenpreise sind DATANORM-Rohwerte; "
                                  "ein EK netto wird hier bewusst NICHT freigegeben oder in den "
                                  "Artikelstamm geschrieben."),
                   this);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QStringLiteral("Lieferant:"), this));
    supplierBox = new QComboBox(this);
    supplierBox->setMinimumWidth(230);
    supplierBox->setSizePolicy(QSizePolicy::Expanding, supplierBox->sizePolicy().verticalPolicy());
    filterRow->addWidget(supplierBox, 2);
    searchEdit = new QLineEdit(this);
    searchEdit->setPlaceholderText(QStringLiteral("Artikelnummer oder Beschreibung suchen ..."));
    searchEdit->setMinimumWidth(260);
    filterRow->addWidget(searchEdit, 3);
    problemsOnlyBox = new QCheckBox(QStringLiteral("Nur Rabattprobleme"), this);
    filterRow->addWidget(problemsOnlyBox);
    layout->addLayout(filterRow);

    summaryLabel = new QLabel(this);
    summaryLabel->setWordWrap(true);
    summaryLabel->setMinimumHeight(40);
    summaryLabel->setStyleSheet(QStringLiteral("QLabel { color:#193451; background:#e9f1fa; border:1px solid "
                                               "#c4d4e5; border-radius:5px; padding:9px; }"));
    layout->addWidget(summaryLabel);

    // The column count comes from kColumns, so headers, widths and count cannot drift apart.
    table = new QTableWidget(0, int(std::size(kColumns)), this);
    QStringList headers;
    for (const auto &column : kColumns)
        headers << QString::fromUtf8(column.header);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(35);
    table->horizontalHeader()->setMinimumSectionSize(85);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        table->setColumnWidth(i, kColumns[i].width);
    layout->addWidget(table, 1);

    auto *pageRow = new QHBoxLayout;
    pageLabel = new QLabel(QStringLiteral("Bitte Lieferanten auswaehlen"), this);
    pageRow->addWidget(pageLabel);
    pageRow->addStretch(1);
    previousButton = new QPushButton(QStringLiteral("Zurueck"), this);
    nextButton = new QPushButton(QStringLiteral("Weiter"), this);
    auto *refreshButton = new QPushButton(QStringLiteral("Aktualisieren"), this);
    auto *closeButton = new QPushButton(QStringLiteral("Schliessen"), this);
    for (QPushButton *button : {previousButton, nextButton, refreshButton, closeButton})
        pageRow->addWidget(button);
    layout->addLayout(pageRow);

    // These three inputs change which rows match, so an old page number would have no meaning and
    // the view starts over. Typing alone does not query; the search text takes effect on Enter or
    // with the next load.
    connect(supplierBox, &QComboBox::currentIndexChanged, this, [this] { firstPage(); });
    connect(searchEdit, &QLineEdit::returnPressed, this, [this] { firstPage(); });
    connect(problemsOnlyBox, &QCheckBox::toggled, this, [this] { firstPage(); });
    connect(previousButton, &QPushButton::clicked, this, [this] { previousPage(); });
    connect(nextButton, &QPushButton::clicked, this, [this] { nextPage(); });
    connect(refreshButton, &QPushButton::clicked, this, [this] { firstPage(); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    // Called last, when all the buttons exist. Qt makes push buttons in a dialog auto-default, so
    // Enter in the search field could otherwise press one of them as well.
    clearDefaultButtons(this);
}

// Refills the box from scratch. On failure only the placeholder entry is left in it.
bool DnPriceDiscountCheck::fillSuppliers(QString *error)
{
    // Clearing the box and adding its first entry change the current index. Without the blocker
    // each change would call firstPage and load a page while the box is half filled.
    QSignalBlocker blocker(supplierBox);
    supplierBox->clear();
    // The id -1 marks that nothing is chosen; the page load treats any id below 1 that way and
    // asks for a supplier.
    supplierBox->addItem(QStringLiteral("Lieferanten auswaehlen"), -1);
    QList<DnSupplierEntry> suppliers;
    if (!listDnSuppliers(m_db, false, &suppliers, error))
        return false;
    for (const DnSupplierEntry &supplier : std::as_const(suppliers))
        supplierBox->addItem(supplier.name, supplier.id);
    return true;
}

void DnPriceDiscountCheck::firstPage()
{
    m_page = 0;
    loadPriceDiscountCheckPage();
}

void DnPriceDiscountCheck::previousPage()
{
    if (m_page <= 0)
        return;
    --m_page;
    loadPriceDiscountCheckPage();
}

// Has no upper bound of its own. Going past the end is corrected by the clamp in
// loadPriceDiscountCheckPage, which knows the fresh total.
void DnPriceDiscountCheck::nextPage()
{
    ++m_page;
    loadPriceDiscountCheckPage();
}

void DnPriceDiscountCheck::loadPriceDiscountCheckPage()
{
    // Old rows go first, so no early return below can leave rows of another supplier or filter on
    // screen.
    table->setRowCount(0);
    const int supplierId = supplierBox->currentData().toInt();
    if (supplierId < 1) {
        summaryLabel->setText(QStringLiteral("Bitte einen Lieferanten auswaehlen."));
        pageLabel->clear();
        previousButton->setEnabled(false);
        nextButton->setEnabled(false);
        return;
    }
    // The same filter object goes to the count and to the page query, so that the totals and the
    // rows describe one selection.
    DnDiscountCheckFilter filter;
    filter.supplierId = supplierId;
    filter.text = searchEdit->text();
    filter.problemsOnly = problemsOnlyBox->isChecked();
    DnDiscountCheckCounts counts;
    QString error;
    if (!readDnDiscountCheckCounts(m_db, filter, &counts, &error)) {
        TlPrompt::warning(this, QStringLiteral("DATANORM"), error);
        return;
    }
    const qint64 total = counts.rows;
    summaryLabel->setText(
        QStringLiteral("Treffer: %1   |   Ohne Rabattsatz: %2   |   Manuelle Rabattgruppen: %3   "
                       "|   DATANORM.RAB: %4. Keine automatische Preisfreigabe.")
            .arg(total)
            .arg(counts.withoutRate)
            .arg(counts.manualRate)
            .arg(counts.rabRateOnly));
    // Rows may have become fewer since the last load, so the page is checked against the new
    // total. With 401 hits and page 3, 3 * 200 = 600 is not below 401, and the page becomes (401 -
    // 1) / 200 = 2, the last one. An empty result goes to page 0.
    if (total == 0)
        m_page = 0;
    if (m_page > 0 && qint64(m_page) * kPageSize >= total)
        m_page = int((total - 1) / kPageSize);

    QList<DnDiscountCheckRow> rows;
    // The offset is computed in 64 bits, so a high page number times the page size does not
    // overflow an int.
    if (!readDnDiscountCheckPage(m_db, filter, qint64(m_page) * kPageSize, &rows, &error)) {
        TlPrompt::warning(this, QStringLiteral("DATANORM"), error);
        return;
    }
    for (const DnDiscountCheckRow &check : std::as_const(rows)) {
        // One entry per column, in the order of kColumns. A rate that dnRateUsable rejects is
        // shown as not stored instead of being turned into a number.
        const QStringList cells = {
            check.sku,
            check.description,
            check.rawPrice,
            check.priceGroup,
            check.discountGroup,
            dnRateUsable(check.rateBp) ? dnRateText(check.rateBp.toLongLong())
                                       : QStringLiteral("nicht hinterlegt"),
            check.rateSource,
            check.basisConfirmed ? QStringLiteral("Feld 7=1 / 8=0") : QStringLiteral("unbestaetigt"),
            check.status,
        };
        const int row = table->rowCount();
        table->insertRow(row);
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            // Word wrap is off and the columns have set widths, so long text is cut; the tooltip
            // gives it in full.
            item->setToolTip(cells.at(column));
            if (column == 2 || column == 5)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(row, column, item);
        }
    }
    // The page count rounds up: 401 hits give (401 + 199) / 200 = 3 pages, 400 give 2. m_page
    // counts from 0 and is shown from 1, except that an empty result reads 0 / 0.
    pageLabel->setText(QStringLiteral("Seite %1 / %2   (%3 Treffer)")
                           .arg(total == 0 ? 0 : m_page + 1)
                           .arg((total + kPageSize - 1) / kPageSize)
                           .arg(total));
    previousButton->setEnabled(m_page > 0);
    // There is a next page only if rows remain after this one. With 400 hits, page 1 is the last,
    // because 2 * 200 is not below 400.
    nextButton->setEnabled(qint64(m_page + 1) * kPageSize < total);
}

void showPriceDiscountCheck(QWidget *parent, QSqlDatabase db)
{
    if (!db.isOpen()) {
        TlPrompt::warning(parent, QStringLiteral("DATANORM"), QStringLiteral("Keine Datenbankverbindung."));
        return;
    }
    // Gives the name of a missing table, or an empty string when there is none. It is asked before
    // the dialog exists, so the user is told to set up the tables instead of seeing a failed
    // query.
    const QString missing = dnMissingDiscountCheckTable(db);
    if (!missing.isEmpty()) {
        TlPrompt::information(parent, QStringLiteral("DATANORM-Preispruefung"),
                              QStringLiteral("Die Tabelle %1 fehlt. Bitte zuerst die vorhandene "
                                             "DATANORM-Verwaltung einrichten.")
                                  .arg(missing));
        return;
    }
    DnPriceDiscountCheck dialog(db, parent);
    QString error;
    if (!dialog.fillSuppliers(&error)) {
        TlPrompt::warning(parent, QStringLiteral("DATANORM"), error);
        return;
    }
    // Filling the supplier box sent no signal, so the first load is called by hand. With the
    // placeholder selected it shows the request to choose a supplier and disables both paging
    // buttons.
    dialog.loadPriceDiscountCheckPage();
    TlPrompt::execDialog(&dialog);
}
