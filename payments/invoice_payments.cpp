/*
 * Reads and writes the payment journal of one invoice. Payments and counter-bookings live in two
 * tables and are only inserted here; a cancelled payment keeps its row and gets a counter-booking
 * beside it. Booking a payment checks status and open rest, lets the caller ask the user, then
 * repeats the check inside the transaction that inserts. A reversal goes in two steps:
 * checkPaymentReversal delivers the candidate, and bookPaymentReversal writes it once the reason
 * is known. Functions that can fail return false, and outputs such as summaries, candidates and
 * new ids are handed over only on success.
 */
#include "payments/invoice_payments.h"

#include "core/db_util.h"
#include "payments/open_items.h"
#include "payments/payment_schema.h"
#include "sales/invoice_states.h"
#include "sales/invoice_totals.h"

#include <QMap>
#include <QSqlQuery>

namespace {

const QString kNotFound = QStringLiteral("Rechnung nicht gefunden.");
// Also the answer when the invoice row cannot be read, so an unreadable status refuses the
// booking.
const QString kIssuedOnly = QStringLiteral("Nur ausgestellte Rechnungen sind buchbar.");
const QString kAboveRest = QStringLiteral("Der Zahlungseingang übersteigt den offenen Rechnungsbetrag.");

// Lets callers pass a null error when they do not want the text.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Gross minus paid of one invoice. A failed read must not count as "nothing paid": the journal
// cannot take an overpayment back.
bool readOpenRest(QSqlDatabase db, qint64 invoiceId, qint64 *gross, qint64 *paid, QString *error)
{
    QMap<qint64, qint64> grossById;
    QMap<qint64, qint64> paidById;
    // Only after both reads succeeded does a missing entry mean 0 below; a failed one ends here.
    if (!invoiceGrossTotalsFor(db, {invoiceId}, grossById, error) ||
        !paidCentsForInvoices(db, {invoiceId}, paidById, error))
        return false;
    *gross = grossById.value(invoiceId, 0);
    *paid = paidById.value(invoiceId, 0);
    return true;
}

} // namespace

QStringList paymentMethods()
{
    return {QStringLiteral("Überweisung"), QStringLiteral("Bar"), QStringLiteral("Karte"),
            QStringLiteral("Sonstiges")};
}

// Combines the invoice row, its sums and invoiceOpenState. For a draft openCents is still gross
// minus paid, which is why bookable() also asks for the issued status.
bool loadInvoicePaymentSummary(QSqlDatabase db, qint64 invoiceId, InvoicePaymentSummary *summary,
                               QString *error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    QString ignored;
    // An empty invoice number is turned into NULL first, so the draft code steps in for it as well
    // as for a missing one. The table has to carry the alias i, which invoiceOpenFactsColumns()
    // uses in its text.
    if (!prepareQuery(query,
                      QStringLiteral("SELECT COALESCE(NULLIF(i.invoice_number, ''), i.draft_code), ") +
                          invoiceOpenFactsColumns() + QStringLiteral(" FROM tl_invoices i WHERE i.id = ?"),
                      &ignored)) {
        setError(error, kNotFound);
        return false;
    }
    query.addBindValue(invoiceId);
    if (!execPrepared(query, &ignored) || !query.next()) {
        setError(error, kNotFound);
        return false;
    }
    InvoicePaymentSummary read;
    read.number = query.value(0).toString();
    // Column 0 is the number, so the facts start at column 1. The map with a single entry is the
    // form addInvoiceSums fills.
    QMap<qint64, InvoiceOpenFacts> facts{{invoiceId, invoiceOpenFactsAt(query, 1)}};
    // Ends the first statement before the sums run their own on the same connection; its values
    // have been copied by now.
    query.finish();
    // A failed read must not count as "nothing paid": the journal cannot take an overpayment back.
    if (!addInvoiceSums(db, facts, error))
        return false;
    const InvoiceOpenState state = invoiceOpenState(facts.first(), QDate::currentDate());
    read.status = facts.first().status;
    // invoiceOpenState leaves openCents at 0 in exactly these cases, so a locked invoice is not
    // bookable either.
    read.locked = state.cancellationRelated || facts.first().usedAdvance;
    read.grossCents = facts.first().grossCents;
    read.paidCents = facts.first().paidCents;
    read.openCents = state.openCents;
    *summary = read;
    return true;
}

