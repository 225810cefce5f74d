#include "datanorm/ui/dn_check_details.h"

#include "core/csv_cell.h"
#include "core/db_util.h"
#include "core/file_write.h"
#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "core/value_helpers.h"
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
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

const QString kJoin =
    QStringLiteral(" FROM datanorm_catalog c"
                   " LEFT JOIN supplier_discount_groups m ON m.supplier_id=c.supplier_id AND "
                   "m.discount_group=c.discount_group_raw"
                   " LEFT JOIN supplier_datanorm_discount_groups r ON r.supplier_id=c.supplier_id AND "
                   "r.discount_group=c.discount_group_raw"
                   " WHERE c.supplier_id=?");
// A code of blanks only is no code; any other code is matched exactly as stored.
const QString kMissing =
    QStringLiteral(" AND TRIM(c.discount_group_raw)<>'' AND m.discount_bp IS NULL AND r.discount_bp IS NULL");

const QString kMissingSql = QStringLiteral("SELECT c.supplier_sku,c.description,c.discount_group_raw,"
                                           "c.price_group_raw,c.price_cents,c.unit") +
                            kJoin + kMissing +
                            QStringLiteral(" ORDER BY c.discount_group_raw, c.supplier_sku LIMIT 10000");
const QString kUnknownSql =
    QStringLiteral("SELECT c.discount_group_raw, COUNT(*) AS n, 'Kein zugeordneter Rabatt in den vorhandenen "
                   "Tabellen'") +
    kJoin + kMissing +
    QStringLiteral(" GROUP BY c.discount_group_raw ORDER BY n DESC, c.discount_group_raw ASC");
const QString kSampleSql = QStringLiteral("SELECT c.supplier_sku,c.price_cents,c.unit,c.discount_group_raw,"
                                          "COALESCE(m.discount_bp,r.discount_bp),c.raw_record") +
                           kJoin + QStringLiteral(" ORDER BY c.supplier_sku LIMIT 150");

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

void clearTable(QTableWidget *table)
{
    table->setRowCount(0);
}

} // namespace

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
    connect(exportButton, &QPushButton::clicked, this, [this] { exportCheckListCsv(tabs, this); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(tabs, &QTabWidget::currentChanged, this, [this] { updateManualRateButton(); });
    connect(unknownTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateManualRateButton(); });
    connect(unknownTable->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { updateManualRateButton(); });
    updateManualRateButton();
}

bool DnCheckDetails::fillAll()
{
    m_error.clear();
    fillCheckTable(missingTable, kMissingSql);
    if (m_error.isEmpty())
        fillCheckTable(unknownTable, kUnknownSql);
    if (m_error.isEmpty())
        fillPriceSample();
    updateManualRateButton();
    return m_error.isEmpty();
}

bool DnCheckDetails::querySupplier(QSqlQuery &query, const QString &sql)
{
    if (!prepareQuery(query, sql, &m_error))
        return false;
    query.addBindValue(m_supplierId);
    return execPrepared(query, &m_error);
}

void DnCheckDetails::fillCheckTable(QTableWidget *table, const QString &sql)
{
    QSqlQuery query(m_db);
    if (!querySupplier(query, sql))
        return;
    while (query.next()) {
        const int row = table->rowCount();
        table->insertRow(row);
        for (int column = 0; column < table->columnCount(); ++column) {
            QString text = query.value(column).toString();
            if (table == missingTable && column == 4)
                text = query.isNull(4) ? QString() : formatCentsDe(query.value(4).toLongLong());
            else if (table == unknownTable && column == 1)
                text = germanLocale().toString(query.value(1).toLongLong());
            table->setItem(row, column, new QTableWidgetItem(text));
        }
    }
    table->resizeColumnsToContents();
    if (table->columnCount() > 1)
        table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
}

