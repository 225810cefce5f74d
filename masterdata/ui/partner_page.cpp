/*
 * Shows the business partners as a filtered table that is loaded block by block, and lets the user
 * edit, activate or deactivate the selected one. Search text and filters lead to
 * reloadPartnerList, which queries the first block and the total and then hands conditions and
 * rows to the PartnerBlocks object attached to the table. That object fetches further blocks as
 * the user scrolls, each following the last row already shown. The partner id sits in the first
 * cell of a row; selectedPartnerId reads it there for the editor and the status button.
 * buildPartnerPage has to run before the first reload, since it creates the table and its block
 * loader.
 */
#include "masterdata/ui/partner_page.h"

#include "app/main_window.h"
#include "core/prompt.h"
#include "core/ui/search_debounce.h"
#include "core/ui/table_fill.h"
#include "imports/ui/baufaktura_import.h"
#include "imports/ui/csv_partner_import.h"
#include "imports/ui/excel_partner_import.h"
#include "masterdata/partner_store.h"
#include "masterdata/ui/partner_editor.h"

#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QPushButton *makeButton(const QString &text, QWidget *parent)
{
    return new QPushButton(text, parent);
}

// The seven headers, the widths and the texts in PartnerBlocks::fill share one column order and
// have to be changed together. Column 0 also carries the partner id.
void setUpPartnerTable(QTableWidget *table)
{
    table->setColumnCount(7);
    table->setHorizontalHeaderLabels({QStringLiteral("Kundennr."), QStringLiteral("Lieferantennr."),
                                      QStringLiteral("Name / Firma"), QStringLiteral("Rolle"),
                                      QStringLiteral("PLZ / Ort"), QStringLiteral("Telefon"),
                                      QStringLiteral("E-Mail")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    // Rows have to stay in the order of the query: the next block is appended after the last row,
    // and cells are written by row number, which sorting would shift in the middle of a fill.
    table->setSortingEnabled(false);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(36);
    table->setWordWrap(false);
    // Cut texts end in an ellipsis; the full text is available as the tooltip set in
    // PartnerBlocks::fill.
    table->setTextElideMode(Qt::ElideRight);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QHeaderView *header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(85);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int widths[] = {115, 148, 205, 165, 140, 170, 235};
    for (int column = 0; column < 7; ++column)
        table->setColumnWidth(column, widths[column]);
}

// Rows requested per query, and also the test for the end: a block with fewer than 200 rows is the
// last one. With exactly 400 partners the second block is still full, so a third query returns
// nothing and ends the loading.
constexpr int kPartnerBlock = 200;

// The list's conditions and its last row shown: the next block follows it when the table is
// scrolled to its end, so that a reload fills one block however many partners there are.
class PartnerBlocks : public QObject
{
public:
    // The table owns this object, so it lives exactly as long as the table and needs no member in
    // the main window. The object name is what of() searches for.
    PartnerBlocks(MainWindow *window, QTableWidget *table) : QObject(table), m_window(window), m_table(table)
    {
        setObjectName(QStringLiteral("partnerBlocks"));
        connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
            // Loads ahead, one page before the end: with a maximum of 180 and a page step of 20,
            // the next block is fetched from position 160 on.
            QScrollBar *bar = m_table->verticalScrollBar();
            if (more && value >= bar->maximum() - bar->pageStep())
                appendNext();
        });
    }

    static PartnerBlocks *of(QTableWidget *table)
    {
        // The cast relies on the object name alone, so no other direct child of the table may be
        // called partnerBlocks. A table without the loader gives a null pointer.
        return static_cast<PartnerBlocks *>(
            table->findChild<QObject *>(QStringLiteral("partnerBlocks"), Qt::FindDirectChildrenOnly));
    }

    // Appends blocks while the rows do not fill the table: it shows no scroll bar to pull the next
    // one with. (The scroll bar's range follows only once the view has laid out its rows.)
    void fillView()
    {
        // Compares the summed row heights with the visible height. At the default 36 pixels a full
        // block of 200 rows is 7200 pixels high, so one block is usually enough. A hidden table
        // has no useful height yet and is skipped. An error or an empty block makes appendNext()
        // return false, which ends the loop.
        while (more && m_table->isVisible() &&
               m_table->verticalHeader()->length() < m_table->viewport()->height() && appendNext()) {
        }
    }

    bool appendNext();
    void fill(int firstRow, const QList<PartnerListRow> &rows);

    // The conditions of the rows now in the table, kept apart from the filter widgets: the search
    // field may already hold newer text whose reload is still to come, and a block fetched with
    // that text would not continue the present list.
    int role = 0;
    int state = 0;
    QString search;
    // The point after which the next query continues. It is meaningful only once a block with rows
    // has been filled in.
    PartnerListRow last;
    bool more = false;

private:
    MainWindow *m_window;
    QTableWidget *m_table;
};

