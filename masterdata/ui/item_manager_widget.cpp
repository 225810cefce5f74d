/*
 * Shows the own items and services in a table that has a row for each hit but loads the cells in
 * blocks of 100. reloadItemList counts the hits, resets the block bookkeeping and sets the row
 * count; scrolling, showing, resizing or a new current row then lead to fillBlock, which reads
 * what is still absent. The search and filter of the last reload are kept apart from the input
 * widgets, so that blocks read later belong to the same list. The item actions take their id from
 * the first cell of the current row and reload after a change.
 */
#include "masterdata/ui/item_manager_widget.h"

#include "core/prompt.h"
#include "core/ui/search_debounce.h"
#include "core/value_helpers.h"
#include "datanorm/ui/dn_catalog_manager.h"
#include "datanorm/ui/dn_changes_dialog.h"
#include "datanorm/ui/dn_update_dialog.h"
#include "datanorm/ui/dn_wholesaler_browser.h"
#include "masterdata/ui/item_editor.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {

// Calls back when the watched widget is shown or resized: the rows then in view get their cells.
class ViewWatcher : public QObject
{
public:
    // The watched widget becomes the parent, so the watcher is deleted along with it and needs no
    // owner elsewhere.
    ViewWatcher(QWidget *watched, std::function<void()> changed)
        : QObject(watched), m_changed(std::move(changed))
    {
        watched->installEventFilter(this);
    }

protected:
    // Returning false lets the event go on to the watched widget, which still has to handle its
    // own showing and resizing.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
            m_changed();
        return false;
    }

private:
    std::function<void()> m_changed;
};

// The order is shared with the texts array in fillBlock, and the count of nine with the table's
// constructor call and the column loop there; a new column needs changes in those places too.
const char *const kColumns[] = {"Artikelnr.", "Typ",      "Bezeichnung", "Gruppe",         "Einheit",
                                "EK netto",   "VK netto", "USt.",        "Lieferanten-Nr."};

} // namespace

ItemManagerWidget::ItemManagerWidget(QSqlDatabase database, QWidget *parent, bool fillNow)
    : QWidget(parent), db(database)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *row1 = new QHBoxLayout;
    searchEdit = new QLineEdit(this);
    searchEdit->setObjectName(QStringLiteral("tl_item_search"));
    searchEdit->setPlaceholderText(
        QStringLiteral("Suchen: Nummer, Bezeichnung, Gruppe, Lieferantenartikelnummer …"));
    searchEdit->setClearButtonEnabled(true);
    row1->addWidget(searchEdit, 1);
    filterBox = new QComboBox(this);
    filterBox->setObjectName(QStringLiteral("tl_item_filter"));
    filterBox->addItems({QStringLiteral("Aktive Artikel und Leistungen"), QStringLiteral("Nur Artikel"),
                         QStringLiteral("Nur Leistungen"), QStringLiteral("Inaktive"),
                         QStringLiteral("Alle")});
    row1->addWidget(filterBox);
    auto *importButton = new QPushButton(QStringLiteral("DATANORM importieren …"), this);
    auto *browserButton = new QPushButton(QStringLiteral("Großhändlerartikel anzeigen …"), this);
    auto *newButton = new QPushButton(QStringLiteral("+ Neuer Artikel / Leistung"), this);
    newButton->setObjectName(QStringLiteral("primaryButton"));
    row1->addWidget(importButton);
    row1->addWidget(browserButton);
    row1->addWidget(newButton);
    layout->addLayout(row1);

    auto *row2 = new QHBoxLayout;
    auto *compareButton = new QPushButton(QStringLiteral("DATANORM-Änderungen vergleichen ..."), this);
    row2->addWidget(compareButton);
    row2->addStretch();
    layout->addLayout(row2);

    auto *row3 = new QHBoxLayout;
    auto *applyButton = new QPushButton(QStringLiteral("DATANORM-Änderungen uebernehmen ..."), this);
    row3->addWidget(applyButton);
    row3->addStretch();
    layout->addLayout(row3);

    table = new QTableWidget(0, 9, this);
    table->setObjectName(QStringLiteral("tl_item_table"));
    QStringList headers;
    for (const char *title : kColumns)
        headers << QString::fromUtf8(title);
    table->setHorizontalHeaderLabels(headers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->setVisible(false);
    // Column 2 is Bezeichnung, which takes up spare width.
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table, 1);

    auto *row4 = new QHBoxLayout;
    countLabel = new QLabel(this);
    countLabel->setObjectName(QStringLiteral("tl_item_count"));
    row4->addWidget(countLabel);
    row4->addStretch();
    auto *editButton = new QPushButton(QStringLiteral("Bearbeiten"), this);
    auto *toggleButton = new QPushButton(QStringLiteral("Aktiv / Inaktiv"), this);
    auto *deleteButton = new QPushButton(QStringLiteral("Artikel löschen"), this);
    row4->addWidget(editButton);
    row4->addWidget(toggleButton);
    row4->addWidget(deleteButton);
    layout->addLayout(row4);

    // The viewport is watched rather than the table, since its height decides which rows are in
    // view.
    new ViewWatcher(table->viewport(), [this] { fillVisibleRows(); });
    connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fillVisibleRows(); });
    // The scroll range changes when rows are added or removed or the view's size changes, which
    // can bring unfilled rows into view without the scroll value moving.
    connect(table->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fillVisibleRows(); });
    // A row made current by the keyboard or from outside is filled before anyone reads it.
    connect(table, &QTableWidget::currentCellChanged, this, [this](int row) {
        // The row is -1 when the current cell is cleared. Otherwise integer division finds the
        // block: row 250 / 100 is block 2.
        if (row >= 0)
            fillBlock(row / kBlockRows);
    });

    TlSearchDebounce::connect(searchEdit, this, [this] { reloadItemList(); });
    connect(filterBox, &QComboBox::currentIndexChanged, this, [this] { reloadItemList(); });
    connect(newButton, &QPushButton::clicked, this, [this] { editItem(this, true); });
    connect(editButton, &QPushButton::clicked, this, [this] { editItem(this, false); });
    connect(table, &QTableWidget::cellDoubleClicked, this, [this] { editItem(this, false); });
    connect(toggleButton, &QPushButton::clicked, this, [this] { toggleItemActive(); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { deleteOwnItem(); });
    connect(importButton, &QPushButton::clicked, this, [this] { showCatalogManager(this, db); });
    connect(browserButton, &QPushButton::clicked, this, [this] { showWholesalerBrowser(this, db); });
    connect(compareButton, &QPushButton::clicked, this, [this] { TlDnChanges0966::show(this, db); });
    connect(applyButton, &QPushButton::clicked, this, [this] { TlDnApply0967::show(this, db); });

    // Done before the first reload below, so that its queries already find the index.
    if (db.isOpen())
        ensureItemListIndex(db);
    if (fillNow)
        reloadItemList();
}

