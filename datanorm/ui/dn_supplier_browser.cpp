/*
 * Searches one supplier's catalogue and shows the hits page by page, with list price, discount
 * rate and a provisional net purchase price worked out per row. A new search goes to page 0,
 * checks whether the search index can be used and counts the hits; paging reuses that count and
 * that index decision. m_page, m_total, m_indexed and m_pageKeys carry this state between calls.
 * The detail window finds its article through the number stored in the first cell of the current
 * row and reads it again from the database. Tables and index are prepared before the browser is
 * built, because its constructor already searches.
 */
#include "datanorm/ui/dn_supplier_browser.h"

#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "core/value_helpers.h"
#include "datanorm/dn_central_groups.h"
#include "datanorm/dn_search_index.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Column order of the table. searchSupplierCatalog fills the cells by fixed numbers, and the
// constructor sets resize modes for columns 2 and 10, so moving a header means changing those
// numbers too.
const char *const kHeaders[] = {"Artikelnummer", "Matchcode",  "Beschreibung",      "Zusatztext",
                                "Warengruppe",   "Einheit",    "Listenpreis (€) *", "Preisgruppe",
                                "Rabattgruppe",  "Rabatt (%)", "EK netto (€) *",    "Importiert"};

// The caller passes the new item to setItem, which gives the table ownership.
QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

// Ends by running the first search, so building the dialog already queries the database and can
// show an error box before the window itself appears.
DnSupplierBrowser::DnSupplierBrowser(QSqlDatabase db, int supplierId, const QString &supplierName,
                                     QWidget *parent)
    : QDialog(parent), m_db(db), m_supplierId(supplierId)
{
    setWindowTitle(QStringLiteral("Lieferantenkatalog – ") + supplierName + QStringLiteral(" (0.5.1)"));
    TlWindowSize::resizeWithin(this, 1380, 770);
    auto *layout = new QVBoxLayout(this);
    auto *note = new QLabel(
        QStringLiteral("Suche im gesamten Lieferantenkatalog. Doppelklick zeigt Artikeldetails und "
                       "Langtext. Listenpreis und EK netto (*) sind noch vorlaeufig und nicht fuer "
                       "verbindliche Kalkulationen freigegeben."),
        this);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto *searchRow = new QHBoxLayout;
    searchEdit = new QLineEdit(this);
    searchEdit->setPlaceholderText(
        QStringLiteral("Artikelnummer, Bezeichnung, Matchcode, Zusatztext, Warengruppe suchen …"));
    searchEdit->setClearButtonEnabled(true);
    searchRow->addWidget(searchEdit, 1);
    auto *searchButton = new QPushButton(QStringLiteral("Suchen"), this);
    searchRow->addWidget(searchButton);
    layout->addLayout(searchRow);

    table = new QTableWidget(0, int(std::size(kHeaders)), this);
    QStringList headers;
    for (const char *header : kHeaders)
        headers << QString::fromUtf8(header);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The description takes the spare width. This and the next line must follow the general
    // Interactive setting, which would otherwise overwrite them.
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(10, QHeaderView::ResizeToContents);
    layout->addWidget(table, 1);

    auto *pageRow = new QHBoxLayout;
    pageLabel = new QLabel(this);
    pageRow->addWidget(pageLabel, 1);
    previousButton = new QPushButton(QStringLiteral("< Zurueck"), this);
    nextButton = new QPushButton(QStringLiteral("Weiter >"), this);
    auto *detailsButton = new QPushButton(QStringLiteral("Artikeldetails / Langtext"), this);
    auto *closeButton = new QPushButton(QStringLiteral("Schliessen"), this);
    pageRow->addWidget(previousButton);
    pageRow->addWidget(nextButton);
    pageRow->addWidget(detailsButton);
    pageRow->addWidget(closeButton);
    layout->addLayout(pageRow);

    connect(searchButton, &QPushButton::clicked, this, [this] { newSearch(); });
    connect(searchEdit, &QLineEdit::returnPressed, this, [this] { newSearch(); });
    connect(previousButton, &QPushButton::clicked, this, [this] { previousPage(); });
    connect(nextButton, &QPushButton::clicked, this, [this] { nextPage(); });
    // One handler serves the button and the double click. It ignores the clicked item and works
    // from the table's current row.
    const auto details = [this] { showDnArticleDetails(table, this, m_db, m_supplierId); };
    connect(detailsButton, &QPushButton::clicked, this, details);
    connect(table, &QTableWidget::itemDoubleClicked, this, details);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    // Must stay last: the search reads searchEdit and writes to the table, the page label and both
    // paging buttons, which are null until created above.
    searchSupplierCatalog(true);
}

// Lets go of this dialog's connection handle before the other members are destroyed. QSqlDatabase
// is a shared handle, so the caller's copy stays usable.
DnSupplierBrowser::~DnSupplierBrowser()
{
    m_db = QSqlDatabase();
}

