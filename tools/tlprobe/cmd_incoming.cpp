/*
 * Takes an e-invoice file into the incoming invoices and prints stored records back. The first
 * command reads the file into a HeldEInvoice, looks for a known supplier, fills an entry from the
 * data and passes both to storeIncomingInvoice; the id it prints is the argument of the second
 * command. The file is read before the database is opened, so an unreadable file fails without
 * touching any stored data.
 */
#include "tools/tlprobe/probe.h"

#include "core/db_util.h"
#include "incoming/incoming_save.h"
#include "incoming/incoming_store.h"

#include <QDate>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

// Recording an incoming invoice from an e-invoice file the way the editor takes it over and saves it.

static Probe::Registrar incomingFromFile(
    QStringLiteral("incoming-from-file"),
    QStringLiteral("incoming-from-file FILE  take over an XRechnung XML or a ZUGFeRD PDF as a new incoming "
                   "invoice with the file as receipt, prints the new id"),
    [](const QStringList &args) {
        if (args.size() != 1)
            return Probe::fail(QStringLiteral("Aufruf: incoming-from-file DATEI"));
        // The path goes into the entry as the receipt, so it is made absolute; a relative one
        // would only hold for the current working directory.
        const QString path = QFileInfo(args.at(0)).absoluteFilePath();
        HeldEInvoice held;
        held.sourcePath = path;
        // Only the suffix decides, without regard to case: "a.PDF" is read as a PDF, while
        // everything else, including a name without a suffix, goes to the XML reader. Only the PDF
        // branch fills pdfBytes.
        if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
            IncomingFailure failure;
            if (!readZugferdPdf(path, &held.data, &held.pdfBytes, &failure))
                return Probe::fail(failure.text);
        } else {
            QString error;
            if (!readIncomingEInvoice(path, held.data, error, false))
                return Probe::fail(error);
        }

        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        const QSqlDatabase db = QSqlDatabase::database(connection);
        QList<IncomingSupplier> suppliers;
        if (!loadIncomingSuppliers(db, &suppliers, &error))
            return Probe::fail(error);

        IncomingInvoiceEntry entry;
        entry.supplierText = held.data.supplierName;
        // The first supplier whose name matches without regard to case wins, and its stored
        // spelling replaces the one from the file. Without a match the entry keeps the file's name
        // and the default supplierId.
        for (const IncomingSupplier &supplier : suppliers) {
            if (supplier.name.compare(held.data.supplierName, Qt::CaseInsensitive) == 0) {
                entry.supplierText = supplier.name;
                entry.supplierId = supplier.id;
                break;
            }
        }
        entry.invoiceNumber = held.data.invoiceNumber;
        entry.invoiceDate = held.data.issueDate;
        // Without a usable due date the editor keeps its default of two weeks from today.
        entry.dueDate = held.data.dueDate.isValid() ? held.data.dueDate : QDate::currentDate().addDays(14);
        entry.netCents = held.data.netCents;
        entry.rateText = incomingRateText(held.data.vatRateBp);
        entry.receiptPath = path;

        qint64 id = 0;
        IncomingFailure failure;
        if (!storeIncomingInvoice(db, entry, &held, &id, &failure))
            return Probe::fail(failure.text);
        // The notice comes after the invoice has been stored with the substitute date, for example
        // 15 March when run on 1 March. It is printed before the id, so the id stays the last line
        // of output.
        if (!held.data.dueDate.isValid())
            Probe::print(
                QStringLiteral("Kein verwendbares Fälligkeitsdatum. Bitte von Hand prüfen und eintragen."));
        Probe::print(QString::number(id));
        return 0;
    });

static Probe::Registrar incomingShow(
    QStringLiteral("incoming-show"),
    QStringLiteral("incoming-show ID  print the stored fields of an incoming invoice and its receipt path"),
    [](const QStringList &args) {
        bool ok = false;
        // value(0) yields an empty string when there is no argument; the conversion then fails and
        // ok leads to the usage text without an index out of range.
        const qint64 id = args.value(0).toLongLong(&ok);
        if (args.size() != 1 || !ok)
            return Probe::fail(QStringLiteral("Aufruf: incoming-show ID"));
        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        const QSqlDatabase db = QSqlDatabase::database(connection);
        // The order matters: position in this list is also position in the result row. file_path
        // is at index 11, which the receipt line below reads by number, so a column inserted
        // before it means changing that number too.
        const QStringList columns = {
            QStringLiteral("supplier_id"),  QStringLiteral("supplier_name"), QStringLiteral("invoice_number"),
            QStringLiteral("invoice_date"), QStringLiteral("due_date"),      QStringLiteral("net_cents"),
            QStringLiteral("vat_rate_bp"),  QStringLiteral("vat_cents"),     QStringLiteral("gross_cents"),
            QStringLiteral("paid"),         QStringLiteral("paid_date"),     QStringLiteral("file_path"),
            QStringLiteral("notes")};
        QSqlQuery query(db);
        if (!prepareQuery(query,
                          QStringLiteral("SELECT %1 FROM tl_incoming_invoices WHERE id=?")
                              .arg(columns.join(QLatin1Char(','))),
                          &error))
            return Probe::fail(error);
        query.addBindValue(id);
        if (!execPrepared(query, &error))
            return Probe::fail(error);
        if (!query.next())
            return Probe::fail(QStringLiteral("Datensatz nicht gefunden."));
        // A NULL column prints as its name and "=" with nothing after it, the same as an empty
        // text.
        for (int i = 0; i < columns.size(); ++i)
            Probe::print(columns.at(i) + QLatin1Char('=') + query.value(i).toString());
        Probe::print(QStringLiteral("receipt=") + resolveReceiptPath(db, query.value(11).toString()));
        return 0;
    });