ItemManagerWidget::~ItemManagerWidget()
{
    // Only the handle goes; the main window owns and closes the connection.
    db = QSqlDatabase();
}

// Starts the list afresh for the current search and filter and selects the same item again if it
// is still listed. The count and the position are queried before the table is touched, so when
// either fails the old list stays complete and usable.
void ItemManagerWidget::reloadItemList()
{
    if (!db.isOpen()) {
        countLabel->setText(QStringLiteral("Datenbank nicht geöffnet"));
        return;
    }
    // Has to be read before the table is reset, since the id lives in a cell of the current row.
    const int keepId = currentItemId();
    const QString search = searchEdit->text();
    // The combo box index is cast directly, so its entries must stay in the order of the
    // ItemFilter values.
    const ItemFilter filter = ItemFilter(filterBox->currentIndex());

    qint64 total = 0;
    QString error;
    if (!countItemList(db, search, filter, &total, &error)) {
        TlPrompt::critical(this, QStringLiteral("Artikel laden"), error);
        return;
    }
    // Stays negative when there is no item to keep, and then no row is selected further down.
    qint64 keepRow = -1;
    if (keepId > 0 && !itemListPosition(db, search, filter, keepId, &keepRow, &error)) {
        TlPrompt::critical(this, QStringLiteral("Artikel laden"), error);
        return;
    }

    // Without the block, clearing the current item and changing the rows would emit
    // currentCellChanged and could call fillBlock while the bookkeeping is half reset. The scroll
    // bar is a separate object and is not silenced by this, which is why the listed search, filter
    // and block sets are renewed before setRowCount.
    const bool wasBlocked = table->blockSignals(true);
    table->clearSelection();
    table->setCurrentItem(nullptr);
    // Cells of other blocks would show rows of the list before; the first block's cells are kept
    // and refilled in place.
    for (const int block : std::as_const(filledBlocks)) {
        if (block == 0)
            continue;
        // The last block may be short: with 250 rows, block 2 ends at min(250, 300), so rows 200
        // to 249 are cleared.
        const int last = qMin(table->rowCount(), (block + 1) * kBlockRows);
        for (int row = block * kBlockRows; row < last; ++row)
            for (int column = 0; column < table->columnCount(); ++column)
                delete table->takeItem(row, column);
    }
    // The keys belong to the old list; a neighbouring block read from one of them would continue
    // at the wrong place in the new list.
    filledBlocks.clear();
    blockEnds.clear();
    blockStarts.clear();
    // Later blocks use these copies, because the search field may already hold new text whose
    // reload has not run yet.
    listedSearch = search;
    listedFilter = int(filter);
    table->setRowCount(int(total));
    // Filled even while the page is hidden, when fillVisibleRows returns without reading.
    fillBlock(0);
    fillVisibleRows();
    if (keepRow >= 0) {
        // selectRow does not trigger the filling here because the table's signals are blocked.
        // Without this call a kept row 250 could have no cells, and currentItemId would answer -1
        // for the selected row.
        fillBlock(int(keepRow / kBlockRows));
        table->selectRow(int(keepRow));
    }
    countLabel->setText(QStringLiteral("%1 Einträge").arg(total));
    table->blockSignals(wasBlocked);
}

