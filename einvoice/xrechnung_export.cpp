#include "einvoice/xrechnung_export.h"

#include "core/prompt.h"
#include "core/settings.h"
#include "core/value_helpers.h"
#include "einvoice/export_assembly.h"
#include "einvoice/export_check.h"
#include "einvoice/xrechnung_ubl.h"
#include "sales/invoice_states.h"

#include <QDir>

namespace {

QString successText(const QString &path, const EInvoiceAssembly &assembly, const EInvoiceTotals &totals)
{
    const qint64 gross = totals.net_cents + totals.vat_cents;
    QString text = QDir::toNativeSeparators(path) + QStringLiteral("\n\n");
    if (assembly.data.credit_note)
        text += QStringLiteral("Storno zu %1. Die XML führt den Gegenbetrag positiv.\n")
                    .arg(assembly.cancelled_number);
    text += QStringLiteral("Netto: %1 | USt.: %2 | %3: %4")
                .arg(formatCentsDe(totals.net_cents), formatCentsDe(totals.vat_cents),
                     assembly.data.credit_note ? QStringLiteral("Gegenbetrag") : QStringLiteral("Brutto"),
                     formatCentsDe(gross));
    if (assembly.document_kind == InvoiceKind::Final)
        text += QStringLiteral("\nGezahlte Abschläge: %1 | Restbetrag: %2")
                    .arg(formatCentsDe(totals.advances_cents), formatCentsDe(gross - totals.advances_cents));
    return text + QStringLiteral("\n\nDie Datei ist für den Testbetrieb vorgesehen.");
}

} // namespace

XRechnungTestExport runXRechnungTestExport(QWidget *parent, const QSqlDatabase &db, qint64 id, int mode,
                                           const EInvoiceBuyerQuestion &askBuyerData)
{
    XRechnungTestExport result;
    const bool zugferd = mode == ZugferdMode;
    if (id == 0) {
        TlPrompt::information(parent, QStringLiteral("XRechnung XML-Test"),
                              QStringLiteral("Bitte eine ausgestellte Rechnung auswählen."));
        return result;
    }

    // The assembly asks for one answer at a time; each answer is kept and the road is run again.
    EInvoiceExportAnswers answers;
    EInvoiceAssembly assembly;
    for (;;) {
        assembly = assembleEInvoiceExport(db.connectionName(), id, zugferd, answers);
        switch (assembly.step) {
        case EInvoiceAssemblyStep::Ready:
            break;
        case EInvoiceAssemblyStep::Refused:
            if (assembly.warning)
                TlPrompt::warning(parent, assembly.title, assembly.text);
            else
                TlPrompt::information(parent, assembly.title, assembly.text);
            return result;
        case EInvoiceAssemblyStep::Stopped:
            return result;
        case EInvoiceAssemblyStep::AskCancelledExport:
            answers.export_cancelled =
                TlPrompt::question(parent, assembly.title, assembly.text, QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::No) == QMessageBox::Yes;
            if (!*answers.export_cancelled)
                return result;
            continue;
        case EInvoiceAssemblyStep::AskPrepayment:
            answers.prepayment =
                TlPrompt::question(
                    parent, QStringLiteral("XML-Vorauszahlung"),
                    QStringLiteral("Diesen Abschlagsbeleg als Vorauszahlung für eine noch nicht "
                                   "erbrachte Leistung ausgeben?"),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
            continue;
        case EInvoiceAssemblyStep::AskBuyerData:
            answers.buyer = askBuyerData ? askBuyerData(assembly) : std::nullopt;
            if (!answers.buyer)
                return result;
            continue;
        case EInvoiceAssemblyStep::AskSellerIdentifier: {
            bool ok = false;
            const QString answer = TlPrompt::getText(
                parent,
                (zugferd ? QStringLiteral("ZUGFeRD") : QStringLiteral("XRechnung")) +
                    QStringLiteral(" · Verkäuferkennung"),
                QStringLiteral("Für diesen Beleg ist keine USt-IdNr. gespeichert.\nGib die vorhandene "
                               "Lieferantennummer ein, unter der dich dieser Käufer führt (BT-29)."),
                QLineEdit::Normal, QString(), &ok);
            answers.seller_identifier = ok ? answer : QString();
            continue;
        }
        }
        break;
    }

    // The telephone (BR-DE-6) belongs to XRechnung only; the CII file has no seller contact.
    EInvoiceTotals totals;
    const QStringList findings =
        zugferd ? checkEInvoiceExport(assembly.data, &totals) : checkXRechnungExport(assembly.data, &totals);
    if (!findings.isEmpty()) {
        TlPrompt::warning(parent, QStringLiteral("XRechnung: Angaben prüfen"),
                          findings.join(QLatin1Char('\n')));
        return result;
    }

    if (zugferd) {
        result.zugferd = runZugferdTestExport(parent, db, id, assembly.file_base_name, assembly.data);
        return result;
    }

    const QString folder = documentsPath(QStringLiteral("XRechnung_Test"));
    if (!QDir().mkpath(folder)) {
        TlPrompt::warning(parent, QStringLiteral("XRechnung"),
                          QStringLiteral("Zielordner konnte nicht erstellt werden."));
        return result;
    }
    const QString path =
        TlPrompt::saveFileName(parent, QStringLiteral("XRechnung XML-Testdatei speichern"),
                               QDir(folder).filePath(assembly.file_base_name + QStringLiteral("_TEST.xml")),
                               QStringLiteral("XML-Dateien (*.xml)"));
    if (path.isEmpty())
        return result;
    QString error;
    if (!writeXRechnungUbl(assembly.data, path, &error)) {
        TlPrompt::warning(parent, QStringLiteral("XRechnung: Export nicht möglich"), error);
        return result;
    }
    result.saved_path = path;
    result.saved_text = successText(path, assembly, totals);
    return result;
}
