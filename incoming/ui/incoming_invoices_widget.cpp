/*
 * Shows the recorded incoming invoices in a table and, below it, the input tax of a chosen period.
 * The constructor builds the controls, wires them, checks the schema and then fills the list, and
 * the load and summary methods do nothing while schemaReady is false. A reload reads the rows,
 * rebuilds the table and ends by refreshing the summary, which can also be refreshed alone when
 * the period changes. The invoice id is kept in the first cell of a row, and editing, payments and
 * receipt opening find their invoice through selectedRowId.
 */
#include "incoming/ui/incoming_invoices_widget.h"

#include "core/prompt.h"
#include "core/value_helpers.h"
#include "incoming/incoming_list.h"
#include "incoming/incoming_payments.h"
#include "incoming/incoming_store.h"
#include "incoming/ui/incoming_editor.h"
#include "incoming/ui/incoming_payments_dialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

QString isoToDisplayDate(const QString &isoDate)
{
    const QDate date = QDate::fromString(isoDate, Qt::ISODate);
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// The suffix is lowered before the check, so "SCAN.PDF" is tested as "pdf". A directory or a
// missing file fails at isFile, whatever its name ends in.
bool isOpenableReceipt(const QString &path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && isReceiptSuffix(info.suffix().toLower());
}

TlIncomingInvoicesWidget::TlIncomingInvoicesWidget(QSqlDatabase connection, QWidget *parent, bool fillNow)
    : QWidget(parent), connection(connection)
{
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout();
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    for (int column = 0; column < 3; ++column)
        grid->setColumnStretch(column, 1);
    const auto addButton = [this, grid](const QString &text, int row, int column) {
        auto *button = new QPushButton(text, this);
        button->setMinimumSize(150, 34);
        grid->addWidget(button, row, column);
        return button;
    };
    QPushButton *newButton = addButton(QStringLiteral("+ Eingangsrechnung erfassen"), 0, 0);
    newButton->setObjectName(QStringLiteral("primaryButton"));
    QPushButton *editButton = addButton(QStringLiteral("Bearbeiten"), 0, 1);
    QPushButton *paymentsButton = addButton(QStringLiteral("Zahlungen verwalten"), 1, 0);
    QPushButton *receiptButton = addButton(QStringLiteral("Beleg öffnen"), 1, 1);
    QPushButton *reloadButton = addButton(QStringLiteral("Aktualisieren"), 1, 2);
    layout->addLayout(grid);

    // The columns are known by position: reloadIncomingInvoices writes cells 0 to 10 and
    // fitIncomingColumns holds one width for each. Adding or moving a column means changing all
    // three places together.
    table = new QTableWidget(0, 11, this);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Lieferant"), QStringLiteral("Rechnungsnr."), QStringLiteral("Rechnungsdatum"),
         QStringLiteral("Fällig"), QStringLiteral("Netto"), QStringLiteral("Vorsteuer"),
         QStringLiteral("Brutto"), QStringLiteral("Bezahlt"), QStringLiteral("Restbetrag"),
         QStringLiteral("Status"), QStringLiteral("Beleg")});
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(false);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setWordWrap(false);
    table->setMinimumHeight(230);
    table->horizontalHeader()->setMinimumSectionSize(58);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setSectionsMovable(false);
    table->verticalHeader()->hide();
    layout->addWidget(table, 1);

    auto *summaryBox =
        new QGroupBox(QStringLiteral("Vorsteuerübersicht (nur erfasste Eingangsbelege)"), this);
    auto *summaryRow = new QHBoxLayout(summaryBox);
    summaryRow->addWidget(new QLabel(QStringLiteral("Zeitraum:"), summaryBox));
    periodBox = new QComboBox(summaryBox);
    periodBox->addItems({QStringLiteral("Monat"), QStringLiteral("Quartal"), QStringLiteral("Jahr")});
    summaryRow->addWidget(periodBox);
    periodDate = new QDateEdit(QDate::currentDate(), summaryBox);
    periodDate->setCalendarPopup(true);
    periodDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    summaryRow->addWidget(periodDate);
    summaryRow->addSpacing(18);
    summaryLabel = new QLabel(summaryBox);
    summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summaryRow->addWidget(summaryLabel, 1);
    layout->addWidget(summaryBox);

    auto *note = new QLabel(
        QStringLiteral(
            "Hinweis: Diese Auswertung zeigt nur die in Tolvanis erfasste Vorsteuer. Sie ist keine "
            "Umsatzsteuer-Voranmeldung. Belege und Vorsteuerabzug bitte steuerlich prüfen."),
        this);
    note->setWordWrap(true);
    layout->addWidget(note);

    // Shared by the button and the double click. The id check matters because the editor takes an
    // id below 1 as a request for a new invoice, so without it "Bearbeiten" with no row chosen
    // would open an empty entry.
    const auto edit = [this] {
        const int id = selectedRowId();
        if (id > 0)
            editIncomingInvoice(this, id);
    };
    connect(newButton, &QPushButton::clicked, this, [this] { editIncomingInvoice(this, -1); });
    connect(editButton, &QPushButton::clicked, this, edit);
    connect(table, &QTableWidget::cellDoubleClicked, this, edit);
    connect(paymentsButton, &QPushButton::clicked, this, [this] { manageIncomingPayments(this); });
    connect(receiptButton, &QPushButton::clicked, this, [this] { openReceiptFile(); });
    connect(reloadButton, &QPushButton::clicked, this, [this] { reloadIncomingInvoices(); });
    // Connected after the box has its items, as filling an empty combo box already changes its
    // index and would ask for a summary too early.
    connect(periodBox, &QComboBox::currentIndexChanged, this, [this] { updateInputTaxSummary(); });
    connect(periodDate, &QDateEdit::dateChanged, this, [this] { updateInputTaxSummary(); });

    // Has to come before the first fill: reloadIncomingInvoices and updateInputTaxSummary return
    // at once while this flag is false.
    schemaReady = ensureIncomingSchema(this, connection);
    if (fillNow)
        reloadIncomingInvoices();
    // Put off to the event loop, because the viewport has no final width before the layout has
    // run. With the page as context object, the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] { fitIncomingColumns(); });
}

