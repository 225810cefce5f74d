/*
 * Adds two probe commands that draw an offer or a payment reminder through a template and print
 * the path of the PDF. Both open the probe database, turn the document number into a row id with
 * findId, load the template's elements and then hand over to the drawing code. The offer command
 * calls the same prompting functions that a window would, and learns of a refusal from the boxes
 * TlPrompt has recorded. The reminder command collects a ReminderData itself, with fillSeller
 * adding the seller's part, and gets its errors back as a string.
 */
#include "tools/tlprobe/probe.h"

#include "core/db_util.h"
#include "core/prompt.h"
#include "core/settings.h"
#include "core/value_helpers.h"
#include "core/vat_id.h"
#include "output/invoice_pdf.h"
#include "output/offer_pdf.h"
#include "output/template_offer_pdf.h"
#include "output/template_reminder_pdf.h"
#include "output/template_store.h"
#include "payments/payment_schema.h"
#include "payments/reminder_data.h"
#include "sales/invoice_records.h"
#include "sales/invoice_states.h"
#include "sales/invoice_totals.h"

#include <QDate>
#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Two outcomes have to be tested by the caller: false means the query itself failed, while a
// number without a row returns true with *id at 0. The statement needs exactly one placeholder,
// and if several rows match, the first one delivered counts.
bool findId(QSqlDatabase db, const QString &sql, const QString &number, qint64 *id, QString *error)
{
    QSqlQuery find(db);
    if (!prepareQuery(find, sql, error))
        return false;
    find.addBindValue(number);
    if (!execPrepared(find, error))
        return false;
    *id = find.next() ? find.value(0).toLongLong() : 0;
    return true;
}

// An empty or malformed date becomes "nicht angegeben", so the reminder still has text in that
// place; "2025-03-07" becomes "07.03.2025".
QString displayDate(const QString &iso)
{
    const QDate date = QDate::fromString(iso, Qt::ISODate);
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("nicht angegeben");
}

// Seller lines from the invoice's snapshot, else from the company profile and its default account.
void fillSeller(QSqlDatabase db, const QString &connection, const InvoiceHeader &invoice, ReminderData &data)
{
    QStringList lines;
    // With zip and city both empty the join leaves a single space. Without the trim that space
    // would count as a filled line, and the fallback to the company profile further down would not
    // run.
    const QString zipCity = (invoice.seller_zip + QLatin1Char(' ') + invoice.seller_city).trimmed();
    for (const QString &line : {invoice.seller_name, invoice.seller_street, zipCity})
        if (!line.isEmpty())
            lines << line;
    QString taxNumber = invoice.seller_tax_id;
    QString vatId = normalizedVatId(invoice.seller_vat_id);
    QString iban = invoice.seller_iban;
    // The source is chosen once for the whole block: a single filled name or address line in the
    // snapshot keeps the invoice's tax number, VAT id and IBAN too, even where they are empty.
    // Only a snapshot without any of the three lines switches to the profile, and then the
    // profile's tax number and VAT id replace those of the invoice.
    if (lines.isEmpty()) {
        const QString profileZipCity =
            (companyProfileValue(connection, QStringLiteral("postal_code")) + QLatin1Char(' ') +
             companyProfileValue(connection, QStringLiteral("city")))
                .trimmed();
        for (const QString &line :
             {companyProfileValue(connection, QStringLiteral("company_name")),
              companyProfileValue(connection, QStringLiteral("street")), profileZipCity})
            if (!line.isEmpty())
                lines << line;
        taxNumber = companyProfileValue(connection, QStringLiteral("tax_number"));
        vatId = normalizedVatId(companyProfileValue(connection, QStringLiteral("vat_id")));
        // The default account sorts first, and among equals the lowest id wins. A failed query or
        // an empty table is not reported; the IBAN from the invoice then stays as it was.
        QSqlQuery bank(db);
        if (prepareQuery(bank, QStringLiteral("SELECT iban FROM tl_company_bank_accounts ORDER BY is_default "
                                              "DESC, id LIMIT 1")) &&
            execPrepared(bank) && bank.next())
            iban = bank.value(0).toString();
    }
    data.sellerBlock = lines.join(QLatin1Char('\n'));
    // Each label is added together with its value, so a missing number leaves out its whole line
    // instead of printing a bare label.
    QStringList tax;
    if (!taxNumber.isEmpty())
        tax << QStringLiteral("Steuernummer: ") + taxNumber;
    if (!vatId.isEmpty())
        tax << QStringLiteral("USt-IdNr.: ") + vatId;
    if (!iban.isEmpty())
        tax << QStringLiteral("IBAN: ") + iban;
    data.sellerTaxLines = tax.join(QLatin1Char('\n'));
}

} // namespace

