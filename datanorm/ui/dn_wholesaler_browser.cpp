/*
 * Lets the user search a chosen supplier's imported catalogue and page through the hits. A new
 * search goes back to the first page, counts the hits and then loads one page; paging moves only
 * the offset and loads again. Both steps build their query from the supplier, the search text and
 * the index flag, and share the page keys object, so the count has to come before the pages. The
 * total and the offset together decide the range shown and which paging buttons are enabled.
 */
#include "datanorm/ui/dn_wholesaler_browser.h"

#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "datanorm/dn_search_index.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Header text and starting width in pixels of one table column. The header is UTF-8 and is
// converted when the labels are set.
struct Column
{
    const char *header;
    int width;
};

// The order must match the value order of the rows read for a page, because cells are filled by
// position. Adding or moving an entry therefore also concerns the query and the raw price index
// below.
const Column kColumns[] = {{"Artikelnr.", 160},  {"Bezeichnung", 300},  {"Zusatztext", 230},
                           {"Warengruppe", 130}, {"Einheit", 95},       {"Rohpreis *", 125},
                           {"Preisgruppe", 130}, {"Rabattgruppe", 130}, {"Importiert", 165}};
// Zero-based position of the starred price column in the list above; it selects the cell with the
// special tooltip and has to move along with that entry.
const int kRawPriceColumn = 5;

} // namespace

