/*
 * Exports an invoice as an XRechnung UBL file without showing a dialog. exportUbl looks up the
 * invoice and then calls assembleEInvoiceExport again and again, filling the same answers record,
 * until no further question comes back. Only a ready assembly reaches checkXRechnungExport, and
 * its findings stop the export before a file is written. The totals from that check also supply
 * the amounts printed at the end.
 */
#include "tools/tlprobe/probe.h"

#include "core/value_helpers.h"
#include "einvoice/export_assembly.h"
#include "einvoice/export_check.h"
#include "einvoice/xrechnung_ubl.h"
#include "masterdata/bank_accounts.h"
#include "masterdata/partner_store.h"
#include "output/invoice_page_layout.h"
#include "sales/invoice_issue.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

int exportUbl(const QStringList &args)
{
    QStringList rest = args;
    QString buyerReference;
    const int option = rest.indexOf(QStringLiteral("--buyer-reference"));
    // The option may stand anywhere among the arguments. Once it and its value are removed,
    // exactly the number and the output path must remain; as the last argument it has no value and
    // leads to the usage text.
    if (option >= 0) {
        if (option + 1 >= rest.size())
            return Probe::fail(
                QStringLiteral("Aufruf: export-ubl RECHNUNGSNUMMER AUSGABE [--buyer-reference TEXT]"));
        buyerReference = rest.at(option + 1);
        rest.remove(option, 2);
    }
    if (rest.size() != 2)
        return Probe::fail(
            QStringLiteral("Aufruf: export-ubl RECHNUNGSNUMMER AUSGABE [--buyer-reference TEXT]"));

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

    // Answered as a user would who exports without changing anything: an advance as prepayment,
    // the buyer dialog with its prefills and the given reference.
    EInvoiceExportAnswers answers;
    EInvoiceAssembly assembly;
    // Each round keeps the earlier answers, so the assembly gets one question further. The loop
    // ends at the first step that is none of the four questions, and it relies on an answered
    // question not being asked again.
    for (;;) {
        assembly = assembleEInvoiceExport(connection, id, false, answers);
        if (assembly.step == EInvoiceAssemblyStep::AskPrepayment)
            answers.prepayment = true;
        else if (assembly.step == EInvoiceAssemblyStep::AskCancelledExport)
            answers.export_cancelled = true;
        else if (assembly.step == EInvoiceAssemblyStep::AskBuyerData)
            answers.buyer = EInvoiceBuyerAnswers{assembly.prefill_seller_email, assembly.prefill_buyer_email,
                                                 buyerReference};
        else if (assembly.step == EInvoiceAssemblyStep::AskSellerIdentifier)
            answers.seller_identifier = QString();
        else
            break;
    }
    // Whatever ended the loop without being Ready is a refusal, and its title and text become the
    // error message.
    if (assembly.step != EInvoiceAssemblyStep::Ready)
        return Probe::fail(assembly.title + QStringLiteral(": ") + assembly.text);

    EInvoiceTotals totals;
    // Fills totals besides returning the findings, so it has to run before the amounts below are
    // printed.
    const QStringList findings = checkXRechnungExport(assembly.data, &totals);
    if (!findings.isEmpty())
        return Probe::fail(QStringLiteral("XRechnung: Angaben prüfen\n") + findings.join(QLatin1Char('\n')));
    const QString path = QFileInfo(rest.at(1)).absoluteFilePath();
    if (!writeXRechnungUbl(assembly.data, path, &error))
        return Probe::fail(QStringLiteral("XRechnung: Export nicht möglich\n") + error);

    // Net 100000 and VAT 19000 cents give 119000 gross; with advances of 50000 the second line
    // shows a remainder of 69000 cents, formatted as an amount.
    const qint64 gross = totals.net_cents + totals.vat_cents;
    Probe::print(
        QStringLiteral("Netto: %1 | USt.: %2 | %3: %4")
            .arg(formatCentsDe(totals.net_cents), formatCentsDe(totals.vat_cents),
                 assembly.data.credit_note ? QStringLiteral("Gegenbetrag") : QStringLiteral("Brutto"),
                 formatCentsDe(gross)));
    // Whether the line appears depends on the list having entries and not on their sum.
    if (!assembly.data.advances.isEmpty())
        Probe::print(
            QStringLiteral("Gezahlte Abschläge: %1 | Restbetrag: %2")
                .arg(formatCentsDe(totals.advances_cents), formatCentsDe(gross - totals.advances_cents)));
    Probe::print(QDir::toNativeSeparators(path));
    return 0;
}

Probe::Registrar
    exportUblCommand(QStringLiteral("export-ubl"),
                     QStringLiteral("export-ubl NUMBER OUT [--buyer-reference TEXT]  XRechnung UBL "
                                    "of an issued invoice"),
                     exportUbl);

} // namespace