// Turns the pixel range of the viewport into blocks and requests those. Blocks already filled cost
// a set look-up, so calling this on each scroll step is cheap.
void ItemManagerWidget::fillVisibleRows()
{
    if (table->rowCount() == 0 || !table->isVisible())
        return;
    const int first = table->rowAt(0);
    if (first < 0)
        return;
    // rowAt gives -1 when the rows end above the lower edge; the last row of the table then closes
    // the range.
    int last = table->rowAt(table->viewport()->height() - 1);
    if (last < 0)
        last = table->rowCount() - 1;
    // Rows 180 to 215 in view touch blocks 1 and 2, so both are requested.
    for (int block = first / kBlockRows; block <= last / kBlockRows; ++block)
        fillBlock(block);
}

// Reads one block and writes its cells, at most once per reload. Blocks outside the table are
// ignored, which also covers block 0 of an empty list.
void ItemManagerWidget::fillBlock(int block)
{
    const int firstRow = block * kBlockRows;
    if (block < 0 || firstRow >= table->rowCount() || filledBlocks.contains(block))
        return;
    // After the block before it, before the block after it, from the end for the list's second
    // half (Ctrl+End), and only otherwise by skipping rows.
    const auto before = blockEnds.constFind(block - 1);
    // Block 0 finds no predecessor under -1, since negative blocks return above and are not
    // recorded.
    const auto after = blockStarts.constFind(block + 1);
    // The rows this block really has: for 250 rows and block 2 that is min(100, 50) = 50. The
    // backward reads need this exact number, as asking for 100 would reach into the block before.
    const int wanted = qMin(kBlockRows, table->rowCount() - firstRow);
    const ItemFilter filter = ItemFilter(listedFilter);
    QList<ItemListRow> rows;
    QString error;
    bool read = false;
    // For a jump into the second half without neighbours, the rows behind the block are skipped
    // from the end: with 1000 rows, block 7 starts at 700 and skips 1000 - 700 - 100 = 200.
    // Reading forward would skip 700 instead.
    if (before != blockEnds.constEnd())
        read = readItemList(db, listedSearch, filter, firstRow, kBlockRows, &*before, &rows, &error);
    else if (after != blockStarts.constEnd())
        read = readItemListBefore(db, listedSearch, filter, &*after, 0, wanted, &rows, &error);
    else if (firstRow >= table->rowCount() / 2)
        read = readItemListBefore(db, listedSearch, filter, nullptr, table->rowCount() - firstRow - wanted,
                                  wanted, &rows, &error);
    else
        read = readItemList(db, listedSearch, filter, firstRow, kBlockRows, nullptr, &rows, &error);
    // The block is not marked as filled on failure, so the next scroll or selection in it tries
    // again.
    if (!read) {
        TlPrompt::critical(this, QStringLiteral("Artikel laden"), error);
        return;
    }
    // The result may differ in size from what the table expects, since the forward reads ask for
    // 100 rows even in a short last block and the data can change after the count. The cap keeps
    // the writes inside the table.
    const int count = qMin(int(rows.size()), table->rowCount() - firstRow);
    QAbstractItemModel *model = table->model();
    // Up to 900 cells are written, and each change would otherwise announce itself to the view.
    // The single dataChanged after the loop replaces those signals and must stay, or the view
    // would not learn of the new texts.
    const bool modelBlocked = model->blockSignals(true);
    for (int r = 0; r < count; ++r) {
        const ItemListRow &row = rows.at(r);
        const QString texts[] = {row.item.sku,
                                 row.item.itemType == QLatin1String("service") ? QStringLiteral("Leistung")
                                                                               : QStringLiteral("Artikel"),
                                 row.item.description,
                                 row.item.groupName,
                                 row.item.unit,
                                 formatCentsDe(row.item.purchaseCents),
                                 formatCentsDe(row.item.netCents),
                                 ratePercentText(row.item.taxBp),
                                 row.item.supplierSku};
        for (int column = 0; column < 9; ++column) {
            // Cells of the first block survive a reload and are reused here; new ones belong to
            // the table after setItem.
            QTableWidgetItem *item = table->item(firstRow + r, column);
            if (!item) {
                item = new QTableWidgetItem;
                table->setItem(firstRow + r, column, item);
            }
            item->setText(texts[column]);
            // The id travels in the first column, where currentItemId looks for it. A non-positive
            // id is stored as an empty QVariant, which also wipes the id a reused cell had before.
            if (column == 0)
                item->setData(Qt::UserRole, row.id > 0 ? QVariant(row.id) : QVariant());
        }
    }
    model->blockSignals(modelBlocked);
    if (count > 0)
        emit model->dataChanged(model->index(firstRow, 0), model->index(firstRow + count - 1, 8));
    // An empty result counts as filled too, so it is not queried again before the next reload; it
    // leaves no keys, and its neighbours then use another way of reading.
    filledBlocks.insert(block);
    if (!rows.isEmpty()) {
        // Description and item number together form the key at which the following block
        // continues; the first row's key does the same for reading the preceding block.
        blockEnds.insert(block, ItemListKey{rows.last().item.description, rows.last().item.sku});
        blockStarts.insert(block, ItemListKey{rows.first().item.description, rows.first().item.sku});
    }
}

