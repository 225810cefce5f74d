#include "tools/tlprobe/probe.h"

#include "core/value_helpers.h"
#include "sales/invoice_demo_data.h"
#include "sales/invoice_records.h"
#include "sales/invoice_schema.h"
#include "sales/offer_schema.h"

#include <QDate>
#include <QSqlDatabase>

// Offers first: tl_invoices refers to tl_offers.
static Probe::SchemaRegistrar invoiceSchemas(30, QStringLiteral("Angebote, Rechnungen, Zahlungen"),
                                             [](QSqlDatabase db, QString *error) {
                                                 return ensureOfferSchema(db, error) &&
                                                        ensureInvoiceSchema(db, error);
                                             });

static Probe::SeedRegistrar invoiceSeed(30, QStringLiteral("Rechnungen und Zahlungen"),
                                        [](QSqlDatabase db, QString *error) {
                                            return seedInvoiceDemoData(db, QDate::currentDate(), error);
                                        });

static Probe::Registrar invoiceTotals(
    QStringLiteral("invoice-totals"), QStringLiteral("invoice-totals ID  net, VAT and gross of one invoice"),
    [](const QStringList &args) {
        bool ok = false;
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
        QMap<qint64, qint64> totals;
        if (!invoiceGrossTotals(db, totals, &error))
            return Probe::fail(error);
        qint64 net = 0;
        qint64 vat = 0;
        for (const InvoiceLine &line : lines) {
            net += line.netCents();
            vat += line.vatCents();
        }
        const qint64 gross = totals.value(id, 0);
        if (net + vat != gross)
            return Probe::fail(
                QStringLiteral("Summen passen nicht zusammen: %1 + %2 <> %3").arg(net).arg(vat).arg(gross));
        Probe::print(QStringLiteral("Rechnung %1 (%2)").arg(header.number, header.status));
        Probe::print(QStringLiteral("Netto   %1").arg(formatCentsDe(net)));
        Probe::print(QStringLiteral("USt     %1").arg(formatCentsDe(vat)));
        Probe::print(QStringLiteral("Brutto  %1").arg(formatCentsDe(gross)));
        return 0;
    });
