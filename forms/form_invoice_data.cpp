/*
 * Reads invoices from the database for the form preview and answers the tax question for them.
 * loadInvoiceForForm fills the data of one ordinary invoice in three queries: header, kind, lines.
 * formTaxStatus works on that loaded data, needing its id, status and invoice date, so it comes
 * after the load. Failures come back as false with a message for the caller to show.
 */
#include "forms/form_invoice_data.h"

#include "core/db_util.h"
#include "core/vat_id.h"
#include "masterdata/tax_status.h"
#include "sales/invoice_states.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

QString textOf(const QSqlQuery &query, int column)
{
    const QVariant value = query.value(column);
    return value.isNull() ? QString() : value.toString();
}

} // namespace

// Fills the data step by step, so after a false return it may be partly filled and should not be
// used. Lines are appended, so the line list must be empty on entry.
bool loadInvoiceForForm(QSqlDatabase db, qint64 invoiceId, FormInvoiceData &data, QString *error)
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (!db.isOpen())
        return fail(QStringLiteral("Datenbank nicht geöffnet."));

    QSqlQuery header(db);
    // An empty invoice number is turned into NULL and then replaced by the draft code, so a draft
    // has something to show as its number.
    header.prepare(QStringLiteral(
        "SELECT COALESCE(NULLIF(invoice_number, ''), draft_code), status, invoice_date, due_date, "
        "service_date, customer_name, customer_street, customer_zip, customer_city, seller_name, "
        "seller_street, seller_zip, seller_city, seller_tax_id, seller_vat_id, seller_iban, "
        "payment_terms, notes FROM tl_invoices WHERE id = ?"));
    header.addBindValue(invoiceId);
    if (!header.exec() || !header.next())
        return fail(QStringLiteral("Rechnung nicht gefunden: ") + header.lastError().text().trimmed());
    data.id = invoiceId;
    // The order must match the columns of the SELECT one by one: index 4 is service_date and goes
    // to serviceDate. A new column needs its place in the query, in this list and in the loop
    // bound of 18.
    QString *fields[] = {&data.number,       &data.status,       &data.invoiceDate,    &data.dueDate,
                         &data.serviceDate,  &data.customerName, &data.customerStreet, &data.customerZip,
                         &data.customerCity, &data.sellerName,   &data.sellerStreet,   &data.sellerZip,
                         &data.sellerCity,   &data.sellerTaxId,  &data.sellerVatId,    &data.sellerIban,
                         &data.paymentTerms, &data.notes};
    for (int i = 0; i < 18; ++i)
        *fields[i] = textOf(header, i);
    data.sellerVatId = normalizedVatId(data.sellerVatId);

    QSqlQuery kind(db);
    kind.prepare(QStringLiteral("SELECT partner_id, document_kind FROM tl_invoices WHERE id = ?"));
    kind.addBindValue(invoiceId);
    if (!kind.exec() || !kind.next())
        return fail(kind.lastError().text());
    data.partnerId = kind.value(0).toLongLong();
    // Only the ordinary invoice kind goes on; the others are turned away here, before their lines
    // are read.
    if (kind.value(1).toString() != InvoiceKind::Invoice)
        return fail(QStringLiteral(
            "Für Abschlags-, Schluss- und Stornorechnungen bitte die reguläre PDF-Ausgabe verwenden."));

    QSqlQuery lines(db);
    // The id settles the order of lines that share a position, so repeated reads give the same
    // sequence.
    lines.prepare(
        QStringLiteral("SELECT sku, description, unit, quantity, unit_price_cents, discount_bp, tax_bp "
                       "FROM tl_invoice_lines WHERE invoice_id = ? ORDER BY position, id"));
    lines.addBindValue(invoiceId);
    if (!lines.exec())
        return fail(lines.lastError().text());
    while (lines.next()) {
        InvoiceLine line;
        line.sku = textOf(lines, 0);
        line.description = textOf(lines, 1);
        line.unit = textOf(lines, 2);
        line.quantity = lines.value(3).toDouble();
        line.unit_price_cents = lines.value(4).toLongLong();
        line.discount_bp = lines.value(5).toInt();
        line.tax_bp = lines.value(6).toInt();
        data.lines.append(line);
    }
    if (data.lines.isEmpty())
        return fail(QStringLiteral("Keine Positionen vorhanden."));
    return true;
}

// Leaves the target untouched when no invoice is marked. The pointer may be null when only the yes
// or no matters.
bool markedInvoiceId(const FormPreviewContext &page, qint64 *invoiceId)
{
    if (!page.invoiceMarked)
        return false;
    if (invoiceId)
        *invoiceId = page.invoiceId;
    return true;
}

QString chosenTemplateName(const FormPreviewContext &page)
{
    return page.templateName;
}

// An issued invoice takes its status from the snapshot stored with it, a draft from the company's
// tax kind on the invoice date. Any other status is refused. The flag and the notice are written
// on success only, the error on failure only, and each pointer may be null.
bool formTaxStatus(QSqlDatabase db, const FormInvoiceData &data, const FormTaxTexts &texts,
                   bool *smallBusiness, QString *notice, QString *error)
{
    bool small = false;
    QString text;
    QString reason;
    if (data.status == InvoiceState::Issued) {
        if (!loadInvoiceTaxSnapshot(db, data.id, &small, &text, &reason)) {
            if (error)
                *error = texts.snapshotUnreadable + reason;
            return false;
        }
    } else if (data.status == InvoiceState::Draft) {
        QString kind;
        if (!companyTaxKindAt(db, QDate::fromString(data.invoiceDate, Qt::ISODate), &kind, &reason)) {
            if (error)
                *error = texts.kindUnclear + reason;
            return false;
        }
        // Every kind other than "small" counts as not being a small business.
        small = kind == QLatin1String("small");
        if (small)
            text = smallBusinessNotice();
    } else {
        if (error)
            *error = texts.otherStatus;
        return false;
    }
    if (smallBusiness)
        *smallBusiness = small;
    // Text read from a snapshot is dropped when the flag is not set, so a filled notice goes only
    // with a small business.
    if (notice)
        *notice = small ? text : QString();
    return true;
}

// Gives each invoice as five texts in the order of the SELECT, with the id first. Highest ids come
// first and the list ends at 1000, so older invoices beyond that do not appear.
bool loadFormPreviewInvoices(QSqlDatabase db, QList<QStringList> *rows, QString *error)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT id, COALESCE(NULLIF(invoice_number, ''), draft_code), status, "
                                 "invoice_date, customer_name FROM tl_invoices ORDER BY id DESC LIMIT 1000"));
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    // Cleared only once the query has succeeded, so a failed read leaves the caller's former rows
    // in place. Unlike the error pointer, this one must not be null.
    rows->clear();
    while (query.next()) {
        QStringList cells;
        for (int column = 0; column < 5; ++column)
            cells << (query.value(column).isNull() ? QString() : query.value(column).toString());
        rows->append(cells);
    }
    return true;
}