TlIncomingInvoicesWidget::~TlIncomingInvoicesWidget() = default;

void TlIncomingInvoicesWidget::reloadIncomingInvoices()
{
    if (!schemaReady)
        return;
    QList<IncomingInvoiceRow> rows;
    QString error;
    // Rows are read into a local list first, so a failed read leaves the table as it was. The
    // current date is passed along with the query, so what depends on it is worked out anew at
    // each reload.
    if (!loadIncomingInvoiceRows(connection, QDate::currentDate(), &rows, &error)) {
        TlPrompt::warning(this, QStringLiteral("Eingangsrechnungen"), error);
        return;
    }
    // Dropping the rows also deletes their items and ends the selection, so an id needed after a
    // reload must be taken before it.
    table->setRowCount(0);
    for (const IncomingInvoiceRow &invoice : rows) {
        const int row = table->rowCount();
        table->insertRow(row);
        auto *supplier = new QTableWidgetItem(invoice.supplier);
        // The hidden id that selectedRowId reads back. It has to stay on column 0.
        supplier->setData(Qt::UserRole, int(invoice.id));
        table->setItem(row, 0, supplier);
        table->setItem(row, 1, new QTableWidgetItem(invoice.invoiceNumber));
        table->setItem(row, 2, new QTableWidgetItem(isoToDisplayDate(invoice.invoiceDate)));
        table->setItem(row, 3, new QTableWidgetItem(isoToDisplayDate(invoice.dueDate)));
        // The order must match the headings of columns 4 to 8: index 0 lands in column 4 (Netto),
        // index 4 in column 8 (Restbetrag).
        const qint64 amounts[] = {invoice.netCents, invoice.vatCents, invoice.grossCents, invoice.paidCents,
                                  invoice.restCents};
        for (int i = 0; i < 5; ++i) {
            auto *item = new QTableWidgetItem(formatCentsDe(amounts[i]));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(row, 4 + i, item);
        }
        table->setItem(row, 9, new QTableWidgetItem(invoice.state));
        table->setItem(
            row, 10,
            new QTableWidgetItem(invoice.hasReceipt ? QStringLiteral("Vorhanden") : QStringLiteral("—")));
    }
    updateInputTaxSummary();
}

