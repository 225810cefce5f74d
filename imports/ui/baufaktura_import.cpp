/*
 * Shows the addresses read from a BauFaktura file in a table and hands the ticked ones to the
 * import run. readBaufakturaAddresses stores rows and path in the dialog and calls
 * loadBaufakturaPreview, which rebuilds the table, filters it and ends in
 * updateBaufakturaSelectionLabel, where the count and the import button are set. Table row i and
 * entry i of m_rows are the same address, and the ticks exist only in column 0 of the table, so
 * counting and importing read them there. A finished import accepts the dialog, which makes
 * connectBaufakturaImportButton reload the partner list.
 */
#include "imports/ui/baufaktura_import.h"

#include "app/main_window.h"
#include "core/prompt.h"
#include "core/ui/enter_keys.h"
#include "core/ui/window_size.h"
#include "imports/baufaktura_import_run.h"
#include "imports/baufaktura_reader.h"
#include "masterdata/ui/partner_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Column 0 holds the tick, columns 1 to 13 the source fields and column 14 the role, 15 in all.
// The header labels in the constructor and kFieldColumns follow the same order, so a new column
// has to be added in all of these places.
constexpr int kColumns = 15;
constexpr int kRoleColumn = 14;

// Source fields of columns 1 to 13; column 6 is the display name.
const char *const kFieldColumns[] = {"IDKundenText", "KdNummer", "Name1", "Name2", "Name3",
                                     nullptr,        "Strasse",  "PLZ",   "Ort",   "Telefon",
                                     "Mobiltelefon", "EMail",    "Typ"};

} // namespace

