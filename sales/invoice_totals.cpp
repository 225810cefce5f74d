#include "sales/invoice_totals.h"

#include "sales/invoice_records.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

// The ids as a JSON array, bound as one value and read back with json_each.
QString invoiceIdArray(const QList<qint64> &invoiceIds)
{
    QStringList texts;
    texts.reserve(invoiceIds.size());
    for (qint64 id : invoiceIds)
        texts << QString::number(id);
    return QLatin1Char('[') + texts.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace

bool invoiceGrossTotalsFor(QSqlDatabase db, const QList<qint64> &invoiceIds, QMap<qint64, qint64> &totals,
                           QString *error)
{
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
    query.addBindValue(invoiceIdArray(invoiceIds));
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    while (query.next()) {
        InvoiceLine line;
        line.tax_bp = query.value(1).toInt();
        line.quantity = query.value(2).toDouble();
        line.unit_price_cents = query.value(3).toLongLong();
        line.discount_bp = query.value(4).toInt();
        totals[query.value(0).toLongLong()] += line.netCents() + line.vatCents();
    }
    return true;
}
