/*
 * Builds the tax page and fills it from a single call of evaluateTax. Basis, period and reference
 * date are the inputs; a change to any of them, or the refresh button, runs
 * refreshTaxEvaluation(), which replaces the summary, sums, details and notes. The basis is also
 * stored in the profile settings and restored when the page is built. The export menu works on the
 * finished widgets, so exportAllowed is false during a refresh and takes the evaluation's value
 * only after everything is filled.
 */
#include "payments/ui/tax_overview_widget.h"

#include "core/settings.h"
#include "core/ui/column_fit.h"
#include "core/ui/table_fill.h"
#include "core/value_helpers.h"
#include "payments/ui/tax_export_page.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

void setUpTable(QTableWidget *table, const QStringList &headers, const QList<int> &widths, int minimumWidth,
                bool lastStretches)
{
    // The columns must exist before the loop below sets modes and widths, since a header has no
    // section to set before that.
    table->setColumnCount(headers.size());
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->setVisible(false);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    table->setWordWrap(false);
    QHeaderView *header = table->horizontalHeader();
    header->setMinimumSectionSize(minimumWidth);
    header->setStretchLastSection(lastStretches);
    // The list of widths may be shorter than the headers. The sums table gives three widths for
    // four columns and sets the mode of the last one itself.
    for (int column = 0; column < widths.size(); ++column) {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        table->setColumnWidth(column, widths.at(column));
    }
}