void DnSupplierBrowser::newSearch()
{
    m_page = 0;
    searchSupplierCatalog(true);
}

// On page 0 the number stays as it is and the same page is read again.
void DnSupplierBrowser::previousPage()
{
    if (m_page > 0)
        --m_page;
    searchSupplierCatalog(false);
}

void DnSupplierBrowser::nextPage()
{
    // Moves on only if hits remain after the current page. With a page size of 100 and 250 hits,
    // page 2 gives 200 + 100 = 300, which is not below 250, so the page stays.
    if (m_page * kPageSize + kPageSize < m_total)
        ++m_page;
    searchSupplierCatalog(false);
}

// recount is true for a new search and false for paging. Paging relies on m_total and m_indexed
// from an earlier counting call, which the constructor makes first.
void DnSupplierBrowser::searchSupplierCatalog(bool recount)
{
    // Whether the search index serves this search; its pages ask no more.
    if (recount)
        m_indexed = dnSearchIndexUsable(m_db);
    const DnPagedQuery paged = supplierCatalogQuery(m_supplierId, searchEdit->text(), m_indexed);
    QString error;
    if (recount) {
        qint64 total = 0;
        // The count goes into a local variable first, so a failed count leaves m_total at its last
        // good value.
        if (!m_pageKeys.countHits(m_db, paged, &total, &error)) {
            TlPrompt::warning(this, QStringLiteral("Datenbank"), error);
            return;
        }
        m_total = total;
    }
    // Paging keeps the last count on purpose: only a new search counts again.
    QList<QVariantList> rows;
    if (!m_pageKeys.readPage(m_db, paged, m_page, kPageSize, &rows, &error)) {
        TlPrompt::warning(this, QStringLiteral("Datenbank"), error);
        return;
    }
    // The old rows are replaced only after the page has been read, so a failed query leaves the
    // table as it was. Repainting is off while the cells are exchanged and must be switched on
    // again below; nothing in between returns early.
    table->setUpdatesEnabled(false);
    // Setting the count to 0 drops the old items. The full count is then set in one step instead
    // of inserting row by row.
    table->setRowCount(0);
    table->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const DnSupplierArticle article = dnSupplierArticle(rows.at(row));
        // Computed for display only. The result is an invalid QVariant when no net price can be
        // given, and the cell then shows a dash.
        const QVariant net = dnNetPurchaseCents(article.priceCents, article.rateBp, article.rawRecord);

        QTableWidgetItem *skuItem = cell(article.sku);
        // showDnArticleDetails looks the article up by this stored number, not by the cell's text,
        // so a change to how the number is displayed would not break the lookup.
        skuItem->setData(Qt::UserRole, article.sku);
        table->setItem(row, 0, skuItem);
        table->setItem(row, 1, cell(article.matchcode));
        table->setItem(row, 2, cell(article.description));
        // Long texts are shortened to keep the table light: 200 characters in the cell and 2000 in
        // the tooltip. The detail window shows the text without these cuts.
        QTableWidgetItem *extraItem = cell(article.extraText.left(200));
        extraItem->setToolTip(article.extraText.left(2000));
        table->setItem(row, 3, extraItem);
        table->setItem(row, 4, cell(article.group));
        table->setItem(row, 5, cell(article.unit));
        QTableWidgetItem *priceItem = cell(dnPriceText(article.priceCents));
        // The raw value from the record stays visible here, so the formatted price can be compared
        // with it.
        priceItem->setToolTip(QStringLiteral("DATANORM-Rohwert: ") + article.rawPrice);
        table->setItem(row, 6, priceItem);
        table->setItem(row, 7, cell(article.priceGroup));
        table->setItem(row, 8, cell(article.discountGroup));
        // A missing rate is a null value and shows a dash, which keeps it apart from a stored rate
        // of 0. The tooltip names a source only for a rate that dnRateUsable accepts.
        QTableWidgetItem *rateItem =
            cell(article.rateBp.isNull() ? QStringLiteral("–") : dnRateText(article.rateBp.toLongLong()));
        rateItem->setToolTip(dnRateUsable(article.rateBp)
                                 ? QStringLiteral("Rabattquelle: ") + article.rateSource
                                 : QStringLiteral("Kein Rabattsatz zugeordnet"));
        table->setItem(row, 9, rateItem);
        table->setItem(row, 10,
                       cell(net.isValid() ? formatCentsDe(net.toLongLong()) + QStringLiteral(" *")
                                          : QStringLiteral("–")));
        table->setItem(row, 11, cell(article.importedAt));
    }
    table->setUpdatesEnabled(true);

    // Rounds up, so a part-filled last page counts: with a page size of 100, 250 hits give (250 +
    // 99) / 100 = 3. No hits give 0 pages, and the label then shows page 0.
    const qint64 pages = (m_total + kPageSize - 1) / kPageSize;
    pageLabel->setText(QStringLiteral("%1 Treffer | Seite %2 von %3 | %4 je Seite")
                           .arg(germanLocale().toString(m_total))
                           .arg(pages == 0 ? 0 : m_page + 1)
                           .arg(pages)
                           .arg(kPageSize));
    previousButton->setEnabled(m_page > 0);
    // m_page counts from 0, so the last page is pages - 1. With no hits, 1 < 0 is false and the
    // button is off.
    nextButton->setEnabled(m_page + 1 < pages);
}

