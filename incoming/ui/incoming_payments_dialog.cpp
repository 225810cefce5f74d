/*
 * Lists the payments of one incoming invoice and lets the user add or delete them. Opening reads
 * the page's selected invoice, fills the dialog and runs it modally. A successful change is
 * followed by two reloads: first the dialog's own, which recounts the paid sum and the open rest,
 * then the page's, so that its amounts and state agree. Amounts are held as whole cents, and the
 * spin box is the one place where they become a floating-point value.
 */
#include "incoming/ui/incoming_payments_dialog.h"

#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "core/value_helpers.h"
#include "incoming/incoming_payments.h"
#include "incoming/ui/incoming_invoices_widget.h"
#include "payments/ui/payment_entry.h"

#include <QDateEdit>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The invoice data is copied in at opening and stays fixed; the rows and paidCents are renewed by
// reloadIncomingPayments. The dialog uses the page for its connection and to have its list
// reloaded.
class IncomingPaymentsDialog : public QDialog
{
public:
    IncomingPaymentsDialog(TlIncomingInvoicesWidget *page, qint64 invoiceId, qint64 grossCents,
                           const QString &supplier, const QString &number, const QDate &invoiceDate);

    bool reloadIncomingPayments();
    void addIncomingPayment();
    void deleteIncomingPayment();

    TlIncomingInvoicesWidget *page;
    // Held here rather than asked from the page again, because reloading the page's list rebuilds
    // its rows and loses the selection.
    qint64 invoiceId;
    qint64 grossCents;
    QDate invoiceDate;
    // Sum of the rows shown, set only by reloadIncomingPayments. The upper limit in
    // addIncomingPayment rests on it, so it must be renewed after each change.
    qint64 paidCents = 0;
    QLabel *summaryLabel = nullptr;
    QTableWidget *table = nullptr;
    QDateEdit *dateEdit = nullptr;
    TlAmountSpinBox *amountBox = nullptr;
    QLineEdit *noteEdit = nullptr;
    QPushButton *saveButton = nullptr;
    QPushButton *deleteButton = nullptr;
};