void DnCheckDetails::fillPriceSample()
{
    QSqlQuery query(m_db);
    if (!querySupplier(query, kSampleSql))
        return;
    while (query.next()) {
        const bool hasPrice = !query.isNull(1);
        const qint64 listCents = query.value(1).toLongLong();
        const QVariant rate = query.isNull(4) ? QVariant() : QVariant(query.value(4).toLongLong());
        const bool plausible = dnPriceBasisConfirmed(query.value(5).toString());
        const bool computable = hasPrice && dnRateUsable(rate) && plausible;
        const QStringList cells = {
            query.value(0).toString(),
            hasPrice ? formatCentsDe(listCents) : QString(),
            query.value(2).toString(),
            query.value(3).toString(),
            rate.isNull() ? QStringLiteral("Unbekannt") : dnRateText(rate.toLongLong()),
            computable ? formatCentsDe(dnDiscountedCents(listCents, rate.toLongLong())) + QStringLiteral(" *")
                       : QStringLiteral("Nicht berechenbar"),
            plausible ? QStringLiteral("Plausibel, nicht freigegeben") : QStringLiteral("Ungeprueft"),
        };
        const int row = sampleTable->rowCount();
        sampleTable->insertRow(row);
        for (int column = 0; column < cells.size(); ++column)
            sampleTable->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    sampleTable->resizeColumnsToContents();
}

void DnCheckDetails::updateManualRateButton()
{
    manualRateButton->setEnabled(tabs->currentWidget() == unknownTable && unknownTable->currentRow() >= 0);
}

void DnCheckDetails::enterManualDiscountRate()
{
    const int row = unknownTable->currentRow();
    if (row < 0 || !unknownTable->item(row, 0))
        return;
    const QString code = unknownTable->item(row, 0)->text().trimmed();
    if (code.isEmpty())
        return;
    const QTableWidgetItem *countItem = unknownTable->item(row, 1);
    const QString countText = countItem ? countItem->text() : QStringLiteral("?");

    QDialog rateDialog(this);
    rateDialog.setObjectName(QStringLiteral("tl_dn_manual_rate"));
    rateDialog.setWindowTitle(QStringLiteral("Manuellen Rabattsatz hinterlegen – ") + code);
    auto *layout = new QVBoxLayout(&rateDialog);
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
    connect(buttons, &QDialogButtonBox::accepted, &rateDialog, [&, code] {
        saveManualDiscountRate(confirmed, &rateDialog, m_db, m_supplierId, code, rateSpin);
    });
    if (TlPrompt::execDialog(&rateDialog) != QDialog::Accepted)
        return;

    m_error.clear();
    clearTable(missingTable);
    clearTable(unknownTable);
    clearTable(sampleTable);
    fillCheckTable(missingTable, kMissingSql);
    if (m_error.isEmpty())
        fillCheckTable(unknownTable, kUnknownSql);
    if (m_error.isEmpty()) {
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
        TlPrompt::warning(this, QStringLiteral("Pruefung"), m_error);
    }
    updateManualRateButton();
}

void showCheckDetails(QWidget *parent, QComboBox *supplierBox, QSqlDatabase db, int supplierId)
{
    DnCheckDetails dialog(db, supplierId, supplierBox->currentText(), parent);
    if (!dialog.fillAll()) {
        TlPrompt::warning(parent, QStringLiteral("Datenbank"), dialog.errorText());
        return;
    }
    TlPrompt::execDialog(&dialog);
}

QString quoteCheckListCell(const QString &text)
{
    return csvCell(text);
}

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
    auto *table = qobject_cast<QTableWidget *>(tabs->currentWidget());
    if (!table)
        return;
    const QString path = TlPrompt::saveFileName(dialog, QStringLiteral("Pruefliste exportieren"),
                                                QStringLiteral("DATANORM_Pruefliste.csv"),
                                                QStringLiteral("CSV-Dateien (*.csv)"));
    if (path.isEmpty())
        return;
    TlStreamedFile file(path);
    QString reason;
    if (!file.open(&reason)) {
        TlPrompt::warning(dialog, QStringLiteral("Export"), reason);
        return;
    }
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    stream << checkListCsvText(table);
    stream.flush();
    if (!file.commit(&reason)) {
        TlPrompt::warning(dialog, QStringLiteral("Export"), fileWriteFailedText(reason));
        return;
    }
    TlPrompt::information(dialog, QStringLiteral("Export"), QStringLiteral("Pruefliste wurde gespeichert."));
}

void saveManualDiscountRate(QCheckBox *confirmed, QDialog *rateDialog, QSqlDatabase db, int supplierId,
                            const QString &code, QDoubleSpinBox *rateSpin)
{
    if (!confirmed->isChecked()) {
        TlPrompt::warning(rateDialog, QStringLiteral("Bestaetigung fehlt"),
                          QStringLiteral("Bitte den Rabatt erst mit den Lieferantenkonditionen abgleichen."));
        return;
    }
    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        TlPrompt::critical(rateDialog, QStringLiteral("Datenbank"), transaction.errorText());
        return;
    }
    const qint64 rateBp = hundredthsFromDecimal(rateSpin->value());
    QSqlQuery query(db);
    QString error;
    if (prepareQuery(
            query,
            QStringLiteral("INSERT INTO supplier_discount_groups(supplier_id,discount_group,discount_bp) "
                           "VALUES(?,?,?) ON CONFLICT(supplier_id,discount_group) DO UPDATE SET "
                           "discount_bp=excluded.discount_bp"),
            &error)) {
        query.addBindValue(supplierId);
        query.addBindValue(code);
        query.addBindValue(rateBp);
        if (!query.exec())
            error = query.lastError().text();
        else
            transaction.commit(&error);
    }
    if (!error.isEmpty()) {
        TlPrompt::critical(rateDialog, QStringLiteral("Speichern fehlgeschlagen"), error);
        return;
    }
    rateDialog->accept();
}