// Opens the current row's article in a modal window. The table supplies only the article number;
// the values shown come from a fresh read.
void showDnArticleDetails(QTableWidget *table, QWidget *parent, QSqlDatabase db, int supplierId)
{
    const int row = table->currentRow();
    // No current row, or a first cell without an item, both give null and lead to the request to
    // choose an article.
    const QTableWidgetItem *skuItem = row >= 0 ? table->item(row, 0) : nullptr;
    if (!skuItem) {
        TlPrompt::information(parent, QStringLiteral("Artikeldetails"),
                              QStringLiteral("Bitte einen Artikel waehlen."));
        return;
    }
    DnArticleDetails article;
    QString error;
    if (!readDnArticleDetails(db, supplierId, skuItem->data(Qt::UserRole).toString(), &article, &error)) {
        TlPrompt::warning(parent, QStringLiteral("Artikel"),
                          QStringLiteral("Artikel konnte nicht geladen werden."));
        return;
    }
    // A reference into article, which is declared before the dialog and so outlives it.
    const QString &sku = article.sku;

    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Artikel ") + sku);
    TlWindowSize::resizeWithin(&dialog, 760, 620);
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    // Adds one labelled value and shows a dash when it is empty. Captures by reference, so it may
    // only be used while this function runs.
    const auto addRow = [&](const QString &name, const QString &value, const QString &toolTip = QString()) {
        auto *label = new QLabel(value.isEmpty() ? QStringLiteral("–") : value, &dialog);
        // QLabel would otherwise guess the format, and catalogue text that looks like markup would
        // be rendered instead of shown as it stands.
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setWordWrap(true);
        label->setToolTip(toolTip);
        form->addRow(name + QLatin1Char(':'), label);
    };
    addRow(QStringLiteral("Artikelnummer"), sku);
    addRow(QStringLiteral("Matchcode"), article.matchcode);
    addRow(QStringLiteral("Kurzbeschreibung"), article.description);
    addRow(QStringLiteral("Warengruppe"), article.group);
    addRow(QStringLiteral("Einheit"), article.unit);
    addRow(QStringLiteral("Listenpreis (vorlaeufig)"), dnPriceText(article.priceCents));
    addRow(QStringLiteral("Originalpreis (EUR)"), dnPriceText(article.priceCents),
           QStringLiteral("Unveraenderter DATANORM-Rohwert: ") + article.rawPrice);
    addRow(QStringLiteral("Preisgruppe"), article.priceGroup);
    addRow(QStringLiteral("Rabattgruppe"), article.discountGroup);
    addRow(QStringLiteral("Quelldatei"), article.sourceFile);
    addRow(QStringLiteral("Importiert"), article.importedAt);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Langtext / Zusatztext:"), &dialog));
    auto *longText = new QPlainTextEdit(&dialog);
    longText->setReadOnly(true);
    // An article without a long text gets a notice in the same box, so an empty field is not
    // mistaken for a display problem.
    longText->setPlainText(
        article.extraText.isEmpty()
            ? QStringLiteral("Kein Langtext zugeordnet. Bitte die DATANORM .010-Verarbeitung prüfen.")
            : article.extraText);
    layout->addWidget(longText, 1);
    auto *closeButton = new QPushButton(QStringLiteral("Schliessen"), &dialog);
    QObject::connect(closeButton, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(closeButton);
    TlPrompt::execDialog(&dialog);
}

// Entry point for the supplier chosen in the box. The steps before the browser must keep their
// place, since its constructor runs the first query.
void showSupplierCatalog(QComboBox *supplierBox, QWidget *parent, QSqlDatabase db)
{
    // An empty box has no data and converts to 0, so it is refused in the same way as an entry
    // without a positive id.
    const int supplierId = supplierBox->currentData().toInt();
    if (supplierId <= 0) {
        TlPrompt::information(parent, QStringLiteral("Lieferant"),
                              QStringLiteral("Bitte einen Lieferanten auswaehlen."));
        return;
    }
    // The browser joins the central item groups; the same tables the groups dialog makes, so the
    // database never holds two shapes of them.
    QString error;
    if (!createCentralItemGroupTables(db, &error)) {
        TlPrompt::warning(parent, QStringLiteral("Warengruppen"), error);
        return;
    }
    // Runs before the browser's first search. Its outcome is not checked here, so the browser
    // opens in either case.
    ensureDnBrowseIndex(db, parent);
    DnSupplierBrowser browser(db, supplierId, supplierBox->currentText(), parent);
    TlPrompt::execDialog(&browser);
}
