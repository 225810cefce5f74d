/*
 * Registers two shell commands that export an issued invoice, one as a bare CII XML file and one
 * as the test PDF. Both open the database, then let zugferdData turn the invoice number into a row
 * id and a finished assembly by answering the questions the assembly asks. The CII command writes
 * the file and prints totals worked out from the same data. The PDF command drives the page's
 * export with a queued file name and a dialog handler, then reads the outcome from the messages
 * TlPrompt recorded. Failures go through Probe::fail and end in exit code 1.
 */
#include "tools/tlprobe/probe.h"

#include "core/prompt.h"
#include "core/value_helpers.h"
#include "einvoice/export_assembly.h"
#include "einvoice/export_check.h"
#include "einvoice/ui/zugferd_export_page.h"
#include "einvoice/zugferd_cii.h"
#include "sales/ui/invoice_manager_widget.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

// The ZUGFeRD road from the shell: the CII file alone, or the whole test export with whatever
// "java" is on the search path.
namespace {

// The issued invoice's export data, answered as a user would who changes nothing; the buyer
// dialog, where it comes, gets the given reference.
bool zugferdData(const QString &connection, const QString &number, qint64 *id, EInvoiceAssembly *assembly,
                 int *exitCode, const QString &buyerReference = QString())
{
    QSqlQuery find(QSqlDatabase::database(connection));
    find.prepare(QStringLiteral("SELECT id FROM tl_invoices WHERE invoice_number=?"));
    find.addBindValue(number);
    if (!find.exec()) {
        *exitCode = Probe::fail(find.lastError().text());
        return false;
    }
    if (!find.next()) {
        *exitCode = Probe::fail(QStringLiteral("Rechnung nicht gefunden: ") + number);
        return false;
    }
    *id = find.value(0).toLongLong();
    EInvoiceExportAnswers answers;
    // Each pass runs the assembly afresh with the answers gathered so far and adds the one the
    // returned step asks for. A step that is none of the four questions ends the loop. There is no
    // counter, so an answered question must not come back.
    for (;;) {
        *assembly = assembleEInvoiceExport(connection, *id, true, answers);
        if (assembly->step == EInvoiceAssemblyStep::AskBuyerData)
            answers.buyer = EInvoiceBuyerAnswers{assembly->prefill_seller_email,
                                                 assembly->prefill_buyer_email, buyerReference};
        else if (assembly->step == EInvoiceAssemblyStep::AskSellerIdentifier)
            answers.seller_identifier = QString();
        else if (assembly->step == EInvoiceAssemblyStep::AskPrepayment)
            answers.prepayment = true;
        else if (assembly->step == EInvoiceAssemblyStep::AskCancelledExport)
            answers.export_cancelled = true;
        else
            break;
    }
    // A final step other than Ready brings its own title and text, which become the error message.
    if (assembly->step != EInvoiceAssemblyStep::Ready) {
        *exitCode = Probe::fail(assembly->title + QStringLiteral(": ") + assembly->text);
        return false;
    }
    return true;
}

// The buyer reference reaches the export only if the assembly asks for buyer data; otherwise the
// option has no effect.
int exportCii(const QStringList &arguments)
{
    const QString usage =
        QStringLiteral("Aufruf: export-cii RECHNUNGSNUMMER AUSGABE [--buyer-reference TEXT]");
    QStringList args = arguments;
    QString buyerReference;
    // The option may stand anywhere: it and its value are cut out before the arguments are
    // counted. "R1 --buyer-reference X out.xml" has it at index 1, and removing two entries leaves
    // "R1 out.xml".
    const int option = args.indexOf(QStringLiteral("--buyer-reference"));
    if (option >= 0) {
        // As the last word the option has no value, and at() must not read past the end of the
        // list.
        if (option + 1 >= args.size())
            return Probe::fail(usage);
        buyerReference = args.at(option + 1);
        args.remove(option, 2);
    }
    if (args.size() != 2)
        return Probe::fail(usage);
    QString connection;
    QString error;
    if (!Probe::openDatabase(&connection, &error))
        return Probe::fail(error);
    qint64 id = 0;
    EInvoiceAssembly assembly;
    int exitCode = 0;
    if (!zugferdData(connection, args.at(0), &id, &assembly, &exitCode, buyerReference))
        return exitCode;
    const QString path = QFileInfo(args.at(1)).absoluteFilePath();
    if (!writeZugferdCii(assembly.data, path, &error))
        return Probe::fail(error);
    // The totals come from the data the file was written from, not from the invoice row. Gross is
    // net plus VAT: 10000 and 1900 cents give 11900.
    EInvoiceTotals totals;
    checkEInvoiceExport(assembly.data, &totals);
    Probe::print(QStringLiteral("Netto: %1 | USt.: %2 | Brutto: %3")
                     .arg(formatCentsDe(totals.net_cents), formatCentsDe(totals.vat_cents),
                          formatCentsDe(totals.net_cents + totals.vat_cents)));
    Probe::print(QDir::toNativeSeparators(path));
    return 0;
}

// The outcome is read from messages alone: first the text of a message box, then the recorded
// information message.
int zugferdExport(const QStringList &args)
{
    if (args.size() != 2)
        return Probe::fail(QStringLiteral("Aufruf: zugferd-export RECHNUNGSNUMMER AUSGABE"));
    QString connection;
    QString error;
    if (!Probe::openDatabase(&connection, &error))
        return Probe::fail(error);
    qint64 id = 0;
    EInvoiceAssembly assembly;
    int exitCode = 0;
    if (!zugferdData(connection, args.at(0), &id, &assembly, &exitCode))
        return exitCode;

    // The save dialog answers with OUT; the Mustang refusal box is read instead of shown.
    QString refusal;
    // Must be set before the export runs. If several boxes come up, the last text wins. The lambda
    // holds a reference to the local refusal, so it has to be removed before this function
    // returns.
    TlPrompt::setDialogHandler([&refusal](QDialog *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            refusal = box->text();
        return int(QMessageBox::Close);
    });
    TlPrompt::queueAnswer(QFileInfo(args.at(1)).absoluteFilePath());
    {
        // The scope destroys the page while the handler is still set.
        InvoiceManagerWidget page(QSqlDatabase::database(connection));
        exportZugferdTest(&page, id, assembly.file_base_name, assembly.data);
    }
    TlPrompt::setDialogHandler({});
    TlPrompt::clearAnswers();

    if (!refusal.isEmpty())
        return Probe::fail(refusal);
    QString success;
    QString warning;
    // Messages under another title are skipped; of several of one kind the last one counts.
    for (const TlPrompt::Shown &shown : TlPrompt::shown()) {
        if (shown.title != QLatin1String("ZUGFeRD-Testexport"))
            continue;
        if (shown.kind == QLatin1String("information"))
            success = shown.text;
        else
            warning = shown.text;
    }
    // An information message decides for success, even when a warning was recorded beside it.
    if (success.isEmpty())
        return Probe::fail(warning.isEmpty() ? QStringLiteral("ZUGFeRD-Testexport ohne Ergebnis.") : warning);
    // Takes what follows the last line break: "Done\nout.pdf" prints "out.pdf", and a text without
    // a break is printed whole.
    Probe::print(success.section(QLatin1Char('\n'), -1));
    return 0;
}

Probe::Registrar exportCiiCommand(
    QStringLiteral("export-cii"),
    QStringLiteral("export-cii NUMBER OUT [--buyer-reference TEXT]  ZUGFeRD CII XML of an issued "
                   "invoice"),
    exportCii);
Probe::Registrar zugferdExportCommand(
    QStringLiteral("zugferd-export"),
    QStringLiteral("zugferd-export NUMBER OUT  ZUGFeRD test PDF through Mustang (java on PATH)"),
    zugferdExport);

} // namespace
