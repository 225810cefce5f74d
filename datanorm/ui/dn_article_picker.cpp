/*
 * Shows the A records of a DATANORM file in pages of 120 and collects the article numbers the user
 * ticks. pickDnArticles loads the first page and runs the dialog; searching and paging move
 * m_offset and call loadDnArticlePage, which scans the file again from its start. The marks live
 * in m_selection, not in the table, so they outlast the rebuilding of a page. Code that fills or
 * marks rows blocks the table's signals, because itemChanged writes to that set. updateStatus
 * derives label and buttons from m_offset, m_total and m_selection, so it has to run after they
 * change.
 */
#include "datanorm/ui/dn_article_picker.h"

#include "core/file_checks.h"
#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "datanorm/dn_file_reading.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Leaves out the editable and checkable flags, so such a cell can be selected but neither changed
// nor ticked.
QTableWidgetItem *plainCell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

// Works on its own copy of the selection. No record is read here, so the caller has to run
// loadDnArticlePage before showing the dialog.
DnArticlePicker::DnArticlePicker(QWidget *parent, const QString &articleFile, const DnPickerReading &reading,
                                 const QSet<QString> &selection)
    : QDialog(parent), m_file(articleFile), m_reading(reading), m_selection(selection)
{
    // Read as the preview and the import read it, so the chosen numbers are theirs.
    m_reading.codePage = dnFileCodePage(articleFile, reading.codePage);
    setObjectName(QStringLiteral("tl_dn_article_picker"));
    setWindowTitle(QStringLiteral("DATANORM – einzelne Artikel auswählen"));
    TlWindowSize::resizeWithin(this, 1060, 710);
    auto *layout = new QVBoxLayout(this);

    auto *note = new QLabel(
        QStringLiteral("Artikel aus der DATANORM-4-Datei gezielt markieren. Die Auswahl bleibt bei Suche und "
                       "Seitenwechsel erhalten. Nur gültige Artikelsätze sind auswählbar. Der bestehende "
                       "Katalog wird nicht vollständig ersetzt."),
        this);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto *searchRow = new QHBoxLayout;
    searchEdit = new QLineEdit(this);
    searchEdit->setPlaceholderText(QStringLiteral("Artikelnummer oder Beschreibung suchen …"));
    auto *searchButton = new QPushButton(QStringLiteral("Suchen"), this);
    searchRow->addWidget(searchEdit, 1);
    searchRow->addWidget(searchButton);
    layout->addLayout(searchRow);

    table = new QTableWidget(0, 5, this);
    table->setHorizontalHeaderLabels({QStringLiteral("Auswahl"), QStringLiteral("Artikelnr."),
                                      QStringLiteral("Beschreibung"), QStringLiteral("Einheit"),
                                      QStringLiteral("Preis roh")});
    table->setColumnWidth(0, 85);
    table->setColumnWidth(1, 170);
    table->setColumnWidth(2, 460);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table, 1);

    auto *markRow = new QHBoxLayout;
    auto *markButton = new QPushButton(QStringLiteral("Diese Seite auswählen"), this);
    auto *unmarkButton = new QPushButton(QStringLiteral("Diese Seite abwählen"), this);
    auto *clearButton = new QPushButton(QStringLiteral("Gesamte Auswahl aufheben"), this);
    markRow->addWidget(markButton);
    markRow->addWidget(unmarkButton);
    markRow->addWidget(clearButton);
    markRow->addStretch();
    layout->addLayout(markRow);

    auto *pageRow = new QHBoxLayout;
    statusLabel = new QLabel(this);
    previousButton = new QPushButton(QStringLiteral("Vorherige Seite"), this);
    nextButton = new QPushButton(QStringLiteral("Nächste Seite"), this);
    pageRow->addWidget(statusLabel, 1);
    pageRow->addWidget(previousButton);
    pageRow->addWidget(nextButton);
    layout->addLayout(pageRow);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    acceptButton = new QPushButton(QStringLiteral("Markierte Artikel übernehmen"), this);
    auto *cancelButton = new QPushButton(QStringLiteral("Abbrechen"), this);
    buttonRow->addWidget(acceptButton);
    buttonRow->addWidget(cancelButton);
    layout->addLayout(buttonRow);

    connect(searchEdit, &QLineEdit::returnPressed, this, [this] { searchFromStart(); });
    connect(searchButton, &QPushButton::clicked, this, [this] { searchFromStart(); });
    connect(previousButton, &QPushButton::clicked, this, [this] { previousPage(); });
    connect(nextButton, &QPushButton::clicked, this, [this] { nextPage(); });
    connect(markButton, &QPushButton::clicked, this, [this] { markPage(true); });
    connect(unmarkButton, &QPushButton::clicked, this, [this] { markPage(false); });
    connect(clearButton, &QPushButton::clicked, this, [this] { clearSelection(); });
    // Meant for the user's ticks; code that sets check states blocks the table's signals first, or
    // its changes would be handled as ticks too.
    connect(table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) { itemChanged(item); });
    // updateStatus already disables the button for an empty selection; the test here keeps this
    // path from accepting with nothing marked.
    connect(acceptButton, &QPushButton::clicked, this, [this] {
        if (!m_selection.isEmpty())
            accept();
    });
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // No page is read yet, so both page buttons start disabled, while a selection passed in
    // already enables accepting.
    updateStatus();
}

