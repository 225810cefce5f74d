/*
 * Shows the stored results of a supplier's discount check in three tables, lets the user enter a
 * missing discount rate by hand and exports the visible table as CSV. showCheckDetails builds the
 * dialog, calls fillAll and opens it only if every read succeeded. The fill methods share m_error
 * and append to their tables, so the tables must be empty before each fill. A manual rate runs
 * through a nested dialog and saveManualDiscountRate; once it is written, the missing-rate and
 * unknown-code tables are read again.
 */
#include "datanorm/ui/dn_check_details.h"

#include "core/csv_cell.h"
#include "core/file_write.h"
#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "core/value_helpers.h"
#include "datanorm/dn_discount_check.h"
#include "datanorm/dn_discount_rates.h"
#include "datanorm/dn_price_rules.h"
#include "payments/ui/tax_export_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

// The column count follows the headers. The last column takes up leftover width, which matters for
// the sample table, the one table that does not go through fitColumns.
QTableWidget *checkTable(const QStringList &headers, QWidget *parent)
{
    auto *table = new QTableWidget(0, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// Removes the rows together with their items; the headers stay. Without this, a second fill would
// append every row again.
void clearTable(QTableWidget *table)
{
    table->setRowCount(0);
}

// Column 1 stretches after all columns have been fitted: the description in one table, the article
// count in the other. The count check is needed because Qt expects the section to exist when its
// mode is set.
void fitColumns(QTableWidget *table)
{
    table->resizeColumnsToContents();
    if (table->columnCount() > 1)
        table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
}

// The old row count is the index of the new row: with 4 rows present, the new one gets index 4.
// There must be no more cells than columns, and the table takes ownership of the items.
void appendTextRow(QTableWidget *table, const QStringList &cells)
{
    const int row = table->rowCount();
    table->insertRow(row);
    for (int column = 0; column < cells.size(); ++column)
        table->setItem(row, column, new QTableWidgetItem(cells.at(column)));
}

} // namespace

// The supplier is identified by supplierId in every query; supplierText appears only in the window
// title. The tables stay empty until fillAll is called.
DnCheckDetails::DnCheckDetails(QSqlDatabase db, int supplierId, const QString &supplierText, QWidget *parent)
    : QDialog(parent), m_db(db), m_supplierId(supplierId)
{
    setObjectName(QStringLiteral("tl_dn_check_details"));
    setWindowTitle(QStringLiteral("DATANORM-Pruefdetails – ") + supplierText);
    TlWindowSize::resizeWithin(this, 1200, 720);
    auto *layout = new QVBoxLayout(this);
    introLabel = new QLabel(
        QStringLiteral("Alle Angaben stammen aus dem gespeicherten Katalog und werden nur gelesen. Fehlende "
                       "Rabattzuordnungen werden nach Artikel und Rabattgruppe angezeigt. Listenpreis und "
                       "rabattierter Einkaufspreis sind weiterhin NICHT freigegeben."),
        this);
    introLabel->setWordWrap(true);
    // It later names a discount code from the supplier's file: shown as typed, never as markup.
    introLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(introLabel);
    tabs = new QTabWidget(this);
    missingTable = checkTable({QStringLiteral("Artikelnummer"), QStringLiteral("Beschreibung"),
                               QStringLiteral("Rabattgruppe"), QStringLiteral("Preisgruppe"),
                               QStringLiteral("Listenpreis (vorl. €)"), QStringLiteral("Einheit")},
                              tabs);
    unknownTable = checkTable(
        {QStringLiteral("Rabattgruppe"), QStringLiteral("Betroffene Artikel"), QStringLiteral("Hinweis")},
        tabs);
    sampleTable =
        checkTable({QStringLiteral("Artikelnummer"), QStringLiteral("Listenpreis (vorl.)"),
                    QStringLiteral("Einheit"), QStringLiteral("Rabattgruppe"), QStringLiteral("Rabatt"),
                    QStringLiteral("EK (nur Modell)"), QStringLiteral("Preisbasis")},
                   tabs);
    tabs->addTab(missingTable, QStringLiteral("Artikel ohne Rabattsatz"));
    tabs->addTab(unknownTable, QStringLiteral("Unbekannte Rabattcodes"));
    tabs->addTab(sampleTable, QStringLiteral("Preisstichprobe"));
    layout->addWidget(tabs, 1);

    manualRateButton =
        new QPushButton(QStringLiteral("Fehlenden Rabattsatz fuer ausgewaehlte Gruppe eintragen ..."), this);
    layout->addWidget(manualRateButton);
    auto *groupNote = new QLabel(
        QStringLiteral(
            "WARENGRUPPEN: In den bisher untersuchten DATANORM.001-A-Saetzen ist Feld 12 eine "
            "Preisgruppe (z. B. A10 / A12), keine bestaetigte Warengruppe. Daher wurden keine "
            "Warengruppen automatisch erfunden. Fuer eine fachlich korrekte Zuordnung benoetigen wir "
            "eine passende Warengruppenquelle (z. B. eine WRG-Datei) oder eine verifizierte "
            "Datenfelddefinition des Lieferanten."),
        this);
    groupNote->setWordWrap(true);
    layout->addWidget(groupNote);
    auto *exportButton = new QPushButton(QStringLiteral("Aktuelle Tabelle als CSV speichern ..."), this);
    layout->addWidget(exportButton);
    auto *closeButton = new QPushButton(QStringLiteral("Schliessen"), this);
    layout->addWidget(closeButton);

    connect(manualRateButton, &QPushButton::clicked, this, [this] { enterManualDiscountRate(); });
    // The table is looked up at the moment of the click, so the export follows the tab that is
    // open then.
    connect(exportButton, &QPushButton::clicked, this, [this] { exportCheckListCsv(tabs, this); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(tabs, &QTabWidget::currentChanged, this, [this] { updateManualRateButton(); });
    // The selection and the current row can change independently in Qt, and the button state
    // depends on the current row, so both signals are connected.
    connect(unknownTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateManualRateButton(); });
    connect(unknownTable->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { updateManualRateButton(); });
    // The first tab became current before the signals were connected, so the initial state has to
    // be set by hand; it comes out disabled.
    updateManualRateButton();
}

// Meant for one run on a fresh dialog, since it does not clear the tables. The first failing read
// stops the rest, and success is judged by m_error alone, so a reader that fails has to leave a
// text there.
bool DnCheckDetails::fillAll()
{
    m_error.clear();
    if (fillMissingRates() && fillUnknownCodes())
        fillPriceSample();
    updateManualRateButton();
    return m_error.isEmpty();
}

// Rows are added only after the whole list has been read, so a failed read leaves the table
// unchanged.
bool DnCheckDetails::fillMissingRates()
{
    QList<DnMissingRateArticle> articles;
    if (!readDnMissingRateArticles(m_db, m_supplierId, &articles, &m_error))
        return false;
    // A price that is null gives an empty cell, which keeps an unknown price apart from a price of
    // 0.
    for (const DnMissingRateArticle &article : std::as_const(articles))
        appendTextRow(
            missingTable,
            {article.sku, article.description, article.discountGroup, article.priceGroup,
             article.priceCents.isNull() ? QString() : formatCentsDe(article.priceCents.toLongLong()),
             article.unit});
    fitColumns(missingTable);
    return true;
}

bool DnCheckDetails::fillUnknownCodes()
{
    QList<DnUnknownDiscountCode> codes;
    if (!readDnUnknownDiscountCodes(m_db, m_supplierId, &codes, &m_error))
        return false;
    // The code must stay in column 0 and the count in column 1, because enterManualDiscountRate
    // reads both back from the cells. The count is formatted for display and is not parsed again.
    for (const DnUnknownDiscountCode &code : std::as_const(codes))
        appendTextRow(unknownTable, {code.code, germanLocale().toString(code.articles), code.hint});
    fitColumns(unknownTable);
    return true;
}

// Returns nothing because no step depends on it; fillAll learns of a failure through m_error.
void DnCheckDetails::fillPriceSample()
{
    QList<DnPriceSampleRow> rows;
    if (!readDnPriceSample(m_db, m_supplierId, &rows, &m_error))
        return;
    // Missing values get words instead of numbers: a null rate reads as unknown, while a stored
    // rate of 0 is shown as a rate. The asterisk marks a purchase price that is only a model
    // value.
    for (const DnPriceSampleRow &sample : std::as_const(rows))
        appendTextRow(
            sampleTable,
            {
                sample.sku,
                sample.priceCents.isNull() ? QString() : formatCentsDe(sample.priceCents.toLongLong()),
                sample.unit,
                sample.discountGroup,
                sample.rateBp.isNull() ? QStringLiteral("Unbekannt") : dnRateText(sample.rateBp.toLongLong()),
                sample.modelCents.isValid()
                    ? formatCentsDe(sample.modelCents.toLongLong()) + QStringLiteral(" *")
                    : QStringLiteral("Nicht berechenbar"),
                sample.basisPlausible ? QStringLiteral("Plausibel, nicht freigegeben")
                                      : QStringLiteral("Ungeprueft"),
            });
    sampleTable->resizeColumnsToContents();
}

// An empty table has current row -1, so the button stays disabled there as well as on the other
// two tabs.
void DnCheckDetails::updateManualRateButton()
{
    manualRateButton->setEnabled(tabs->currentWidget() == unknownTable && unknownTable->currentRow() >= 0);
}

// Asks for the rate in a nested dialog and refreshes the tables once it has been stored. The code
// is taken from the current row of the unknown-code table, trimmed, and used both for display and
// for saving.
void DnCheckDetails::enterManualDiscountRate()
{
    const int row = unknownTable->currentRow();
    // The method checks the row itself instead of relying on the button state, since a row may be
    // missing or have no item in the first cell.
    if (row < 0 || !unknownTable->item(row, 0))
        return;
    const QString code = unknownTable->item(row, 0)->text().trimmed();
    if (code.isEmpty())
        return;
    // Only informative, so a missing count becomes a question mark and does not stop the entry.
    const QTableWidgetItem *countItem = unknownTable->item(row, 1);
    const QString countText = countItem ? countItem->text() : QStringLiteral("?");

    QDialog rateDialog(this);
    rateDialog.setObjectName(QStringLiteral("tl_dn_manual_rate"));
    rateDialog.setWindowTitle(QStringLiteral("Manuellen Rabattsatz hinterlegen – ") + code);
    auto *layout = new QVBoxLayout(&rateDialog);
    // Passing both strings in one arg call replaces the placeholders in a single pass. With
    // chained calls, a code containing %2 would itself be treated as a placeholder.
    auto *label = new QLabel(
        QStringLiteral("Rabattgruppe: %1\nBetroffene Artikel: %2\n\nNur einen vom Lieferanten bestaetigten "
                       "Rabattsatz eingeben. Die Originaldaten aus DATANORM.RAB werden nicht geaendert. Die "
                       "Einkaufspreise bleiben vorlaeufig.")
            .arg(code, countText),
        &rateDialog);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    auto *form = new QFormLayout;
    auto *rateSpin = new QDoubleSpinBox(&rateDialog);
    // Two decimals match the whole hundredths that are stored, so no typed digit is lost in the
    // conversion.
    rateSpin->setRange(0, 100);
    rateSpin->setDecimals(2);
    rateSpin->setSingleStep(0.5);
    rateSpin->setSuffix(QStringLiteral(" %"));
    rateSpin->setValue(0);
    form->addRow(QStringLiteral("Bestaetigter Lieferantenrabatt"), rateSpin);
    layout->addLayout(form);
    auto *confirmed = new QCheckBox(
        QStringLiteral("Ich habe diesen Rabattsatz anhand der Lieferantenkonditionen geprueft."),
        &rateDialog);
    layout->addWidget(confirmed);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, &rateDialog);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Rabattsatz speichern"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, &rateDialog, &QDialog::reject);
    // The save button does not close the dialog by itself; saveManualDiscountRate accepts it after
    // a successful write. The captured references stay valid because the dialog runs and ends
    // inside this method.
    connect(buttons, &QDialogButtonBox::accepted, &rateDialog, [&, code] {
        saveManualDiscountRate(confirmed, &rateDialog, m_db, m_supplierId, code, rateSpin);
    });
    // After a cancel nothing was stored, so the tables keep their rows.
    if (TlPrompt::execDialog(&rateDialog) != QDialog::Accepted)
        return;

    // Old error text and rows must go before the refill. The sample table is emptied and not read
    // again, because its model prices were read before the new rate existed.
    m_error.clear();
    clearTable(missingTable);
    clearTable(unknownTable);
    clearTable(sampleTable);
    if (fillMissingRates() && fillUnknownCodes()) {
        introLabel->setText(
            QStringLiteral("Manueller Rabattsatz fuer Gruppe ") + code +
            QStringLiteral(" gespeichert. Die fehlenden Rabattzuordnungen wurden aktualisiert. Die "
                           "Preisstichprobe wird nach erneutem Oeffnen aktualisiert. Preise bleiben "
                           "bis zur Pruefung der Preisbasis vorlaeufig."));
        TlPrompt::information(
            this, QStringLiteral("Gespeichert"),
            QStringLiteral("Der Rabatt wurde ausschliesslich fuer den ausgewaehlten Lieferanten "
                           "als manuelle Zuordnung gespeichert."));
    } else {
        // The rate is already stored at this point; only reading the lists again has failed.
        TlPrompt::warning(this, QStringLiteral("Pruefung"), m_error);
    }
    // Clearing the table dropped the current row, so the button state has to be worked out anew.
    updateManualRateButton();
}

// supplierBox only supplies the name for the title and must not be null. A failed read is reported
// on the parent, and the half-filled dialog is never opened.
void showCheckDetails(QWidget *parent, QComboBox *supplierBox, QSqlDatabase db, int supplierId)
{
    DnCheckDetails dialog(db, supplierId, supplierBox->currentText(), parent);
    if (!dialog.fillAll()) {
        TlPrompt::warning(parent, QStringLiteral("Datenbank"), dialog.errorText());
        return;
    }
    TlPrompt::execDialog(&dialog);
}

// Header and data cells both pass through here, so one quoting rule applies to the whole list.
QString quoteCheckListCell(const QString &text)
{
    return csvCell(text);
}

// Builds the whole text in memory, with semicolons between cells and a line feed after each line,
// the last included. The header is written first, so a table without rows still gives one line.
QString checkListCsvText(const QTableWidget *table)
{
    QString text;
    const auto appendLine = [&text](const QStringList &cells) {
        QStringList quoted;
        for (const QString &cell : cells)
            quoted << quoteCheckListCell(cell);
        text += quoted.join(QLatin1Char(';')) + QLatin1Char('\n');
    };
    appendLine(tableHeaderTexts(table));
    for (int row = 0; row < table->rowCount(); ++row)
        appendLine(tableRowTexts(table, row));
    return text;
}

void exportCheckListCsv(QTabWidget *tabs, QWidget *dialog)
{
    // The cast gives null when there is no current tab or its page is not a table, and the export
    // then ends without a message.
    auto *table = qobject_cast<QTableWidget *>(tabs->currentWidget());
    if (!table)
        return;
    const QString path = TlPrompt::saveFileName(dialog, QStringLiteral("Pruefliste exportieren"),
                                                QStringLiteral("DATANORM_Pruefliste.csv"),
                                                QStringLiteral("CSV-Dateien (*.csv)"));
    // An empty path means the user cancelled the file choice.
    if (path.isEmpty())
        return;
    TlStreamedFile file(path);
    QString reason;
    if (!file.open(&reason)) {
        TlPrompt::warning(dialog, QStringLiteral("Export"), reason);
        return;
    }
    QTextStream stream(&file);
    // The texts contain characters outside ASCII, such as the euro sign in a column header. The
    // stream writes no byte order mark unless told to.
    stream.setEncoding(QStringConverter::Utf8);
    stream << checkListCsvText(table);
    // QTextStream keeps text in its own buffer, so it must be flushed before the commit or the end
    // of the list could be missing from the file.
    stream.flush();
    // Success is reported only after the commit, not after the writing.
    if (!file.commit(&reason)) {
        TlPrompt::warning(dialog, QStringLiteral("Export"), fileWriteFailedText(reason));
        return;
    }
    TlPrompt::information(dialog, QStringLiteral("Export"), QStringLiteral("Pruefliste wurde gespeichert."));
}

void saveManualDiscountRate(QCheckBox *confirmed, QDialog *rateDialog, QSqlDatabase db, int supplierId,
                            const QString &code, QDoubleSpinBox *rateSpin)
{
    // Without the tick nothing is written and the dialog stays open with the typed rate.
    if (!confirmed->isChecked()) {
        TlPrompt::warning(rateDialog, QStringLiteral("Bestaetigung fehlt"),
                          QStringLiteral("Bitte den Rabatt erst mit den Lieferantenkonditionen abgleichen."));
        return;
    }
    QString error;
    // The percentage is passed on as whole hundredths: 12.5 % becomes 1250. The spin box starts at
    // 0, so an unchanged field is passed on as a rate of 0, not as missing.
    switch (storeManualDiscountRate(db, supplierId, code, hundredthsFromDecimal(rateSpin->value()), &error)) {
    case DnWriteResult::Written:
        // Accepting is the signal enterManualDiscountRate waits for before it refreshes the
        // tables.
        rateDialog->accept();
        return;
    // Both failure cases leave the dialog open, so the user can try again or cancel; they differ
    // only in the title of the message.
    case DnWriteResult::NotBegun:
        TlPrompt::critical(rateDialog, QStringLiteral("Datenbank"), error);
        return;
    case DnWriteResult::Failed:
        TlPrompt::critical(rateDialog, QStringLiteral("Speichern fehlgeschlagen"), error);
        return;
    }
}
