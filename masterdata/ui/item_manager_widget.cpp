#include "masterdata/ui/item_manager_widget.h"

#include "core/prompt.h"
#include "core/ui/search_debounce.h"
#include "core/ui/table_fill.h"
#include "core/value_helpers.h"
#include "datanorm/ui/dn_catalog_manager.h"
#include "datanorm/ui/dn_changes_dialog.h"
#include "datanorm/ui/dn_update_dialog.h"
#include "datanorm/ui/dn_wholesaler_browser.h"
#include "masterdata/ui/item_editor.h"
#include "masterdata/item_records.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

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

    if (fillNow)
        reloadItemList();
}

ItemManagerWidget::~ItemManagerWidget()
{
    // Only the handle goes; the main window owns and closes the connection.
    db = QSqlDatabase();
}

void ItemManagerWidget::reloadItemList()
{
    if (!db.isOpen()) {
        countLabel->setText(QStringLiteral("Datenbank nicht geöffnet"));
        return;
    }
    const int keepId = currentItemId();

    QList<ItemListRow> rows;
    QString error;
    if (!listItems(db, searchEdit->text(), ItemFilter(filterBox->currentIndex()), &rows, &error)) {
        TlPrompt::critical(this, QStringLiteral("Artikel laden"), error);
        return;
    }

    const bool wasBlocked = table->blockSignals(true);
    // Rows are kept and refilled in place; only the kept item's row is marked again.
    table->clearSelection();
    table->setCurrentItem(nullptr);
    TlTableFill fill(table, int(rows.size()));
    int selectRow = -1;
    for (int r = 0; r < rows.size(); ++r) {
        const ItemListRow &row = rows.at(r);
        fill.cell(r, 0, row.item.sku)->setData(Qt::UserRole, row.id > 0 ? QVariant(row.id) : QVariant());
        fill.cell(r, 1,
                  row.item.itemType == QLatin1String("service") ? QStringLiteral("Leistung")
                                                                : QStringLiteral("Artikel"));
        fill.cell(r, 2, row.item.description);
        fill.cell(r, 3, row.item.groupName);
        fill.cell(r, 4, row.item.unit);
        fill.cell(r, 5, formatCentsDe(row.item.purchaseCents));
        fill.cell(r, 6, formatCentsDe(row.item.netCents));
        fill.cell(r, 7, ratePercentText(row.item.taxBp));
        fill.cell(r, 8, row.item.supplierSku);
        if (keepId > 0 && row.id == keepId)
            selectRow = r;
    }
    fill.finish();
    if (selectRow >= 0)
        table->selectRow(selectRow);
    countLabel->setText(QStringLiteral("%1 Einträge").arg(rows.size()));
    table->blockSignals(wasBlocked);
}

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

void ItemManagerWidget::deleteOwnItem()
{
    const QString title = QStringLiteral("Artikel löschen");
    const int id = currentItemId();
    if (id < 0) {
        TlPrompt::information(this, title, QStringLiteral("Bitte zuerst einen eigenen Artikel markieren."));
        return;
    }
    ItemRecord item;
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
    if (TlPrompt::question(this, QStringLiteral("Eigenen Artikel endgültig löschen"), question,
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;

    QString error;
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