// Right-aligned so that the amounts line up. The caller hands the item to a table, which then owns
// it.
QTableWidgetItem *moneyItem(qint64 cents)
{
    auto *item = new QTableWidgetItem(formatCentsDe(cents));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

int storedTaxAssessmentMode()
{
    TlProfileSettings settings;
    bool ok = false;
    const int mode = settings.value(QStringLiteral("tax/assessment_mode"), 0).toInt(&ok);
    // Anything but a clean 1 becomes 0: a missing entry, a text such as "abc" (ok is false) and a
    // 2 all give accrual. The result is therefore always a valid index for basisBox.
    return ok && mode == 1 ? 1 : 0;
}

void storeTaxAssessmentMode(int mode)
{
    TlProfileSettings settings;
    settings.setValue(QStringLiteral("tax/assessment_mode"), mode);
}

// In the initializer the outer name is the member and the inner one the parameter. QSqlDatabase is
// a handle, so the copy works on the same connection as the caller's.
TlTaxOverviewWidget::TlTaxOverviewWidget(QSqlDatabase connection, QWidget *parent, bool fillNow)
    : QWidget(parent), connection(connection), locale(QLocale::German, QLocale::Germany)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);

    auto *grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    basisBox = new QComboBox(this);
    basisBox->addItems({QStringLiteral("Sollversteuerung (Leistungsdatum)"),
                        QStringLiteral("Istversteuerung (Zahlungseingang)")});
    periodBox = new QComboBox(this);
    periodBox->addItems({QStringLiteral("Monat"), QStringLiteral("Quartal"), QStringLiteral("Jahr")});
    periodBox->setCurrentIndex(0);
    referenceDate = new QDateEdit(QDate::currentDate(), this);
    referenceDate->setCalendarPopup(true);
    referenceDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    auto *basisLabel = new QLabel(QStringLiteral("Versteuerungsart:"), this);
    auto *periodLabel = new QLabel(QStringLiteral("Zeitraum:"), this);
    auto *dateLabel = new QLabel(QStringLiteral("Bezugsdatum:"), this);
    basisLabel->setBuddy(basisBox);
    periodLabel->setBuddy(periodBox);
    dateLabel->setBuddy(referenceDate);
    grid->addWidget(basisLabel, 0, 0);
    grid->addWidget(basisBox, 0, 1);
    grid->addWidget(periodLabel, 1, 0);
    grid->addWidget(periodBox, 1, 1);
    grid->addWidget(dateLabel, 1, 2);
    grid->addWidget(referenceDate, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);
    layout->addLayout(grid);

    auto *buttons = new QHBoxLayout();
    auto *refreshButton = new QPushButton(QStringLiteral("Auswertung aktualisieren"), this);
    refreshButton->setMinimumHeight(38);
    auto *exportButton = new QPushButton(QStringLiteral("Export"), this);
    // The button does not take ownership through setMenu, so the parent given here is what deletes
    // the menu.
    auto *exportMenu = new QMenu(exportButton);
    // An entry with an empty text stands for a separator. Its function is empty too and must not
    // be connected, because calling an empty std::function throws.
    const std::pair<QString, std::function<void()>> entries[] = {
        {QStringLiteral("PDF speichern …"), [this] { exportTaxPdf(this); }},
        {QStringLiteral("CSV speichern …"), [this] { exportTaxCsv(this); }},
        {QString(), {}},
        {QStringLiteral("Gespeicherte PDF anzeigen …"),
         [this] { openStoredTaxExport(this, QStringLiteral("pdf")); }},
        {QStringLiteral("Gespeicherte CSV anzeigen …"),
         [this] { openStoredTaxExport(this, QStringLiteral("csv")); }},
        {QStringLiteral("Ausgabeordner öffnen"), [this] { openTaxExportFolder(this); }}};
    for (const auto &[entry, run] : entries) {
        if (entry.isEmpty()) {
            exportMenu->addSeparator();
            continue;
        }
        QAction *action = exportMenu->addAction(entry);
        // The connection keeps its own copy of the function, so it outlives the local array.
        connect(action, &QAction::triggered, this, run);
    }
    exportButton->setMenu(exportMenu);
    buttons->addWidget(refreshButton);
    buttons->addWidget(exportButton);
    buttons->addStretch();
    layout->addLayout(buttons);

    summaryLabel = new QLabel(this);
    summaryLabel->setTextFormat(Qt::PlainText);
    summaryLabel->setWordWrap(true);
    summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summaryLabel->setStyleSheet(
        QStringLiteral("font-weight:600;color:#142B46;padding:9px;background:#E2EBF6;border-radius:5px;"));
    layout->addWidget(summaryLabel);

    auto *tabs = new QTabWidget(this);
    tabs->setDocumentMode(true);
    sumsTable = new QTableWidget(this);
    setUpTable(sumsTable,
               {QStringLiteral("Steuerart"), QStringLiteral("Netto"), QStringLiteral("Steuerbetrag"),
                QStringLiteral("Hinweis")},
               {230, 130, 145}, 90, false);
    // Done after setUpTable, when column 3 exists. The note takes the remaining width while the
    // three columns before it can be resized by hand.
    sumsTable->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    tabs->addTab(sumsTable, QStringLiteral("Steuersummen"));
    detailTable = new QTableWidget(this);
    setUpTable(detailTable,
               {QStringLiteral("Art"), QStringLiteral("Datum"), QStringLiteral("Belegnummer"),
                QStringLiteral("Kunde / Lieferant"), QStringLiteral("Netto"), QStringLiteral("Steuer"),
                QStringLiteral("Berechnungsgrundlage")},
               {140, 100, 130, 200, 105, 105, 230}, 75, true);
    detailTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Beside the details panel all seven columns stay in view: kind, partner and basis give way,
    // date, document number and amounts stay whole.
    fitColumnsToView(detailTable, {0, 3, 6});
    tabs->addTab(detailTable, QStringLiteral("Einzelbelege und Zahlungen"));
    auto *notesArea = new QScrollArea(this);
    // Lets the label follow the width of the area, so long notes wrap and scroll only downwards.
    notesArea->setWidgetResizable(true);
    notesLabel = new QLabel(notesArea);
    notesLabel->setTextFormat(Qt::PlainText);
    notesLabel->setWordWrap(true);
    notesLabel->setMargin(14);
    notesLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    notesLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notesArea->setWidget(notesLabel);
    tabs->addTab(notesArea, QStringLiteral("Berechnungshinweise"));
    layout->addWidget(tabs, 1);

    // Set before the signal is connected, so opening the page stores nothing.
    basisBox->setCurrentIndex(storedTaxAssessmentMode());
    // Storing comes before the refresh. Only this choice is kept; period and reference date start
    // again at month and today.
    connect(basisBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        storeTaxAssessmentMode(index == 1 ? 1 : 0);
        refreshTaxEvaluation();
    });
    connect(periodBox, &QComboBox::currentIndexChanged, this, [this] { refreshTaxEvaluation(); });
    connect(referenceDate, &QDateEdit::dateChanged, this, [this] { refreshTaxEvaluation(); });
    connect(refreshButton, &QPushButton::clicked, this, [this] { refreshTaxEvaluation(); });

    // Last, because the refresh reads the three inputs, including the restored basis, and writes
    // to labels and tables that must exist by now.
    if (fillNow)
        refreshTaxEvaluation();
}

