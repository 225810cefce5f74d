/*
 * Adds the supplier invoice tables to the probe's schema run and fills them with three demo
 * invoices in its seed run. The seed has order 40 and so comes after the partner seed at 10, from
 * whose table it takes supplier ids and names. Invoices, payments and paid flags are written in
 * one transaction, and a table that already holds invoices is left as it is.
 */
#include "tools/tlprobe/probe.h"

#include "core/db_util.h"
#include "core/value_helpers.h"
#include "incoming/incoming_store.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {

// Fits createIncomingSchema to the signature of a schema step by joining the failure's title and
// text into one string.
bool createSchema(QSqlDatabase db, QString *error)
{
    IncomingFailure failure;
    if (createIncomingSchema(db, &failure))
        return true;
    if (error)
        *error = failure.title + QStringLiteral(": ") + failure.text;
    return false;
}

struct DemoIncoming
{
    // Days from today, negative for the past; a date before the current quarter is moved up to its
    // first day.
    int dayOffset;
    const char *number;
    const char *supplier; // used when no supplier partner exists
    // Cents without VAT; VAT and gross are worked out when the row is written.
    qint64 netCents;
    // Basis points: 1900 is 19 %.
    int rateBp;
    qint64 paidCents; // 0: open; -1: paid in full
    const char *notes;
};

// Values are bound by position, so they must follow the order of the question marks. Preparing the
// query again drops its former result, so read that first.
bool exec(QSqlQuery &query, const QString &sql, const QVariantList &values, QString *error)
{
    if (!prepareQuery(query, sql, error))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return execPrepared(query, error);
}

// Three supplier invoices of the current quarter, one paid, one partly paid, one open, so the tax
// evaluation has input tax. Only into an empty table.
bool seedIncoming(QSqlDatabase db, QString *error)
{
    QSqlQuery query(db);
    if (!exec(query, QStringLiteral("SELECT COUNT(*) FROM tl_incoming_invoices"), {}, error) || !query.next())
        return false;
    // A single existing row, demo or not, ends the seed with success, so a second run adds
    // nothing.
    if (query.value(0).toLongLong() > 0)
        return true;

    // Suppliers are given to the demo invoices by position, not by name, starting with the lowest
    // id.
    QList<std::pair<qint64, QString>> suppliers;
    if (!exec(query,
              QStringLiteral("SELECT id,name FROM business_partners WHERE is_supplier=1 AND active=1 "
                             "ORDER BY id LIMIT 3"),
              {}, error))
        return false;
    while (query.next())
        suppliers.append({query.value(0).toLongLong(), query.value(1).toString()});

    const DemoIncoming demo[] = {
        {-12, "HB-24817", "Holzhandlung Brandt OHG", 84000, 1900, -1, "Leimholzplatten Eiche"},
        {-6, "SGR-2026-1193", "Sanitär-Großhandel Richter GmbH & Co. KG", 126050, 1900, 80000,
         "Vorwandelemente und Armaturen"},
        {-2, "EW-55310", "Elektro Wagner GmbH", 23780, 1900, 0, "Installationsmaterial"},
    };
    const QDate today = QDate::currentDate();
    // Integer division finds the first month of the quarter: August gives (8 - 1) / 3 * 3 + 1 = 7.
    const QDate quarterStart(today.year(), (today.month() - 1) / 3 * 3 + 1, 1);

    // A half-written set would pass for existing data on the next run and stay incomplete, hence
    // one transaction around all rows.
    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        if (error)
            *error = transaction.errorText();
        return false;
    }
    int index = 0;
    for (const DemoIncoming &invoice : demo) {
        // On 5 July an offset of -12 gives 23 June, which is raised to 1 July.
        const QDate date = std::max(today.addDays(invoice.dayOffset), quarterStart);
        // For the first invoice, 84000 at 1900 basis points gives 15960 VAT and 99960 gross.
        const qint64 vat = basisPointShare(invoice.netCents, invoice.rateBp);
        const qint64 gross = invoice.netCents + vat;
        // With two partners found, the third invoice gets a null supplier id and the name from the
        // table above.
        const bool hasPartner = index < suppliers.size();
        const QVariant supplierId =
            hasPartner ? QVariant(suppliers.at(index).first) : QVariant(QMetaType::fromType<qlonglong>());
        const QString supplierName =
            hasPartner ? suppliers.at(index).second : QString::fromUtf8(invoice.supplier);
        ++index;
        if (!exec(query,
                  QStringLiteral("INSERT INTO tl_incoming_invoices(supplier_id,supplier_name,invoice_number,"
                                 "invoice_date,due_date,net_cents,vat_rate_bp,vat_cents,gross_cents,notes) "
                                 "VALUES(?,?,?,?,?,?,?,?,?,?)"),
                  {supplierId, supplierName, QString::fromUtf8(invoice.number), date.toString(Qt::ISODate),
                   date.addDays(30).toString(Qt::ISODate), invoice.netCents, invoice.rateBp, vat, gross,
                   QString::fromUtf8(invoice.notes)},
                  error))
            return false;
        // Read now, because the payment insert runs on the same query object.
        const qint64 id = query.lastInsertId().toLongLong();
        const qint64 paid = invoice.paidCents < 0 ? gross : invoice.paidCents;
        if (paid == 0)
            continue;
        // Never in the future: on the first day of a quarter the invoice is dated today, and so is
        // its payment.
        const QDate paidOn = std::min(date.addDays(1), today);
        // The paid flag is updated after the payment is inserted, so that the new amount can
        // count.
        if (!exec(query,
                  QStringLiteral("INSERT INTO tl_incoming_payments(invoice_id,paid_on,amount_cents,note) "
                                 "VALUES(?,?,?,?)"),
                  {id, paidOn.toString(Qt::ISODate), paid, QStringLiteral("Überweisung")}, error) ||
            !updateIncomingPaidFlag(db, id, error))
            return false;
    }
    return transaction.commit(error);
}

} // namespace

static Probe::SchemaRegistrar incomingSchema(50, QStringLiteral("Eingangsrechnungen"), createSchema);
static Probe::SeedRegistrar incomingSeed(40, QStringLiteral("Eingangsrechnungen"), seedIncoming);
