#include "datanorm/ui/dn_supplier_browser.h"

#include "core/db_util.h"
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
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kJoins = QStringLiteral(
    " LEFT JOIN supplier_discount_groups g ON g.supplier_id=c.supplier_id AND "
    "g.discount_group=c.discount_group_raw LEFT JOIN supplier_datanorm_discount_groups r ON "
    "r.supplier_id=c.supplier_id AND r.discount_group=c.discount_group_raw LEFT JOIN "
    "central_supplier_item_groups ca "
    "ON ca.supplier_id=c.supplier_id AND ca.supplier_sku=c.supplier_sku LEFT JOIN central_item_groups wg ON "
    "wg.code=ca.group_code ");

const char *const kHeaders[] = {"Artikelnummer", "Matchcode",  "Beschreibung",      "Zusatztext",
                                "Warengruppe",   "Einheit",    "Listenpreis (€) *", "Preisgruppe",
                                "Rabattgruppe",  "Rabatt (%)", "EK netto (€) *",    "Importiert"};

QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

DnPagedQuery supplierCatalogQuery(int supplierId, const QString &searchText, bool indexed)
{
    const QString text = searchText.trimmed();
    DnPagedQuery paged;
    paged.from = QStringLiteral(" FROM datanorm_catalog c");
    // A plain text of three or more characters takes its candidates from the search index; the
    // conditions below still decide, so the hits are those of the plain search.
    if (indexed && dnIndexedSearchText(text))
        paged.from = QStringLiteral(" FROM (") +
                     dnSearchCandidates(DnSearchTexts::WithGroups, text, &paged.values) +
                     QStringLiteral(") k CROSS JOIN datanorm_catalog c ON c.id=k.id");
    // Every join matches a whole primary key, so without a text (whose conditions read the central
    // group) the supplier's rows are counted from its index alone.
    if (text.isEmpty())
        paged.countFrom = paged.from + QStringLiteral(" WHERE c.supplier_id=? ");
    paged.from += kJoins + QStringLiteral(" WHERE c.supplier_id=? ");
    paged.values << supplierId;
    if (!text.isEmpty()) {
        paged.from +=
            QStringLiteral(" AND (c.supplier_sku LIKE ? OR c.description LIKE ? OR c.matchcode LIKE ? OR "
                           "c.description_extra LIKE ? OR c.group_code LIKE ? OR ca.group_code LIKE ? OR "
                           "wg.name LIKE ?) ");
        const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
        for (int i = 0; i < 7; ++i)
            paged.values << pattern;
    }
    paged.select = QStringLiteral(
        "SELECT c.supplier_sku,c.matchcode,c.description,c.description_extra,COALESCE(NULLIF(wg.name,''),"
        "NULLIF(ca.group_code,''),NULLIF(c.group_code,''),''),c.unit,c.price_cents,c.raw_price,"
        "c.price_group_raw,c.discount_group_raw,COALESCE(g.discount_bp,r.discount_bp),c.imported_at,"
        "c.raw_record,CASE WHEN g.discount_bp IS NOT NULL THEN 'Manuell' WHEN r.discount_bp IS NOT "
        "NULL THEN 'DATANORM.RAB' ELSE '' END");
    // Numbers equal but for case come in the order they were stored, as the index gives them.
    paged.keys = {{QStringLiteral("c.supplier_sku"), QStringLiteral("NOCASE")}, {QStringLiteral("c.id"), {}}};
    return paged;
}

QVariant dnNetPurchaseCents(const QVariant &priceCents, const QVariant &rateBp, const QString &rawRecord)
{
    // No price is no amount: reading it as 0 would show a purchase price of 0,00 €.
    if (priceCents.isNull() || !dnRateUsable(rateBp) || !dnPriceBasisConfirmed(rawRecord))
        return QVariant();
    return dnDiscountedCents(priceCents.toLongLong(), rateBp.toLongLong());
}

QString dnPriceText(const QVariant &priceCents)
{
    return priceCents.isNull() ? QStringLiteral("–") : formatCentsDe(priceCents.toLongLong());
}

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
    const auto details = [this] { showDnArticleDetails(table, this, m_db, m_supplierId); };
    connect(detailsButton, &QPushButton::clicked, this, details);
    connect(table, &QTableWidget::itemDoubleClicked, this, details);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    searchSupplierCatalog(true);
}

