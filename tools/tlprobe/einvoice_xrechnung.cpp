/*
 * Runs the invoice page's own export, the KoSIT validator and the e-invoice hint from the shell.
 * The export is the involved part: a dry assembly finds out which questions will come, the answers
 * are queued in TlPrompt, the real page export then runs against them, and its outcome is read
 * from the boxes it has shown. Queue and dialog handler must be in place before the page export
 * starts, because it consumes them while running. The other two commands make one call each and
 * print the result.
 */
#include "tools/tlprobe/probe.h"

#include "core/prompt.h"
#include "core/settings.h"
#include "einvoice/export_assembly.h"
#include "einvoice/issue_precheck.h"
#include "einvoice/kosit_validator.h"
#include "einvoice/ui/xrechnung_export_page.h"
#include "sales/ui/invoice_manager_widget.h"

#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>

// The XRechnung road as the invoice page runs it, the KoSIT run and the e-invoice hint.
namespace {

// exportXRechnungTest receives only the page and the mode, so the invoice is passed on by making
// its row the current one. The list is reloaded before the search, and false means that no row
// carries the id.
bool markInvoice(InvoiceManagerWidget &page, qint64 id)
{
    reloadInvoiceList(&page);
    QTableWidget *table = page.invoiceTable();
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column = 0; column < table->columnCount(); ++column)
            if (table->item(row, column) &&
                table->item(row, column)->data(InvoiceListRole::Id).toLongLong() == id) {
                table->setCurrentCell(row, column);
                return true;
            }
    return false;
}

int exportXRechnung(const QStringList &args)
{
    const QString usage = QStringLiteral("Aufruf: export-xrechnung RECHNUNGSNUMMER [--mode 0|1]");
    QStringList rest = args;
    int mode = XRechnungMode;
    const int option = rest.indexOf(QStringLiteral("--mode"));
    if (option >= 0) {
        // value() returns an empty string beyond the end of the list, so a trailing "--mode" ends
        // in the usage text and not in an access past the end.
        const QString value = rest.value(option + 1);
        if (value != QLatin1String("0") && value != QLatin1String("1"))
            return Probe::fail(usage);
        mode = value.toInt();
        rest.remove(option, 2);
    }
    if (rest.size() != 1)
        return Probe::fail(usage);

    QString connection;
    QString error;
    if (!Probe::openDatabase(&connection, &error))
        return Probe::fail(error);
    QSqlQuery find(QSqlDatabase::database(connection));
    find.prepare(QStringLiteral("SELECT id FROM tl_invoices WHERE invoice_number=?"));
    find.addBindValue(rest.at(0));
    if (!find.exec())
        return Probe::fail(find.lastError().text());
    if (!find.next())
        return Probe::fail(QStringLiteral("Rechnung nicht gefunden: ") + rest.at(0));
    const qint64 id = find.value(0).toLongLong();

    // The answers are queued in the order the export asks; a dry assembly tells which it will ask.
    const bool zugferd = mode == ZugferdMode;
    EInvoiceExportAnswers answers;
    EInvoiceAssembly assembly;
    bool asksCancelled = false;
    bool asksPrepayment = false;
    bool asksIdentifier = false;
    // This pass writes nothing to the queue; it only notes which questions come up. The flags then
    // decide what is queued, because an answer to a question that is not asked would be taken by
    // the next prompt.
    for (;;) {
        assembly = assembleEInvoiceExport(connection, id, zugferd, answers);
        if (assembly.step == EInvoiceAssemblyStep::AskCancelledExport) {
            answers.export_cancelled = true;
            asksCancelled = true;
        } else if (assembly.step == EInvoiceAssemblyStep::AskPrepayment) {
            answers.prepayment = true;
            asksPrepayment = true;
        } else if (assembly.step == EInvoiceAssemblyStep::AskBuyerData) {
            // No flag is needed here: the buyer dialog is accepted by the dialog handler below and
            // takes nothing from the queue.
            answers.buyer = EInvoiceBuyerAnswers{};
        } else if (assembly.step == EInvoiceAssemblyStep::AskSellerIdentifier) {
            answers.seller_identifier = QString();
            asksIdentifier = true;
        } else {
            break;
        }
    }
    // For a cancelled invoice that is also an advance the queue holds Yes, Yes and then the file
    // path. One answer too many or too few would shift the rest, and the path would meet a yes/no
    // question.
    if (asksCancelled)
        TlPrompt::queueAnswer(int(QMessageBox::Yes));
    if (asksPrepayment)
        TlPrompt::queueAnswer(int(QMessageBox::Yes));
    if (asksIdentifier)
        TlPrompt::queueAnswer(QVariant()); // no supplier number known here: the export refuses
    // The base name comes from the dry assembly. For a base of "RE-1" this gives "RE-1_TEST.xml",
    // or "RE-1_ZUGFeRD_TEST.pdf" in the other mode. The same path is queued as the last answer and
    // printed at the end, so it must not be built a second time in another way.
    const QString proposed =
        zugferd ? QDir(documentsPath(QStringLiteral("ZUGFeRD_Test")))
                      .filePath(assembly.file_base_name + QStringLiteral("_ZUGFeRD_TEST.pdf"))
                : QDir(documentsPath(QStringLiteral("XRechnung_Test")))
                      .filePath(assembly.file_base_name + QStringLiteral("_TEST.xml"));
    TlPrompt::queueAnswer(proposed);

    // The buyer dialog is taken with its prefilled values; boxes of the program's own are read.
    QString boxText;
    // Dialogs other than the buyer dialog are answered with Close. If several message boxes pass
    // through, boxText keeps the text of the last one.
    TlPrompt::setDialogHandler([&boxText](QDialog *dialog) {
        if (dialog->objectName() == QLatin1String("xrechnungBuyerDialog"))
            return int(QDialog::Accepted);
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            boxText = box->text();
        return int(QMessageBox::Close);
    });
    {
        InvoiceManagerWidget page(QSqlDatabase::database(connection));
        // The mark has to be set before the export call, since the export works on the page's
        // current row.
        if (!markInvoice(page, id))
            return Probe::fail(QStringLiteral("Rechnung nicht in der Liste: ") + rest.at(0));
        exportXRechnungTest(&page, mode);
    }
    TlPrompt::setDialogHandler({});
    // An export that refuses early leaves answers unused, at least the file path; they are dropped
    // so that no later prompt receives them.
    TlPrompt::clearAnswers();

    // Success is the export's own last box: the saved box, or the ZUGFeRD export's information.
    QString refusal = boxText;
    bool saved = false;
    // Success is recognized by fixed texts: the name of the saved box, or the title and opening
    // words of the ZUGFeRD information. If the export changes one of them, this command reports a
    // failure although the file was written. Once saved is true, warnings among the other boxes no
    // longer matter.
    for (const TlPrompt::Shown &shown : TlPrompt::shown()) {
        if (shown.kind == QLatin1String("dialog") && shown.text == QLatin1String("xrechnungSavedBox"))
            saved = true;
        else if (shown.kind == QLatin1String("information") &&
                 shown.title == QLatin1String("ZUGFeRD-Testexport") &&
                 shown.text.startsWith(QLatin1String("PDF und CII-XML wurden")))
            saved = true;
        else if (shown.kind == QLatin1String("warning") || shown.kind == QLatin1String("information") ||
                 shown.kind == QLatin1String("critical"))
            refusal = shown.title + QStringLiteral(": ") + shown.text;
    }
    if (!saved)
        return Probe::fail(refusal.isEmpty() ? QStringLiteral("Export ohne Ergebnis.") : refusal);
    // Prints the second paragraph of the saved box: from "A\n\nB\n\nC" it takes "B". The ZUGFeRD
    // export is left out because its success is recognized by a recorded information box, not by
    // the text the handler read.
    if (!zugferd)
        Probe::print(boxText.section(QStringLiteral("\n\n"), 1, 1));
    Probe::print(QDir::toNativeSeparators(proposed));
    return 0;
}