// A new search text changes which record is the first match, so the old offset would point into a
// different list.
void DnArticlePicker::searchFromStart()
{
    m_offset = 0;
    loadDnArticlePage();
}

// Clamps at the first page: offset 240 goes to 120, and 120 goes to 0.
void DnArticlePicker::previousPage()
{
    m_offset = m_offset > kPageSize ? m_offset - kPageSize : 0;
    loadDnArticlePage();
}

// Has no upper bound of its own; it relies on updateStatus having disabled the button on the last
// page.
void DnArticlePicker::nextPage()
{
    m_offset += kPageSize;
    loadDnArticlePage();
}

// Numbers the records that pass the filters from 0, turns those inside the current page into rows
// and keeps counting to the end of the file, because the final count is the total that the page
// buttons depend on.
void DnArticlePicker::loadDnArticlePage()
{
    {
        // The old rows go first, so a refused or unreadable file leaves an empty table instead of
        // the previous page.
        const QSignalBlocker blocker(table);
        table->setRowCount(0);
    }
    if (QString refusal; !checkRegularFile(m_file, &refusal))
        return void(TlPrompt::critical(this, QStringLiteral("DATANORM"), refusal));
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly)) {
        TlPrompt::critical(this, QStringLiteral("DATANORM"), file.errorString());
        return;
    }
    const QString search = searchEdit->text().trimmed();
    QProgressDialog progress(QStringLiteral("DATANORM-Artikel durchsuchen …"), QStringLiteral("Abbrechen"), 0,
                             1000, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(650);
    progress.setValue(0);
    const qint64 size = qMax<qint64>(file.size(), 1);

    // Blocks the signals of the table widget, not those of its model: new rows still appear, but
    // placing a ticked box does not run itemChanged.
    const QSignalBlocker blocker(table);
    DnLineReader reader(&file, kDnMaxLineBytes);
    qint64 matches = 0;
    while (reader.next()) {
        // Overlong lines and other record types are dropped before decoding and do not count as
        // matches.
        if (reader.overlong() || !reader.line().startsWith("A;"))
            continue;
        const QStringList fields = splitDnRecord(decodeDnLine(reader.line(), m_reading.codePage));
        // Records whose second field is L or X are left out before the counting, so neither the
        // pages nor the total include them. The size test guards the access to index 1.
        if (fields.size() >= 2) {
            const QString flag = fields.at(1).trimmed();
            if (flag == QLatin1String("L") || flag == QLatin1String("X"))
                continue;
        }
        const QString sku = dnField(fields, m_reading.articleField);
        const QString description = dnField(fields, m_reading.descriptionField);
        const QString unit = dnField(fields, m_reading.unitField);
        const QString price = dnField(fields, m_reading.priceField);
        // The search ignores case and looks at the whole number and description, including text
        // that the table cuts off. An empty search lets everything pass.
        if (!search.isEmpty() && !sku.contains(search, Qt::CaseInsensitive) &&
            !description.contains(search, Qt::CaseInsensitive))
            continue;
        // The parsed amount is not used further; it matters here just whether the price can be
        // parsed. The table shows the raw text.
        qint64 cents = 0;
        const bool valid = !sku.isEmpty() && !description.isEmpty() && !unit.isEmpty() &&
                           parseDnPrice(price, m_reading.priceFormat, cents);
        // With m_offset 120 the matches numbered 120 to 239 become rows; earlier and later ones
        // are merely counted.
        if (matches >= m_offset && matches < m_offset + kPageSize) {
            const int row = table->rowCount();
            table->insertRow(row);
            auto *check = new QTableWidgetItem;
            // The box carries the article number as data, so itemChanged and markPage need not
            // read the visible cells.
            check->setData(Qt::UserRole, sku);
            if (valid) {
                check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            } else {
                // An invalid record stays visible and counts as a match, but without the checkable
                // flag the user cannot tick it and markPage passes over it.
                check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                check->setToolTip(QStringLiteral("Pflichtfeld oder Preisformat ungültig"));
            }
            check->setCheckState(m_selection.contains(sku) ? Qt::Checked : Qt::Unchecked);
            table->setItem(row, 0, check);
            table->setItem(row, 1, plainCell(sku));
            table->setItem(row, 2, plainCell(description.left(300)));
            table->setItem(row, 3, plainCell(unit));
            table->setItem(row, 4, plainCell(price));
        }
        if (reader.lineNumber() % 10000 == 0) {
            // Multiplies before dividing, since integer division would otherwise give 0 until the
            // end: 5,000,000 of 20,000,000 bytes gives 250 of 1000.
            progress.setValue(int(reader.position() * 1000 / size));
            if (progress.wasCanceled()) {
                table->setRowCount(0);
                progress.close();
                return;
            }
        }
        ++matches;
    }
    progress.setValue(1000);
    m_total = matches;
    updateStatus();
}

