#include "datanorm/ui/dn_central_groups_dialog.h"

#include "core/db_util.h"
#include "core/prompt.h"
#include "core/ui/enter_keys.h"
#include "core/ui/window_size.h"
#include "core/value_helpers.h"
#include "datanorm/dn_central_groups.h"
#include "datanorm/dn_paged_query.h"
#include "datanorm/dn_search_index.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const int kKindRole = Qt::UserRole + 1;

QTableWidgetItem *textItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

QList<int> selectedRowNumbers(QTableWidget *table)
{
    QSet<int> rows;
    const QList<QTableWidgetSelectionRange> ranges = table->selectedRanges();
    for (const QTableWidgetSelectionRange &range : ranges) {
        for (int row = range.topRow(); row <= range.bottomRow(); ++row)
            rows.insert(row);
    }
    QList<int> sorted(rows.begin(), rows.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

DnCentralGroupsDialog::DnCentralGroupsDialog(QSqlDatabase db, int supplierId, QWidget *parent)
    : QDialog(parent), m_db(db)
{
    setWindowTitle(QStringLiteral("Zentrale Warengruppen – alle Lieferanten und eigene Artikel"));
    TlWindowSize::resizeWithin(this, 1240, 840);
    auto *layout = new QVBoxLayout(this);

    auto *note = new QLabel(
        QStringLiteral("Warengruppen werden zentral verwaltet. Zuordnungen gelten für den gewählten "
                       "Lieferantenartikel oder eigenen Stammartikel. DATANORM-Katalog und Preise bleiben "
                       "unverändert. Vorhandene lieferantenbezogene Zuordnungen wurden übernommen; alte "
                       "Tabellen bleiben als Sicherung erhalten."),
        this);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addWidget(new QLabel(QStringLiteral("Zentrale Gruppen:"), this));

    groupTable = new QTableWidget(0, 4, this);
    groupTable->setHorizontalHeaderLabels({QStringLiteral("Gruppencode"), QStringLiteral("Bezeichnung"),
                                           QStringLiteral("Lieferantenartikel"),
                                           QStringLiteral("Eigene Artikel")});
    groupTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    groupTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    groupTable->setSelectionMode(QAbstractItemView::SingleSelection);
    groupTable->setAlternatingRowColors(true);
    groupTable->verticalHeader()->hide();
    groupTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    layout->addWidget(groupTable, 1);

    auto *groupButtons = new QHBoxLayout;
    auto *addButton = new QPushButton(QStringLiteral("Neue Gruppe ..."), this);
    auto *renameButton = new QPushButton(QStringLiteral("Bezeichnung ändern ..."), this);
    auto *deleteButton = new QPushButton(QStringLiteral("Unbenutzte Gruppe löschen"), this);
    groupButtons->addWidget(addButton);
    groupButtons->addWidget(renameButton);
    groupButtons->addWidget(deleteButton);
    layout->addLayout(groupButtons);

    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("Quelle:"), this));
    sourceBox = new QComboBox(this);
    searchRow->addWidget(sourceBox);
    searchEdit = new QLineEdit(this);
    searchEdit->setPlaceholderText(QStringLiteral("Artikelnummer, Matchcode oder Beschreibung suchen ..."));
    searchRow->addWidget(searchEdit, 1);
    auto *searchButton = new QPushButton(QStringLiteral("Suchen"), this);
    searchRow->addWidget(searchButton);
    layout->addLayout(searchRow);

    layout->addWidget(new QLabel(
        QStringLiteral("Artikel auswählen (300 pro Seite; mehrere Zeilen mit Strg oder Umschalt markieren):"),
        this));
    articleTable = new QTableWidget(0, 6, this);
    articleTable->setHorizontalHeaderLabels(
        {QStringLiteral("Lieferant / Herkunft"), QStringLiteral("Artikelnummer"), QStringLiteral("Matchcode"),
         QStringLiteral("Beschreibung"), QStringLiteral("Einheit"), QStringLiteral("Warengruppe")});
    articleTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    articleTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    articleTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    articleTable->setAlternatingRowColors(true);
    articleTable->verticalHeader()->hide();
    articleTable->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    layout->addWidget(articleTable, 1);

    filterBox = new QCheckBox(QStringLiteral("Nur Artikel der markierten Warengruppe anzeigen"), this);
    filterBox->setToolTip(
        QStringLiteral("Aktivieren, um nur die Artikel der markierten Warengruppe anzuzeigen. "
                       "Bei normaler Artikelsuche bleibt der Filter ausgeschaltet."));
    layout->addWidget(filterBox);
    selectedGroupLabel = new QLabel(QStringLiteral("Ausgewaehlte Warengruppe: keine"), this);
    layout->addWidget(selectedGroupLabel);

    auto *pageRow = new QHBoxLayout;
    previousButton = new QPushButton(QStringLiteral("< Zurück"), this);
    pageLabel = new QLabel(QStringLiteral("Seite 0 von 0"), this);
    nextButton = new QPushButton(QStringLiteral("Weiter >"), this);
    previousButton->setEnabled(false);
    nextButton->setEnabled(false);
    pageRow->addWidget(previousButton);
    pageRow->addWidget(pageLabel);
    pageRow->addWidget(nextButton);
    pageRow->addStretch();
    layout->addLayout(pageRow);

    statusLabel = new QLabel(this);
    layout->addWidget(statusLabel);

    auto *assignRow = new QHBoxLayout;
    auto *assignButton = new QPushButton(QStringLiteral("Markierte Artikel zuordnen ..."), this);
    auto *releaseButton = new QPushButton(QStringLiteral("Zuordnung der markierten Artikel entfernen"), this);
    assignRow->addWidget(assignButton);
    assignRow->addWidget(releaseButton);
    layout->addLayout(assignRow);
    auto *closeButton = new QPushButton(QStringLiteral("Schließen"), this);
    layout->addWidget(closeButton);

    fillSourceBox(supplierId);
    loadCentralItemGroups();

    connect(groupTable, &QTableWidget::itemSelectionChanged, this, [this] {
        showSelectedGroupLabel();
        if (groupTable->currentRow() < 0 || filterBox->isChecked())
            searchCentralGroupArticles(true);
        else
            filterBox->setChecked(true);
    });
    connect(addButton, &QPushButton::clicked, this, [this] { addCentralItemGroup(); });
    connect(renameButton, &QPushButton::clicked, this, [this] { renameCentralItemGroup(); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { deleteUnusedCentralItemGroup(); });
    connect(sourceBox, &QComboBox::currentIndexChanged, this, [this] { searchCentralGroupArticles(true); });
    connect(searchEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Typing a search means leaving the group view: the text alone decides what is listed.
        if (!text.trimmed().isEmpty() && filterBox->isChecked())
            filterBox->setChecked(false);
    });
    const auto runSearch = [this] {
        if (!searchEdit->text().trimmed().isEmpty() && filterBox->isChecked())
            filterBox->setChecked(false);
        searchCentralGroupArticles(true);
    };
    connect(searchButton, &QPushButton::clicked, this, runSearch);
    connect(searchEdit, &QLineEdit::returnPressed, this, runSearch);
    connect(filterBox, &QCheckBox::toggled, this, [this] { searchCentralGroupArticles(true); });
    connect(previousButton, &QPushButton::clicked, this, [this] { previousPage(); });
    connect(nextButton, &QPushButton::clicked, this, [this] { nextPage(); });
    connect(assignButton, &QPushButton::clicked, this, [this] { assignMarkedArticles(false); });
    connect(releaseButton, &QPushButton::clicked, this, [this] { assignMarkedArticles(true); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    clearDefaultButtons(this);
}

DnCentralGroupsDialog::~DnCentralGroupsDialog()
{
    m_db = QSqlDatabase();
}

void DnCentralGroupsDialog::fillSourceBox(int supplierId)
{
    sourceBox->addItem(QStringLiteral("Alle Lieferantenartikel"), QStringLiteral("all"));
    QSqlQuery query(m_db);
    // Without the supplier list the dialog still serves all suppliers and the own items.
    if (query.exec(QStringLiteral("SELECT DISTINCT c.supplier_id,COALESCE(p.name,'Lieferant') FROM "
                                  "datanorm_catalog c LEFT JOIN business_partners p ON p.id=c.supplier_id "
                                  "ORDER BY p.name"))) {
        while (query.next())
            sourceBox->addItem(query.value(1).toString(), query.value(0).toInt());
    }
    sourceBox->addItem(QStringLiteral("Eigene Stammartikel"), QStringLiteral("own"));
    for (int i = 1; i + 1 < sourceBox->count(); ++i) {
        if (sourceBox->itemData(i).toInt() == supplierId) {
            sourceBox->setCurrentIndex(i);
            break;
        }
    }
}

QString DnCentralGroupsDialog::currentGroupCode() const
{
    const int row = groupTable->currentRow();
    const QTableWidgetItem *item = row >= 0 ? groupTable->item(row, 0) : nullptr;
    return item ? item->text() : QString();
}

void DnCentralGroupsDialog::loadCentralItemGroups()
{
    const QString keep = currentGroupCode();
    const bool wasBlocked = groupTable->blockSignals(true);
    groupTable->setRowCount(0);
    QSqlQuery query(m_db);
    if (!query.exec(
            QStringLiteral("SELECT g.code,g.name, (SELECT COUNT(*) FROM central_supplier_item_groups s "
                           "WHERE s.group_code=g.code), (SELECT COUNT(*) FROM central_own_item_groups o "
                           "WHERE o.group_code=g.code) FROM central_item_groups g ORDER BY g.code"))) {
        TlPrompt::warning(this, QStringLiteral("Gruppen laden"), query.lastError().text());
        groupTable->blockSignals(wasBlocked);
        return;
    }
    int keepRow = -1;
    while (query.next()) {
        const int row = groupTable->rowCount();
        groupTable->insertRow(row);
        for (int column = 0; column < 4; ++column)
            groupTable->setItem(row, column, textItem(query.value(column).toString()));
        if (!keep.isEmpty() && query.value(0).toString() == keep)
            keepRow = row;
    }
    if (keepRow >= 0) {
        groupTable->setCurrentCell(keepRow, 0);
        groupTable->selectRow(keepRow);
        selectedGroupLabel->setText(QStringLiteral("Ausgewaehlte Warengruppe: ") + keep +
                                    QStringLiteral(" | ") + groupTable->item(keepRow, 1)->text());
    } else {
        selectedGroupLabel->setText(QStringLiteral("Ausgewaehlte Warengruppe: keine"));
    }
    groupTable->blockSignals(wasBlocked);
}

void DnCentralGroupsDialog::showSelectedGroupLabel()
{
    const int row = groupTable->currentRow();
    const QTableWidgetItem *code = row >= 0 ? groupTable->item(row, 0) : nullptr;
    const QTableWidgetItem *name = row >= 0 ? groupTable->item(row, 1) : nullptr;
    if (code && name)
        selectedGroupLabel->setText(QStringLiteral("Ausgewaehlte Warengruppe: ") + code->text() +
                                    QStringLiteral(" | ") + name->text());
    else
        selectedGroupLabel->setText(QStringLiteral("Ausgewaehlte Warengruppe: keine"));
}

void DnCentralGroupsDialog::addCentralItemGroup()
{
    bool ok = false;
    const QString codeInput =
        TlPrompt::getText(this, QStringLiteral("Neue Warengruppe"), QStringLiteral("Gruppencode:"),
                          QLineEdit::Normal, QString(), &ok);
    if (!ok || codeInput.trimmed().isEmpty())
        return;
    const QString code = codeInput.trimmed().toUpper();
    if (code.size() > 40) {
        TlPrompt::warning(this, QStringLiteral("Gruppe"), QStringLiteral("Maximal 40 Zeichen."));
        return;
    }
    ok = false;
    const QString name = TlPrompt::getText(this, QStringLiteral("Neue Warengruppe"),
                                           QStringLiteral("Bezeichnung:"), QLineEdit::Normal, QString(), &ok)
                             .trimmed();
    if (!ok || name.isEmpty())
        return;
    QSqlQuery insert(m_db);
    QString error;
    if (!prepareQuery(insert, QStringLiteral("INSERT INTO central_item_groups(code,name) VALUES(?,?)"),
                      &error)) {
        TlPrompt::warning(this, QStringLiteral("Gruppe"), error);
        return;
    }
    insert.addBindValue(code);
    insert.addBindValue(name);
    if (!insert.exec()) {
        TlPrompt::warning(this, QStringLiteral("Gruppe"), insert.lastError().text());
        return;
    }
    loadCentralItemGroups();
}

void DnCentralGroupsDialog::renameCentralItemGroup()
{
    const int row = groupTable->currentRow();
    if (row < 0 || !groupTable->item(row, 0))
        return;
    const QString code = groupTable->item(row, 0)->text();
    const QString present = groupTable->item(row, 1) ? groupTable->item(row, 1)->text() : QString();
    bool ok = false;
    const QString name =
        TlPrompt::getText(this, QStringLiteral("Warengruppe bearbeiten"), QStringLiteral("Neue Bezeichnung:"),
                          QLineEdit::Normal, present, &ok)
            .trimmed();
    if (!ok || name.isEmpty())
        return;
    QSqlQuery update(m_db);
    QString error;
    if (!prepareQuery(update, QStringLiteral("UPDATE central_item_groups SET name=? WHERE code=?"), &error)) {
        TlPrompt::warning(this, QStringLiteral("Gruppe"), error);
        return;
    }
    update.addBindValue(name);
    update.addBindValue(code);
    if (!update.exec()) {
        TlPrompt::warning(this, QStringLiteral("Gruppe"), update.lastError().text());
        return;
    }
    loadCentralItemGroups();
}

void DnCentralGroupsDialog::deleteUnusedCentralItemGroup()
{
    const QString code = currentGroupCode();
    if (groupTable->currentRow() < 0 || !groupTable->item(groupTable->currentRow(), 0))
        return;
    if (TlPrompt::question(this, QStringLiteral("Gruppe löschen"),
                           QStringLiteral("Unbenutzte Warengruppe '") + code + QStringLiteral("' löschen?"),
                           QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    QSqlQuery remove(m_db);
    QString error;
    if (!prepareQuery(
            remove,
            QStringLiteral("DELETE FROM central_item_groups WHERE code=? AND NOT EXISTS(SELECT 1 FROM "
                           "central_supplier_item_groups WHERE group_code=?) AND NOT EXISTS(SELECT 1 "
                           "FROM central_own_item_groups WHERE group_code=?)"),
            &error)) {
        TlPrompt::warning(this, QStringLiteral("Gruppe"), error);
        return;
    }
    for (int i = 0; i < 3; ++i)
        remove.addBindValue(code);
    if (!remove.exec()) {
        TlPrompt::warning(this, QStringLiteral("Gruppe"), remove.lastError().text());
        return;
    }
    if (remove.numRowsAffected() < 1) {
        TlPrompt::information(this, QStringLiteral("Gruppe"),
                              QStringLiteral("Gruppe ist noch zugeordnet und kann nicht gelöscht werden."));
        return;
    }
    loadCentralItemGroups();
}

QVariantList DnCentralGroupsDialog::centralGroupSearchValues(const QString &group, const QString &text,
                                                             bool own) const
{
    QVariantList values;
    if (!group.isEmpty())
        values << group;
    if (text.size() >= 2) {
        const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
        for (int i = 0; i < (own ? 2 : 3); ++i)
            values << pattern;
    }
    const QVariant source = sourceBox->currentData();
    if (!own && source.toString() != QLatin1String("all"))
        values << source.toInt();
    return values;
}

void DnCentralGroupsDialog::bindCentralGroupSearch(QSqlQuery &query, const QString &group,
                                                   const QString &text, bool own) const
{
    for (const QVariant &value : centralGroupSearchValues(group, text, own))
        query.addBindValue(value);
}

void DnCentralGroupsDialog::searchCentralGroupArticles(bool reset)
{
    articleTable->setRowCount(0);
    const QString text = searchEdit->text().trimmed();
    const QString group = currentGroupCode();
    const bool filterActive = filterBox->isChecked() && !group.isEmpty();
    if (reset)
        m_page = 0;
    if (!filterActive && text.size() < 2) {
        m_total = 0;
        pageLabel->setText(QStringLiteral("Seite 0 von 0"));
        previousButton->setEnabled(false);
        nextButton->setEnabled(false);
        statusLabel->setText(
            QStringLiteral("Bitte mindestens 2 Zeichen suchen oder eine Warengruppe markieren und den "
                           "Filter aktivieren."));
        return;
    }
    const bool own = sourceBox->currentData().toString() == QLatin1String("own");
    QString conditions = QStringLiteral(" WHERE 1=1 ");
    if (filterActive)
        conditions += QStringLiteral("AND a.group_code=? ");
    if (text.size() >= 2)
        conditions += own ? QStringLiteral("AND (i.sku LIKE ? OR i.description LIKE ?) ")
                          : QStringLiteral(
                                "AND (c.supplier_sku LIKE ? OR c.matchcode LIKE ? OR c.description LIKE ?) ");
    if (!own && sourceBox->currentData().toString() != QLatin1String("all"))
        conditions += QStringLiteral("AND c.supplier_id=? ");
    const QString boundGroup = filterActive ? group : QString();

    // Own items: one statement with LIMIT/OFFSET. Catalogue articles page by key, and a plain text
    // takes its candidates from the catalogue's search index.
    DnPagedQuery paged;
    paged.values = centralGroupSearchValues(boundGroup, text, own);
    if (own) {
        paged.select = QStringLiteral("SELECT 0, 'Eigener Artikel', i.sku, '', i.description, i.unit, "
                                      "COALESCE(g.name,a.group_code,'')");
        paged.from =
            QStringLiteral(" FROM items i LEFT JOIN central_own_item_groups a ON a.item_id=i.id LEFT "
                           "JOIN central_item_groups g ON g.code=a.group_code") +
            conditions;
    } else {
        paged.select = QStringLiteral("SELECT c.supplier_id,COALESCE(p.name,'Lieferant'),c.supplier_sku,"
                                      "c.matchcode,c.description,c.unit,COALESCE(g.name,a.group_code,'')");
        QString catalogue = QStringLiteral(" FROM datanorm_catalog c");
        if (text.size() >= 2 && dnIndexedSearchText(text) && dnSearchIndexUsable(m_db)) {
            QVariantList candidates;
            catalogue = QStringLiteral(" FROM (") +
                        dnSearchCandidates(DnSearchTexts::WithMatchcode, text, &candidates) +
                        QStringLiteral(") k CROSS JOIN datanorm_catalog c ON c.id=k.id");
            paged.values = candidates + paged.values;
        }
        paged.from = catalogue +
                     QStringLiteral(" LEFT JOIN business_partners p ON p.id=c.supplier_id LEFT JOIN "
                                    "central_supplier_item_groups a ON a.supplier_id=c.supplier_id AND "
                                    "a.supplier_sku=c.supplier_sku LEFT JOIN central_item_groups g ON "
                                    "g.code=a.group_code") +
                     conditions;
        paged.keys = {{QStringLiteral("c.supplier_id"), {}}, {QStringLiteral("c.supplier_sku"), {}}};
        paged.rowValueKeys = true;
    }

    if (reset) {
        QSqlQuery count(m_db);
        QString error;
        if (!prepareQuery(count, paged.countSql(), &error)) {
            TlPrompt::warning(this, QStringLiteral("Artikelsuche"), error);
            return;
        }
        for (const QVariant &value : paged.values)
            count.addBindValue(value);
        if (!count.exec() || !count.next()) {
            TlPrompt::warning(this, QStringLiteral("Treffer zählen"), count.lastError().text());
            return;
        }
        m_total = count.value(0).toLongLong();
        if (!own)
            m_pageKeys.noteTotal(paged, m_total);
    }
    const qint64 pages = (m_total + kPageSize - 1) / kPageSize;
    if (pages == 0)
        m_page = 0;
    else if (m_page >= pages)
        m_page = pages - 1;

    QSqlQuery query(m_db);
    QString error;
    bool ran = false;
    if (own) {
        ran = prepareQuery(
            query, paged.select + paged.from + QStringLiteral("ORDER BY i.sku LIMIT ? OFFSET ?"), &error);
        if (ran) {
            bindCentralGroupSearch(query, boundGroup, text, own);
            query.addBindValue(kPageSize);
            query.addBindValue(m_page * kPageSize);
            ran = execPrepared(query, &error);
        }
    } else {
        ran = m_pageKeys.runPage(query, paged, m_page, kPageSize, kPageSize, &error);
    }
    if (!ran) {
        TlPrompt::warning(this, QStringLiteral("Artikelsuche"), error);
        return;
    }
    articleTable->setUpdatesEnabled(false);
    while (query.next()) {
        if (!own)
            m_pageKeys.keepRow(query);
        const int row = articleTable->rowCount();
        articleTable->insertRow(row);
        const QVariant supplier = query.value(0);
        for (int column = 0; column < 6; ++column) {
            QTableWidgetItem *item = textItem(query.value(column + 1).toString());
            item->setData(Qt::UserRole, supplier);
            if (column == 1)
                item->setData(kKindRole, own ? QStringLiteral("own") : QStringLiteral("supplier"));
            articleTable->setItem(row, column, item);
        }
    }
    articleTable->setUpdatesEnabled(true);
    if (!own)
        m_pageKeys.endPage(m_page, articleTable->rowCount(), kPageSize);

    pageLabel->setText(QStringLiteral("Seite %1 von %2").arg(pages == 0 ? 0 : m_page + 1).arg(pages));
    previousButton->setEnabled(m_page > 0);
    nextButton->setEnabled(m_page + 1 < pages);
    const QString prefix =
        filterActive ? QStringLiteral("Warengruppe ") + group + QStringLiteral(": ") : QString();
    statusLabel->setText(
        prefix + QStringLiteral("%1 Treffer insgesamt | %2 Artikel auf dieser Seite | %3")
                     .arg(germanLocale().toString(m_total))
                     .arg(articleTable->rowCount())
                     .arg(own ? QStringLiteral("Eigene Artikel") : QStringLiteral("Lieferantenkatalog")));
}

void DnCentralGroupsDialog::previousPage()
{
    if (m_page <= 0)
        return;
    --m_page;
    searchCentralGroupArticles(false);
}

void DnCentralGroupsDialog::nextPage()
{
    if (m_page * kPageSize + kPageSize >= m_total)
        return;
    ++m_page;
    searchCentralGroupArticles(false);
}

void DnCentralGroupsDialog::assignMarkedArticles(bool remove)
{
    const QList<int> rows = selectedRowNumbers(articleTable);
    if (rows.isEmpty()) {
        TlPrompt::information(this, QStringLiteral("Auswahl"),
                              QStringLiteral("Bitte zunächst Artikel markieren."));
        return;
    }
    QString target;
    if (!remove) {
        QStringList choices;
        int preselected = 0;
        const QString current = currentGroupCode();
        for (int row = 0; row < groupTable->rowCount(); ++row) {
            const QString code = groupTable->item(row, 0) ? groupTable->item(row, 0)->text() : QString();
            const QString name = groupTable->item(row, 1) ? groupTable->item(row, 1)->text() : QString();
            if (!current.isEmpty() && code == current)
                preselected = choices.size();
            choices << code + QStringLiteral(" | ") + name;
        }
        if (choices.isEmpty()) {
            TlPrompt::information(this, QStringLiteral("Gruppen"),
                                  QStringLiteral("Zuerst eine Gruppe anlegen."));
            return;
        }
        bool ok = false;
        const QString chosen =
            TlPrompt::getItem(this, QStringLiteral("Zuordnung"), QStringLiteral("Ziel-Warengruppe:"), choices,
                              preselected, false, &ok);
        if (!ok)
            return;
        target = chosen.section(QStringLiteral(" | "), 0, 0);
    }
    const QString action = remove ? QStringLiteral("von ihrer Gruppe lösen")
                                  : QStringLiteral("der Gruppe ") + target + QStringLiteral(" zuordnen");
    if (TlPrompt::question(
            this, remove ? QStringLiteral("Zuordnung entfernen") : QStringLiteral("Artikel zuordnen"),
            QStringLiteral("%1 markierte Artikel %2?").arg(rows.size()).arg(action),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;

    TlTransaction transaction(m_db);
    if (!transaction.isActive()) {
        TlPrompt::warning(this, QStringLiteral("Datenbank"), transaction.errorText());
        return;
    }
    QString error;
    for (int row : rows) {
        const QTableWidgetItem *cell = articleTable->item(row, 1);
        if (!cell)
            continue;
        const QString sku = cell->text();
        const bool ownItem = cell->data(kKindRole).toString() == QLatin1String("own");
        const int supplierId = cell->data(Qt::UserRole).toInt();
        QSqlQuery statement(m_db);
        QString sql;
        if (ownItem)
            sql = remove ? QStringLiteral(
                               "DELETE FROM central_own_item_groups WHERE item_id=(SELECT id FROM items "
                               "WHERE sku=?)")
                         : QStringLiteral(
                               "INSERT INTO central_own_item_groups(item_id,group_code) SELECT id,? FROM "
                               "items WHERE sku=? ON CONFLICT(item_id) DO UPDATE SET "
                               "group_code=excluded.group_code");
        else
            sql = remove
                      ? QStringLiteral("DELETE FROM central_supplier_item_groups WHERE supplier_id=? AND "
                                       "supplier_sku=?")
                      : QStringLiteral("INSERT INTO central_supplier_item_groups(supplier_id,supplier_sku,"
                                       "group_code) VALUES(?,?,?) ON CONFLICT(supplier_id,supplier_sku) DO "
                                       "UPDATE SET group_code=excluded.group_code");
        if (!prepareQuery(statement, sql, &error))
            break;
        if (ownItem) {
            if (!remove)
                statement.addBindValue(target);
            statement.addBindValue(sku);
        } else {
            statement.addBindValue(supplierId);
            statement.addBindValue(sku);
            if (!remove)
                statement.addBindValue(target);
        }
        if (!statement.exec()) {
            error = statement.lastError().text();
            break;
        }
    }
    if (error.isEmpty() && transaction.commit(&error)) {
        loadCentralItemGroups();
        searchCentralGroupArticles(true);
        return;
    }
    if (error.isEmpty())
        error = m_db.lastError().text();
    transaction.rollback();
    TlPrompt::critical(this, QStringLiteral("Zuordnung"), error);
}

void showCentralItemGroups(QSqlDatabase db, QWidget *parent, int supplierId)
{
    if (!prepareCentralItemGroups(db, parent))
        return;
    ensureDnSearchIndex(db, parent);
    DnCentralGroupsDialog dialog(db, supplierId, parent);
    TlPrompt::execDialog(&dialog);
}