bool loadInvoiceBookings(QSqlDatabase db, qint64 invoiceId, QList<PaymentBooking> *bookings, QString *error)
{
    bookings->clear();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Both tables number their rows on their own, so a payment and a counter-booking can share an
    // id; the constant kind 0 or 1 matches PaymentBooking::Kind and tells them apart.
    // Counter-bookings are stored positive and negated here: a payment of 5000 and its reversal
    // appear as 5000 and -5000, which adds up to 0. ORDER BY counts columns: date, id, kind.
    if (!prepareQuery(query,
                      QStringLiteral("SELECT id, payment_date, amount_cents, method, reference, created_at, "
                                     "0 AS kind FROM tl_invoice_payments WHERE invoice_id = :id "
                                     "UNION ALL "
                                     "SELECT id, payment_date, -amount_cents, 'Gegenbuchung', reason, "
                                     "created_at, 1 AS kind FROM tl_payment_reversals WHERE invoice_id = :id "
                                     "ORDER BY 2, 1, 7"),
                      error))
        return false;
    // One bind serves both halves of the union, as they use the same named placeholder.
    query.bindValue(QStringLiteral(":id"), invoiceId);
    if (!execPrepared(query, error))
        return false;
    while (query.next()) {
        PaymentBooking booking;
        booking.id = query.value(0).toLongLong();
        booking.date = query.value(1).toString();
        booking.amountCents = query.value(2).toLongLong();
        booking.method = query.value(3).toString();
        booking.reference = query.value(4).toString();
        booking.createdAt = query.value(5).toString();
        booking.kind = query.value(6).toInt();
        bookings->append(booking);
    }
    return true;
}

namespace {

// Status and open rest as they stand now; the invoice date for the date question.
bool checkPaymentTarget(QSqlDatabase db, qint64 invoiceId, qint64 amountCents, PaymentCheck *check,
                        QString *error)
{
    QSqlQuery status(db);
    status.setForwardOnly(true);
    QString ignored;
    if (!prepareQuery(status, QStringLiteral("SELECT status, invoice_date FROM tl_invoices WHERE id = ?"),
                      &ignored)) {
        setError(error, kIssuedOnly);
        return false;
    }
    status.addBindValue(invoiceId);
    if (!execPrepared(status, &ignored) || !status.next() ||
        status.value(0).toString() != InvoiceState::Issued) {
        setError(error, kIssuedOnly);
        return false;
    }
    // Only the first ten characters count, so "2024-03-05T10:00" still gives 5 March 2024. Text
    // that is no date gives an invalid QDate, and paymentDateQuestion then skips its comparison
    // with the invoice date.
    check->invoiceDate = QDate::fromString(status.value(1).toString().left(10), Qt::ISODate);
    status.finish();

    qint64 gross = 0;
    qint64 paid = 0;
    if (!readOpenRest(db, invoiceId, &gross, &paid, error))
        return false;
    check->openCents = gross - paid;
    // Paying exactly the rest is allowed: with 11900 gross and 5000 paid, 6900 passes and 6901 is
    // refused.
    if (amountCents > check->openCents) {
        setError(error, kAboveRest);
        return false;
    }
    return true;
}

} // namespace

// The first check keeps the user from being asked about a booking that cannot work, the second one
// decides. If 6900 is open and another connection books 5000 while the question is on screen, the
// second check sees 1900 and refuses a payment of 6900.
bool bookInvoicePayment(QSqlDatabase db, qint64 invoiceId, const NewPayment &payment,
                        const PaymentConfirmation &confirm, qint64 *paymentId, QString *error)
{
    // Negative amounts are refused too; taking money back goes through a counter-booking.
    if (payment.amountCents <= 0) {
        setError(error, QStringLiteral("Bitte einen Betrag über 0 € eingeben."));
        return false;
    }
    PaymentCheck check;
    if (!checkPaymentTarget(db, invoiceId, payment.amountCents, &check, error))
        return false;
    // An empty function counts as consent, so callers without a user can book directly.
    if (confirm && !confirm(check)) {
        // The empty text tells the caller that the user declined, as opposed to an error worth
        // showing.
        setError(error, QString());
        return false;
    }

    // Immediate: nobody else may book between the fresh rest and the insert.
    TlTransaction transaction(db, true);
    if (!transaction.isActive()) {
        setError(error, transaction.errorText());
        return false;
    }
    // Overwrites check with the fresh figures; the confirmation is not asked a second time.
    if (!checkPaymentTarget(db, invoiceId, payment.amountCents, &check, error))
        return false;

    QSqlQuery insert(db);
    if (!prepareQuery(
            insert,
            QStringLiteral("INSERT INTO tl_invoice_payments(invoice_id, payment_date, amount_cents, "
                           "method, reference) VALUES(?, ?, ?, ?, ?)"),
            error))
        return false;
    insert.addBindValue(invoiceId);
    insert.addBindValue(payment.date.toString(Qt::ISODate));
    insert.addBindValue(payment.amountCents);
    insert.addBindValue(payment.method);
    // A null text would bind as NULL; the column wants '' for "no reference".
    const QString reference = payment.reference.trimmed();
    insert.addBindValue(reference.isNull() ? QStringLiteral("") : reference);
    if (!execPrepared(insert, error))
        return false;
    // The id belongs to this query object and is read before the statement is finished and the
    // transaction committed.
    const qint64 id = insert.lastInsertId().toLongLong();
    insert.finish();
    if (!transaction.commit(error))
        return false;
    // Handed out only after the commit, so the caller does not get the id of a row that was not
    // kept.
    if (paymentId)
        *paymentId = id;
    return true;
}

