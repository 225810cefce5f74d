/*
 * Reads a CSV file of partners, lets the user map its columns to partner fields and imports the
 * ticked rows. chooseFile leads to loadCsvPartnerPreview, which reads the file and proposes a
 * mapping; fillCsvPartnerPreview then builds the table and updateCsvPreviewCount applies the
 * filters and sets the import button. The mapping is kept only in the combo boxes, and mapping()
 * collects it anew wherever it is needed. Table row i always stands for m_records[i], and
 * m_filling keeps bulk changes of the table from triggering a recount per item.
 */
#include "imports/ui/csv_partner_import.h"

#include "app/main_window.h"
#include "core/prompt.h"
#include "core/ui/enter_keys.h"
#include "core/ui/window_size.h"
#include "imports/csv_partner_import_run.h"
#include "imports/csv_text.h"
#include "imports/excel_workbook.h"
#include "masterdata/ui/partner_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The tick in column 0 plus the nine texts fillCsvPartnerPreview builds for a record; the header
// labels follow the same order.
constexpr int kPreviewColumns = 10;

QComboBox *makeCombo(const QStringList &items, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->addItems(items);
    return combo;
}

} // namespace

TlCsvPartnerImport::TlCsvPartnerImport(QSqlDatabase db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("tl_csv_partner_import"));
    setWindowTitle(QStringLiteral("CSV-Stammdatenimport | Lumetta"));
    TlWindowSize::resizeWithin(this, 1240, 740);
    auto *outer = new QVBoxLayout(this);

    auto *fileRow = new QHBoxLayout;
    chooseButton = new QPushButton(QStringLiteral("CSV-Datei auswählen"), this);
    // The positions in these boxes carry meaning: the separator and encoding indexes go to the
    // reader as they are, and mapping() turns the index of the role box into a role. Reordering
    // the entries changes what they do.
    separatorCombo = makeCombo(
        {QStringLiteral("Semikolon (;)"), QStringLiteral("Komma (,)"), QStringLiteral("Tabulator")}, this);
    encodingCombo =
        makeCombo({QStringLiteral("UTF-8 / UTF-16 mit BOM"), QStringLiteral("Windows-1252")}, this);
    defaultRoleCombo = makeCombo(
        {QStringLiteral("Kunde"), QStringLiteral("Lieferant"), QStringLiteral("Kunde + Lieferant")}, this);
    fileRow->addWidget(chooseButton);
    fileRow->addWidget(new QLabel(QStringLiteral("Trennzeichen:"), this));
    fileRow->addWidget(separatorCombo);
    fileRow->addWidget(new QLabel(QStringLiteral("Kodierung:"), this));
    fileRow->addWidget(encodingCombo);
    fileRow->addWidget(new QLabel(QStringLiteral("Standardrolle:"), this));
    fileRow->addWidget(defaultRoleCombo);
    fileRow->addStretch();
    outer->addLayout(fileRow);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(185);
    auto *mappingWidget = new QWidget(scroll);
    auto *form = new QFormLayout(mappingWidget);
    // The position in mappingCombos is the field number that comboDataAt looks up, so
    // csvPartnerFieldNames has to list the names in the order of the CsvField values. The item
    // data is the column index in the file, with -1 for a field that isn't mapped.
    for (const QString &field : csvPartnerFieldNames()) {
        auto *combo = new QComboBox(mappingWidget);
        combo->setMinimumWidth(160);
        combo->addItem(QStringLiteral("Nicht zuordnen"), -1);
        form->addRow(field + QLatin1Char(':'), combo);
        mappingCombos << combo;
    }
    scroll->setWidget(mappingWidget);
    outer->addWidget(scroll);

    auto *filterRow = new QHBoxLayout;
    searchEdit = new QLineEdit(this);
    searchEdit->setPlaceholderText(QStringLiteral("Suchen in Namen, Nummern, Ort, Telefon ..."));
    roleFilterCombo = makeCombo(
        {QStringLiteral("Alle"), QStringLiteral("Nur Kunden"), QStringLiteral("Nur Lieferanten")}, this);
    selectVisibleButton = new QPushButton(QStringLiteral("Sichtbare auswählen"), this);
    unselectVisibleButton = new QPushButton(QStringLiteral("Sichtbare Auswahl aufheben"), this);
    filterRow->addWidget(searchEdit, 1);
    filterRow->addWidget(roleFilterCombo);
    filterRow->addWidget(selectVisibleButton);
    filterRow->addWidget(unselectVisibleButton);
    outer->addLayout(filterRow);

    previewTable = new QTableWidget(0, kPreviewColumns, this);
    previewTable->setHorizontalHeaderLabels({QStringLiteral("Auswahl"), QStringLiteral("Kundennr."),
                                             QStringLiteral("Lieferantennr."), QStringLiteral("Name / Firma"),
                                             QStringLiteral("Straße"), QStringLiteral("PLZ"),
                                             QStringLiteral("Ort"), QStringLiteral("Telefon"),
                                             QStringLiteral("E-Mail"), QStringLiteral("Rolle")});
    // Row index = record index everywhere (filter, import, report): never sorted.
    previewTable->setSortingEnabled(false);
    previewTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    previewTable->setAlternatingRowColors(true);
    previewTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    previewTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    previewTable->setColumnWidth(3, 230);
    previewTable->setColumnWidth(4, 190);
    outer->addWidget(previewTable, 1);

    statusLabel = new QLabel(QStringLiteral("Noch keine CSV-Datei geladen."), this);
    outer->addWidget(statusLabel);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    importButton = new QPushButton(QStringLiteral("Markierte importieren"), this);
    importButton->setEnabled(false);
    closeButton = new QPushButton(QStringLiteral("Schließen"), this);
    buttonRow->addWidget(importButton);
    buttonRow->addWidget(closeButton);
    outer->addLayout(buttonRow);

    connect(chooseButton, &QPushButton::clicked, this, [this] { chooseFile(); });
    // Separator and encoding change how the file is split and decoded, so it is read again from
    // disk, and the mapping starts over from the automatic proposal.
    connect(separatorCombo, &QComboBox::currentIndexChanged, this, [this] { loadCsvPartnerPreview(); });
    connect(encodingCombo, &QComboBox::currentIndexChanged, this, [this] { loadCsvPartnerPreview(); });
    // A changed mapping or default role only alters how the records are shown, so the table is
    // refilled from memory without reading the file.
    const auto refill = [this] {
        if (!m_records.isEmpty())
            fillCsvPartnerPreview();
    };
    for (QComboBox *combo : mappingCombos)
        connect(combo, &QComboBox::currentIndexChanged, this, refill);
    connect(defaultRoleCombo, &QComboBox::currentIndexChanged, this, refill);
    connect(searchEdit, &QLineEdit::textChanged, this, [this] { updateCsvPreviewCount(); });
    connect(roleFilterCombo, &QComboBox::currentIndexChanged, this, [this] { updateCsvPreviewCount(); });
    // During bulk changes m_filling is set and the caller updates the count once at the end.
    connect(previewTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() == 0 && !m_filling)
            updateCsvPreviewCount();
    });
    connect(selectVisibleButton, &QPushButton::clicked, this, [this] { setVisibleTicks(true); });
    connect(unselectVisibleButton, &QPushButton::clicked, this, [this] { setVisibleTicks(false); });
    connect(importButton, &QPushButton::clicked, this, [this] { importCsvPartners(); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    clearDefaultButtons(this);
}

TlCsvPartnerImport::~TlCsvPartnerImport() = default;

void TlCsvPartnerImport::chooseFile()
{
    const QString path =
        TlPrompt::openFileName(this, QStringLiteral("CSV-Stammdaten auswählen"), QString(),
                               QStringLiteral("CSV- und Textdateien (*.csv *.txt);;Alle Dateien (*)"));
    if (path.isEmpty())
        return;
    // Kept even when reading fails, so that choosing another separator or encoding tries the same
    // file again.
    m_filePath = path;
    loadCsvPartnerPreview();
}

// Reads the file with the current separator and encoding and, if that works, replaces header,
// records, mapping and preview. Before a file is chosen it does nothing, so the two boxes can be
// set in advance.
void TlCsvPartnerImport::loadCsvPartnerPreview()
{
    if (m_filePath.isEmpty())
        return;
    CsvFileContent content;
    QString title;
    QString message;
    // The content goes into a local first: when reading fails or the header is too wide, the
    // previous records, mapping and table remain.
    if (!readCsvPartnerFile(m_filePath, separatorCombo->currentIndex(), encodingCombo->currentIndex(),
                            &content, &title, &message)) {
        TlPrompt::warning(this, title, message);
        return;
    }
    // Each of the 16 mapping boxes gets an entry per column: a million columns would freeze the
    // dialog. A worksheet has no more columns than this either.
    if (content.header.size() > kExcelMaxColumns) {
        TlPrompt::warning(
            this, QStringLiteral("CSV"),
            QStringLiteral("Die Kopfzeile hat mehr als 16.384 Spalten. Bitte Trennzeichen prüfen; "
                           "es wurde nichts übernommen."));
        return;
    }
    m_header = content.header;
    m_records = std::move(content.records);

    const QList<int> automatic = autoMapCsvHeader(m_header);
    for (int field = 0; field < mappingCombos.size(); ++field) {
        QComboBox *combo = mappingCombos.at(field);
        // Clearing and refilling a box changes its index, and each change would refill the whole
        // table with a mapping that is only partly set. One refill follows when all the boxes are
        // ready.
        const QSignalBlocker blocker(combo);
        combo->clear();
        combo->addItem(QStringLiteral("Nicht zuordnen"), -1);
        for (int column = 0; column < m_header.size(); ++column)
            combo->addItem(m_header.at(column), column);
        // The entry "Nicht zuordnen" sits at index 0, so column 3 is entry 4. An unmatched field
        // has -1 and lands on index 0, as does a field the automatic list doesn't reach.
        combo->setCurrentIndex(automatic.value(field, -1) + 1);
    }
    fillCsvPartnerPreview();
}

// Builds the table from m_records and the current mapping. The rows start unticked, so changing
// the mapping or the default role also clears the selection; the user ticks what the new mapping
// shows.
void TlCsvPartnerImport::fillCsvPartnerPreview()
{
    m_filling = true;
    const CsvPartnerMapping current = mapping();
    previewTable->setSortingEnabled(false);
    // Rows that remain from the last fill need no clearing, because setItem replaces and deletes
    // the item that was in the cell.
    previewTable->setRowCount(int(m_records.size()));
    for (int row = 0; row < m_records.size(); ++row) {
        const QStringList &record = m_records.at(row);
        auto *tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        tick->setCheckState(Qt::Unchecked);
        previewTable->setItem(row, 0, tick);
        // The order matches the header labels from column 1 on. The leading :: is needed for
        // csvPartnerName, since the member of that name takes only a record and would hide the
        // free function.
        const QStringList texts = {csvMappedCellText(current, CsvField::CustomerNumber, record),
                                   csvMappedCellText(current, CsvField::SupplierNumber, record),
                                   ::csvPartnerName(current, record),
                                   csvMappedCellText(current, CsvField::Street, record),
                                   csvMappedCellText(current, CsvField::Zip, record),
                                   csvMappedCellText(current, CsvField::City, record),
                                   csvMappedCellText(current, CsvField::Phone, record),
                                   csvMappedCellText(current, CsvField::Email, record),
                                   csvRoleText(csvImportRole(current, record))};
        for (int column = 0; column < texts.size(); ++column) {
            auto *item = new QTableWidgetItem(texts.at(column));
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            previewTable->setItem(row, column + 1, item);
        }
    }
    m_filling = false;
    updateCsvPreviewCount();
}

// Shows the rows that match both search and role filter, and counts the ticks in the same pass.
// Hidden rows keep their tick and are counted, because they are imported too.
void TlCsvPartnerImport::updateCsvPreviewCount()
{
    const CsvPartnerMapping current = mapping();
    const QString search = searchEdit->text().trimmed();
    const int filter = roleFilterCombo->currentIndex();
    int ticked = 0;
    for (int row = 0; row < previewTable->rowCount(); ++row) {
        bool matches = search.isEmpty();
        // Searches what the table shows, role text included, and stops at the first hit.
        for (int column = 1; !matches && column < kPreviewColumns; ++column) {
            const QTableWidgetItem *item = previewTable->item(row, column);
            matches = item && item->text().contains(search, Qt::CaseInsensitive);
        }
        bool passes = filter == 0;
        if (!passes) {
            // Tested by bit rather than by the text in the table: a partner that is both customer
            // and supplier appears under either filter.
            const int role = csvImportRole(current, m_records.value(row));
            passes = filter == 1 ? (role & CsvRole::Customer) : (role & CsvRole::Supplier);
        }
        previewTable->setRowHidden(row, !(matches && passes));
        const QTableWidgetItem *tick = previewTable->item(row, 0);
        if (tick && tick->checkState() == Qt::Checked)
            ++ticked;
    }
    statusLabel->setText(
        QStringLiteral("%1 Datensätze, %2 ausgewählt. Es werden nur markierte Einträge importiert.")
            .arg(m_records.size())
            .arg(ticked));
    importButton->setEnabled(ticked > 0 && m_db.isOpen());
}

// Changes only the rows the filter shows, so a selection can be built up in steps: filter for
// customers and select, then search for a city and unselect, and the customers elsewhere stay
// ticked.
void TlCsvPartnerImport::setVisibleTicks(bool ticked)
{
    m_filling = true;
    for (int row = 0; row < previewTable->rowCount(); ++row) {
        QTableWidgetItem *tick = previewTable->item(row, 0);
        if (tick && !previewTable->isRowHidden(row))
            tick->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = false;
    updateCsvPreviewCount();
}

// Ascending record indexes, hidden rows included. With rows 1 and 4 ticked the result is 1, 4, and
// runCsvPartnerImport gets these together with the full record list.
QList<int> TlCsvPartnerImport::tickedRows() const
{
    QList<int> rows;
    for (int row = 0; row < previewTable->rowCount(); ++row) {
        const QTableWidgetItem *tick = previewTable->item(row, 0);
        if (tick && tick->checkState() == Qt::Checked)
            rows << row;
    }
    return rows;
}

// Checks connection, mapping and selection, asks for confirmation and then runs the import. The
// dialog stays open afterwards, whatever the outcome, so that further rows can be imported from
// the same file.
void TlCsvPartnerImport::importCsvPartners()
{
    if (!m_db.isOpen()) {
        TlPrompt::warning(this, QStringLiteral("SQLite"), QStringLiteral("Keine Datenbankverbindung."));
        return;
    }
    // Taken once, so the name check and the run use the same mapping.
    const CsvPartnerMapping current = mapping();
    if (!csvNameMapped(current)) {
        TlPrompt::warning(this, QStringLiteral("Zuordnung"),
                          QStringLiteral("Bitte 'Name / Firma' oder Vorname und Nachname zuordnen."));
        return;
    }
    const QList<int> rows = tickedRows();
    if (rows.isEmpty())
        return;
    if (TlPrompt::question(
            this, QStringLiteral("CSV-Import bestätigen"),
            QStringLiteral("%1 markierte Adressen importieren? Bestehende Adressen werden nicht "
                           "überschrieben.")
                .arg(rows.size()),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;

    // The run holds one transaction and cannot be interrupted; the window shows that it is working.
    QProgressDialog progressDialog(QStringLiteral("Adressen werden importiert ..."), QString(), 0,
                                   int(rows.size()), this);
    progressDialog.setWindowTitle(QStringLiteral("CSV-Import"));
    // setValue handles pending events when the progress window is modal. Blocking this dialog
    // keeps the user from changing the file or the ticks while the run is reading m_records.
    progressDialog.setWindowModality(Qt::WindowModal);
    // A run that is done within half a second doesn't flash a window.
    progressDialog.setMinimumDuration(500);
    const CsvImportOutcome outcome = runCsvPartnerImport(
        m_db, m_records, current, rows, [&progressDialog](int done, int) { progressDialog.setValue(done); });
    // A run that fails early never reaches the maximum, at which the window closes by itself.
    // Without the reset it could stay open behind the message boxes that follow.
    progressDialog.reset();
    // The failure cases return before the ticks are cleared, so the same selection can be tried
    // again.
    switch (outcome.stage) {
    case CsvImportOutcome::ReadFailed:
    case CsvImportOutcome::BeginFailed:
        TlPrompt::critical(this, QStringLiteral("SQLite"), outcome.error);
        return;
    case CsvImportOutcome::Aborted:
        TlPrompt::critical(this, QStringLiteral("CSV-Import abgebrochen"),
                           QStringLiteral("Keine Änderungen übernommen.\n") + outcome.error);
        return;
    case CsvImportOutcome::Done:
        break;
    }

    // A box of its own for the row lines as detailed text; it runs through the prompt seam as a dialog.
    QMessageBox report(QMessageBox::Information, QStringLiteral("CSV-Importbericht"),
                       csvImportSummary(outcome), QMessageBox::Ok, this);
    report.setObjectName(QStringLiteral("tl_csv_import_report"));
    report.setTextFormat(Qt::PlainText);
    if (!outcome.report.isEmpty())
        report.setDetailedText(outcome.report.join(QLatin1Char('\n')));
    TlPrompt::execDialog(&report);

    // The rows of this run are unticked, including those it skipped, so that the next click
    // doesn't send them again. The flag saves a recount per row.
    m_filling = true;
    for (int row : rows)
        if (QTableWidgetItem *tick = previewTable->item(row, 0))
            tick->setCheckState(Qt::Unchecked);
    m_filling = false;
    updateCsvPreviewCount();
}

// This and the two similar helpers below apply the mapping currently set in the boxes to a single
// record.
int TlCsvPartnerImport::parseImportRole(const QStringList &record) const
{
    return csvImportRole(mapping(), record);
}

QString TlCsvPartnerImport::mappedCellText(int field, const QStringList &record) const
{
    return csvMappedCellText(mapping(), field, record);
}

// Gives the file column mapped to a field, or -1 if none is. A field number outside the list
// yields a null box and an empty box has index -1; both count as not mapped.
int TlCsvPartnerImport::comboDataAt(int field) const
{
    const QComboBox *combo = mappingCombos.value(field);
    if (!combo || combo->currentIndex() < 0)
        return -1;
    return combo->currentData().toInt();
}

QString TlCsvPartnerImport::csvPartnerName(const QStringList &record) const
{
    return ::csvPartnerName(mapping(), record);
}

// Snapshot of the boxes at the time of the call; later changes to them don't reach a mapping
// already taken.
CsvPartnerMapping TlCsvPartnerImport::mapping() const
{
    CsvPartnerMapping result;
    for (int field = 0; field < CsvField::Count; ++field)
        result.columns[field] = comboDataAt(field);
    // Entries 0, 1 and 2 become roles 1, 2 and 3. As bits, 3 is 1 and 2 together, which is how
    // "Kunde + Lieferant" passes both role filters.
    result.defaultRole = defaultRoleCombo->currentIndex() + 1;
    return result;
}

// Opens the dialog even without a connection, where files can be previewed but the import button
// stays off.
void connectCsvImportButton(MainWindow *window, QPushButton *button)
{
    QObject::connect(button, &QPushButton::clicked, window, [window] {
        TlCsvPartnerImport dialog(window->database, window);
        TlPrompt::execDialog(&dialog);
        // Reloads after every closing: the dialog is never accepted, not even after a successful
        // import, so its result can't tell whether partners were added.
        reloadPartnerList(window);
    });
}
