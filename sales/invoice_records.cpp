/*
 * Reads invoices from the database into plain records and derives their amounts in cents. Lookups
 * of a single invoice share one helper that prepares, binds the id and executes; failures come
 * back as false, with a text if the caller passed an error pointer. loadInvoice builds on
 * loadInvoiceHeader, and the gross totals reuse the arithmetic of InvoiceLine, so a line counts
 * the same everywhere. Columns are read by position, so a SELECT list and its reads must change
 * together.
 */
#include "sales/invoice_records.h"

#include "core/value_helpers.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// prepare() failures (a missing table or column) keep their own text instead of a parameter mismatch.
bool runPrepared(QSqlQuery &query, const QString &sql, qint64 id)
{
    if (!query.prepare(sql))
        return false;
    query.addBindValue(id);
    return query.exec();
}

} // namespace

// Net after the line discount in whole cents; vatCents() builds on it, so a change here also moves
// VAT and gross.
qint64 InvoiceLine::netCents() const
{
    return lineNetCents(unit_price_cents, quantity, discount_bp);
}

// The rate is in basis points and applies to the net already in cents: 10000 at 1900 (19 %) gives
// 1900.
qint64 InvoiceLine::vatCents() const
{
    return basisPointShare(netCents(), tax_bp);
}

bool loadInvoiceHeader(QSqlDatabase db, qint64 invoiceId, InvoiceHeader &header, QString *error)
{
    QSqlQuery query(db);
    // next() runs only after a successful execution, so this branch covers both an SQL failure and
    // an unknown id. The header is still untouched here.
    if (!runPrepared(
            query,
            QStringLiteral(
                "SELECT id,COALESCE(invoice_number,draft_code),status,invoice_date,due_date,customer_name,"
                "customer_street,customer_zip,customer_city,payment_terms,notes,seller_name,seller_street,"
                "seller_zip,"
                "seller_city,seller_tax_id,seller_vat_id,seller_iban,service_date,document_kind,partner_id "
                "FROM tl_invoices WHERE id=?"),
            invoiceId) ||
        !query.next()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    // A draft without an invoice number shows its draft_code in number, and a NULL partner_id
    // reads as 0.
    header.id = query.value(0).toLongLong();
    header.number = query.value(1).toString();
    header.status = query.value(2).toString();
    header.invoice_date = query.value(3).toString();
    header.due_date = query.value(4).toString();
    header.customer_name = query.value(5).toString();
    header.customer_street = query.value(6).toString();
    header.customer_zip = query.value(7).toString();
    header.customer_city = query.value(8).toString();
    header.payment_terms = query.value(9).toString();
    header.notes = query.value(10).toString();
    header.seller_name = query.value(11).toString();
    header.seller_street = query.value(12).toString();
    header.seller_zip = query.value(13).toString();
    header.seller_city = query.value(14).toString();
    header.seller_tax_id = query.value(15).toString();
    header.seller_vat_id = query.value(16).toString();
    header.seller_iban = query.value(17).toString();
    header.service_date = query.value(18).toString();
    header.document_kind = query.value(19).toString();
    header.partner_id = query.value(20).toLongLong();
    return true;
}

// The header is filled first and stays filled if reading the lines fails; lines then remains as it
// was.
bool loadInvoice(QSqlDatabase db, qint64 invoiceId, InvoiceHeader &header, QList<InvoiceLine> &lines,
                 QString *error)
{
    QString headerError;
    if (!loadInvoiceHeader(db, invoiceId, header, &headerError)) {
        if (error)
            *error = QStringLiteral("Rechnung nicht gefunden: ") + headerError;
        return false;
    }

    QSqlQuery lineQuery(db);
    // The id breaks ties between lines sharing a position, which keeps their order stable.
    if (!runPrepared(
            lineQuery,
            QStringLiteral("SELECT sku,description,unit,quantity,unit_price_cents,discount_bp,tax_bp "
                           "FROM tl_invoice_amount_lines WHERE invoice_id=? ORDER BY position,id"),
            invoiceId)) {
        if (error)
            *error = lineQuery.lastError().text();
        return false;
    }
    QList<InvoiceLine> read;
    while (lineQuery.next()) {
        InvoiceLine line;
        readLineColumns(lineQuery, 0, line);
        read.append(line);
    }
    // Appends to whatever the caller's list holds, unlike loadDraftLines, which clears its list
    // first.
    lines.append(read);
    return true;
}

bool loadDraftLines(QSqlDatabase db, qint64 invoiceId, QList<DraftLine> *lines, QString *error)
{
    lines->clear();
    QSqlQuery query(db);
    if (!runPrepared(query,
                     QStringLiteral("SELECT sku,description,unit,quantity,unit_price_cents,discount_bp,"
                                    "tax_bp,source FROM tl_invoice_lines WHERE invoice_id=? ORDER BY "
                                    "position"),
                     invoiceId)) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    while (query.next()) {
        DraftLine line;
        readLineColumns(query, 0, line);
        // Index 7 is source, right after the seven columns that readLineColumns takes from offset
        // 0.
        line.source = query.value(7).toString();
        lines->append(line);
    }
    return true;
}

bool invoiceGrossTotals(QSqlDatabase db, QMap<qint64, qint64> &totals, QString *error)
{
    totals.clear();
    QSqlQuery query(db);
    // Must be set before exec(); the rows are walked once, so the driver need not cache them.
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral(
            "SELECT invoice_id,tax_bp,quantity,unit_price_cents,discount_bp FROM tl_invoice_amount_lines"))) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    addGrossPerInvoice(query, totals);
    return true;
}

