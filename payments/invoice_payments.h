#pragma once

// Payments and counter-bookings of one invoice, without widgets: the payments dialog, tlprobe and
// the tests call these. Every refusal comes back as the text the dialog shows.

#include "sales/invoice_states.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

// The methods the program writes, in the order the dialog offers them.
QStringList paymentMethods();

// The stored status of an invoice ("Entwurf", "Ausgestellt", ...); false when its row cannot be read.
bool readInvoiceStatus(QSqlDatabase db, qint64 invoiceId, QString *status);

// What the dialog's header shows of one invoice.
struct InvoicePaymentSummary
{
    QString number; // invoice number, or the draft code while there is none
    QString status;
    // A cancellation invoice, a cancelled invoice or a settled advance: nothing is open on it.
    bool locked = false;
    qint64 grossCents = 0;
    qint64 paidCents = 0;
    qint64 openCents = 0;

    bool bookable() const { return status == InvoiceState::Issued && openCents > 0; }
};

// Header figures of one invoice. False with "Rechnung nicht gefunden." when its row cannot be read,
// with the driver's text when its gross or paid sum cannot be read.
bool loadInvoicePaymentSummary(QSqlDatabase db, qint64 invoiceId, InvoicePaymentSummary *summary,
                               QString *error);

// One row of the journal of an invoice.
struct PaymentBooking
{
    enum Kind { Payment = 0, Reversal = 1 };
    qint64 id = 0;
    int kind = Payment;
    QString date;           // ISO
    qint64 amountCents = 0; // negative for counter-bookings
    QString method;         // "Gegenbuchung" for counter-bookings
    QString reference;      // the reason for counter-bookings
    QString createdAt;
};

// Payments and counter-bookings ordered by date, row id, kind.
bool loadInvoiceBookings(QSqlDatabase db, qint64 invoiceId, QList<PaymentBooking> *bookings, QString *error);

struct NewPayment
{
    QDate date;
    qint64 amountCents = 0;
    QString method;
    QString reference;
};

// What the checks before the questions read of the invoice.
struct PaymentCheck
{
    QDate invoiceDate; // invalid when the stored date is not an ISO date
    qint64 openCents = 0;
};

// Asked once the checks passed and before any transaction begins, so no lock is held while the
// user decides; false books nothing.
using PaymentConfirmation = std::function<bool(const PaymentCheck &)>;

// Checks status and the open rest, asks, then books the payment in its own transaction after
// checking both afresh (another connection may have booked while the question was open).
// False with the text to show under "Zahlung"; false with an empty text when the confirmation
// said no. The new row id goes to paymentId.
bool bookInvoicePayment(QSqlDatabase db, qint64 invoiceId, const NewPayment &payment,
                        const PaymentConfirmation &confirm, qint64 *paymentId, QString *error);

// The question to ask before booking a payment dated before its invoice or after today, empty
// when the date is unremarkable. For incoming invoices too.
QString paymentDateQuestion(const QDate &paymentDate, const QDate &invoiceDate, const QDate &today);

// A payment that may still be cancelled.
struct ReversalCandidate
{
    qint64 paymentId = 0;
    qint64 amountCents = 0;
    QDate paymentDate;
};

// The checks before the reason is asked: the payment exists on this invoice and has no
// counter-booking yet. False with the text to show under "Gegenbuchung".
bool checkPaymentReversal(QSqlDatabase db, qint64 invoiceId, qint64 paymentId, ReversalCandidate *candidate,
                          QString *error);

// A counter-booking never lies before its payment: on cash basis it would count in a period in
// which the payment never did.
QDate reversalDate(const QDate &paymentDate, const QDate &today);

// Writes the counter-booking in its own transaction, dated reversalDate(). False with the text to
// show under "Gegenbuchung" ("Bitte einen Grund angeben." for a blank reason).
bool bookPaymentReversal(QSqlDatabase db, qint64 invoiceId, const ReversalCandidate &candidate,
                         const QString &reason, const QDate &today, qint64 *reversalId, QString *error);
