/*
 * Adds, deletes and lists the payments of one incoming invoice. Each change runs in its own
 * transaction: the payment row first, then updateIncomingPaidFlag, then the commit, so that
 * payments and paid state change together or not at all. A failure returns before the commit and
 * comes back as title and text for the caller to show. The two loaders only read and fill their
 * output after the query has succeeded.
 */
#include "incoming/incoming_payments.h"

#include "core/db_util.h"
#include "incoming/incoming_store.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// ok and paymentId keep their defaults, false and 0.
IncomingPaymentResult failed(const QString &title, const QString &text)
{
    IncomingPaymentResult result;
    result.title = title;
    result.text = text;
    return result;
}

// A missing invoice is a failure with its own text, so the caller does not go on with the zeros it
// started from. error must not be null, as that text is written without a check.
bool readGrossAndPaid(QSqlDatabase db, qint64 invoiceId, qint64 *gross, qint64 *paid, QString *error)
{
    QSqlQuery query(db);
    if (!prepareQuery(
            query,
            QStringLiteral("SELECT gross_cents, (SELECT COALESCE(SUM(amount_cents),0) FROM "
                           "tl_incoming_payments WHERE invoice_id=i.id) FROM tl_incoming_invoices i "
                           "WHERE id=?"),
            error))
        return false;
    query.addBindValue(invoiceId);
    if (!execPrepared(query, error))
        return false;
    if (!query.next()) {
        *error = QStringLiteral("Rechnung nicht gefunden.");
        return false;
    }
    *gross = query.value(0).toLongLong();
    *paid = query.value(1).toLongLong();
    return true;
}

} // namespace

QString incomingPaymentAmountRule()
{
    return QStringLiteral(
        "Der Betrag muss größer als null sein und darf den offenen Rest nicht überschreiten.");
}

IncomingPaymentResult addIncomingPaymentRecord(QSqlDatabase db, qint64 invoiceId, const QDate &paidOn,
                                               qint64 amountCents, const QString &note)
{
    // Opened before gross and paid sum are read, so that the check against the rest and the insert
    // belong to one transaction.
    TlTransaction transaction(db, true);
    if (!transaction.isActive())
        return failed(QStringLiteral("Datenbank"), transaction.errorText());
    const QString title = QStringLiteral("Zahlung");
    qint64 gross = 0;
    qint64 paid = 0;
    QString error;
    if (!readGrossAndPaid(db, invoiceId, &gross, &paid, &error))
        return failed(title, error);
    // With gross 11900 and 5000 paid, amounts from 1 to 6900 pass and 6901 is refused. Once
    // nothing is open no amount passes.
    if (amountCents < 1 || amountCents > gross - paid)
        return failed(title, incomingPaymentAmountRule());

    QSqlQuery insert(db);
    if (!prepareQuery(insert,
                      QStringLiteral("INSERT INTO tl_incoming_payments(invoice_id,paid_on,amount_cents,note) "
                                     "VALUES(?,?,?,?)"),
                      &error))
        return failed(title, error);
    insert.addBindValue(invoiceId);
    insert.addBindValue(paidOn.toString(Qt::ISODate));
    insert.addBindValue(amountCents);
    // A null QString would be bound as SQL NULL, so it becomes an empty text.
    insert.addBindValue(note.isNull() ? QStringLiteral("") : note.trimmed());
    if (!execPrepared(insert, &error))
        return failed(title, error);
    // Taken before the next statement runs, as SQLite keeps the last row id per connection and not
    // per query.
    const qint64 paymentId = insert.lastInsertId().toLongLong();

    // The flag comes after the insert so that the new payment counts. For the message the
    // connection's last error goes first, then the text collected in error, then the fixed
    // sentence.
    if (!updateIncomingPaidFlag(db, invoiceId, &error) || !transaction.commit(&error)) {
        const QString text =
            db.lastError().text().trimmed().isEmpty()
                ? (error.isEmpty() ? QStringLiteral("Zahlungsstatus konnte nicht aktualisiert werden.")
                                   : error)
                : db.lastError().text();
        return failed(title, text);
    }
    IncomingPaymentResult result;
    result.ok = true;
    result.paymentId = paymentId;
    return result;
}

IncomingPaymentResult deleteIncomingPaymentRecord(QSqlDatabase db, qint64 invoiceId, qint64 paymentId)
{
    TlTransaction transaction(db, true);
    if (!transaction.isActive())
        return failed(QStringLiteral("Datenbank"), transaction.errorText());
    const QString title = QStringLiteral("Zahlung");
    QString error;
    QSqlQuery remove(db);
    // The invoice id in the condition keeps a payment of another invoice from being deleted by its
    // id alone. When no row matches, the paid flag is still updated and the transaction committed.
    if (!prepareQuery(remove, QStringLiteral("DELETE FROM tl_incoming_payments WHERE id=? AND invoice_id=?"),
                      &error))
        return failed(title, error);
    remove.addBindValue(paymentId);
    remove.addBindValue(invoiceId);
    // The order matters: the flag has to see the payment gone, and the first step that fails skips
    // the rest, so nothing is committed.
    if (!execPrepared(remove, &error) || !updateIncomingPaidFlag(db, invoiceId, &error) ||
        !transaction.commit(&error))
        return failed(title, error.isEmpty() ? db.lastError().text() : error);
    IncomingPaymentResult result;
    result.ok = true;
    return result;
}

bool loadIncomingPaymentHeader(QSqlDatabase db, qint64 invoiceId, IncomingPaymentHeader *header)
{
    QSqlQuery query(db);
    bool found = prepareQuery(query, QStringLiteral("SELECT supplier_name, invoice_number, gross_cents, "
                                                    "invoice_date FROM tl_incoming_invoices WHERE id=?"));
    if (found) {
        query.addBindValue(invoiceId);
        found = execPrepared(query) && query.next();
    }
    if (!found)
        return false;
    // Written only once the row was found; on false the caller's header is unchanged.
    header->supplierName = query.value(0).toString();
    header->invoiceNumber = query.value(1).toString();
    header->grossCents = query.value(2).toLongLong();
    // Only the date part is parsed, so "2024-05-17 08:30:00" gives May 17, 2024. Text that is no
    // ISO date gives an invalid date, not a failure.
    header->invoiceDate = QDate::fromString(query.value(3).toString().left(10), Qt::ISODate);
    return true;
}

bool loadIncomingPaymentRows(QSqlDatabase db, qint64 invoiceId, QList<IncomingPaymentRow> *payments,
                             QString *error)
{
    QSqlQuery query(db);
    bool ok = prepareQuery(query,
                           QStringLiteral("SELECT id, paid_on, amount_cents, note FROM tl_incoming_payments "
                                          "WHERE invoice_id=? ORDER BY paid_on, id"),
                           error);
    if (ok) {
        query.addBindValue(invoiceId);
        ok = execPrepared(query, error);
    }
    if (!ok)
        return false;
    // Emptied only now, so a failed query leaves the caller's list as it was; an invoice without
    // payments gives an empty list and true.
    payments->clear();
    while (query.next())
        payments->append({query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toLongLong(),
                          query.value(3).toString()});
    return true;
}