DnSupplierBrowser::~DnSupplierBrowser()
{
    m_db = QSqlDatabase();
}

void DnSupplierBrowser::newSearch()
{
    m_page = 0;
    searchSupplierCatalog(true);
}

void DnSupplierBrowser::previousPage()
{
    if (m_page > 0)
        --m_page;
    searchSupplierCatalog(false);
}

void DnSupplierBrowser::nextPage()
{
    if (m_page * kPageSize + kPageSize < m_total)
        ++m_page;
    searchSupplierCatalog(false);
}

void DnSupplierBrowser::searchSupplierCatalog(bool recount)
{
    const DnPagedQuery paged =
        supplierCatalogQuery(m_supplierId, searchEdit->text(), dnSearchIndexUsable(m_db));
    QString error;
    if (recount) {
        QSqlQuery count(m_db);
        qint64 total = 0;
        if (!runDnCount(count, paged, &total, &error)) {
            TlPrompt::warning(this, QStringLiteral("Datenbank"), error);
            return;
        }
        m_total = total;
        m_pageKeys.noteTotal(paged, total);
    }
    // Paging keeps the last count on purpose: only a new search counts again.
    QSqlQuery query(m_db);
    if (!m_pageKeys.runPage(query, paged, m_page, kPageSize, kPageSize, &error)) {
        TlPrompt::warning(this, QStringLiteral("Datenbank"), error);
        return;
    }
    table->setUpdatesEnabled(false);
    table->setRowCount(0);
    while (query.next()) {
        m_pageKeys.keepRow(query);
        const int row = table->rowCount();
        table->insertRow(row);
        const QString sku = query.value(0).toString();
        const QString extra = query.value(3).toString();
        const QVariant price = query.value(6);
        const QVariant rate = query.value(10);
        const QVariant net = dnNetPurchaseCents(price, rate, query.value(12).toString());

        QTableWidgetItem *skuItem = cell(sku);
        skuItem->setData(Qt::UserRole, sku);
        table->setItem(row, 0, skuItem);
        table->setItem(row, 1, cell(query.value(1).toString()));
        table->setItem(row, 2, cell(query.value(2).toString()));
        QTableWidgetItem *extraItem = cell(extra.left(200));
        extraItem->setToolTip(extra.left(2000));
        table->setItem(row, 3, extraItem);
        table->setItem(row, 4, cell(query.value(4).toString()));
        table->setItem(row, 5, cell(query.value(5).toString()));
        QTableWidgetItem *priceItem = cell(dnPriceText(price));
        priceItem->setToolTip(QStringLiteral("DATANORM-Rohwert: ") + query.value(7).toString());
        table->setItem(row, 6, priceItem);
        table->setItem(row, 7, cell(query.value(8).toString()));
        table->setItem(row, 8, cell(query.value(9).toString()));
        QTableWidgetItem *rateItem =
            cell(rate.isNull() ? QStringLiteral("–") : dnRateText(rate.toLongLong()));
        rateItem->setToolTip(dnRateUsable(rate)
                                 ? QStringLiteral("Rabattquelle: ") + query.value(13).toString()
                                 : QStringLiteral("Kein Rabattsatz zugeordnet"));
        table->setItem(row, 9, rateItem);
        table->setItem(row, 10,
                       cell(net.isValid() ? formatCentsDe(net.toLongLong()) + QStringLiteral(" *")
                                          : QStringLiteral("–")));
        table->setItem(row, 11, cell(query.value(11).toString()));
    }
    table->setUpdatesEnabled(true);
    m_pageKeys.endPage(m_page, table->rowCount(), kPageSize);

    const qint64 pages = (m_total + kPageSize - 1) / kPageSize;
    pageLabel->setText(QStringLiteral("%1 Treffer | Seite %2 von %3 | %4 je Seite")
                           .arg(germanLocale().toString(m_total))
                           .arg(pages == 0 ? 0 : m_page + 1)
                           .arg(pages)
                           .arg(kPageSize));
    previousButton->setEnabled(m_page > 0);
    nextButton->setEnabled(m_page + 1 < pages);
}

