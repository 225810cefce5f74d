#include "tools/tlprobe/probe.h"

#include "core/db_util.h"
#include "core/value_helpers.h"
#include "sales/draft_store.h"
#include "sales/invoice_records.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// "12,35", "12.35" and "1.234,56" alike; false for anything else.
bool parseDecimal(QString text, double *value)
{
    text = text.trimmed();
    if (text.contains(QLatin1Char(','))) {
        text.remove(QLatin1Char('.'));
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    bool ok = false;
    *value = QLocale::c().toDouble(text, &ok);
    return ok && !text.isEmpty();
}

bool parseLine(const QString &text, DraftLine *line, QString *error)
{
    const QStringList fields = text.split(QLatin1Char(';'));
    if (fields.size() != 6) {
        *error = QStringLiteral("Position \"%1\": erwartet Beschreibung;Einheit;Menge;Preis;Rabatt%;USt%")
                     .arg(text);
        return false;
    }
    double quantity = 0;
    double price = 0;
    double discount = 0;
    double rate = 0;
    if (!parseDecimal(fields.at(2), &quantity) || !parseDecimal(fields.at(3), &price) ||
        !parseDecimal(fields.at(4), &discount) || !parseDecimal(fields.at(5), &rate)) {
        *error =
            QStringLiteral("Position \"%1\": Menge, Preis, Rabatt und USt müssen Zahlen sein.").arg(text);
        return false;
    }
    const qint64 rateBp = hundredthsFromDecimal(rate);
    // New lines get what the editor offers for them.
    if (rateBp != 1900 && rateBp != 700 && rateBp != 0) {
        *error = QStringLiteral("Position \"%1\": USt muss 19, 7 oder 0 sein.").arg(text);
        return false;
    }
    line->description = fields.at(0);
    line->unit = fields.at(1);
    line->quantity = quantity;
    line->unit_price_cents = hundredthsFromDecimal(price);
    line->discount_bp = int(hundredthsFromDecimal(discount));
    line->tax_bp = int(rateBp);
    line->source = QStringLiteral("frei");
    return true;
}

} // namespace

static Probe::Registrar draftNew(
    QStringLiteral("draft-new"),
    QStringLiteral("draft-new CUSTOMER_NUMBER LINE...  new invoice draft; LINE = "
                   "\"Beschreibung;Einheit;Menge;Preis;Rabatt%;USt%\", prints the draft code"),
    [](const QStringList &args) {
        if (args.size() < 2)
            return Probe::fail(QStringLiteral("Aufruf: draft-new KUNDENNUMMER POSITION..."));
        QList<DraftLine> lines;
        QString error;
        for (const QString &text : args.mid(1)) {
            DraftLine line;
            if (!parseLine(text, &line, &error))
                return Probe::fail(error);
            lines.append(line);
        }
        QString connection;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        const QSqlDatabase db = QSqlDatabase::database(connection);
        QSqlQuery customer(db);
        if (!prepareQuery(
                customer,
                QStringLiteral("SELECT id FROM business_partners WHERE customer_number=? AND is_customer=1 "
                               "ORDER BY id LIMIT 1"),
                &error))
            return Probe::fail(error);
        customer.addBindValue(args.first());
        if (!execPrepared(customer, &error))
            return Probe::fail(error);
        if (!customer.next())
            return Probe::fail(QStringLiteral("Kein Kunde mit der Nummer %1.").arg(args.first()));

        DraftHeader header;
        header.partnerId = customer.value(0).toLongLong();
        header.invoiceDate = QDate::currentDate();
        header.dueDate = header.invoiceDate.addDays(14);
        header.paymentTerms = QStringLiteral("Zahlbar innerhalb von 14 Tagen ohne Abzug");
        DraftSaveFailure failure;
        QString code;
        if (!storeInvoiceDraft(db, header, lines, nullptr, &code, &failure))
            return Probe::fail(failure.title + QStringLiteral(": ") + failure.text);
        Probe::print(code);
        return 0;
    });

static Probe::Registrar draftShow(
    QStringLiteral("draft-show"),
    QStringLiteral("draft-show CODE  header, lines with net cents and totals of a draft or invoice"),
    [](const QStringList &args) {
        if (args.size() != 1)
            return Probe::fail(QStringLiteral("Aufruf: draft-show CODE"));
        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        const QSqlDatabase db = QSqlDatabase::database(connection);
        QSqlQuery find(db);
        if (!prepareQuery(find,
                          QStringLiteral("SELECT id,draft_code FROM tl_invoices WHERE draft_code=? OR "
                                         "invoice_number=? ORDER BY id LIMIT 1"),
                          &error))
            return Probe::fail(error);
        find.addBindValue(args.first());
        find.addBindValue(args.first());
        if (!execPrepared(find, &error))
            return Probe::fail(error);
        if (!find.next())
            return Probe::fail(QStringLiteral("Kein Beleg %1.").arg(args.first()));
        const QString draftCode = find.value(1).toString();

        InvoiceHeader header;
        QList<InvoiceLine> lines;
        if (!loadInvoice(db, find.value(0).toLongLong(), header, lines, &error))
            return Probe::fail(error);
        Probe::print(QStringLiteral("%1 | %2 | %3 | Datum %4 | Fällig %5")
                         .arg(draftCode, header.number, header.status, header.invoice_date, header.due_date));
        Probe::print(QStringLiteral("Kunde: %1, %2, %3 %4")
                         .arg(header.customer_name, header.customer_street, header.customer_zip,
                              header.customer_city));
        Probe::print(QStringLiteral("Zahlungsbedingungen: %1 | Bemerkung: %2")
                         .arg(header.payment_terms, header.notes));
        qint64 net = 0;
        qint64 vat = 0;
        int position = 0;
        for (const InvoiceLine &line : lines) {
            const QString text = QString(line.description).replace(QLatin1Char('\n'), QStringLiteral(" / "));
            Probe::print(
                QStringLiteral("%1 | %2 | %3 | %4 | Menge %5 | Preis %6 | Rabatt %7 | USt %8 | netto %9")
                    .arg(++position)
                    .arg(line.sku, text, line.unit)
                    .arg(line.quantity)
                    .arg(line.unit_price_cents)
                    .arg(line.discount_bp)
                    .arg(line.tax_bp)
                    .arg(line.netCents()));
            net += line.netCents();
            vat += line.vatCents();
        }
        Probe::print(QStringLiteral("Netto %1 | USt %2 | Brutto %3").arg(net).arg(vat).arg(net + vat));
        return 0;
    });
