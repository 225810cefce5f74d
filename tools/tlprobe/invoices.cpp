/*
 * Sets up the offer and invoice tables, seeds the demo invoices and provides a command that checks
 * the totals of one invoice. The seed passes writeDemoXRechnungRow to seedInvoiceDemoData as a
 * callback, which stores the buyer data of the invoice it is given. Its order of 30 puts it after
 * the partner seed at 10, whose rows supply email addresses and customer numbers. The command adds
 * up the invoice lines and compares the sum with the gross from invoiceGrossTotals, printing
 * amounts only when the two agree.
 */
#include "tools/tlprobe/probe.h"

#include "core/db_util.h"
#include "core/value_helpers.h"
#include "einvoice/export_assembly.h"
#include "masterdata/bank_accounts.h"
#include "masterdata/partner_store.h"
#include "output/invoice_page_layout.h"
#include "sales/invoice_demo_data.h"
#include "sales/invoice_issue.h"
#include "sales/invoice_records.h"
#include "sales/invoice_schema.h"
#include "sales/offer_schema.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

// Offers first: tl_invoices refers to tl_offers.
static Probe::SchemaRegistrar invoiceSchemas(30, QStringLiteral("Angebote, Rechnungen, Zahlungen"),
                                             [](QSqlDatabase db, QString *error) {
                                                 // && stops at the first failure, so no invoice table
                                                 // is attempted without the offer tables.
                                                 return ensureOfferSchema(db, error) &&
                                                        ensureInvoiceSchema(db, error);
                                             });

namespace {

// Buyer data for every issued demo invoice, as the issue dialog stores them when its XRechnung group
// is ticked, so every seeded kind exports without a dialog. Written before the status change, as
// issuing does: the row of an issued invoice is frozen.
bool writeDemoXRechnungRow(QSqlDatabase db, const DemoIssue &invoice, QString *error)
{
    // Created here on demand, so the callback does not depend on another step having made the
    // table.
    if (!ensureInvoiceXRechnungTable(db, error))
        return false;
    const QString connection = db.connectionName();
    const SellerBankDetails bank = sellerBankDetails(db, invoice.sellerIban);
    QString buyerEmail = invoicePartnerEmail(db, invoice.invoiceId);
    // A partner without an address gets one in the reserved .example domain, so the buyer email is
    // not left empty.
    if (buyerEmail.isEmpty())
        buyerEmail = QStringLiteral("rechnung@kunde.example");
    QSqlQuery customer(db);
    QString reference;
    // LEFT JOIN and COALESCE keep a result row for an invoice without a partner, or a partner
    // without a number; the reference is then empty and falls back to the invoice number below.
    if (!prepareQuery(customer,
                      QStringLiteral("SELECT COALESCE(p.customer_number,'') FROM tl_invoices i LEFT JOIN "
                                     "business_partners p ON p.id=i.partner_id WHERE i.id=?"),
                      error))
        return false;
    customer.addBindValue(invoice.invoiceId);
    if (!execPrepared(customer, error))
        return false;
    if (customer.next())
        reference = customer.value(0).toString().trimmed();
    // Releases the SELECT before the INSERT runs on the same connection.
    customer.finish();
    if (reference.isEmpty())
        reference = invoice.number;
    QSqlQuery insert(db);
    // OR IGNORE lets a row that breaks a uniqueness rule be skipped without an error, so data
    // already stored are not overwritten.
    if (!prepareQuery(insert,
                      QStringLiteral("INSERT OR IGNORE INTO tl_invoice_xrechnung(invoice_id,seller_email,"
                                     "buyer_email,buyer_reference,seller_phone,account_name,bank_bic) "
                                     "VALUES(?,?,?,?,?,?,?)"),
                      error))
        return false;
    // Bound by position: the order must match the column list above.
    for (const QVariant &value :
         QVariantList{invoice.invoiceId, companyEmail(connection), buyerEmail, reference,
                      readFirstProfileValue(connection, companyPhoneKeys()), bank.accountHolder, bank.bic})
        insert.addBindValue(value);
    return execPrepared(insert, error);
}

} // namespace

static Probe::SeedRegistrar
    invoiceSeed(30, QStringLiteral("Rechnungen und Zahlungen"), [](QSqlDatabase db, QString *error) {
        return seedInvoiceDemoData(db, QDate::currentDate(), error, writeDemoXRechnungRow);
    });

static Probe::Registrar invoiceTotals(
    QStringLiteral("invoice-totals"), QStringLiteral("invoice-totals ID  net, VAT and gross of one invoice"),
    [](const QStringList &args) {
        bool ok = false;
        // value(0) gives an empty string when there is no argument, so the conversion fails and ok
        // stays false, where at(0) would not be allowed.
        const qint64 id = args.value(0).toLongLong(&ok);
        if (args.size() != 1 || !ok || id <= 0)
            return Probe::fail(QStringLiteral("Aufruf: invoice-totals ID"));
        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        const QSqlDatabase db = QSqlDatabase::database(connection);

        InvoiceHeader header;
        QList<InvoiceLine> lines;
        if (!loadInvoice(db, id, header, lines, &error))
            return Probe::fail(error);
        // The gross comes from a separate function, which fills a map keyed by invoice id; the
        // lines loaded above play no part in it.
        QMap<qint64, qint64> totals;
        if (!invoiceGrossTotals(db, totals, &error))
            return Probe::fail(error);
        qint64 net = 0;
        qint64 vat = 0;
        for (const InvoiceLine &line : lines) {
            net += line.netCents();
            vat += line.vatCents();
        }
        // An id that is not in the map counts as 0, so an invoice with a sum other than zero then
        // fails the comparison.
        const qint64 gross = totals.value(id, 0);
        // Exact to the cent: 10000 + 1900 against 11901 ends in exit code 1, with the three raw
        // cent values in the message.
        if (net + vat != gross)
            return Probe::fail(
                QStringLiteral("Summen passen nicht zusammen: %1 + %2 <> %3").arg(net).arg(vat).arg(gross));
        Probe::print(QStringLiteral("Rechnung %1 (%2)").arg(header.number, header.status));
        Probe::print(QStringLiteral("Netto   %1").arg(formatCentsDe(net)));
        Probe::print(QStringLiteral("USt     %1").arg(formatCentsDe(vat)));
        Probe::print(QStringLiteral("Brutto  %1").arg(formatCentsDe(gross)));
        return 0;
    });