TlTaxOverviewWidget::~TlTaxOverviewWidget() = default;

TaxBasis TlTaxOverviewWidget::basis() const
{
    // Index 1 is cash; any other value, even -1 for no selection, counts as accrual.
    return basisBox->currentIndex() == 1 ? TaxBasis::Cash : TaxBasis::Accrual;
}

std::pair<QString, QString> TlTaxOverviewWidget::taxPeriodBounds() const
{
    // The leading :: picks the free function. Without it the name would find this method, which
    // takes no arguments, and the call would not compile.
    return ::taxPeriodBounds(periodBox->currentIndex(), referenceDate->date());
}

QString TlTaxOverviewWidget::taxPeriodText() const
{
    const auto [start, end] = taxPeriodBounds();
    return ::taxPeriodText(start, end);
}

// Inserts at row and moves row on, so the caller can pass one counter through a series of calls:
// starting at 0, two sums land in rows 0 and 1 and leave it at 2. The value must not exceed the
// current row count, since QTableWidget ignores an insert beyond the end.
void TlTaxOverviewWidget::addTaxSummaryRow(int &row, const QString &label, qint64 netCents, qint64 taxCents,
                                           const QString &note)
{
    sumsTable->insertRow(row);
    sumsTable->setItem(row, 0, new QTableWidgetItem(label));
    sumsTable->setItem(row, 1, moneyItem(netCents));
    sumsTable->setItem(row, 2, moneyItem(taxCents));
    sumsTable->setItem(row, 3, new QTableWidgetItem(note));
    ++row;
}

void TlTaxOverviewWidget::refreshTaxEvaluation()
{
    // Withdrawn first, so the early return for an unusable connection leaves the page without
    // permission to export.
    exportAllowed = false;
    sumsTable->setRowCount(0);
    detailRows.clear();

    const auto [start, end] = taxPeriodBounds();
    const TaxEvaluation evaluation = evaluateTax(connection, basis(), start, end);
    // Set before the connection is checked, so the evaluation's summary is shown in that case as
    // well.
    summaryLabel->setText(evaluation.summary);
    if (!evaluation.connectionUsable)
        return;

    int row = 0;
    for (const TaxSummaryRow &sum : evaluation.sums)
        addTaxSummaryRow(row, sum.label, sum.net, sum.tax, sum.note);

    // Kept in the same order as the table: row i of detailTable shows detailRows.at(i).
    detailRows = evaluation.details;
    {
        // A month of a large business has a thousand rows: filled in one pass.
        TlTableFill fill(detailTable, int(detailRows.size()));
        for (int i = 0; i < detailRows.size(); ++i) {
            const TaxDetailRow &detail = detailRows.at(i);
            fill.cell(i, 0, detail.kind);
            fill.cell(i, 1, detail.date);
            fill.cell(i, 2, detail.number);
            fill.cell(i, 3, detail.counterpart);
            // cell() returns the item it filled, which allows the alignment to be set without
            // looking the cell up again.
            fill.cell(i, 4, formatCentsDe(detail.net))->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            fill.cell(i, 5, formatCentsDe(detail.tax))->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            fill.cell(i, 6, detail.basis);
        }
    }
    notesLabel->setText(evaluation.notes.join(QLatin1Char('\n')));
    // Set only now that tables and notes belong to the same evaluation, because the exports read
    // these widgets. It can still be false although the connection was usable.
    exportAllowed = evaluation.exportAllowed;
    sumsTable->scrollToTop();
    detailTable->scrollToTop();
}
