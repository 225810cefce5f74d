/*
 * Supplies the suggested target path for an XRechnung test file and later writes the file and
 * words the message about it. Both steps report a failure in a warning box on the parent and
 * return an empty string, so the caller stops on an empty result and needs no second message.
 */
#include "einvoice/xrechnung_export.h"

#include "core/prompt.h"
#include "core/settings.h"
#include "core/value_helpers.h"
#include "einvoice/xrechnung_ubl.h"
#include "sales/invoice_states.h"

#include <QDir>

namespace {

QString successText(const QString &path, const EInvoiceAssembly &assembly, const EInvoiceTotals &totals)
{
    // Gross is derived from net and tax, and the remainder from gross less advances: 100.00 net
    // and 19.00 tax with 50.00 paid give 119.00 and 69.00.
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

QString xrechnungTestSuggestion(QWidget *parent, const QString &baseName)
{
    const QString folder = documentsPath(QStringLiteral("XRechnung_Test"));
    // mkpath also succeeds when the folder already exists, so repeated exports pass.
    if (!QDir().mkpath(folder)) {
        TlPrompt::warning(parent, QStringLiteral("XRechnung"),
                          QStringLiteral("Zielordner konnte nicht erstellt werden."));
        return QString();
    }
    return QDir(folder).filePath(baseName + QStringLiteral("_TEST.xml"));
}

QString writeXRechnungTestFile(QWidget *parent, const EInvoiceAssembly &assembly,
                               const EInvoiceTotals &totals, const QString &path)
{
    QString error;
    // The text shown is the writer's own: rule findings, a file that cannot be opened, or a failed
    // save.
    if (!writeXRechnungUbl(assembly.data, path, &error)) {
        TlPrompt::warning(parent, QStringLiteral("XRechnung: Export nicht möglich"), error);
        return QString();
    }
    return successText(path, assembly, totals);
}