// Gives one question at most, and the date before the invoice wins. With today 1 March, an invoice
// of 10 March and a payment of 5 March, only the invoice date is mentioned although the payment
// also lies in the future.
QString paymentDateQuestion(const QDate &paymentDate, const QDate &invoiceDate, const QDate &today)
{
    const QString shown = paymentDate.toString(QStringLiteral("dd.MM.yyyy"));
    // A wrong year moves the output tax into another, possibly filed, period.
    if (invoiceDate.isValid() && paymentDate < invoiceDate)
        return QStringLiteral("Zahlungsdatum %1 liegt vor dem Rechnungsdatum. Trotzdem buchen?").arg(shown);
    if (paymentDate > today)
        return QStringLiteral("Zahlungsdatum %1 liegt in der Zukunft. Trotzdem buchen?").arg(shown);
    return QString();
}

// Both lookups lean towards refusal: a read that fails is treated like a missing payment in the
// first and like an existing counter-booking in the second.
bool checkPaymentReversal(QSqlDatabase db, qint64 invoiceId, qint64 paymentId, ReversalCandidate *candidate,
                          QString *error)
{
    QString ignored;
    QSqlQuery payment(db);
    payment.setForwardOnly(true);
    // Asking for both ids keeps a payment of another invoice from being reversed through this one.
    bool read = prepareQuery(payment,
                             QStringLiteral("SELECT amount_cents, payment_date FROM tl_invoice_payments "
                                            "WHERE id = ? AND invoice_id = ?"),
                             &ignored);
    if (read) {
        payment.addBindValue(paymentId);
        payment.addBindValue(invoiceId);
        read = execPrepared(payment, &ignored) && payment.next();
    }
    if (!read) {
        setError(error, QStringLiteral("Originalzahlung nicht mehr vorhanden."));
        return false;
    }
    ReversalCandidate found;
    found.paymentId = paymentId;
    found.amountCents = payment.value(0).toLongLong();
    found.paymentDate = QDate::fromString(payment.value(1).toString(), Qt::ISODate);

    QSqlQuery existing(db);
    existing.setForwardOnly(true);
    bool free = prepareQuery(
        existing, QStringLiteral("SELECT 1 FROM tl_payment_reversals WHERE original_payment_id = ?"),
        &ignored);
    if (free) {
        existing.addBindValue(paymentId);
        // The payment is free only if the query ran and found no row; a failed query must not pass
        // for "no reversal yet".
        free = execPrepared(existing, &ignored) && !existing.next();
    }
    if (!free) {
        setError(error,
                 QStringLiteral("Diese Zahlung wurde bereits storniert oder konnte nicht geprüft werden."));
        return false;
    }
    *candidate = found;
    return true;
}

QDate reversalDate(const QDate &paymentDate, const QDate &today)
{
    // With today 15 March, a payment dated 20 March is reversed on 20 March and one dated 10 March
    // on 15 March. An invalid payment date falls back to today.
    return paymentDate.isValid() && paymentDate > today ? paymentDate : today;
}

// Expects a candidate filled by checkPaymentReversal, since amount, payment id and date are taken
// from it without reading the payment again. The whole amount is reversed; there is no partial
// counter-booking.
bool bookPaymentReversal(QSqlDatabase db, qint64 invoiceId, const ReversalCandidate &candidate,
                         const QString &reason, const QDate &today, qint64 *reversalId, QString *error)
{
    const QString trimmed = reason.trimmed();
    if (trimmed.isEmpty()) {
        setError(error, QStringLiteral("Bitte einen Grund angeben."));
        return false;
    }
    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        setError(error, transaction.errorText());
        return false;
    }
    QSqlQuery insert(db);
    if (!prepareQuery(insert,
                      QStringLiteral("INSERT INTO tl_payment_reversals(original_payment_id, invoice_id, "
                                     "payment_date, amount_cents, reason) VALUES(?, ?, ?, ?, ?)"),
                      error))
        return false;
    insert.addBindValue(candidate.paymentId);
    insert.addBindValue(invoiceId);
    insert.addBindValue(reversalDate(candidate.paymentDate, today).toString(Qt::ISODate));
    // Stored with the sign of the payment; loadInvoiceBookings turns it negative for display.
    insert.addBindValue(candidate.amountCents);
    insert.addBindValue(trimmed);
    if (!execPrepared(insert, error))
        return false;
    const qint64 id = insert.lastInsertId().toLongLong();
    insert.finish();
    if (!transaction.commit(error))
        return false;
    if (reversalId)
        *reversalId = id;
    return true;
}

// Gives no error text, and status stays untouched when the row is missing or the read fails.
bool readInvoiceStatus(QSqlDatabase db, qint64 invoiceId, QString *status)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT status FROM tl_invoices WHERE id=?")))
        return false;
    query.addBindValue(invoiceId);
    if (!query.exec() || !query.next())
        return false;
    *status = query.value(0).toString();
    return true;
}