// Carries a tick over into m_selection. Changes in other columns and boxes of records without an
// article number are ignored.
void DnArticlePicker::itemChanged(QTableWidgetItem *item)
{
    if (item->column() != 0)
        return;
    const QString sku = item->data(Qt::UserRole).toString();
    if (sku.isEmpty())
        return;
    if (item->checkState() == Qt::Checked)
        m_selection.insert(sku);
    else
        m_selection.remove(sku);
    updateStatus();
}

// Changes the selection directly and sets the boxes to match. Signals are blocked meanwhile, or
// itemChanged would repeat the work and refresh the status for each row.
void DnArticlePicker::markPage(bool marked)
{
    const bool wasBlocked = table->blockSignals(true);
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem *item = table->item(row, 0);
        if (!item || !(item->flags() & Qt::ItemIsUserCheckable))
            continue;
        const QString sku = item->data(Qt::UserRole).toString();
        if (marked)
            m_selection.insert(sku);
        else
            m_selection.remove(sku);
        item->setCheckState(marked ? Qt::Checked : Qt::Unchecked);
    }
    // Restores the earlier state rather than plain false, so a caller that had blocked the signals
    // itself keeps its block.
    table->blockSignals(wasBlocked);
    updateStatus();
}

// Emptying the set covers the pages not on screen; markPage then unticks the visible rows and
// refreshes the status.
void DnArticlePicker::clearSelection()
{
    m_selection.clear();
    markPage(false);
}

// Offsets map to page numbers by division: offset 240 is page 3. With 250 matches the next button
// is enabled at offset 120, as 240 < 250, and disabled at 240, as 360 is not.
void DnArticlePicker::updateStatus()
{
    statusLabel->setText(QStringLiteral("Treffer: %1 | Seite: %2 | Markiert: %3")
                             .arg(m_total)
                             .arg(m_offset / kPageSize + 1)
                             .arg(m_selection.size()));
    previousButton->setEnabled(m_offset > 0);
    nextButton->setEnabled(m_offset + kPageSize < m_total);
    acceptButton->setEnabled(!m_selection.isEmpty());
}

bool pickDnArticles(QWidget *parent, const QString &articleFile, int codePage, int articleField,
                    int descriptionField, int unitField, int priceField, int priceFormat,
                    QSet<QString> &selection)
{
    // Filled by position: the order must match the members of DnPickerReading. All six are int, so
    // a swapped pair would compile and read the wrong fields.
    const DnPickerReading reading{codePage,  articleField, descriptionField,
                                  unitField, priceField,   priceFormat};
    DnArticlePicker picker(parent, articleFile, reading, selection);
    // Fills the first page before the dialog opens; the search box is still empty, so nothing is
    // filtered by text.
    picker.loadDnArticlePage();
    if (TlPrompt::execDialog(&picker) != QDialog::Accepted)
        return false;
    selection = picker.selection();
    return true;
}