// Serves both cases: a reload writes from row 0, an append from the current row count. The table
// is sized to firstRow plus the new rows, so a reload with 30 hits after 400 shown rows ends with
// 30.
void PartnerBlocks::fill(int firstRow, const QList<PartnerListRow> &rows)
{
    // Rows are kept and refilled in place.
    TlTableFill fill(m_table, firstRow + int(rows.size()));
    const QBrush inactive(QColor(QStringLiteral("#8893a4")));
    for (int i = 0; i < int(rows.size()); ++i) {
        const PartnerListRow &partner = rows.at(i);
        const QString texts[7] = {partner.customerNumber, partner.supplierNumber, partner.name,
                                  partner.roleText,       partner.place,          partner.phone,
                                  partner.email};
        for (int column = 0; column < 7; ++column) {
            QTableWidgetItem *item = fill.cell(firstRow + i, column, texts[column]);
            // Only the first cell carries the id, which is where selectedPartnerId looks for it.
            if (column == 0)
                item->setData(Qt::UserRole, partner.id);
            item->setToolTip(texts[column]);
            // The empty value matters: cells are reused, so an active partner landing in a row
            // that held an inactive one would otherwise stay grey.
            item->setData(Qt::ForegroundRole, partner.active ? QVariant() : QVariant(inactive));
        }
    }
    fill.finish();
    // An empty block leaves the previous position untouched, as there is no last row to take.
    if (!rows.isEmpty())
        last = rows.last();
}

// Fetches the block after the last row and appends it. True means that rows were added; false
// covers the end of the list, an empty block and a failed query alike, so fillView can stop on it.
bool PartnerBlocks::appendNext()
{
    if (!more)
        return false;
    QList<PartnerListRow> rows;
    QString error;
    if (!loadPartnerBlock(m_window->database, role, state, search, &last, kPartnerBlock, &rows, &error)) {
        // Cleared before the message is shown, so that further scrolling does not repeat the
        // failing query and its warning. The next successful reload sets it anew.
        more = false;
        TlPrompt::warning(m_window, QStringLiteral("Datenbank"), error);
        return false;
    }
    more = rows.size() == kPartnerBlock;
    fill(m_table->rowCount(), rows);
    return !rows.isEmpty();
}

} // namespace

QTableWidgetItem *makePartnerItem(const QString &text, int id)
{
    auto *item = new QTableWidgetItem(text);
    if (id >= 0)
        item->setData(Qt::UserRole, id);
    return item;
}

