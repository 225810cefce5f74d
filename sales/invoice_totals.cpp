/*
 * Computes gross sums for a chosen set of invoices: the ids travel as one JSON value, SQLite picks
 * their signed amount lines, and addGrossPerInvoice adds them up.
 */
#include "sales/invoice_totals.h"

#include "sales/invoice_records.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

QString invoiceIdArray(const QList<qint64> &invoiceIds)
{
    QStringList texts;
    texts.reserve(invoiceIds.size());
    for (qint64 id : invoiceIds)
        texts << QString::number(id);
    return QLatin1Char('[') + texts.join(QLatin1Char(',')) + QLatin1Char(']');
}

bool invoiceGrossTotalsFor(QSqlDatabase db, const QList<qint64> &invoiceIds, QMap<qint64, qint64> &totals,
                           QString *error)
{
    // Cleared before the first step that can fail, so an error never leaves old sums behind.
    totals.clear();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT invoice_id,tax_bp,quantity,unit_price_cents,discount_bp "
                                      "FROM tl_invoice_amount_lines "
                                      "WHERE invoice_id IN (SELECT value FROM json_each(?))"))) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    // An empty id list binds "[]", which matches no line and ends as success with an empty map.
    query.addBindValue(invoiceIdArray(invoiceIds));
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    addGrossPerInvoice(query, totals);
    return true;
}
