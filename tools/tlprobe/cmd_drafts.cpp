/*
 * Creates an invoice draft from command line arguments and prints a stored draft or invoice with
 * its totals. The first command turns each line argument into a draft line, looks up the customer,
 * fills a header with fixed payment terms and prints the code under which the draft was stored.
 * That code, or an invoice number, is the key for the second command, which finds the record,
 * loads header and lines and adds up the amounts itself while printing.
 */
#include "tools/tlprobe/probe.h"

#include "tools/tlprobe/document_args.h"

#include "core/db_util.h"
#include "core/value_helpers.h"
#include "sales/draft_store.h"
#include "sales/invoice_records.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>

static Probe::Registrar
    draftNew(QStringLiteral("draft-new"),
             QStringLiteral("draft-new CUSTOMER_NUMBER LINE...  new invoice draft; LINE = "
                            "\"Beschreibung;Einheit;Menge;Preis;Rabatt%;USt%\", prints the draft code"),
             [](const QStringList &args) {
                 if (args.size() < 2)
                     return Probe::fail(QStringLiteral("Aufruf: draft-new KUNDENNUMMER POSITION..."));
                 QList<DraftLine> lines;
                 QString error;
                 // Every line is parsed before the database is opened, so one malformed line ends
                 // the command with nothing stored. mid(1) skips the customer number.
                 for (const QString &text : args.mid(1)) {
                     DraftLine line;
                     if (!parseProbeLine(text, &line, &error))
                         return Probe::fail(error);
                     lines.append(line);
                 }
                 QString connection;
                 if (!Probe::openDatabase(&connection, &error))
                     return Probe::fail(error);
                 const QSqlDatabase db = QSqlDatabase::database(connection);
                 qint64 partnerId = 0;
                 if (!findCustomerByNumber(db, args.first(), &partnerId, &error))
                     return Probe::fail(error);

                 DraftHeader header;
                 header.partnerId = partnerId;
                 header.invoiceDate = QDate::currentDate();
                 // The 14 days are repeated in the payment terms text below; change both together,
                 // or the draft contradicts itself.
                 header.dueDate = header.invoiceDate.addDays(14);
                 header.paymentTerms = QStringLiteral("Zahlbar innerhalb von 14 Tagen ohne Abzug");
                 DraftSaveFailure failure;
                 QString code;
                 // The store reports a title and a text instead of a single error string, so both
                 // are joined for the output.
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
        // One argument serves as draft code or invoice number. Should it match the code of one
        // record and the number of another, ORDER BY id with LIMIT 1 picks the record with the
        // lower id.
        if (!prepareQuery(find,
                          QStringLiteral("SELECT id,draft_code FROM tl_invoices WHERE draft_code=? OR "
                                         "invoice_number=? ORDER BY id LIMIT 1"),
                          &error))
            return Probe::fail(error);
        // The same value is bound twice because each positional placeholder needs its own binding.
        find.addBindValue(args.first());
        find.addBindValue(args.first());
        if (!execPrepared(find, &error))
            return Probe::fail(error);
        // No row is not a query error, so error is empty here and the message is built from the
        // argument.
        if (!find.next())
            return Probe::fail(QStringLiteral("Kein Beleg %1.").arg(args.first()));
        const QString draftCode = find.value(1).toString();

        InvoiceHeader header;
        QList<InvoiceLine> lines;
        if (!loadInvoice(db, find.value(0).toLongLong(), header, lines, &error))
            return Probe::fail(error);
        // The overload with several strings replaces all markers in one pass, so a "%1" inside a
        // stored text is not taken for a marker.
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
            // Line breaks in a description become " / ", which keeps each position on one output
            // line.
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
            // Totals are sums of the whole-cent amounts of the lines, not a tax computed on the
            // total. Two lines with net 1000 and 500 and tax 190 and 95 give 1500, 285 and a gross
            // of 1785.
            net += line.netCents();
            vat += line.vatCents();
        }
        Probe::print(QStringLiteral("Netto %1 | USt %2 | Brutto %3").arg(net).arg(vat).arg(net + vat));
        return 0;
    });
