/*
 * Shows the payments of one invoice, books new ones and offsets a payment with a negative
 * counter-booking. openInvoicePayments admits issued invoices only and starts the dialog. Header,
 * amount box and table are filled from the database by reloadInvoicePayments, which the
 * constructor runs and which runs again after a successful booking or reversal. The cells carry
 * the booking's id and kind, and reversePayment takes its target from them. New payments are
 * confirmed through a callback given to bookInvoicePayment, while a reversal asks its questions
 * between a check and the booking.
 */
#include "payments/ui/payment_manager_dialog.h"

#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "core/value_helpers.h"
#include "payments/invoice_payments.h"
#include "payments/ui/payment_entry.h"
#include "sales/invoice_states.h"
#include "sales/ui/invoice_manager_widget.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kPaymentTitle = QStringLiteral("Zahlung");
const QString kReversalTitle = QStringLiteral("Gegenbuchung");
const QString kPaymentsTitle = QStringLiteral("Zahlungen");

// Puts the booking's id and kind on the cell as data, so a row can be traced to its booking
// without reading displayed text. reversePayment relies on this for column 0.
QTableWidgetItem *bookingItem(const QString &text, const PaymentBooking &booking)
{
    auto *item = new QTableWidgetItem(text);
    // Clearing the flag makes the cell itself read-only, independent of the table's edit triggers.
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    item->setData(PaymentTableRole::Id, booking.id);
    item->setData(PaymentTableRole::Kind, booking.kind);
    return item;
}

} // namespace

