/*
 * Reads a stored invoice or draft for display, with the header and the lines fetched by separate
 * calls. Both go through one helper that prepares the statement, binds the invoice id and executes
 * it, so a driver error reaches the caller the same way from either. Nothing here writes, and no
 * state is kept between calls.
 */
#include "sales/invoice_document.h"

#include "core/db_util.h"

#include <QSqlQuery>

namespace {

bool runWithId(QSqlQuery &query, const QString &sql, qint64 id, QString *error)
{
    if (!prepareQuery(query, sql, error))
        return false;
    query.addBindValue(qlonglong(id));
    return execPrepared(query, error);
}

} // namespace

bool loadInvoiceDocumentHead(QSqlDatabase db, qint64 invoiceId, InvoiceDocumentHead *head, QString *error)
{
    QSqlQuery query(db);
    // COALESCE turns the missing number of a draft into an empty text. The reads below go by
    // column index, so a new column belongs at the end of the list.
    if (!runWithId(
            query,
            QStringLiteral("SELECT draft_code,COALESCE(invoice_number,''),status,invoice_date,due_date,"
                           "customer_name,customer_street,customer_zip,customer_city,notes,payment_terms "
                           "FROM tl_invoices WHERE id=?"),
            invoiceId, error))
        return false;
    if (!query.next()) {
        // Text left from an earlier call would make a missing row look like a driver error.
        if (error)
            error->clear();
        return false;
    }
    // Filled apart from the output, so a failure leaves the caller's head untouched.
    InvoiceDocumentHead read;
    read.draftCode = query.value(0).toString();
    read.number = query.value(1).toString();
    read.status = query.value(2).toString();
    read.invoiceDate = query.value(3).toString();
    read.dueDate = query.value(4).toString();
    read.customerName = query.value(5).toString();
    read.customerStreet = query.value(6).toString();
    read.customerZip = query.value(7).toString();
    read.customerCity = query.value(8).toString();
    read.notes = query.value(9).toString();
    read.paymentTerms = query.value(10).toString();
    *head = read;
    return true;
}

bool loadInvoiceDocumentLines(QSqlDatabase db, qint64 invoiceId, QList<InvoiceDocumentLine> *lines,
                              QString *error)
{
    lines->clear();
    QSqlQuery query(db);
    if (!runWithId(query,
                   QStringLiteral(
                       "SELECT position,sku,description,unit,quantity,unit_price_cents,discount_bp,tax_bp "
                       "FROM tl_invoice_amount_lines WHERE invoice_id=? ORDER BY position"),
                   invoiceId, error))
        return false;
    // An invoice without lines gives true and an empty list.
    while (query.next()) {
        InvoiceDocumentLine line;
        line.position = query.value(0).toInt();
        // The seven columns from index 1 on must keep the order readLineColumns reads.
        readLineColumns(query, 1, line);
        lines->append(line);
    }
    return true;
}