// Answers -1 for three cases: no current row, a row whose cells are not filled yet, and a first
// cell without an id, for which toInt reports failure.
int ItemManagerWidget::currentItemId() const
{
    const int row = table->currentRow();
    if (row < 0)
        return -1;
    const QTableWidgetItem *first = table->item(row, 0);
    if (!first)
        return -1;
    bool ok = false;
    const int id = first->data(Qt::UserRole).toInt(&ok);
    return ok ? id : -1;
}

// The list is reloaded after a failure as well, so that it shows the state actually stored.
void ItemManagerWidget::toggleItemActive()
{
    const int id = currentItemId();
    if (id < 0) {
        TlPrompt::information(this, QStringLiteral("Auswahl"),
                              QStringLiteral("Bitte zuerst einen Artikel auswählen."));
        return;
    }
    QString error;
    if (!toggleItemActiveRow(db, id, &error))
        TlPrompt::critical(this, QStringLiteral("Status ändern"), error);
    reloadItemList();
}

// Deletes the current item after a confirmation that names it. The list is reloaded when the item
// is gone, and left as it is when the user declines or the deletion fails.
void ItemManagerWidget::deleteOwnItem()
{
    const QString title = QStringLiteral("Artikel löschen");
    const int id = currentItemId();
    if (id < 0) {
        TlPrompt::information(this, title, QStringLiteral("Bitte zuerst einen eigenen Artikel markieren."));
        return;
    }
    ItemRecord item;
    // The record is fetched anew because the question quotes its type, number and description.
    if (!loadItemRecord(db, id, &item, nullptr)) {
        TlPrompt::warning(this, title, QStringLiteral("Dieser Eintrag ist nicht mehr vorhanden."));
        reloadItemList();
        return;
    }
    const QString kind =
        item.itemType == QLatin1String("service") ? QStringLiteral("Leistung") : QStringLiteral("Artikel");
    const QString question =
        QStringLiteral("%1 %2\n%3\n\nWirklich dauerhaft aus dem eigenen Artikelstamm löschen?\n"
                       "Bereits gespeicherte Angebots- und Rechnungspositionen bleiben unverändert.")
            .arg(kind, item.sku, item.description);
    // No is the default button, so a quick Return does not delete. Closing the box without Yes
    // also ends here.
    if (TlPrompt::question(this, QStringLiteral("Eigenen Artikel endgültig löschen"), question,
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;

    QString error;
    // Trouble with the transaction itself is shown as a critical error with its text. An item that
    // was not deleted gives a warning with a fallback sentence for an empty error and the hint to
    // deactivate it instead.
    switch (deleteItemRow(db, id, &error)) {
    case ItemDeleteOutcome::Deleted:
        reloadItemList();
        break;
    case ItemDeleteOutcome::BeginFailed:
    case ItemDeleteOutcome::CommitFailed:
        TlPrompt::critical(this, QStringLiteral("Löschen fehlgeschlagen"), error);
        break;
    case ItemDeleteOutcome::NotDeleted:
        TlPrompt::warning(
            this, QStringLiteral("Löschen fehlgeschlagen"),
            (error.isEmpty() ? QStringLiteral("Artikel konnte nicht gelöscht werden.") : error) +
                QStringLiteral("\n\nFalls der Artikel noch durch andere Datensätze referenziert "
                               "wird, kannst du ihn stattdessen deaktivieren."));
        break;
    }
}