// A warning, critical or information box is the command's refusal.
static Probe::Registrar offerTemplatePdf(
    QStringLiteral("offer-template-pdf"),
    QStringLiteral("offer-template-pdf OFFER_NUMBER TEMPLATE_NAME  draw the offer as \"PDF mit Vorlage\" "
                   "does with a template of the templates folder, prints the path"),
    [](const QStringList &args) {
        if (args.size() != 2 || args.first().isEmpty() || args.at(1).isEmpty())
            return Probe::fail(QStringLiteral("Aufruf: offer-template-pdf ANGEBOTSNUMMER VORLAGENNAME"));
        // The name has to equal an entry of the listing, case included. This is settled before the
        // database is opened.
        if (!listTemplateFiles().contains(args.at(1)))
            return Probe::fail(QStringLiteral("Keine Vorlage %1 im Vorlagenordner %2.")
                                   .arg(args.at(1), templatesFolderPath()));
        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        // Passing false keeps Qt from opening the connection at this point, so Probe::openDatabase
        // must have succeeded first.
        const QSqlDatabase db = QSqlDatabase::database(connection, false);
        qint64 id = 0;
        if (!findId(db, QStringLiteral("SELECT id FROM tl_offers WHERE offer_number=?"), args.first(), &id,
                    &error))
            return Probe::fail(error);
        if (id <= 0)
            return Probe::fail(QStringLiteral("Kein Angebot %1.").arg(args.first()));

        // The renderer's steps without its questions: calling this command chooses the template and
        // confirms an unconfirmed price and the replacement of an earlier file; the PDF is not opened.
        TlPrompt::clearAnswers();
        // The loop over the shown boxes further down treats a recorded warning as this run's
        // refusal, so entries from before must be gone by now.
        TlPrompt::clearShown();
        const QString templatePath = storedFilePath(args.at(1));
        QList<TemplateElement> elements;
        if (!loadTemplateElements(templatePath, elements, error))
            return Probe::fail(error);
        OfferHeader header;
        bool unconfirmed = false;
        QString path;
        // A false result here, or an empty target path, does not return at once. Writing is
        // skipped, path stays empty, and the reason is looked up in the recorded boxes below.
        if (readTemplateOffer(nullptr, connection, id, &header, &unconfirmed)) {
            // The header is filled by readTemplateOffer, so the file name can only be formed after
            // that call.
            path = offerPdfTargetPath(nullptr, header.offer_number, QStringLiteral("-Vorlage.pdf"));
            if (!path.isEmpty())
                writeOfferWithTemplate(nullptr, templatePath, elements, header, path);
        }
        // The first box of these three kinds becomes the error message, and it fails the command
        // even if a file was written. Boxes of other kinds are passed over.
        for (const TlPrompt::Shown &shown : TlPrompt::shown())
            if (shown.kind == QLatin1String("warning") || shown.kind == QLatin1String("critical") ||
                shown.kind == QLatin1String("information"))
                return Probe::fail(shown.text);
        // Catches a run that ended without a box but also without a file, so a path is printed
        // only when pdfFilePresent confirms it.
        if (path.isEmpty() || !pdfFilePresent(path))
            return Probe::fail(QStringLiteral("Keine PDF geschrieben."));
        Probe::print(path);
        return 0;
    });