// The whole record is printed before the result is judged, so a failed run still shows its fields.
// A non-empty message alone makes the command fail; the validator's exit code is printed but does
// not decide.
int kosit(const QStringList &args)
{
    if (args.size() != 1)
        return Probe::fail(QStringLiteral("Aufruf: kosit XML-DATEI"));
    const KositRunResult run = runKositValidator(nullptr, QFileInfo(args.at(0)).absoluteFilePath());
    const auto flag = [](bool value) { return value ? QStringLiteral("ja") : QStringLiteral("nein"); };
    Probe::print(QStringLiteral("started: ") + flag(run.started));
    Probe::print(QStringLiteral("timed_out: ") + flag(run.timed_out));
    Probe::print(QStringLiteral("cancelled: ") + flag(run.cancelled));
    Probe::print(QStringLiteral("exit_code: ") + QString::number(run.exit_code));
    // One line per field, in the record's order; line breaks inside a text are written as "\\n".
    const auto line = [](QString text) { return text.replace(QLatin1Char('\n'), QStringLiteral("\\n")); };
    Probe::print(QStringLiteral("message: ") + line(run.message));
    // Trimming comes before the cut, so leading blank lines do not use up the 1800 characters.
    // Line breaks are replaced after the cut and grow to two characters each, so the printed line
    // can be longer than that.
    Probe::print(QStringLiteral("output: ") + line(run.output.trimmed().left(1800)));
    Probe::print(QStringLiteral("html_report: ") + run.html_report);
    Probe::print(QStringLiteral("xml_report: ") + run.xml_report);
    if (!run.message.isEmpty())
        return Probe::fail(run.message);
    return 0;
}

int hint(const QStringList &args)
{
    const QString usage = QStringLiteral("Aufruf: hint LEISTUNGSDATUM KLEINUNTERNEHMER(0|1) INLAND(0|1)");
    if (args.size() != 3)
        return Probe::fail(usage);
    // Only the two flags are checked, starting at index 1. Accepting just "0" and "1" keeps a word
    // such as "ja" from being read as no in the comparisons below.
    for (int i = 1; i < 3; ++i)
        if (args.at(i) != QLatin1String("0") && args.at(i) != QLatin1String("1"))
            return Probe::fail(usage);
    // Anything that is not an ISO date counts as no date.
    const QDate date = QDate::fromString(args.at(0), Qt::ISODate);
    Probe::print(
        eInvoiceObligationHint(date, args.at(1) == QLatin1String("1"), args.at(2) == QLatin1String("1")));
    return 0;
}

Probe::Registrar exportXRechnungCommand(
    QStringLiteral("export-xrechnung"),
    QStringLiteral("export-xrechnung NUMBER [--mode 0|1]  the page's test export into XRechnung_Test "
                   "(1: ZUGFeRD_Test)"),
    exportXRechnung);
Probe::Registrar kositCommand(QStringLiteral("kosit"),
                              QStringLiteral("kosit XML_FILE  KoSIT validator run (java on PATH)"), kosit);
Probe::Registrar
    hintCommand(QStringLiteral("hint"),
                QStringLiteral("hint SERVICE_DATE SMALL(0|1) DOMESTIC(0|1)  e-invoice hint text"), hint);

} // namespace
