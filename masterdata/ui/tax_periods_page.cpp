/*
 * Builds the page where a company's tax status is entered for a date range, lists the stored
 * ranges, and can show that page in a modal window. The constructor creates the widgets and then
 * calls reloadTaxPeriods to fill the table. saveTaxPeriod reads the form, asks for confirmation,
 * writes through addTaxPeriod and calls reloadTaxPeriods again, so the table shows what the
 * database returned and not what the form holds. Both methods test the shared m_db handle first,
 * which lets the page be built without an open connection.
 */
#include "masterdata/ui/tax_periods_page.h"

#include "core/prompt.h"
#include "core/ui/enter_keys.h"
#include "core/ui/window_size.h"
#include "masterdata/tax_periods.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// The widgets are created without a parent; adding them to a layout that belongs to this page
// makes the page their owner. That is why the member pointers need no delete.
TlCompanyTaxV11::TlCompanyTaxV11(QSqlDatabase db, QWidget *parent) : QWidget(parent), m_db(db)
{
    setObjectName(QStringLiteral("tl_company_tax_v11"));
    setMinimumHeight(490);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(12);

    auto *intro = new QLabel(
        QStringLiteral("Steuerstatus des Unternehmens mit Gültigkeitszeitraum. Noch keine automatische "
                       "§-19-/§-13b-Rechnungserstellung. Für Kleinunternehmer-Zeiträume sperrt das bisherige "
                       "Ausstellungsverfahren vorsorglich die Rechnung."));
    intro->setWordWrap(true);
    intro->setMinimumHeight(52);
    layout->addWidget(intro);

    auto *form = new QFormLayout;
    form->setContentsMargins(0, 4, 0, 4);
    form->setVerticalSpacing(10);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);

    kindBox = new QComboBox;
    kindBox->setObjectName(QStringLiteral("tl_tax_kind_v11"));
    // The second argument is the code that saveTaxPeriod reads with currentData. The visible label
    // can be reworded freely, but another code changes what gets stored.
    kindBox->addItem(QStringLiteral("Regelbesteuerung"), QStringLiteral("regular"));
    kindBox->addItem(QStringLiteral("Kleinunternehmer nach § 19 UStG"), QStringLiteral("small"));
    kindBox->setMinimumHeight(32);
    form->addRow(QStringLiteral("Besteuerungsart:"), kindBox);

    auto makeDateEdit = [](const QString &name) {
        auto *edit = new QDateEdit(QDate::currentDate());
        edit->setObjectName(name);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        edit->setCalendarPopup(true);
        edit->setMinimumHeight(32);
        return edit;
    };
    fromEdit = makeDateEdit(QStringLiteral("tl_tax_from_v11"));
    form->addRow(QStringLiteral("Gültig ab:"), fromEdit);
    untilEdit = makeDateEdit(QStringLiteral("tl_tax_until_v11"));
    // Set by hand to match the ticked box below: setChecked(true) runs before the connect, so the
    // toggled handler does not see that first change.
    untilEdit->setEnabled(false);
    form->addRow(QStringLiteral("Gültig bis:"), untilEdit);

    openEndBox = new QCheckBox(QStringLiteral("Ohne festgelegtes Enddatum"));
    openEndBox->setObjectName(QStringLiteral("tl_tax_open_end_v11"));
    openEndBox->setChecked(true);
    openEndBox->setMinimumHeight(30);
    connect(openEndBox, &QCheckBox::toggled, untilEdit,
            [this](bool ticked) { untilEdit->setEnabled(!ticked); });
    form->addRow(QString(), openEndBox);
    layout->addLayout(form);

    auto *saveButton = new QPushButton(QStringLiteral("Neuen Steuerzeitraum speichern"));
    saveButton->setMinimumHeight(40);
    connect(saveButton, &QPushButton::clicked, this, [this] { saveTaxPeriod(); });
    layout->addWidget(saveButton);

    periodTable = new QTableWidget(0, 3);
    periodTable->setObjectName(QStringLiteral("tl_tax_periods_table_v11"));
    periodTable->setHorizontalHeaderLabels(
        {QStringLiteral("Von"), QStringLiteral("Bis"), QStringLiteral("Besteuerungsart")});
    periodTable->horizontalHeader()->setStretchLastSection(true);
    periodTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    periodTable->setMinimumHeight(155);
    layout->addWidget(periodTable);

    statusLabel = new QLabel;
    statusLabel->setObjectName(QStringLiteral("tl_tax_status_v11"));
    statusLabel->setWordWrap(true);
    statusLabel->setMinimumHeight(34);
    layout->addWidget(statusLabel);
    layout->addStretch();

    // Must come after periodTable and statusLabel exist, because reloadTaxPeriods writes to both
    // without a null check.
    reloadTaxPeriods();
    clearDefaultButtons(this);
}