// Creates the widgets first and connects them at the end. The pointers stored in the window are
// what the other functions of the page work with, while the widgets themselves belong to the page.
void buildPartnerPage(MainWindow *window, QWidget *page, QVBoxLayout *layout)
{
    auto *filters = new QHBoxLayout;
    window->partnerSearch = new QLineEdit(page);
    window->partnerSearch->setPlaceholderText(QStringLiteral("Suchen: Name, Nummer, Ort, E-Mail …"));
    window->partnerSearch->setClearButtonEnabled(true);
    filters->addWidget(window->partnerSearch, 1);
    window->partnerRoleFilter = new QComboBox(page);
    // The position in the list is itself the query value: reloadPartnerList passes the index on as
    // role, so 0 is all, 1 customers and 2 suppliers. Reordering the entries changes what is
    // queried.
    window->partnerRoleFilter->addItems(
        {QStringLiteral("Alle Rollen"), QStringLiteral("Nur Kunden"), QStringLiteral("Nur Lieferanten")});
    filters->addWidget(window->partnerRoleFilter);
    window->partnerStateFilter = new QComboBox(page);
    // The index is used directly here too: 0 active, 1 inactive, 2 both. The page therefore opens
    // with active partners only.
    window->partnerStateFilter->addItems(
        {QStringLiteral("Aktive"), QStringLiteral("Inaktive"), QStringLiteral("Alle")});
    window->partnerStateFilter->setCurrentIndex(0);
    filters->addWidget(window->partnerStateFilter);
    QPushButton *csvButton = makeButton(QStringLiteral("CSV importieren"), page);
    QPushButton *excelButton = makeButton(QStringLiteral("Excel importieren"), page);
    QPushButton *newButton = makeButton(QStringLiteral("+ Neuer Geschäftspartner"), page);
    newButton->setObjectName(QStringLiteral("primaryButton"));
    filters->addWidget(csvButton);
    filters->addWidget(excelButton);
    filters->addWidget(newButton);
    layout->addLayout(filters);

    window->partnerTable = new QTableWidget(page);
    setUpPartnerTable(window->partnerTable);
    // Not stored anywhere: the table is its parent and PartnerBlocks::of finds it again. It has to
    // exist before reloadPartnerList runs on this table.
    new PartnerBlocks(window, window->partnerTable);
    layout->addWidget(window->partnerTable, 1);

    auto *actions = new QHBoxLayout;
    window->partnerCountLabel = new QLabel(page);
    actions->addWidget(window->partnerCountLabel);
    actions->addStretch();
    QPushButton *baufakturaButton = makeButton(QStringLiteral("BauFaktura importieren ..."), page);
    baufakturaButton->setVisible(false);
    actions->addWidget(baufakturaButton);
    QPushButton *editButton = makeButton(QStringLiteral("Bearbeiten"), page);
    actions->addWidget(editButton);
    window->partnerActiveButton = makeButton(QStringLiteral("Deaktivieren"), page);
    window->partnerActiveButton->setObjectName(QStringLiteral("partnerActiveAction"));
    actions->addWidget(window->partnerActiveButton);
    layout->addLayout(actions);

    // Connections come after all widgets are built and filled. Adding the first entries to a combo
    // box already emits currentIndexChanged, which would otherwise start a reload in the middle of
    // the construction.
    connectBaufakturaImportButton(window, baufakturaButton);
    connectNewPartnerButton(window, newButton);
    connectExcelImportButton(window, excelButton);
    connectCsvImportButton(window, csvButton);
    connectEditPartnerButton(window, editButton);
    QObject::connect(window->partnerTable, &QTableWidget::itemDoubleClicked, window,
                     [window] { editBusinessPartner(window, false); });
    QObject::connect(window->partnerActiveButton, &QPushButton::clicked, window,
                     [window] { togglePartnerActive(window); });
    TlSearchDebounce::connect(window->partnerSearch, window, [window] { reloadPartnerList(window); });
    QObject::connect(window->partnerRoleFilter, &QComboBox::currentIndexChanged, window,
                     [window] { reloadPartnerList(window); });
    QObject::connect(window->partnerStateFilter, &QComboBox::currentIndexChanged, window,
                     [window] { reloadPartnerList(window); });
    QObject::connect(window->partnerTable, &QTableWidget::itemSelectionChanged, window,
                     [window] { updatePartnerActiveButton(window); });
}

void connectNewPartnerButton(MainWindow *window, QPushButton *button)
{
    QObject::connect(button, &QPushButton::clicked, window, [window] { editBusinessPartner(window, true); });
}

void connectEditPartnerButton(MainWindow *window, QPushButton *button)
{
    QObject::connect(button, &QPushButton::clicked, window, [window] { editBusinessPartner(window, false); });
}

// Replaces the list with the first block for the current filters. Without a window, an open
// database or a table it does nothing, so it may be called before the page is ready.
void reloadPartnerList(MainWindow *window)
{
    if (!window || !window->database.isOpen() || !window->partnerTable)
        return;
    PartnerBlocks *blocks = PartnerBlocks::of(window->partnerTable);
    const int role = window->partnerRoleFilter ? window->partnerRoleFilter->currentIndex() : 0;
    const int state = window->partnerStateFilter ? window->partnerStateFilter->currentIndex() : 0;
    const QString search = window->partnerSearch ? window->partnerSearch->text() : QString();
    QList<PartnerListRow> rows;
    qint64 count = 0;
    QString error;
    // Both queries run before the table is touched. If one fails, the old rows and their
    // conditions stay together and can still be scrolled. The count is skipped when the block
    // already failed, so the message belongs to the query that went wrong.
    if (!loadPartnerBlock(window->database, role, state, search, nullptr, kPartnerBlock, &rows, &error) ||
        !countPartnerList(window->database, role, state, search, &count, &error)) {
        TlPrompt::warning(window, QStringLiteral("Datenbank"), error);
        return;
    }

    // After a reload nothing is marked.
    QTableWidget *table = window->partnerTable;
    table->clearSelection();
    // Clearing the selection is not enough: selectedPartnerId goes by the current row, and after
    // the refill the same row number may hold a different partner.
    table->setCurrentItem(nullptr);
    blocks->role = role;
    blocks->state = state;
    blocks->search = search;
    blocks->more = rows.size() == kPartnerBlock;
    blocks->fill(0, rows);
    // The total from the count query, not the number of loaded rows: with 1350 matches the label
    // says 1350 while the table holds its first 200.
    if (window->partnerCountLabel)
        window->partnerCountLabel->setText(QStringLiteral("%1 Geschäftspartner").arg(count));
    // clearSelection() can signal while the old current row still stands, and
    // updatePartnerActiveButton may then have enabled the button for it. Disabling it here, after
    // the row is gone, settles the state.
    if (window->partnerActiveButton)
        window->partnerActiveButton->setEnabled(false);
    // Has to come last, as it relies on the conditions, the last row and the filled table set
    // above.
    blocks->fillView();
}

