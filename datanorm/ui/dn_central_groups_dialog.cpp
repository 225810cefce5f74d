/*
 * Shows the central item groups next to a paged search over supplier articles and own items, and
 * lets the user assign marked articles to a group or release them. The group table, the source
 * box, the search text and the filter checkbox all lead into one search method, which reads a
 * single page at a time. A new search counts the hits first and starts at page one, while turning
 * a page reuses that total and the page keys. Changes to groups go through free functions on the
 * database, after which the group table is loaded again. The entry function at the end prepares
 * the tables and the search index before the dialog is built, since the constructor already reads
 * the groups.
 */
#include "datanorm/ui/dn_central_groups_dialog.h"

#include "core/prompt.h"
#include "core/ui/enter_keys.h"
#include "core/ui/window_size.h"
#include "core/value_helpers.h"
#include "datanorm/dn_central_groups.h"
#include "datanorm/dn_search_index.h"
#include "datanorm/dn_suppliers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Says whether a row is a supplier article or an own item. Only the article number cell carries
// it, while the supplier id sits under Qt::UserRole in every cell of the row.
const int kKindRole = Qt::UserRole + 1;

// Clears only the editable flag, so the cell can still be selected and marked. The table takes
// ownership of the item once it is set.
QTableWidgetItem *textItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

// A selection made with Ctrl can consist of several ranges in the order of marking, so rows are
// gathered in a set and then sorted. Ranges 4 to 5 and 2 to 2 give 2, 4, 5, each row once. An
// empty selection gives an empty list.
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

// Builds the widgets, fills them and only then connects the signals. Preselecting the supplier and
// loading the groups therefore start no search, and the article table stays empty until the user
// acts.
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

    // Both fills must stay above the connects: setting the source index afterwards would already
    // run a search.
    fillSourceBox(supplierId);
    loadCentralItemGroups();

    // Marking a group is meant to list its articles. If the filter is off, switching it on is
    // enough, because its toggled signal runs the search. If it is already on, toggled would not
    // fire, so the search is called directly, as it is when no row is current.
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
    // textEdited fires for user input only, not for text set by code. Switching the filter off
    // here runs one search through toggled; later keystrokes wait for Return or the search button.
    connect(searchEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Typing a search means leaving the group view: the text alone decides what is listed.
        if (!text.trimmed().isEmpty() && filterBox->isChecked())
            filterBox->setChecked(false);
    });
    // Text may still stand in the field when a group is clicked, which turns the filter on again.
    // An explicit search with text leaves the group view once more, whereas with an empty field
    // the filter stays as it is.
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
    // Push buttons in a QDialog are auto-default, so Return in the search field could also press
    // one of them. This comes last because by then all the buttons exist.
    clearDefaultButtons(this);
}

DnCentralGroupsDialog::~DnCentralGroupsDialog()
{
    // Assigning an empty handle gives up this dialog's reference to the connection; other holders
    // keep theirs.
    m_db = QSqlDatabase();
}

// The order is fixed: all suppliers first, then one entry per supplier, own items last. The item
// data is the text "all" or "own", or the numeric supplier id. An id that is not in the list
// leaves the first entry selected.
void DnCentralGroupsDialog::fillSourceBox(int supplierId)
{
    sourceBox->addItem(QStringLiteral("Alle Lieferantenartikel"), QStringLiteral("all"));
    // Without the supplier list the dialog still serves all suppliers and the own items.
    QList<DnSupplierEntry> suppliers;
    QString ignored;
    listCatalogueSuppliers(m_db, &suppliers, &ignored);
    for (const DnSupplierEntry &supplier : std::as_const(suppliers))
        sourceBox->addItem(supplier.name, supplier.id);
    sourceBox->addItem(QStringLiteral("Eigene Stammartikel"), QStringLiteral("own"));
    // The bounds skip the first and last entries, whose text data would convert to 0 and match a
    // supplierId of 0. With three suppliers there are five entries and i runs from 1 to 3.
    for (int i = 1; i + 1 < sourceBox->count(); ++i) {
        if (sourceBox->itemData(i).toInt() == supplierId) {
            sourceBox->setCurrentIndex(i);
            break;
        }
    }
}

