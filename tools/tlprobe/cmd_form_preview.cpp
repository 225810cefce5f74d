#include "tools/tlprobe/probe.h"

#include "core/db_util.h"
#include "core/value_helpers.h"
#include "forms/form_invoice_data.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

// Row id of an invoice by its number or, for a draft, its draft code; 0 when there is none.
bool findInvoice(QSqlDatabase db, const QString &key, qint64 *id, QString *error)
{
    QSqlQuery query(db);
    if (!prepareQuery(query,
                      QStringLiteral("SELECT id FROM tl_invoices WHERE invoice_number=? OR "
                                     "(invoice_number IS NULL AND draft_code=?) ORDER BY id LIMIT 1"),
                      error))
        return false;
    query.addBindValue(key);
    query.addBindValue(key);
    if (!execPrepared(query, error))
        return false;
    *id = query.next() ? query.value(0).toLongLong() : 0;
    return true;
}

// Opens the database and loads the invoice as the form preview page does; false after printing why.
bool loadFormData(const QString &key, QSqlDatabase *db, FormInvoiceData *data, int *exitCode)
{
    QString connection;
    QString error;
    qint64 id = 0;
    if (!Probe::openDatabase(&connection, &error)) {
        *exitCode = Probe::fail(error);
        return false;
    }
    *db = QSqlDatabase::database(connection, false);
    if (!findInvoice(*db, key, &id, &error)) {
        *exitCode = Probe::fail(error);
        return false;
    }
    if (!loadInvoiceForForm(*db, id, *data, &error)) {
        *exitCode = Probe::fail(error);
        return false;
    }
    return true;
}

} // namespace

static Probe::Registrar formData(
    QStringLiteral("form-data"),
    QStringLiteral("form-data NUMBER_OR_DRAFT_CODE  the invoice as the form preview page loads it"),
    [](const QStringList &args) {
        if (args.size() != 1)
            return Probe::fail(QStringLiteral("Aufruf: form-data NUMBER_OR_DRAFT_CODE"));
        QSqlDatabase db;
        FormInvoiceData data;
        int exitCode = 1;
        if (!loadFormData(args.first(), &db, &data, &exitCode))
            return exitCode;
        const QList<std::pair<QString, QString>> fields = {
            {"id", QString::number(data.id)},
            {"partnerId", QString::number(data.partnerId)},
            {"number", data.number},
            {"status", data.status},
            {"invoiceDate", data.invoiceDate},
            {"dueDate", data.dueDate},
            {"serviceDate", data.serviceDate},
            {"customerName", data.customerName},
            {"customerStreet", data.customerStreet},
            {"customerZip", data.customerZip},
            {"customerCity", data.customerCity},
            {"sellerName", data.sellerName},
            {"sellerStreet", data.sellerStreet},
            {"sellerZip", data.sellerZip},
            {"sellerCity", data.sellerCity},
            {"sellerTaxId", data.sellerTaxId},
            {"sellerVatId", data.sellerVatId},
            {"sellerIban", data.sellerIban},
            {"paymentTerms", data.paymentTerms},
            {"notes", data.notes},
        };
        for (const auto &[name, value] : fields)
            Probe::print(name + QStringLiteral(": ") + value);
        int position = 0;
        for (const InvoiceLine &line : data.lines)
            Probe::print(QStringLiteral("Position %1: sku=%2 | %3 | %4 %5 | %6 | Rabatt %7 bp | USt %8 bp")
                             .arg(++position)
                             .arg(line.sku, line.description)
                             .arg(line.quantity)
                             .arg(line.unit, formatCentsDe(line.unit_price_cents))
                             .arg(line.discount_bp)
                             .arg(line.tax_bp));
        Probe::print(QStringLiteral("%1 Positionen").arg(data.lines.size()));
        return 0;
    });