TlCompanyTaxV11::~TlCompanyTaxV11() = default;

// Empties the table before anything can fail, so an early return leaves no outdated rows beside
// its message. The status label is set on every path.
void TlCompanyTaxV11::reloadTaxPeriods()
{
    periodTable->setRowCount(0);
    if (!m_db.isOpen()) {
        statusLabel->setText(QStringLiteral("Keine Datenbankverbindung."));
        return;
    }
    bool exists = false;
    QString error;
    if (!taxPeriodTableExists(m_db, &exists, &error) || !exists) {
        statusLabel->setText(QStringLiteral(
            "Noch keine Steuerzeiträume gespeichert. Bestehende Rechnungsfunktionen sind unverändert."));
        return;
    }
    QList<QStringList> rows;
    if (!loadTaxPeriodListRows(m_db, &rows, &error)) {
        statusLabel->setText(QStringLiteral("Ladefehler: ") + error);
        return;
    }
    for (const QStringList &cells : rows) {
        // The row count before the insert is the index of the new last row: 0 for the first
        // period, 1 for the second. This keeps the order in which the rows were loaded.
        const int row = periodTable->rowCount();
        periodTable->insertRow(row);
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            periodTable->setItem(row, column, item);
        }
    }
    statusLabel->setText(QStringLiteral("Gespeicherte Steuerzeiträume sind zunächst nur für die "
                                        "vorbereitende Steuerstatusprüfung vorgesehen."));
}

// Checks the connection, then the date order, then asks the user; the database is written only
// after all three. An early return leaves the form as it was, so the input can be corrected and
// saved again.
void TlCompanyTaxV11::saveTaxPeriod()
{
    const QString title = QStringLiteral("Steuerstatus");
    if (!m_db.isOpen()) {
        TlPrompt::warning(this, title, QStringLiteral("Die Datenbank ist nicht geöffnet."));
        return;
    }
    TaxPeriod period;
    period.validFrom = fromEdit->date();
    // With the box ticked the date in the disabled field is ignored, and validUntil keeps the
    // value a new TaxPeriod has.
    if (!openEndBox->isChecked())
        period.validUntil = untilEdit->date();
    period.taxKind = kindBox->currentData().toString();
    // The comparison runs only for a valid end date. A period of one day passes: 01.01.2026 to
    // 01.01.2026 is accepted, while an end on 31.12.2025 is turned down.
    if (period.validUntil.isValid() && period.validUntil < period.validFrom) {
        TlPrompt::warning(this, title, QStringLiteral("Das Enddatum liegt vor dem Beginn."));
        return;
    }
    // Any answer but Yes returns here, before the write.
    if (TlPrompt::question(
            this, QStringLiteral("Steuerstatus speichern"),
            QStringLiteral("Steuerstatus und Gültigkeitszeitraum als neuen Eintrag speichern?\n"
                           "Dies ist noch keine Freigabe der Steuerberechnung oder von "
                           "§ 13b-Rechnungen."),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    QString error;
    bool refused = false;
    if (!addTaxPeriod(m_db, period, &error, &refused)) {
        // addTaxPeriod reports through refused whether it turned the entry down, shown as a
        // warning, or failed in another way, shown as critical.
        if (refused)
            TlPrompt::warning(this, title, error);
        else
            TlPrompt::critical(this, title, error);
        return;
    }
    reloadTaxPeriods();
}

// The dialog lives on the stack and owns the page, so both are gone when this function returns.
void openTaxPeriodsWindow(QWidget *parent, QSqlDatabase db)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("tl_tax_periods_dialog_v11"));
    dialog.setWindowTitle(QStringLiteral("Lumetta | Besteuerungsart und Zeitraeume"));
    dialog.setModal(true);
    // Of the 630 minimum height, margins (32), spacing (10) and the button (36) leave 552 for the
    // page, which needs at least 490.
    dialog.setMinimumSize(820, 630);
    TlWindowSize::resizeWithin(&dialog, 1000, 720);
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    auto *page = new TlCompanyTaxV11(db, &dialog);
    layout->addWidget(page, 1);
    auto *closeButton = new QPushButton(QStringLiteral("Schliessen"));
    closeButton->setMinimumHeight(36);
    QObject::connect(closeButton, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(closeButton, 0, Qt::AlignRight);
    // Called again although the page's constructor did so, because the close button was added
    // later.
    clearDefaultButtons(&dialog);
    TlPrompt::execDialog(&dialog);
}