TlPaymentManagerDialog::TlPaymentManagerDialog(const QString &connectionName, qint64 invoiceId,
                                               QWidget *parent)
    : QDialog(parent), m_connectionName(connectionName), m_invoiceId(invoiceId)
{
    setWindowTitle(QStringLiteral("Zahlungseingänge und offene Posten"));
    TlWindowSize::resizeWithin(this, 850, 530);
    auto *layout = new QVBoxLayout(this);

    m_header = new QLabel(this);
    m_header->setWordWrap(true);
    layout->addWidget(m_header);

    m_table = new QTableWidget(0, 5, this);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Datum"), QStringLiteral("Betrag"),
                                        QStringLiteral("Zahlungsart"), QStringLiteral("Referenz"),
                                        QStringLiteral("Erfasst am")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->setVisible(false);
    // The reference is free text of unknown length, so its column takes the remaining width.
    m_table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    layout->addWidget(m_table, 1);

    auto *form = new QFormLayout;
    m_date = new QDateEdit(QDate::currentDate(), this);
    m_date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_date->setCalendarPopup(true);
    form->addRow(QStringLiteral("Zahlungsdatum:"), m_date);
    m_amount = new TlAmountSpinBox(this);
    m_amount->setDecimals(2);
    // A provisional range: reloadInvoicePayments narrows it to the open rest as soon as the
    // summary is loaded.
    m_amount->setRange(0.01, 999999999.99);
    m_amount->setSuffix(QStringLiteral(" €"));
    form->addRow(QStringLiteral("Betrag:"), m_amount);
    m_method = new QComboBox(this);
    m_method->addItems(paymentMethods());
    m_method->setCurrentIndex(0);
    form->addRow(QStringLiteral("Zahlungsart:"), m_method);
    m_reference = new QLineEdit(this);
    m_reference->setPlaceholderText(QStringLiteral("Buchungstext / Verwendungszweck (optional)"));
    form->addRow(QStringLiteral("Referenz:"), m_reference);
    auto *skonto =
        new QLabel(QStringLiteral("Bei Skonto bitte nur den tatsächlich eingegangenen Betrag erfassen. "
                                  "Der nicht gezahlte Rest bleibt offen; eine Skontobuchung ist hier "
                                  "noch nicht vorgesehen."),
                   this);
    skonto->setWordWrap(true);
    form->addRow(skonto);
    layout->addLayout(form);

    auto *note =
        new QLabel(QStringLiteral("Gegenbuchungen erscheinen als negativer Betrag. Originalzahlungen und "
                                  "Gegenbuchungen bleiben unverändert dokumentiert."),
                   this);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_reverse = new QPushButton(QStringLiteral("Markierte Zahlung stornieren"), this);
    m_book = new QPushButton(QStringLiteral("Zahlung erfassen"), this);
    auto *close = new QPushButton(QStringLiteral("Schließen"), this);
    // Enter in a field must not book: booking only ever happens on the button.
    for (QPushButton *button : {m_reverse, m_book, close})
        button->setAutoDefault(false);
    buttons->addWidget(m_reverse);
    buttons->addWidget(m_book);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(m_book, &QPushButton::clicked, this, [this] { bookPayment(); });
    connect(m_reverse, &QPushButton::clicked, this, [this] { reversePayment(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // Has to stay last, because the reload writes to the header, table, amount box and buttons
    // created above. If it fails, its warning box appears while the dialog is still being
    // constructed.
    reloadInvoicePayments();
}

TlPaymentManagerDialog::~TlPaymentManagerDialog() = default;

// Works in two stages: the summary sets the header, the buttons and the amount box, then the
// bookings fill the table. Either query can fail by itself, and each failure ends the reload after
// a warning.
void TlPaymentManagerDialog::reloadInvoicePayments()
{
    const QSqlDatabase db = QSqlDatabase::database(m_connectionName);
    InvoicePaymentSummary summary;
    QString error;
    // On failure nothing has been touched yet, so the widgets and the remembered invoice data keep
    // their previous state.
    if (!loadInvoicePaymentSummary(db, m_invoiceId, &summary, &error)) {
        TlPrompt::warning(this, kPaymentsTitle, error);
        return;
    }
    // Remembered because bookPayment names the invoice in its confirmation question.
    m_numberText = summary.number;
    m_grossCents = summary.grossCents;
    m_paidCents = summary.paidCents;

    m_header->setText(QStringLiteral("Rechnung: %1     Brutto: %2     Bezahlt: %3     Offen: %4")
                          .arg(summary.number, formatCentsDe(summary.grossCents),
                               formatCentsDe(summary.paidCents), formatCentsDe(summary.openCents)));
    const bool bookable = summary.bookable();
    m_book->setEnabled(bookable);
    m_amount->setEnabled(bookable);
    // Reversal does not depend on bookable(): a payment can still be offset when no further one
    // can be entered.
    m_reverse->setEnabled(true);
    // The box offers the whole open rest and nothing above it.
    const double open = summary.openCents > 0 ? double(summary.openCents) / 100.0 : 0.0;
    // With openCents 12345 the range is 0.01 to 123.45 and the value 123.45. With 0 or a negative
    // rest both limits and the value are 0, since a minimum of 0.01 would lie above the maximum.
    m_amount->setRange(open > 0 ? 0.01 : 0.0, open);
    // Must follow setRange, because a spin box clamps the value to its current range: with an old
    // maximum of 50.00, a new rest of 80.00 would be cut to 50.00.
    m_amount->setValue(open);
    // The program has just filled the box, so characters dropped earlier no longer say anything
    // about its content. Otherwise the next booking would start with a needless warning.
    m_amount->clearDroppedInput();

    // Emptied before the second query, so if that fails the new header stands above an empty table
    // and not above outdated bookings.
    m_table->setRowCount(0);
    QList<PaymentBooking> bookings;
    if (!loadInvoiceBookings(db, m_invoiceId, &bookings, &error)) {
        TlPrompt::warning(this, kPaymentsTitle, error);
        return;
    }
    m_table->setRowCount(int(bookings.size()));
    for (int row = 0; row < bookings.size(); ++row) {
        const PaymentBooking &booking = bookings.at(row);
        m_table->setItem(row, 0, bookingItem(isoToGermanDate(booking.date), booking));
        QTableWidgetItem *amount = bookingItem(formatCentsDe(booking.amountCents), booking);
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_table->setItem(row, 1, amount);
        m_table->setItem(row, 2, bookingItem(booking.method, booking));
        m_table->setItem(row, 3, bookingItem(booking.reference, booking));
        m_table->setItem(row, 4, bookingItem(booking.createdAt, booking));
    }
    m_table->resizeColumnToContents(0);
    m_table->resizeColumnToContents(1);
    m_table->resizeColumnToContents(2);
}

// Collects the fields into a NewPayment and leaves checking and storing to bookInvoicePayment,
// which gets the questions to the user as a callback. If it returns false, the entered fields stay
// as they are for another attempt.
void TlPaymentManagerDialog::bookPayment()
{
    // Comes before the amount is read, so a value shortened by dropped characters is not booked
    // unnoticed.
    if (!amountTakenWhole(m_amount, kPaymentTitle))
        return;
    NewPayment payment;
    payment.date = m_date->date();
    // From here on the amount is counted in whole cents, so 1234,50 in the box becomes 123450.
    payment.amountCents = hundredthsFromDecimal(m_amount->value());
    payment.method = m_method->currentText();
    payment.reference = m_reference->text();
    const QString numberText = m_numberText;
    // Asks about an unusual date first, then for the binding booking; a No to either returns
    // false. The invoice date comes from the check passed in, not from the dialog. The lambda
    // refers to locals of this method, so it must not be kept beyond this call.
    const auto confirm = [this, &payment, &numberText](const PaymentCheck &check) {
        if (!confirmPaymentDate(this, payment.date, check.invoiceDate))
            return false;
        const QString question =
            QStringLiteral("%1 als Zahlung für Rechnung %2 verbindlich erfassen?\nZahlungsbuchungen werden "
                           "protokolliert und können nicht einfach gelöscht werden.")
                .arg(formatCentsDe(payment.amountCents), numberText);
        return TlPrompt::question(this, QStringLiteral("Zahlung buchen"), question,
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    QString error;
    if (!bookInvoicePayment(QSqlDatabase::database(m_connectionName), m_invoiceId, payment, confirm, nullptr,
                            &error)) {
        // A false result with an empty error text ends without a box, since there is no message to
        // show.
        if (!error.isEmpty())
            TlPrompt::warning(this, kPaymentTitle, error);
        return;
    }
    // Only the reference is cleared here; the amount is reset by the reload, while date and
    // payment method stay for the next entry.
    m_reference->clear();
    reloadInvoicePayments();
}

// Offsets the marked payment in a fixed order: the row's kind, the check against the database, the
// reason, the confirmation, then the booking. Leaving at one of the earlier steps books nothing.
void TlPaymentManagerDialog::reversePayment()
{
    const int row = m_table->currentRow();
    // currentRow() is -1 without a current cell, and the guard keeps that index away from item().
    QTableWidgetItem *first = row >= 0 ? m_table->item(row, 0) : nullptr;
    if (!first) {
        TlPrompt::information(this, kReversalTitle,
                              QStringLiteral("Bitte eine ursprüngliche Zahlung markieren."));
        return;
    }
    // The kind stored on the cell rejects a counter-booking before the database is asked, so a
    // reversal is not itself reversed.
    if (first->data(PaymentTableRole::Kind).toInt() != PaymentBooking::Payment) {
        TlPrompt::warning(this, kReversalTitle,
                          QStringLiteral("Eine Gegenbuchung kann nicht erneut storniert werden."));
        return;
    }
    const QSqlDatabase db = QSqlDatabase::database(m_connectionName);
    ReversalCandidate candidate;
    QString error;
    // Runs before the reason is asked for, so nobody types one for a payment that cannot be
    // reversed. The candidate it fills supplies the amount in the question and is then passed on
    // to the booking.
    if (!checkPaymentReversal(db, m_invoiceId, first->data(PaymentTableRole::Id).toLongLong(), &candidate,
                              &error)) {
        TlPrompt::warning(this, kReversalTitle, error);
        return;
    }
    bool ok = false;
    const QString reason =
        TlPrompt::getText(this, kReversalTitle, QStringLiteral("Grund der Stornierung (Pflichtfeld):"),
                          QLineEdit::Normal, QString(), &ok)
            .trimmed();
    // ok tells a cancelled prompt, which ends quietly, from a confirmed but empty one, which gets
    // a warning. As the text is trimmed, a reason of blanks counts as empty.
    if (!ok)
        return;
    if (reason.isEmpty()) {
        TlPrompt::warning(this, kReversalTitle, QStringLiteral("Bitte einen Grund angeben."));
        return;
    }
    const QString question = QStringLiteral("Die Zahlung über %1 wird mit einer negativen Gegenbuchung "
                                            "ausgeglichen.\nDie Originalbuchung bleibt erhalten. Fortfahren?")
                                 .arg(formatCentsDe(candidate.amountCents));
    if (TlPrompt::question(this, QStringLiteral("Gegenbuchung bestätigen"), question,
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // The date passed is today's, not the original payment's and not the one in the dialog's date
    // field.
    if (!bookPaymentReversal(db, m_invoiceId, candidate, reason, QDate::currentDate(), nullptr, &error)) {
        TlPrompt::warning(this, kReversalTitle, error);
        return;
    }
    // Brings the counter-booking into the table and recomputes the open rest, which also resets
    // the amount box.
    reloadInvoicePayments();
}

void openInvoicePayments(InvoiceManagerWidget *page)
{
    const qint64 invoiceId = selectedInvoiceId(page);
    if (invoiceId <= 0) {
        TlPrompt::information(page, kPaymentsTitle, QStringLiteral("Bitte zuerst eine Rechnung markieren."));
        return;
    }
    QString status;
    // The status is read from the database at this moment, so the decision below does not rest on
    // what the page's list shows.
    if (!readInvoiceStatus(widgetDatabase(page), invoiceId, &status)) {
        TlPrompt::warning(page, kPaymentsTitle, QStringLiteral("Rechnung nicht gefunden."));
        return;
    }
    if (status != InvoiceState::Issued) {
        TlPrompt::information(
            page, kPaymentsTitle,
            QStringLiteral("Zahlungen können erst nach endgültiger Ausstellung erfasst werden."));
        return;
    }
    {
        // The inner block ends the dialog's life before the page's list is reloaded.
        TlPaymentManagerDialog dialog(page->connectionName(), invoiceId, page);
        TlPrompt::execDialog(&dialog);
    }
    // Runs after each closing of the dialog, whether or not something was booked.
    reloadInvoiceList(page);
}