// The refusals come in a fixed order: usage, unknown number, wrong status, nothing left to pay,
// unreadable template. Drawing starts after all of them, so a refused call does not reach the
// output file.
static Probe::Registrar reminderTemplatePdf(
    QStringLiteral("reminder-template-pdf"),
    QStringLiteral("reminder-template-pdf INVOICE_NUMBER TEMPLATE_NAME OUT  draw the payment reminder of an "
                   "issued invoice with its open amount through a template of the templates folder into OUT, "
                   "prints the path"),
    [](const QStringList &args) {
        // Qt compares a null string and an empty string as equal, so this finds an empty argument
        // in any of the three positions.
        if (args.size() != 3 || args.contains(QString()))
            return Probe::fail(
                QStringLiteral("Aufruf: reminder-template-pdf RECHNUNGSNUMMER VORLAGENNAME ZIEL"));
        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        const QSqlDatabase db = QSqlDatabase::database(connection, false);
        qint64 id = 0;
        if (!findId(db, QStringLiteral("SELECT id FROM tl_invoices WHERE invoice_number=?"), args.first(),
                    &id, &error))
            return Probe::fail(error);
        if (id <= 0)
            return Probe::fail(QStringLiteral("Keine Rechnung %1.").arg(args.first()));
        InvoiceHeader invoice;
        QList<InvoiceLine> lines;
        if (!loadInvoice(db, id, invoice, lines, &error))
            return Probe::fail(error);
        if (invoice.status != InvoiceState::Issued)
            return Probe::fail(QStringLiteral("Nur ausgestellte Rechnungen koennen erinnert werden."));
        QMap<qint64, qint64> gross;
        QMap<qint64, qint64> paid;
        // Both helpers work on sets of invoices and fill maps keyed by invoice id; here the set
        // holds a single id. If the first one fails, the second is not called and error keeps the
        // first message.
        if (!invoiceGrossTotalsFor(db, {id}, gross, &error) || !paidCentsForInvoices(db, {id}, paid, &error))
            return Probe::fail(error);
        // A missing map entry reads as 0, so an invoice without a payments entry is open in full.
        // With 119000 cents gross and 50000 paid, 69000 remain; an overpaid invoice gives a
        // negative amount and is refused like a settled one.
        const qint64 open = gross.value(id) - paid.value(id);
        if (open <= 0)
            return Probe::fail(
                QStringLiteral("Diese Rechnung ist bereits vollstaendig bezahlt. Keine Erinnerung erzeugt."));

        QList<TemplateElement> elements;
        if (!loadTemplateElements(storedFilePath(args.at(1)), elements, error))
            return Probe::fail(error);

        ReminderData data;
        data.invoiceNumber = invoice.number.trimmed();
        data.invoiceDate = displayDate(invoice.invoice_date);
        data.dueDate = displayDate(invoice.due_date);
        data.customerName = invoice.customer_name;
        data.customerStreet = invoice.customer_street;
        data.customerZipCity = (invoice.customer_zip + QLatin1Char(' ') + invoice.customer_city).trimmed();
        // Adds the seller block and the tax lines to the same record; the customer fields above
        // come from the invoice alone.
        fillSeller(db, connection, invoice, data);
        data.grossText = formatCentsDe(gross.value(id));
        data.paidText = formatCentsDe(paid.value(id));
        data.openText = formatCentsDe(open);

        // A relative path is resolved against the working directory, and the same absolute path is
        // used for drawing and for the printed line.
        const QString out = QFileInfo(args.at(2)).absoluteFilePath();
        if (!drawReminderFromTemplate(out, elements, data, &error))
            return Probe::fail(error);
        Probe::print(out);
        return 0;
    });