IncomingPaymentsDialog::IncomingPaymentsDialog(TlIncomingInvoicesWidget *page, qint64 invoiceId,
                                               qint64 grossCents, const QString &supplier,
                                               const QString &number, const QDate &invoiceDate)
    : QDialog(page), page(page), invoiceId(invoiceId), grossCents(grossCents), invoiceDate(invoiceDate)
{
    setWindowTitle(QStringLiteral("Zahlungen · %1").arg(number));
    TlWindowSize::resizeWithin(this, 730, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    auto *header = new QLabel(QStringLiteral("%1 · %2").arg(supplier, number), this);
    // Supplier and number are free text; with the label's automatic format, a name containing tags
    // could be rendered as markup.
    header->setTextFormat(Qt::PlainText);
    header->setWordWrap(true);
    layout->addWidget(header);
    summaryLabel = new QLabel(this);
    summaryLabel->setWordWrap(true);
    layout->addWidget(summaryLabel);

    table = new QTableWidget(0, 3, this);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Zahlungsdatum"), QStringLiteral("Betrag"), QStringLiteral("Notiz")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    table->setMinimumHeight(150);
    layout->addWidget(table, 1);

    auto *form = new QFormLayout();
    dateEdit = new QDateEdit(QDate::currentDate(), this);
    dateEdit->setCalendarPopup(true);
    dateEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    form->addRow(QStringLiteral("Zahlungsdatum:"), dateEdit);
    amountBox = new TlAmountSpinBox(this);
    amountBox->setDecimals(2);
    // The box cannot hold 0, so a settled invoice is shown by disabling it, not by an amount of
    // zero.
    amountBox->setRange(0.01, 999999999.99);
    amountBox->setSuffix(QStringLiteral(" €"));
    form->addRow(QStringLiteral("Zahlungsbetrag:"), amountBox);
    noteEdit = new QLineEdit(this);
    noteEdit->setPlaceholderText(QStringLiteral("z. B. Überweisung, Teilzahlung"));
    form->addRow(QStringLiteral("Notiz (optional):"), noteEdit);
    layout->addLayout(form);

    auto *buttons = new QHBoxLayout();
    saveButton = new QPushButton(QStringLiteral("Zahlung speichern"), this);
    saveButton->setObjectName(QStringLiteral("primaryButton"));
    deleteButton = new QPushButton(QStringLiteral("Ausgewählte Zahlung löschen"), this);
    auto *closeButton = new QPushButton(QStringLiteral("Schließen"), this);
    // No default button: Enter in the note field booked the payment at once.
    for (QPushButton *button : {saveButton, deleteButton, closeButton}) {
        button->setMinimumSize(160, 36);
        button->setAutoDefault(false);
    }
    buttons->addWidget(saveButton);
    buttons->addWidget(deleteButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    connect(saveButton, &QPushButton::clicked, this, [this] { addIncomingPayment(); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { deleteIncomingPayment(); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Returns false after a message when the rows cannot be read; table, sum and buttons then keep
// their former state, because they are touched only after the read.
bool IncomingPaymentsDialog::reloadIncomingPayments()
{
    QList<IncomingPaymentRow> payments;
    QString error;
    if (!loadIncomingPaymentRows(page->connection, invoiceId, &payments, &error)) {
        TlPrompt::warning(this, QStringLiteral("Zahlungen"), error);
        return false;
    }
    table->setRowCount(0);
    paidCents = 0;
    for (const IncomingPaymentRow &payment : payments) {
        const int row = table->rowCount();
        table->insertRow(row);
        const QDate date = QDate::fromString(payment.paidOn, Qt::ISODate);
        auto *dateItem =
            new QTableWidgetItem(date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString());
        // deleteIncomingPayment finds the payment by this id, so it must sit on column 0. An
        // unreadable date leaves the cell empty, but the id is still there.
        dateItem->setData(Qt::UserRole, payment.id);
        table->setItem(row, 0, dateItem);
        auto *amountItem = new QTableWidgetItem(formatCentsDe(payment.amountCents));
        amountItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, 1, amountItem);
        table->setItem(row, 2, new QTableWidgetItem(payment.note));
        paidCents += payment.amountCents;
    }
    // Clamped so that an overpaid invoice shows nothing open: 10000 cents gross with 12000 paid
    // gives 0, not -2000.
    const qint64 rest = qMax<qint64>(0, grossCents - paidCents);
    summaryLabel->setText(QStringLiteral("Rechnungsbetrag: %1    |    Bezahlt: %2    |    Offen: %3")
                              .arg(formatCentsDe(grossCents), formatCentsDe(paidCents), formatCentsDe(rest)));
    // Suggests the full rest: 11900 gross less 5000 paid is 6900 cents, entered as 69.00. With no
    // rest the old value stays, since 0 would be raised to the minimum of 0.01.
    if (rest > 0)
        amountBox->setValue(double(rest) / 100.0);
    amountBox->clearDroppedInput();
    // Nothing more can be booked once the rest is 0. Deleting a payment reloads and can open both
    // controls again.
    amountBox->setEnabled(rest > 0);
    saveButton->setEnabled(rest > 0);
    deleteButton->setEnabled(table->rowCount() > 0);
    return true;
}

// Checks the amount, asks about the date, books, and only then clears the note and reloads. A
// refusal or failure on the way leaves the entered values in place for another try.
void IncomingPaymentsDialog::addIncomingPayment()
{
    if (!amountTakenWhole(amountBox, QStringLiteral("Zahlungsbetrag")))
        return;
    // Rounded, not cut: 0.29 * 100.0 comes out just below 29 as a double, and a plain conversion
    // would book 28 cents.
    const qint64 cents = qRound64(amountBox->value() * 100.0);
    // With 11900 gross and 5000 paid, 6900 cents still pass and 6901 are refused. Integers are
    // compared, so paying the exact rest cannot fail on a rounding error.
    if (cents < 1 || cents > grossCents - paidCents) {
        TlPrompt::warning(this, QStringLiteral("Zahlungsbetrag"), incomingPaymentAmountRule());
        return;
    }
    // Asked before the booking's transaction begins.
    if (!confirmPaymentDate(this, dateEdit->date(), invoiceDate))
        return;
    const IncomingPaymentResult result =
        addIncomingPaymentRecord(page->connection, invoiceId, dateEdit->date(), cents, noteEdit->text());
    if (!result.ok) {
        TlPrompt::warning(this, result.title, result.text);
        return;
    }
    noteEdit->clear();
    // The dialog comes first, so that paidCents is current before another payment can be entered.
    reloadIncomingPayments();
    page->reloadIncomingInvoices();
}

// Does nothing without a current row. The invoice id goes along with the payment id, so the
// deletion is given both and not just the row's id.
void IncomingPaymentsDialog::deleteIncomingPayment()
{
    const int row = table->currentRow();
    if (row < 0 || !table->item(row, 0))
        return;
    if (TlPrompt::question(this, QStringLiteral("Zahlung löschen"),
                           QStringLiteral("Diese Zahlung wirklich löschen?"),
                           QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const qint64 paymentId = table->item(row, 0)->data(Qt::UserRole).toLongLong();
    const IncomingPaymentResult result = deleteIncomingPaymentRecord(page->connection, invoiceId, paymentId);
    if (!result.ok) {
        TlPrompt::warning(this, result.title, result.text);
        return;
    }
    reloadIncomingPayments();
    page->reloadIncomingInvoices();
}

} // namespace

// Stops quietly without a selection, but reports an invoice whose header cannot be loaded, for
// example one removed since the list was filled.
void manageIncomingPayments(TlIncomingInvoicesWidget *page)
{
    const int invoiceId = page->selectedRowId();
    if (invoiceId <= 0)
        return;
    IncomingPaymentHeader header;
    if (!loadIncomingPaymentHeader(page->connection, invoiceId, &header)) {
        TlPrompt::warning(page, QStringLiteral("Zahlungen"), QStringLiteral("Rechnung nicht gefunden."));
        return;
    }
    // Lives on the stack although the page is its parent: it is destroyed when this function
    // returns, and Qt then takes it off the page's children.
    IncomingPaymentsDialog dialog(page, invoiceId, header.grossCents, header.supplierName,
                                  header.invoiceNumber, header.invoiceDate);
    // Called before the dialog runs, as the constructor leaves the summary empty and suggests no
    // amount.
    dialog.reloadIncomingPayments();
    TlPrompt::execDialog(&dialog);
}