// Returns an empty string when no row is current, which callers treat as no group chosen.
QString DnCentralGroupsDialog::currentGroupCode() const
{
    const int row = groupTable->currentRow();
    const QTableWidgetItem *item = row >= 0 ? groupTable->item(row, 0) : nullptr;
    return item ? item->text() : QString();
}

// Rebuilds the table and restores the marked group by its code, because row numbers can shift when
// groups are added or deleted. If that code is gone, no row is marked and the label says so.
void DnCentralGroupsDialog::loadCentralItemGroups()
{
    // Must be read before the rows are cleared, since afterwards there is no current row to take
    // the code from.
    const QString keep = currentGroupCode();
    // Without the block, clearing and reselecting would reach the selection handler, switch the
    // filter on and run searches. The former state is put back on both ways out.
    const bool wasBlocked = groupTable->blockSignals(true);
    groupTable->setRowCount(0);
    QList<DnCentralGroup> groups;
    QString error;
    if (!listCentralItemGroups(m_db, &groups, &error)) {
        TlPrompt::warning(this, QStringLiteral("Gruppen laden"), error);
        groupTable->blockSignals(wasBlocked);
        return;
    }
    int keepRow = -1;
    for (const DnCentralGroup &group : std::as_const(groups)) {
        const int row = groupTable->rowCount();
        groupTable->insertRow(row);
        groupTable->setItem(row, 0, textItem(group.code));
        groupTable->setItem(row, 1, textItem(group.name));
        groupTable->setItem(row, 2, textItem(QString::number(group.supplierArticles)));
        groupTable->setItem(row, 3, textItem(QString::number(group.ownItems)));
        if (!keep.isEmpty() && group.code == keep)
            keepRow = row;
    }
    if (keepRow >= 0) {
        groupTable->setCurrentCell(keepRow, 0);
        groupTable->selectRow(keepRow);
        // The selection handler is blocked here, so the label has to be set directly.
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

// Asks for code and name in turn; cancelling or leaving either blank ends without writing. The
// code is trimmed and put in upper case, so " elt-01 " is stored as "ELT-01".
void DnCentralGroupsDialog::addCentralItemGroup()
{
    bool ok = false;
    const QString codeInput =
        TlPrompt::getText(this, QStringLiteral("Neue Warengruppe"), QStringLiteral("Gruppencode:"),
                          QLineEdit::Normal, QString(), &ok);
    if (!ok || codeInput.trimmed().isEmpty())
        return;
    const QString code = codeInput.trimmed().toUpper();
    // Measured after the conversion, because upper case can lengthen a text: "ß" becomes "SS", so
    // 40 typed characters can turn into 41 and be refused.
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
    QString error;
    // The leading :: picks the free function that writes to the database; without it the name
    // would resolve to this method.
    if (!::addCentralItemGroup(m_db, code, name, &error)) {
        TlPrompt::warning(this, QStringLiteral("Gruppe"), error);
        return;
    }
    loadCentralItemGroups();
}

// Only the name can be changed. The code identifies the group and is passed on as it stands in the
// table.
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
    QString error;
    if (!::renameCentralItemGroup(m_db, code, name, &error)) {
        TlPrompt::warning(this, QStringLiteral("Gruppe"), error);
        return;
    }
    loadCentralItemGroups();
}

// Distinguishes three results: an error, a group left in place because it is still assigned, and a
// deletion. Only the last one reloads the table.
void DnCentralGroupsDialog::deleteUnusedCentralItemGroup()
{
    const QString code = currentGroupCode();
    if (groupTable->currentRow() < 0 || !groupTable->item(groupTable->currentRow(), 0))
        return;
    if (TlPrompt::question(this, QStringLiteral("Gruppe löschen"),
                           QStringLiteral("Unbenutzte Warengruppe '") + code + QStringLiteral("' löschen?"),
                           QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    QString error;
    bool deleted = false;
    if (!::deleteUnusedCentralItemGroup(m_db, code, &deleted, &error)) {
        TlPrompt::warning(this, QStringLiteral("Gruppe"), error);
        return;
    }
    // The call succeeded but removed nothing, so this is shown as information and not as a
    // warning.
    if (!deleted) {
        TlPrompt::information(this, QStringLiteral("Gruppe"),
                              QStringLiteral("Gruppe ist noch zugeordnet und kann nicht gelöscht werden."));
        return;
    }
    loadCentralItemGroups();
}

// With reset the hits are counted anew and the list starts at page one; without it only another
// page of the same search is read. Anything that changes the source, filter or group therefore has
// to pass true.
void DnCentralGroupsDialog::searchCentralGroupArticles(bool reset)
{
    // Cleared before any check, so each early return leaves an empty list and not the rows of an
    // earlier search.
    articleTable->setRowCount(0);
    const QString text = searchEdit->text().trimmed();
    const QString group = currentGroupCode();
    // A checked filter without a marked group counts as off, and the minimum text length then
    // applies.
    const bool filterActive = filterBox->isChecked() && !group.isEmpty();
    if (reset)
        m_page = 0;
    // A group narrows the list by itself, so with an active filter the text may be short or empty.
    // If text is present as well, both are passed to the search.
    if (!filterActive && text.size() < 2) {
        // A total of 0 also stops nextPage from moving on.
        m_total = 0;
        pageLabel->setText(QStringLiteral("Seite 0 von 0"));
        previousButton->setEnabled(false);
        nextButton->setEnabled(false);
        statusLabel->setText(
            QStringLiteral("Bitte mindestens 2 Zeichen suchen oder eine Warengruppe markieren und den "
                           "Filter aktivieren."));
        return;
    }
    DnCentralGroupSearch search;
    // A numeric supplier id turns into digits here, so it can never be mistaken for "own" or
    // "all". For those two the supplier id keeps its default.
    search.own = sourceBox->currentData().toString() == QLatin1String("own");
    if (!search.own && sourceBox->currentData().toString() != QLatin1String("all"))
        search.supplierId = sourceBox->currentData().toInt();
    search.group = filterActive ? group : QString();
    search.text = text;
    const bool own = search.own;

    QString error;
    // Page turns skip the count and work with the total and page keys left by the last reset.
    if (reset) {
        bool prepared = false;
        // The prepared flag only selects the title of the warning, telling a failed count from a
        // failure before it.
        if (!countCentralGroupArticles(m_db, search, m_pageKeys, &m_total, &prepared, &error)) {
            TlPrompt::warning(
                this, prepared ? QStringLiteral("Treffer zählen") : QStringLiteral("Artikelsuche"), error);
            return;
        }
    }
    // Rounds up to whole pages. With 300 per page, 600 hits give 2 pages, 601 give 3 and 0 give 0.
    const qint64 pages = (m_total + kPageSize - 1) / kPageSize;
    // Keeps the zero-based page within 0 to pages - 1, so page 5 of a two-page result becomes 1.
    if (pages == 0)
        m_page = 0;
    else if (m_page >= pages)
        m_page = pages - 1;

    QList<DnCentralGroupArticle> articles;
    if (!readCentralGroupArticles(m_db, search, m_pageKeys, m_page, kPageSize, &articles, &error)) {
        TlPrompt::warning(this, QStringLiteral("Artikelsuche"), error);
        return;
    }
    // Painting is suspended while the cells are filled, so the table is redrawn once and not for
    // each item.
    articleTable->setUpdatesEnabled(false);
    articleTable->setRowCount(int(articles.size()));
    for (int row = 0; row < articles.size(); ++row) {
        const DnCentralGroupArticle &article = articles.at(row);
        // The order must match the column headers, and column 1 must stay the article number,
        // because assignMarkedArticles reads it from there.
        const QString cells[] = {article.origin,      article.sku,  article.matchcode,
                                 article.description, article.unit, article.group};
        for (int column = 0; column < 6; ++column) {
            QTableWidgetItem *item = textItem(cells[column]);
            item->setData(Qt::UserRole, article.supplierId);
            if (column == 1)
                item->setData(kKindRole, own ? QStringLiteral("own") : QStringLiteral("supplier"));
            articleTable->setItem(row, column, item);
        }
    }
    articleTable->setUpdatesEnabled(true);

    // Pages count from 0 internally and from 1 on screen; an empty result reads "Seite 0 von 0".
    pageLabel->setText(QStringLiteral("Seite %1 von %2").arg(pages == 0 ? 0 : m_page + 1).arg(pages));
    previousButton->setEnabled(m_page > 0);
    nextButton->setEnabled(m_page + 1 < pages);
    const QString prefix =
        filterActive ? QStringLiteral("Warengruppe ") + group + QStringLiteral(": ") : QString();
    // The arg calls apply to the literal before the prefix is joined on, so a percent sign in a
    // group code cannot be taken for a placeholder.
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

// Stops when the current page reaches the last hit. With 601 hits at 300 per page, page 1 ends at
// 600 and allows another step, while page 2 would end at 900 and does not.
void DnCentralGroupsDialog::nextPage()
{
    if (m_page * kPageSize + kPageSize >= m_total)
        return;
    ++m_page;
    searchCentralGroupArticles(false);
}

// Serves both assigning and releasing. Releasing skips the choice of a group and leaves the target
// empty, and the same database call is used for both.
void DnCentralGroupsDialog::assignMarkedArticles(bool remove)
{
    // These row numbers hold until the write, as the article table is refilled only after it has
    // succeeded.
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
            // The size before the append is the index this entry will get: with two choices
            // present, the third gets index 2.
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
        // Takes the part before the first separator, so a name may contain it too: "A1 | Kabel |
        // NYM" gives "A1".
        target = chosen.section(QStringLiteral(" | "), 0, 0);
    }
    const QString action = remove ? QStringLiteral("von ihrer Gruppe lösen")
                                  : QStringLiteral("der Gruppe ") + target + QStringLiteral(" zuordnen");
    // The action is inserted last because it contains the group code; a placeholder-like text in
    // the code is then left alone.
    if (TlPrompt::question(
            this, remove ? QStringLiteral("Zuordnung entfernen") : QStringLiteral("Artikel zuordnen"),
            QStringLiteral("%1 markierte Artikel %2?").arg(rows.size()).arg(action),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;

    // Only number, kind and supplier id are filled in, all taken from the article number cell; the
    // other fields keep their defaults.
    QList<DnCentralGroupArticle> articles;
    for (int row : rows) {
        const QTableWidgetItem *cell = articleTable->item(row, 1);
        if (!cell)
            continue;
        DnCentralGroupArticle article;
        article.sku = cell->text();
        article.own = cell->data(kKindRole).toString() == QLatin1String("own");
        article.supplierId = cell->data(Qt::UserRole).toInt();
        articles << article;
    }
    QString error;
    switch (assignCentralItemGroup(m_db, articles, target, &error)) {
    // The groups are reloaded first to refresh their counts and keep the marked group, which the
    // search then reads. Under an active filter, reassigned articles can drop out of the list, so
    // the hits are counted again from page one.
    case DnWriteResult::Written:
        loadCentralItemGroups();
        searchCentralGroupArticles(true);
        return;
    // On either failure both tables and the marking stay as they are, so the user can try again.
    case DnWriteResult::NotBegun:
        TlPrompt::warning(this, QStringLiteral("Datenbank"), error);
        return;
    case DnWriteResult::Failed:
        TlPrompt::critical(this, QStringLiteral("Zuordnung"), error);
        return;
    }
}

// Nothing opens if the group tables cannot be prepared. The index step comes before the dialog so
// that it is done by the first search, and its result does not prevent opening. The dialog lives
// on the stack and ends with the modal call.
void showCentralItemGroups(QSqlDatabase db, QWidget *parent, int supplierId)
{
    if (!prepareCentralItemGroups(db, parent))
        return;
    ensureDnSearchIndex(db, parent);
    DnCentralGroupsDialog dialog(db, supplierId, parent);
    TlPrompt::execDialog(&dialog);
}