int selectedPartnerId(MainWindow *window)
{
    if (!window || !window->partnerTable)
        return -1;
    const int row = window->partnerTable->currentRow();
    if (row < 0)
        return -1;
    const QTableWidgetItem *item = window->partnerTable->item(row, 0);
    if (!item)
        return -1;
    // A cell without a stored id yields 0 rather than -1, which is why the status functions test
    // for an id above 0.
    return item->data(Qt::UserRole).toInt();
}

// Follows the selection. The label is taken from a fresh read of the database, not from the row,
// so it offers the opposite of the state stored now. If that read fails, the button is disabled.
void updatePartnerActiveButton(MainWindow *window)
{
    QPushButton *button = window ? window->partnerActiveButton : nullptr;
    if (!button)
        return;
    const int id = selectedPartnerId(window);
    button->setEnabled(id > 0);
    if (id > 0 && window->database.isOpen()) {
        bool active = false;
        if (readPartnerActive(window->database, id, &active))
            button->setText(active ? QStringLiteral("Deaktivieren") : QStringLiteral("Aktivieren"));
        else
            button->setEnabled(false);
        return;
    }
    button->setText(QStringLiteral("Geschäftspartner auswählen"));
}

void togglePartnerActive(MainWindow *window)
{
    const int id = selectedPartnerId(window);
    // A null window gives id -1, so the first condition already decides and window->database is
    // not touched.
    if (id <= 0 || !window->database.isOpen()) {
        TlPrompt::information(window, QStringLiteral("Geschäftspartner auswählen"),
                              QStringLiteral("Bitte zuerst einen Kunden oder Lieferanten auswählen."));
        return;
    }
    PartnerState partner;
    // Read again at the click, since the question and the write below depend on the present state
    // and not on the one at the time the list was loaded.
    if (!readPartnerState(window->database, id, &partner)) {
        TlPrompt::warning(window, QStringLiteral("Status konnte nicht ermittelt werden"),
                          QStringLiteral("Der ausgewählte Geschäftspartner wurde nicht gefunden."));
        return;
    }
    const QString name = partner.name;
    const bool active = partner.active;
    const bool customer = partner.isCustomer;
    const bool supplier = partner.isSupplier;

    // Supplier is tested first: both flags give the combined wording, supplier alone the last one,
    // and a partner with neither flag is called a customer.
    const QString kind = !supplier  ? QStringLiteral("Kunde")
                         : customer ? QStringLiteral("Kunde und Lieferant")
                                    : QStringLiteral("Lieferant");
    const QString verb = active ? QStringLiteral("deaktivieren") : QStringLiteral("wieder aktivieren");
    const QString detail =
        active ? QStringLiteral("Der Eintrag bleibt gespeichert, wird aber in der Ansicht 'Aktiv' "
                                "ausgeblendet. Bereits erstellte Belege bleiben erhalten.")
               : QStringLiteral("Der Eintrag wird wieder als aktiv geführt.");
    // All four texts go into one arg() call, which replaces the markers in a single pass; with
    // chained calls a name containing "%3" would be altered. No is the default, so a hasty Enter
    // changes nothing.
    const QMessageBox::StandardButton answer =
        TlPrompt::question(window, QStringLiteral("Geschäftspartnerstatus ändern"),
                           QStringLiteral("%1 '%2' wirklich %3?\n\n%4").arg(kind, name, verb, detail),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;

    int changed = 0;
    QString error;
    // Passes the state the user was asked about along with the new one. A row count other than 1
    // is treated below as a change made by someone else while the question was open.
    if (!setBusinessPartnerActive(window->database, id, active, !active, &changed, &error)) {
        TlPrompt::critical(window, QStringLiteral("Datenbankfehler"), error);
        return;
    }
    if (changed == 1) {
        // With the filter on active partners, a partner just deactivated drops out of the list
        // here.
        reloadPartnerList(window);
        window->statusBar()->showMessage(
            QStringLiteral("%1 wurde %2.")
                .arg(name, active ? QStringLiteral("deaktiviert") : QStringLiteral("aktiviert")),
            5000);
        return;
    }
    TlPrompt::warning(
        window, QStringLiteral("Keine Änderung"),
        QStringLiteral("Der Status wurde zwischenzeitlich verändert. Bitte die Liste aktualisieren."));
    // The list is refreshed in this case as well, so the user sees the state that is really
    // stored.
    reloadPartnerList(window);
}