void TlIncomingInvoicesWidget::updateInputTaxSummary()
{
    if (!schemaReady)
        return;
    QDate start;
    QDate end;
    // The index of the period box is passed as it is (0 Monat, 1 Quartal, 2 Jahr), so the order of
    // its items is part of the call.
    incomingSummaryPeriod(periodBox->currentIndex(), periodDate->date(), &start, &end);
    IncomingInputTaxSum sum;
    if (!loadIncomingInputTaxSum(connection, start, end, &sum)) {
        // Replaces the old figures, which would otherwise stand beside a period they do not belong
        // to.
        summaryLabel->setText(QStringLiteral("Auswertung derzeit nicht verfügbar."));
        return;
    }
    summaryLabel->setText(
        QStringLiteral("%1 Belege  |  Netto: %2  |  Vorsteuer: %3  |  Brutto: %4")
            .arg(sum.count)
            .arg(formatCentsDe(sum.netCents), formatCentsDe(sum.vatCents), formatCentsDe(sum.grossCents)));
}

// Gives each column its base width and hands spare room to four text columns in turn, each up to
// its cap. It sets the widths afresh, so one dragged by the user lasts until the next call.
void TlIncomingInvoicesWidget::fitIncomingColumns()
{
    if (!table || table->columnCount() != 11)
        return;
    int widths[11] = {175, 112, 120, 88, 84, 91, 88, 88, 103, 116, 66};
    // 1131 is the sum of the base widths above and must be changed with them. A viewport of 1333
    // leaves 1333 - 2 - 1131 = 200 to share: column 0 takes 105, column 1 takes 90, column 2 the
    // last 5 and column 9 nothing. Beyond 345, the sum of the caps, the rest stays blank; a narrow
    // viewport gives 0 and the table scrolls sideways.
    int extra = qMax(0, table->viewport()->width() - 2 - 1131);
    for (const auto &[column, cap] : {std::pair{0, 105}, {1, 90}, {2, 65}, {9, 85}}) {
        const int add = qMin(extra, cap);
        widths[column] += add;
        extra -= add;
    }
    for (int column = 0; column < 11; ++column)
        if (table->columnWidth(column) != widths[column])
            table->setColumnWidth(column, widths[column]);
}

void TlIncomingInvoicesWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Deferred, as the table inside the page may get its new size only after this event.
    QTimer::singleShot(0, this, [this] { fitIncomingColumns(); });
}

// Returns -1 without a current row, so callers test for an id above 0 before they use it.
int TlIncomingInvoicesWidget::selectedRowId() const
{
    const int row = table->currentRow();
    if (row < 0 || !table->item(row, 0))
        return -1;
    return table->item(row, 0)->data(Qt::UserRole).toInt();
}

void TlIncomingInvoicesWidget::openReceiptFile()
{
    const int id = selectedRowId();
    if (id <= 0)
        return;
    QString storedPath;
    // A failed read ends without a message, unlike a path that leads to no usable file.
    if (!readIncomingStoredPath(connection, id, &storedPath))
        return;
    const QString path = resolveReceiptPath(connection, storedPath);
    // Tests the resolved path, not the stored text, since the resolved one is what goes to the
    // desktop.
    if (!isOpenableReceipt(path)) {
        TlPrompt::information(
            this, QStringLiteral("Beleg"),
            QStringLiteral("Zu diesem Eintrag ist keine erreichbare Belegdatei hinterlegt."));
        return;
    }
    if (!TlDesktop::openUrl(QUrl::fromLocalFile(path)))
        TlPrompt::warning(this, QStringLiteral("Beleg"),
                          QStringLiteral("Datei konnte nicht geöffnet werden."));
}