// The supplier list is used only while the box is being filled, so it need not outlive the
// constructor. The signals are connected after that, which keeps the first added entry from
// starting a search by itself.
DnWholesalerBrowser::DnWholesalerBrowser(QSqlDatabase db, const QList<DnSupplierEntry> &suppliers,
                                         QWidget *parent)
    : QDialog(parent), m_db(db)
{
    setWindowTitle(QStringLiteral("Großhändlerartikel | DATANORM-Katalog"));
    TlWindowSize::resizeWithin(this, 1250, 740);
    setMinimumSize(780, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);

    auto *note =
        new QLabel(QStringLiteral("Lieferantenkataloge durchsuchen. Angezeigte Preise sind importierte "
                                  "DATANORM-Rohpreise und noch keine bestätigten Einkaufspreise."),
                   this);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto *searchRow = new QHBoxLayout;
    supplierBox = new QComboBox(this);
    supplierBox->setMinimumWidth(220);
    // The id -1 marks the placeholder; the search treats ids of 0 and below as no supplier.
    supplierBox->addItem(QStringLiteral("Lieferant auswählen"), -1);
    for (const DnSupplierEntry &entry : suppliers)
        supplierBox->addItem(QStringLiteral("%1 (%2 Artikel)").arg(entry.name).arg(entry.articles), entry.id);
    searchRow->addWidget(supplierBox);
    searchEdit = new QLineEdit(this);
    searchEdit->setPlaceholderText(QStringLiteral("Artikelnummer oder Beschreibung suchen …"));
    searchEdit->setClearButtonEnabled(true);
    searchRow->addWidget(searchEdit, 1);
    auto *searchButton = new QPushButton(QStringLiteral("Suchen"), this);
    searchButton->setObjectName(QStringLiteral("primaryButton"));
    searchRow->addWidget(searchButton);
    layout->addLayout(searchRow);

    table = new QTableWidget(0, int(std::size(kColumns)), this);
    QStringList headers;
    for (const Column &column : kColumns)
        headers << QString::fromUtf8(column.header);
    table->setHorizontalHeaderLabels(headers);
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        table->setColumnWidth(i, kColumns[i].width);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(34);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setStretchLastSection(false);
    layout->addWidget(table, 1);

    auto *statusRow = new QHBoxLayout;
    statusLabel = new QLabel(QStringLiteral("Bitte Lieferanten auswählen."), this);
    statusRow->addWidget(statusLabel, 1);
    previousButton = new QPushButton(QStringLiteral("◀ Zurück"), this);
    nextButton = new QPushButton(QStringLiteral("Weiter ▶"), this);
    auto *closeButton = new QPushButton(QStringLiteral("Schließen"), this);
    statusRow->addWidget(previousButton);
    statusRow->addWidget(nextButton);
    statusRow->addWidget(closeButton);
    layout->addLayout(statusRow);

    connect(supplierBox, &QComboBox::currentIndexChanged, this, [this] { newSearch(); });
    connect(searchEdit, &QLineEdit::returnPressed, this, [this] { newSearch(); });
    connect(searchButton, &QPushButton::clicked, this, [this] { newSearch(); });
    connect(previousButton, &QPushButton::clicked, this, [this] { previousPage(); });
    connect(nextButton, &QPushButton::clicked, this, [this] { nextPage(); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    // Runs once with the placeholder selected, so it reads no catalogue but puts the prompt into
    // the status line and disables both paging buttons. It needs the table, label and buttons,
    // hence its place at the end.
    searchWholesalerCatalog();
}

// Replacing the handle drops this dialog's reference to the connection. The connection itself
// stays registered with Qt.
DnWholesalerBrowser::~DnWholesalerBrowser()
{
    m_db = QSqlDatabase();
}

// The offset is reset before the search because the old one belongs to another set of hits.
void DnWholesalerBrowser::newSearch()
{
    m_offset = 0;
    searchWholesalerCatalog();
}

// Paging keeps the count of the search: only a new search counts (and finds its hits) again.
void DnWholesalerBrowser::previousPage()
{
    // Held at 0, so a step back from the first page shows that page again instead of using a
    // negative offset.
    m_offset = std::max(m_offset - kPageSize, 0);
    showPage();
}

void DnWholesalerBrowser::nextPage()
{
    // Stops on the last page, also when it is exactly full: with pages of 100 and 200 hits, offset
    // 100 gives 200 >= 200 and nothing moves.
    if (m_offset + kPageSize >= m_total)
        return;
    m_offset += kPageSize;
    showPage();
}

// Shared ending for a search or page that can't be shown. The callers have emptied the table by
// then, and both paging buttons are disabled so the user can't page through a failed result.
void DnWholesalerBrowser::stopWith(const QString &status)
{
    statusLabel->setText(status);
    previousButton->setEnabled(false);
    nextButton->setEnabled(false);
}

// Clears the table before anything can fail, so old hits never stand beside a new message. The
// total is replaced only after a successful count.
void DnWholesalerBrowser::searchWholesalerCatalog()
{
    table->setRowCount(0);
    const int supplierId = supplierBox->currentData().toInt();
    if (supplierId <= 0) {
        stopWith(QStringLiteral("Bitte einen Lieferanten mit importiertem DATANORM-Katalog auswählen."));
        return;
    }
    // Whether the search index serves this search; its pages ask no more.
    m_indexed = dnSearchIndexUsable(m_db);
    const DnPagedQuery paged = wholesalerCatalogQuery(supplierId, searchEdit->text(), m_indexed);
    QString error;
    qint64 total = 0;
    if (!m_pageKeys.countHits(m_db, paged, &total, &error)) {
        stopWith(QStringLiteral("Suche fehlgeschlagen: ") + error);
        return;
    }
    m_total = total;
    // A catalogue that shrank elsewhere shows its last page rather than an empty one.
    if (m_offset >= m_total)
        m_offset = m_total < 1 ? 0 : int((m_total - 1) / kPageSize * kPageSize);
    showPage();
}

// Loads the page at the current offset and relies on the total and the index flag set by the
// search before it.
void DnWholesalerBrowser::showPage()
{
    table->setRowCount(0);
    const int supplierId = supplierBox->currentData().toInt();
    if (supplierId <= 0)
        return;
    const DnPagedQuery paged = wholesalerCatalogQuery(supplierId, searchEdit->text(), m_indexed);
    QString error;
    QList<QVariantList> rows;
    // The reader takes a page number counted from 0. The offset moves in whole pages, so the
    // division is exact: offset 200 with pages of 100 is page 2.
    if (!m_pageKeys.readPage(m_db, paged, m_offset / kPageSize, kPageSize, &rows, &error)) {
        stopWith(QStringLiteral("Laden fehlgeschlagen: ") + error);
        return;
    }
    // Repainting is held back while the cells are created, and there is no return before it is
    // switched on again below.
    table->setUpdatesEnabled(false);
    table->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        for (int column = 0; column < int(std::size(kColumns)); ++column) {
            // A row with fewer values than columns gives an empty cell here, since value() returns
            // an empty variant for a position that does not exist.
            auto *item = new QTableWidgetItem(rows.at(row).value(column).toString());
            item->setToolTip(
                column == kRawPriceColumn
                    ? QStringLiteral("Unveränderter Preiswert aus der DATANORM-Datei. Preisbasis noch "
                                     "nicht abschließend geprüft.")
                    : item->text());
            table->setItem(row, column, item);
        }
    }
    table->setUpdatesEnabled(true);

    // The upper bound uses the rows really loaded: offset 200 with 37 rows reads 201–237. Without
    // hits the lower bound is set to 0, so the text shows 0–0 rather than 1–0.
    statusLabel->setText(
        QStringLiteral("%1–%2 von %3 Artikeln. Je Seite maximal %4. * Rohpreis, keine freigegebene "
                       "Kalkulation.")
            .arg(m_total < 1 ? 0 : m_offset + 1)
            .arg(m_offset + table->rowCount())
            .arg(m_total)
            .arg(kPageSize));
    previousButton->setEnabled(m_offset > 0);
    nextButton->setEnabled(m_offset + kPageSize < m_total);
}

// The suppliers are read once before the dialog is built, so the box and its article counts stay
// as they are while it is open. If the list can't be read, the dialog is not opened.
void showWholesalerBrowser(QWidget *parent, QSqlDatabase db)
{
    if (!db.isOpen()) {
        TlPrompt::warning(parent, QStringLiteral("Großhändlerartikel"),
                          QStringLiteral("Die Datenbank ist nicht geöffnet."));
        return;
    }
    // First, so the supplier box reads the kept counts.
    ensureDnBrowseIndex(db, parent);
    QList<DnSupplierEntry> suppliers;
    QString error;
    if (!listWholesalerSuppliers(db, &suppliers, &error)) {
        TlPrompt::warning(parent, QStringLiteral("DATANORM-Katalog"), error);
        return;
    }
    DnWholesalerBrowser browser(db, suppliers, parent);
    TlPrompt::execDialog(&browser);
}