void showDnArticleDetails(QTableWidget *table, QWidget *parent, QSqlDatabase db, int supplierId)
{
    const int row = table->currentRow();
    const QTableWidgetItem *skuItem = row >= 0 ? table->item(row, 0) : nullptr;
    if (!skuItem) {
        TlPrompt::information(parent, QStringLiteral("Artikeldetails"),
                              QStringLiteral("Bitte einen Artikel waehlen."));
        return;
    }
    QSqlQuery query(db);
    QString error;
    bool ok = prepareQuery(
        query,
        QStringLiteral(
            "SELECT c.supplier_sku,c.matchcode,c.description,c.description_extra,COALESCE(NULLIF(wg.name,''),"
            "NULLIF(a.group_code,''),NULLIF(c.group_code,''),''),c.unit,c.raw_price,c.price_cents,"
            "c.price_group_raw,c.discount_group_raw,c.source_file,c.imported_at FROM datanorm_catalog c "
            "LEFT JOIN central_supplier_item_groups a ON a.supplier_id=c.supplier_id AND "
            "a.supplier_sku=c.supplier_sku LEFT JOIN central_item_groups wg ON wg.code=a.group_code "
            "WHERE c.supplier_id=? AND c.supplier_sku=?"),
        &error);
    if (ok) {
        query.addBindValue(supplierId);
        query.addBindValue(skuItem->data(Qt::UserRole).toString());
        ok = execPrepared(query, &error) && query.next();
    }
    if (!ok) {
        TlPrompt::warning(parent, QStringLiteral("Artikel"),
                          QStringLiteral("Artikel konnte nicht geladen werden."));
        return;
    }
    const QString sku = query.value(0).toString();
    const QString extra = query.value(3).toString();
    const QVariant price = query.value(7);

    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Artikel ") + sku);
    TlWindowSize::resizeWithin(&dialog, 760, 620);
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    const auto addRow = [&](const QString &name, const QString &value, const QString &toolTip = QString()) {
        auto *label = new QLabel(value.isEmpty() ? QStringLiteral("–") : value, &dialog);
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setWordWrap(true);
        label->setToolTip(toolTip);
        form->addRow(name + QLatin1Char(':'), label);
    };
    addRow(QStringLiteral("Artikelnummer"), sku);
    addRow(QStringLiteral("Matchcode"), query.value(1).toString());
    addRow(QStringLiteral("Kurzbeschreibung"), query.value(2).toString());
    addRow(QStringLiteral("Warengruppe"), query.value(4).toString());
    addRow(QStringLiteral("Einheit"), query.value(5).toString());
    addRow(QStringLiteral("Listenpreis (vorlaeufig)"), dnPriceText(price));
    addRow(QStringLiteral("Originalpreis (EUR)"), dnPriceText(price),
           QStringLiteral("Unveraenderter DATANORM-Rohwert: ") + query.value(6).toString());
    addRow(QStringLiteral("Preisgruppe"), query.value(8).toString());
    addRow(QStringLiteral("Rabattgruppe"), query.value(9).toString());
    addRow(QStringLiteral("Quelldatei"), query.value(10).toString());
    addRow(QStringLiteral("Importiert"), query.value(11).toString());
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Langtext / Zusatztext:"), &dialog));
    auto *longText = new QPlainTextEdit(&dialog);
    longText->setReadOnly(true);
    longText->setPlainText(
        extra.isEmpty()
            ? QStringLiteral("Kein Langtext zugeordnet. Bitte die DATANORM .010-Verarbeitung prüfen.")
            : extra);
    layout->addWidget(longText, 1);
    auto *closeButton = new QPushButton(QStringLiteral("Schliessen"), &dialog);
    QObject::connect(closeButton, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(closeButton);
    TlPrompt::execDialog(&dialog);
}

void showSupplierCatalog(QComboBox *supplierBox, QWidget *parent, QSqlDatabase db)
{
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
    ensureDnBrowseIndex(db, parent);
    DnSupplierBrowser browser(db, supplierId, supplierBox->currentText(), parent);
    TlPrompt::execDialog(&browser);
}
