/*
 * Carries out the ZUGFeRD test export as one run object with a fixed order of steps: suggest a
 * target, prepare it with the data, render the invoice PDF to the path the run names, finish, and
 * show the outcome. An empty suggestion, a cancelled file dialog or a failed preparation ends it
 * before rendering.
 */
#include "einvoice/ui/zugferd_export_page.h"

#include "core/prompt.h"
#include "output/ui/pdf_actions.h"
#include "output/ui/pdf_print_dialog.h"
#include "sales/ui/invoice_manager_widget.h"

#include <QMessageBox>

namespace {

// The error stands in the main text; the raw output goes into the expandable details, which are
// left out when it is empty.
void showRefusal(QWidget *parent, const QString &error, const QByteArray &output)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("ZUGFeRD-Testexport"),
                    QStringLiteral("Mustang hat die Testdatei nicht freigegeben.\n%1").arg(error),
                    QMessageBox::Close, parent);
    box.setObjectName(QStringLiteral("mustangRefusal"));
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Close);
    const QString details = QString::fromUtf8(output);
    if (!details.isEmpty())
        box.setDetailedText(details);
    TlPrompt::execDialog(&box);
}

} // namespace

// A refusal takes precedence over a saved path; with neither, nothing is shown.
void showZugferdTestOutcome(QWidget *parent, const ZugferdTestOutcome &outcome)
{
    if (outcome.refused)
        showRefusal(parent, outcome.error, outcome.output);
    else if (!outcome.saved_path.isEmpty())
        promptPdfSaved(parent, outcome.saved_path);
}

void exportZugferdTest(InvoiceManagerWidget *page, qint64 invoiceId, const QString &baseName,
                       const EInvoiceExportData &data)
{
    ZugferdTestRun run(page);
    const QString suggestion = run.suggestedTarget(baseName);
    if (suggestion.isEmpty())
        return;
    const QString target = TlPrompt::saveFileName(page, QStringLiteral("ZUGFeRD-Test-PDF speichern"),
                                                  suggestion, QStringLiteral("PDF (*.pdf)"));
    // The test for an empty target comes first, so a cancelled file dialog never reaches
    // prepare().
    if (target.isEmpty() || !run.prepare(target, data))
        return;
    // With an output path the renderer writes PDF/A-1b there and shows no saved-PDF prompt.
    renderInvoicePdf(page, invoiceId, run.invoicePdfPath());
    // finish() must follow the rendering, because the invoice PDF is written in the step before.
    showZugferdTestOutcome(page, run.finish());
}
