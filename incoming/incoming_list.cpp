/*
 * Reads what the incoming invoice list and its tax summary show, as plain values.
 * loadIncomingInvoiceRows works out paid sum and rest for each invoice and lets
 * incomingInvoiceState word the state from them; incomingSummaryPeriod turns a date into the
 * half-open range that loadIncomingInputTaxSum takes. Nothing here writes to the database, and the
 * loaders fill their output only after the query has succeeded.
 */
#include "incoming/incoming_list.h"

#include "core/db_util.h"

#include <QSqlQuery>

// The rest is tested first, so an invoice over 0 without payments is "Bezahlt". A rest of 4000
// with 6000 paid and a due date of yesterday gives "Teilbezahlt · Überfällig".
QString incomingInvoiceState(qint64 restCents, qint64 paidCents, const QString &dueDate, const QDate &today)
{
    QString state = restCents == 0  ? QStringLiteral("Bezahlt")
                    : paidCents > 0 ? QStringLiteral("Teilbezahlt")
                                    : QStringLiteral("Offen");
    // An empty or unreadable due date is invalid and adds nothing; an invoice due today is not
    // overdue yet.
    const QDate due = QDate::fromString(dueDate, Qt::ISODate);
    if (restCents > 0 && due.isValid() && due < today)
        state += QStringLiteral(" · Überfällig");
    return state;
}

bool loadIncomingInvoiceRows(QSqlDatabase db, const QDate &today, QList<IncomingInvoiceRow> *rows,
                             QString *error)
{
    QSqlQuery query(db);
    // Payments are summed in a subquery, so several of them do not multiply the invoice's row. The
    // LEFT JOIN keeps invoices without a linked partner.
    bool ok = prepareQuery(
        query,
        QStringLiteral(
            "SELECT i.id, COALESCE(p.name, i.supplier_name), i.invoice_number, i.invoice_date, i.due_date, "
            "i.net_cents, i.vat_cents, i.gross_cents, (SELECT COALESCE(SUM(amount_cents),0) FROM "
            "tl_incoming_payments WHERE invoice_id=i.id), i.file_path FROM tl_incoming_invoices i "
            "LEFT JOIN business_partners p ON p.id=i.supplier_id ORDER BY i.invoice_date DESC, i.id DESC"),
        error);
    if (ok)
        ok = execPrepared(query, error);
    if (!ok)
        return false;
    rows->clear();
    while (query.next()) {
        IncomingInvoiceRow row;
        row.id = query.value(0).toLongLong();
        row.supplier = query.value(1).toString();
        row.invoiceNumber = query.value(2).toString();
        row.invoiceDate = query.value(3).toString();
        row.dueDate = query.value(4).toString();
        row.netCents = query.value(5).toLongLong();
        row.vatCents = query.value(6).toLongLong();
        row.grossCents = query.value(7).toLongLong();
        row.paidCents = query.value(8).toLongLong();
        // An overpaid invoice counts as settled: gross 10000 and paid 12000 give rest 0, hence
        // "Bezahlt".
        row.restCents = qMax<qint64>(0, row.grossCents - row.paidCents);
        row.state = incomingInvoiceState(row.restCents, row.paidCents, row.dueDate, today);
        row.hasReceipt = !query.value(9).toString().isEmpty();
        rows->append(row);
    }
    return true;
}

void incomingSummaryPeriod(int periodIndex, const QDate &date, QDate *start, QDate *end)
{
    switch (periodIndex) {
    case 0:
        *start = QDate(date.year(), date.month(), 1);
        *end = start->addMonths(1);
        break;
    // Integer division finds the quarter's first month: November gives (11 - 1) / 3 * 3 + 1 = 10,
    // so October 1 to January 1.
    case 1:
        *start = QDate(date.year(), (date.month() - 1) / 3 * 3 + 1, 1);
        *end = start->addMonths(3);
        break;
    default:
        *start = QDate(date.year(), 1, 1);
        *end = start->addYears(1);
    }
}

bool loadIncomingInputTaxSum(QSqlDatabase db, const QDate &start, const QDate &end, IncomingInputTaxSum *sum)
{
    QSqlQuery query(db);
    bool ok = prepareQuery(query, QStringLiteral("SELECT COUNT(*), COALESCE(SUM(net_cents),0), "
                                                 "COALESCE(SUM(vat_cents),0), COALESCE(SUM(gross_cents),0) "
                                                 "FROM tl_incoming_invoices WHERE invoice_date>=? AND "
                                                 "invoice_date<?"));
    // ISO dates sort as text in date order, so plain comparison works. The aggregates give one row
    // even for a period without invoices, which then succeeds with zeros.
    if (ok) {
        query.addBindValue(start.toString(Qt::ISODate));
        query.addBindValue(end.toString(Qt::ISODate));
        ok = execPrepared(query) && query.next();
    }
    if (!ok)
        return false;
    sum->count = query.value(0).toLongLong();
    sum->netCents = query.value(1).toLongLong();
    sum->vatCents = query.value(2).toLongLong();
    sum->grossCents = query.value(3).toLongLong();
    return true;
}

bool readIncomingStoredPath(QSqlDatabase db, qint64 invoiceId, QString *storedPath)
{
    QSqlQuery query(db);
    if (!prepareQuery(query, QStringLiteral("SELECT file_path FROM tl_incoming_invoices WHERE id=?")))
        return false;
    query.addBindValue(invoiceId);
    if (!execPrepared(query) || !query.next())
        return false;
    *storedPath = query.value(0).toString();
    return true;
}