// Expects invoice_id, tax_bp, quantity, unit_price_cents, discount_bp in this order. It adds to
// existing entries, so the caller clears the map for fresh totals.
void addGrossPerInvoice(QSqlQuery &query, QMap<qint64, qint64> &totals)
{
    while (query.next()) {
        InvoiceLine line;
        line.tax_bp = query.value(1).toInt();
        line.quantity = query.value(2).toDouble();
        line.unit_price_cents = query.value(3).toLongLong();
        line.discount_bp = query.value(4).toInt();
        // A new key starts at 0; lines of 11900 and 5950 gross leave 17850. An invoice without
        // lines gets no entry.
        totals[query.value(0).toLongLong()] += line.netCents() + line.vatCents();
    }
}

bool loadInvoiceTaxSnapshot(QSqlDatabase db, qint64 invoiceId, bool *smallBusiness, QString *notice,
                            QString *error)
{
    if (smallBusiness)
        *smallBusiness = false;
    if (notice)
        notice->clear();
    if (error)
        error->clear();

    // Looks the table up first, because preparing a SELECT on a missing table would fail instead
    // of meaning "no snapshot".
    QSqlQuery exists(db);
    if (!exists.exec(QStringLiteral(
            "SELECT 1 FROM sqlite_master WHERE type='table' AND name='tl_invoice_tax_snapshots_v12'"))) {
        if (error)
            *error = exists.lastError().text();
        return false;
    }
    if (!exists.next())
        return true;

    QSqlQuery query(db);
    if (!runPrepared(
            query,
            QStringLiteral("SELECT tax_kind,tax_notice FROM tl_invoice_tax_snapshots_v12 WHERE invoice_id=?"),
            invoiceId)) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    // No row is a valid result too: true, with smallBusiness false and an empty notice.
    if (!query.next())
        return true;
    const QString kind = query.value(0).toString();
    const QString storedNotice = query.value(1).toString();
    if (kind == QLatin1String("small") && !storedNotice.trimmed().isEmpty()) {
        if (smallBusiness)
            *smallBusiness = true;
        if (notice)
            *notice = storedNotice;
        return true;
    }
    // A row with another kind or a blank notice is an error, so callers must check the return
    // value before using the flag.
    if (error)
        *error = QStringLiteral("Unbekannter oder leerer Steuer-Snapshot.");
    return false;
}
