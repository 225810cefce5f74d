#include "payments/payment_journal.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// Payments and counter-bookings as one journal; counter-bookings negative, their reason as
// reference. The five search operands and the filter are bound values.
const char *const kJournalSql =
    "SELECT j.invoice_id, j.payment_date, "
    "CASE WHEN COALESCE(i.invoice_number, '') <> '' THEN i.invoice_number "
    "WHEN COALESCE(i.draft_code, '') <> '' THEN i.draft_code ELSE 'Rechnung fehlt' END, "
    "CASE WHEN i.id IS NULL THEN 'Rechnung fehlt' ELSE COALESCE(i.customer_name, '') END, "
    "j.amount, j.method, j.reference, j.created_at "
    "FROM (SELECT invoice_id, payment_date, amount_cents AS amount, method, reference, created_at, id "
    "FROM tl_invoice_payments "
    "UNION ALL SELECT invoice_id, payment_date, -amount_cents, 'Gegenbuchung', reason, created_at, id "
    "FROM tl_payment_reversals) j "
    "LEFT JOIN tl_invoices i ON i.id = j.invoice_id "
    "WHERE (COALESCE(i.invoice_number, '') LIKE ? OR COALESCE(i.draft_code, '') LIKE ? "
    "OR COALESCE(i.customer_name, '') LIKE ? OR j.reference LIKE ? OR j.method LIKE ?) "
    "AND (? = 1 OR j.method = ?) "
    "ORDER BY j.payment_date DESC, j.id DESC LIMIT ?";

} // namespace

bool loadPaymentJournal(QSqlDatabase db, const PaymentJournalFilter &filter, PaymentJournal *journal,
                        QString *error)
{
    *journal = PaymentJournal();
    {
        QSqlQuery count(db);
        if (!count.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM tl_invoice_payments) + "
                                       "(SELECT COUNT(*) FROM tl_payment_reversals)")) ||
            !count.next()) {
            if (error)
                *error = QStringLiteral("Zahlungen können nicht gezählt werden: ") + count.lastError().text();
            return false;
        }
        journal->storedCount = count.value(0).toLongLong();
    }
    {
        // Only payments count: a counter-booking always stands beside its payment.
        QSqlQuery orphan(db);
        if (orphan.exec(QStringLiteral("SELECT COUNT(*) FROM tl_invoice_payments p WHERE NOT EXISTS "
                                       "(SELECT 1 FROM tl_invoices i WHERE i.id = p.invoice_id)")) &&
            orphan.next())
            journal->orphanCount = orphan.value(0).toLongLong();
    }

    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    const QString pattern = QLatin1Char('%') + filter.search.trimmed() + QLatin1Char('%');
    rows.prepare(QString::fromLatin1(kJournalSql));
    for (int i = 0; i < 5; ++i)
        rows.addBindValue(pattern);
    rows.addBindValue(filter.method.isEmpty() ? 1 : 0);
    rows.addBindValue(filter.method);
    rows.addBindValue(filter.limit);
    if (!rows.exec()) {
        if (error)
            *error = QStringLiteral("Fehler beim Laden: ") + rows.lastError().text();
        return false;
    }
    while (rows.next()) {
        PaymentJournalRow row;
        row.invoiceId = rows.value(0).toLongLong();
        row.paymentDate = rows.value(1).toString();
        row.invoiceText = rows.value(2).toString();
        row.customer = rows.value(3).toString();
        row.amountCents = rows.value(4).toLongLong();
        row.method = rows.value(5).toString();
        row.reference = rows.value(6).toString();
        row.createdAt = rows.value(7).toString();
        journal->sumCents += row.amountCents;
        journal->rows.append(row);
    }
    return true;
}

bool readJournalInvoiceNumber(QSqlDatabase db, qint64 invoiceId, QString *number)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT invoice_number FROM tl_invoices WHERE id = ?"));
    query.addBindValue(invoiceId);
    if (!query.exec() || !query.next())
        return false;
    *number = query.value(0).toString();
    return true;
}