// The widgets are built first and connected last, so filling them here, such as adding the entries
// of roleFilterCombo, does not run a handler on a half-built dialog.
TlBaufakturaImport::TlBaufakturaImport(QSqlDatabase db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("tl_baufaktura_import"));
    setWindowTitle(QStringLiteral("Huonker BauFaktura · Adressen importieren"));
    TlWindowSize::resizeWithin(this, 900, 620);
    auto *layout = new QVBoxLayout(this);
    auto *intro =
        new QLabel(QStringLiteral("Import aus DBAdressen2.dat (Microsoft Jet). Es wird nur eine temporäre "
                                  "Kopie gelesen.\nVoraussetzung: installierter Microsoft ACE "
                                  "OLEDB-Treiber, passend zu Windows PowerShell."),
                   this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    chooseButton = new QPushButton(QStringLiteral("BauFaktura-Datei auswählen ..."), this);
    layout->addWidget(chooseButton);
    untypedAsCustomersBox =
        new QCheckBox(QStringLiteral("Adressen ohne Typ als Kunden übernehmen (sonst überspringen)"), this);
    layout->addWidget(untypedAsCustomersBox);
    statusLabel = new QLabel(QStringLiteral("Noch keine Daten geladen."), this);
    statusLabel->setWordWrap(true);
    layout->addWidget(statusLabel);

    auto *filterRow = new QHBoxLayout;
    searchEdit = new QLineEdit(this);
    searchEdit->setPlaceholderText(QStringLiteral("Suchen: Kundennummer, Name, Ort, Telefon ..."));
    roleFilterCombo = new QComboBox(this);
    // The order matters: filterBaufakturaPreview uses the entry's index to pick the role text it
    // compares with.
    roleFilterCombo->addItems({QStringLiteral("Alle Adressarten"), QStringLiteral("Kunden"),
                               QStringLiteral("Lieferanten"), QStringLiteral("Nicht zugeordnet")});
    filterRow->addWidget(searchEdit, 2);
    filterRow->addWidget(roleFilterCombo, 1);
    layout->addLayout(filterRow);

    auto *selectionRow = new QHBoxLayout;
    selectionLabel = new QLabel(QStringLiteral("Für den Import ausgewählt: 0"), this);
    selectAllButton = new QPushButton(QStringLiteral("Alle zulässigen auswählen"), this);
    selectNoneButton = new QPushButton(QStringLiteral("Auswahl aufheben"), this);
    selectionRow->addWidget(selectionLabel);
    selectionRow->addStretch();
    selectionRow->addWidget(selectAllButton);
    selectionRow->addWidget(selectNoneButton);
    layout->addLayout(selectionRow);

    previewTable = new QTableWidget(0, kColumns, this);
    previewTable->setHorizontalHeaderLabels(
        {QStringLiteral("Auswahl"), QStringLiteral("Huonker-ID"), QStringLiteral("Kundennr."),
         QStringLiteral("Name1 (Quelle)"), QStringLiteral("Name2 (Quelle)"), QStringLiteral("Name3 (Quelle)"),
         QStringLiteral("Name (Import)"), QStringLiteral("Straße"), QStringLiteral("PLZ"),
         QStringLiteral("Ort"), QStringLiteral("Telefon"), QStringLiteral("Mobil"), QStringLiteral("E-Mail"),
         QStringLiteral("Typ"), QStringLiteral("Importrolle")});
    // Row i is address i everywhere (marks, import): never sorted.
    previewTable->setSortingEnabled(false);
    previewTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    previewTable->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    previewTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    const std::pair<int, int> widths[] = {{0, 75},  {3, 170},  {4, 170}, {6, 250},
                                          {7, 210}, {10, 170}, {12, 230}};
    for (const auto &[column, width] : widths)
        previewTable->setColumnWidth(column, width);
    layout->addWidget(previewTable, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    closeButton = new QPushButton(QStringLiteral("Schließen"), this);
    importButton = new QPushButton(QStringLiteral("Import durchführen"), this);
    importButton->setObjectName(QStringLiteral("primaryButton"));
    importButton->setEnabled(false);
    buttons->addWidget(closeButton);
    buttons->addWidget(importButton);
    layout->addLayout(buttons);

    connect(chooseButton, &QPushButton::clicked, this, [this] { readBaufakturaAddresses(this); });
    // Without loaded rows there is nothing to recompute, and a rebuild would replace the "no data"
    // status by a line of zero counts.
    connect(untypedAsCustomersBox, &QCheckBox::toggled, this, [this] {
        if (!m_rows.isEmpty())
            loadBaufakturaPreview();
    });
    // Reacts to single clicks on a tick. Code that changes many items blocks the table's signals
    // and updates the label once at the end.
    connect(previewTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item && item->column() == 0 && item->tableWidget())
            updateBaufakturaSelectionLabel();
    });
    connect(searchEdit, &QLineEdit::textChanged, this, [this] { filterBaufakturaPreview(); });
    connect(roleFilterCombo, &QComboBox::currentIndexChanged, this, [this] { filterBaufakturaPreview(); });
    connect(selectAllButton, &QPushButton::clicked, this, [this] { setAllBaufakturaRowsChecked(true); });
    connect(selectNoneButton, &QPushButton::clicked, this, [this] { setAllBaufakturaRowsChecked(false); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(importButton, &QPushButton::clicked, this, [this] { importBaufakturaAddresses(); });
    clearDefaultButtons(this);
}

TlBaufakturaImport::~TlBaufakturaImport() = default;

// Rebuilds the table from m_rows. It runs after a file was read and again when the untyped box is
// toggled, because that box can change the roles; ticks the user has already set are carried over
// by ID.
void TlBaufakturaImport::loadBaufakturaPreview()
{
    // Setting an item emits itemChanged, and each tick item would then trigger a count over the
    // whole table. The filter call at the end updates the label anyway.
    const QSignalBlocker blocker(previewTable);
    QSet<QString> checkedIds;
    // The ticks live only in the table items, so they are remembered by the ID text in column 1
    // before the items are deleted.
    for (int row = 0; row < previewTable->rowCount(); ++row) {
        const QTableWidgetItem *tick = previewTable->item(row, 0);
        const QTableWidgetItem *id = previewTable->item(row, 1);
        if (tick && tick->checkState() == Qt::Checked)
            checkedIds.insert(id ? id->text() : QString());
    }
    previewTable->setRowCount(0);
    previewTable->setRowCount(int(m_rows.size()));
    // Indexed by role, so the BfRole values have to stay within 0 to 2.
    int counts[3] = {0, 0, 0};
    const bool untyped = untypedAsCustomersBox->isChecked();
    for (int row = 0; row < m_rows.size(); ++row) {
        const QJsonObject address = m_rows.at(row).toObject();
        const int role = baufakturaTypeToRole(address, untyped);
        ++counts[role];
        auto *tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        const QString id = jsonFieldText(address, QStringLiteral("IDKundenText"));
        // A tick survives only while the row is importable. If an address is ticked and toggling
        // the box turns its role to None, the tick is gone, and toggling back does not bring it
        // back, because the next rebuild reads only what the table shows.
        tick->setCheckState(role != BfRole::None && checkedIds.contains(id) ? Qt::Checked : Qt::Unchecked);
        // The box stays visible but can't be clicked. setAllBaufakturaRowsChecked goes by this
        // flag too, so rows without a role are never ticked.
        if (role == BfRole::None)
            tick->setFlags(tick->flags() & ~Qt::ItemIsUserCheckable);
        previewTable->setItem(row, 0, tick);
        for (int column = 1; column < kRoleColumn; ++column) {
            // Column 1 takes entry 0 and column 13 takes entry 12. The null entry at index 5
            // belongs to column 6, where the display name is computed instead of read.
            const char *field = kFieldColumns[column - 1];
            previewTable->setItem(row, column,
                                  new QTableWidgetItem(field ? jsonFieldText(address, QLatin1String(field))
                                                             : baufakturaDisplayName(address)));
        }
        previewTable->setItem(row, kRoleColumn, new QTableWidgetItem(baufakturaRoleText(role)));
    }
    statusLabel->setText(
        QStringLiteral("Quelle: %1\n%2 Adressen · %3 Kunden · %4 Lieferanten · %5 zunächst "
                       "ausgeschlossen\nAlle Adressen sind sichtbar. Häkchen in der ersten "
                       "Spalte setzen oder Alle auswählen verwenden. Bestehende Einträge werden "
                       "nicht überschrieben.")
            .arg(QFileInfo(m_sourcePath).fileName())
            .arg(m_rows.size())
            .arg(counts[BfRole::Customer])
            .arg(counts[BfRole::Supplier])
            .arg(counts[BfRole::None]));
    filterBaufakturaPreview();
}

// Hides the rows that fail the role filter or the search; a row must pass both. Hiding leaves the
// ticks alone, so a ticked row that is filtered out is still counted and still imported.
void TlBaufakturaImport::filterBaufakturaPreview()
{
    const QString search = searchEdit->text().trimmed();
    const int filter = roleFilterCombo->currentIndex();
    // Lined up with the entries of roleFilterCombo: index 1 customers, 2 suppliers, 3 not
    // assigned. Index 0 means all roles and its text is not compared.
    const QString roleTexts[] = {QString(), baufakturaRoleText(BfRole::Customer),
                                 baufakturaRoleText(BfRole::Supplier), baufakturaRoleText(BfRole::None)};
    for (int row = 0; row < previewTable->rowCount(); ++row) {
        const QTableWidgetItem *roleItem = previewTable->item(row, kRoleColumn);
        const bool roleMatches =
            filter <= 0 || filter > 3 || (roleItem && roleItem->text() == roleTexts[filter]);
        bool textMatches = search.isEmpty();
        // Starts behind the tick column and includes the role column, so typing a role's text
        // finds its rows as well. The loop ends at the first hit, and an empty search skips it.
        for (int column = 1; !textMatches && column < kColumns; ++column) {
            const QTableWidgetItem *item = previewTable->item(row, column);
            textMatches = item && item->text().contains(search, Qt::CaseInsensitive);
        }
        previewTable->setRowHidden(row, !(roleMatches && textMatches));
    }
    updateBaufakturaSelectionLabel();
}

// Counts over all rows, hidden ones included, so that the number matches what
// importBaufakturaAddresses passes on.
int TlBaufakturaImport::countCheckedRows() const
{
    int count = 0;
    for (int row = 0; row < previewTable->rowCount(); ++row) {
        const QTableWidgetItem *tick = previewTable->item(row, 0);
        if (tick && tick->checkState() == Qt::Checked)
            ++count;
    }
    return count;
}

// Works on the whole table, not just on the rows the filter shows. Rows that aren't checkable are
// left as they are.
void TlBaufakturaImport::setAllBaufakturaRowsChecked(bool checked)
{
    {
        // With signals on, each changed tick would recount the table: 1,000 rows would mean up to
        // 1,000 passes over 1,000 rows. The inner block ends the blocking before the label is
        // updated once.
        const QSignalBlocker blocker(previewTable);
        for (int row = 0; row < previewTable->rowCount(); ++row) {
            QTableWidgetItem *tick = previewTable->item(row, 0);
            if (tick && (tick->flags() & Qt::ItemIsUserCheckable))
                tick->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        }
    }
    updateBaufakturaSelectionLabel();
}

// The one place that switches the import button, so whatever changes ticks or rows has to end
// here.
void TlBaufakturaImport::updateBaufakturaSelectionLabel()
{
    const int checked = countCheckedRows();
    selectionLabel->setText(
        QStringLiteral("Für den Import ausgewählt: %1 von %2 Adressen").arg(checked).arg(m_rows.size()));
    importButton->setEnabled(checked > 0 && m_db.isOpen());
}

// Asks for confirmation, runs the import and reports. A failed or aborted run leaves the dialog
// open with its ticks, so the user can try again; a finished one closes it.
void TlBaufakturaImport::importBaufakturaAddresses()
{
    if (m_rows.isEmpty() || !m_db.isOpen())
        return;
    const int checkedCount = countCheckedRows();
    if (checkedCount == 0)
        return;
    if (TlPrompt::question(this, QStringLiteral("Import bestätigen"),
                           QStringLiteral("%1 ausgewählte BauFaktura-Adressen importieren?\nVorhandene "
                                          "Datensätze bleiben unverändert.")
                               .arg(checkedCount),
                           QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // One flag per address in the order of m_rows, not a list of ticked indexes: with rows 0 and 2
    // of three ticked this gives true, false, true.
    QList<bool> checked;
    for (int row = 0; row < m_rows.size(); ++row) {
        const QTableWidgetItem *tick = previewTable->item(row, 0);
        checked << (tick && tick->checkState() == Qt::Checked);
    }
    // The untyped setting has to be the one the preview was built with, so that the run works from
    // the same choice as the roles on screen. Toggling the box rebuilds the preview, which keeps
    // the two in step.
    const BaufakturaImportOutcome outcome =
        runBaufakturaImport(m_db, m_rows, checked, untypedAsCustomersBox->isChecked());
    switch (outcome.stage) {
    case BaufakturaImportOutcome::BeginFailed:
    case BaufakturaImportOutcome::SchemaFailed:
        TlPrompt::critical(this, QStringLiteral("Import"), outcome.error);
        return;
    case BaufakturaImportOutcome::Aborted:
        TlPrompt::critical(this, QStringLiteral("Import abgebrochen"),
                           QStringLiteral("Keine Änderungen übernommen.\n") + outcome.error);
        return;
    case BaufakturaImportOutcome::Done:
        break;
    }
    // A box of its own, for the country notes as detailed text; it runs through the prompt seam.
    QMessageBox report(
        QMessageBox::Information, QStringLiteral("Import abgeschlossen"),
        QStringLiteral("Neu importiert: %1\nÜbersprungene Doppelungen: %2\nNicht importierbare "
                       "Auswahl: %3\nUnvollständige Einträge: %4")
            .arg(outcome.imported)
            .arg(outcome.duplicates)
            .arg(outcome.notImportable)
            .arg(outcome.incomplete),
        QMessageBox::Ok, this);
    report.setObjectName(QStringLiteral("tl_baufaktura_import_report"));
    // Plain text keeps characters such as < in the message from being read as markup.
    report.setTextFormat(Qt::PlainText);
    if (!outcome.countryNotes.isEmpty())
        report.setDetailedText(outcome.countryNotes.join(QLatin1Char('\n')));
    TlPrompt::execDialog(&report);
    // Accepted is the caller's signal that partners may have been added and the list needs a
    // reload.
    accept();
}

void connectBaufakturaImportButton(MainWindow *window, QPushButton *button)
{
    QObject::connect(button, &QPushButton::clicked, window, [window] {
        if (!window->database.isOpen()) {
            TlPrompt::warning(window, QStringLiteral("Import"),
                              QStringLiteral("Datenbank ist nicht geöffnet."));
            return;
        }
        // The dialog works on the same connection as the window, since copies of a QSqlDatabase
        // share it.
        TlBaufakturaImport dialog(window->database, window);
        if (TlPrompt::execDialog(&dialog) == QDialog::Accepted)
            reloadPartnerList(window);
    });
}

// Hands a chosen file over to the dialog. Cancelling the file choice changes nothing.
void readBaufakturaAddresses(TlBaufakturaImport *dialog)
{
    const QString path = TlPrompt::openFileName(
        dialog, QStringLiteral("BauFaktura-Adressdatei auswählen"), QStringLiteral("C:/BauFaktura/Daten"),
        QStringLiteral("BauFaktura-Daten (*.dat *.mdb);;Alle Dateien (*)"));
    if (path.isEmpty())
        return;
    // Read into a local array first, so a failed read can't touch the rows the dialog already
    // shows.
    QJsonArray rows;
    if (!readBaufakturaAddressFile(dialog, path, &rows))
        return;
    // Emptying the table first drops the ticks of the previous file. Otherwise
    // loadBaufakturaPreview would carry them over to addresses of the new file that happen to have
    // the same ID.
    dialog->previewTable->setRowCount(0);
    dialog->setRows(rows);
    dialog->setSourcePath(path);
    dialog->loadBaufakturaPreview();
}
