/*
 * Sums payments minus reversals for a chosen set of invoices, with one grouped query over both
 * booking tables. The ids are bound as a single JSON array, and the result map is emptied first,
 * so a caller never sees figures of an earlier call.
 */
#include "payments/payment_sums.h"

#include "sales/invoice_totals.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// The id list goes into both branches, so each reads through its invoice index.
const char *const kPaidSumsFor = "SELECT invoice_id, SUM(amount) FROM ("
                                 "SELECT invoice_id, amount_cents AS amount FROM tl_invoice_payments "
                                 "WHERE invoice_id IN (SELECT value FROM json_each(:ids)) "
                                 "UNION ALL "
                                 "SELECT invoice_id, -amount_cents AS amount FROM tl_payment_reversals "
                                 "WHERE invoice_id IN (SELECT value FROM json_each(:ids))) "
                                 "GROUP BY invoice_id";

} // namespace

bool paidCentsForInvoices(QSqlDatabase db, const QList<qint64> &invoiceIds, QMap<qint64, qint64> &paid,
                          QString *error)
{
    paid.clear();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(QLatin1String(kPaidSumsFor))) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    // Binding the list as one value keeps the SQL constant whatever its length. Example: bookings
    // of 8000 and 2000 with the 2000 reversed give 8000 for that invoice.
    query.bindValue(QStringLiteral(":ids"), invoiceIdArray(invoiceIds));
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    while (query.next())
        paid.insert(query.value(0).toLongLong(), query.value(1).toLongLong());
    return true;
}
