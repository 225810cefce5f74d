/*
 * Prints two read-only views of a supplier's catalogue: the catalogue check's report, and the
 * price figures of a single article. Both commands open the database, resolve the supplier number,
 * read everything they need into local values and close the connection before printing. Success is
 * judged by what was read, a non-empty report or a found article, and otherwise the error text is
 * printed with exit code 1.
 */
#include "tools/tlprobe/probe.h"

#include "datanorm/dn_catalog_check.h"
#include "datanorm/dn_price_check.h"

namespace {

int dnCheck(const QStringList &args)
{
    if (args.size() != 1)
        return Probe::fail(QStringLiteral("Aufruf: dn-check SUPPLIER_NUMBER"));
    QString connection;
    QString error;
    if (!Probe::openDatabase(&connection, &error))
        return Probe::fail(error);
    QString report;
    {
        QSqlDatabase db = QSqlDatabase::database(connection);
        int supplierId = 0;
        QString name;
        // The report is built only for a known supplier. If either call fails, report is expected
        // to stay empty, and that is what selects the error output below.
        if (Probe::supplierByNumber(db, args.first(), &supplierId, &name, &error))
            dnCatalogCheckReport(db, supplierId, name, &report, &error);
    }
    Probe::closeDatabase(connection);
    if (report.isEmpty()) {
        Probe::print(error);
        return 1;
    }
    for (const QString &line : report.split(QLatin1Char('\n')))
        Probe::print(line);
    return 0;
}

// Keeps a missing figure apart from zero: a null value prints as "-", a stored 0 as "0".
QString figure(const QVariant &value)
{
    return value.isNull() ? QStringLiteral("-") : QString::number(value.toLongLong());
}

int dnPrice(const QStringList &args)
{
    if (args.size() != 2)
        return Probe::fail(QStringLiteral("Aufruf: dn-price SUPPLIER_NUMBER SKU"));
    QString connection;
    QString error;
    if (!Probe::openDatabase(&connection, &error))
        return Probe::fail(error);
    DnPriceCheck check;
    bool found = false;
    {
        QSqlDatabase db = QSqlDatabase::database(connection);
        int supplierId = 0;
        // Three outcomes meet here. An unknown supplier or a failed read leaves its own text in
        // error, a successful read without a hit gets the message below, and a hit leaves found
        // true. The test of found must come last, because readDnPriceCheck sets it.
        if (Probe::supplierByNumber(db, args.first(), &supplierId, nullptr, &error) &&
            readDnPriceCheck(db, supplierId, args.at(1).trimmed(), &check, &found, &error) && !found)
            error =
                QStringLiteral("Diese Artikelnummer ist im gewaehlten Lieferantenkatalog nicht vorhanden.");
    }
    Probe::closeDatabase(connection);
    if (!found) {
        Probe::print(error);
        return 1;
    }
    Probe::print(QStringLiteral("sku ") + check.sku);
    Probe::print(QStringLiteral("unit ") + check.unit);
    Probe::print(QStringLiteral("discountGroup ") + check.discountGroup);
    Probe::print(QStringLiteral("priceCents ") + figure(check.priceCents));
    Probe::print(QStringLiteral("manualBp ") + figure(check.manualBp));
    Probe::print(QStringLiteral("rabBp ") + figure(check.rabBp));
    // This rate and the model price below come from methods of check, not from fields; they run
    // after the database is closed, on the values already read.
    Probe::print(QStringLiteral("effectiveBp ") + figure(check.effectiveBp()));
    Probe::print(QStringLiteral("modelCents ") + figure(check.modelCents()));
    return 0;
}

} // namespace

static Probe::Registrar
    dnCheckCommand(QStringLiteral("dn-check"),
                   QStringLiteral("dn-check SUPPLIER_NUMBER   the catalogue check's report"), dnCheck);
static Probe::Registrar dnPriceCommand(
    QStringLiteral("dn-price"),
    QStringLiteral(
        "dn-price SUPPLIER_NUMBER SKU   list price, rates and model purchase price of one article"),
    dnPrice);
