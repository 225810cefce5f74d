#include "output/ui/pdf_actions.h"

#include "core/prompt.h"
#include "output/invoice_pdf.h"
#include "output/offer_pdf.h"
#include "output/stored_pdf.h"
#include "output/template_offer_pdf.h"
#include "output/ui/pdf_print_dialog.h"
#include "sales/ui/invoice_manager_widget.h"
#include "sales/ui/offer_manager_widget.h"

namespace {

QString connectionOf(QWidget *owner)
{
    for (QWidget *widget = owner; widget; widget = widget->parentWidget())
        if (auto *page = dynamic_cast<InvoiceManagerWidget *>(widget))
            return page->connectionName();
    return QString();
}

// The offer buttons need a saved offer marked first.
qint64 markedOffer(OfferManagerWidget *page, const QString &title)
{
    const qint64 id = selectedOfferId(page);
    if (id <= 0)
        TlPrompt::information(page, title,
                              QStringLiteral("Bitte zuerst ein gespeichertes Angebot markieren."));
    return id;
}

} // namespace

void renderInvoicePdf(QWidget *parent, const QString &connectionName, qint64 invoiceId,
                      const QString &outputPath)
{
    InvoicePdfTarget written;
    if (writeInvoicePdf(parent, connectionName, invoiceId, outputPath, &written) &&
        written.kind != InvoicePdfTargetKind::Explicit)
        promptPdfSaved(parent, written.path);
}

void renderInvoicePdf(QWidget *owner, qint64 invoiceId, const QString &outputPath)
{
    renderInvoicePdf(owner, connectionOf(owner), invoiceId, outputPath);
}

void openInvoicePdf(InvoiceManagerWidget *page)
{
    const qint64 id = selectedInvoiceId(page);
    if (id <= 0) {
        TlPrompt::information(page, QStringLiteral("PDF öffnen"),
                              QStringLiteral("Bitte zuerst eine Rechnung markieren."));
        return;
    }
    openInvoicePdf(page, page->connectionName(), id);
}

void renderOfferPdf(OfferManagerWidget *page)
{
    const qint64 id = markedOffer(page, QStringLiteral("Angebot als PDF"));
    if (id > 0)
        renderOfferPdf(page, page->connectionName(), id, page->numberLocale());
}

void renderOfferWithTemplate(OfferManagerWidget *page)
{
    const qint64 id = markedOffer(page, QStringLiteral("Vorlagen-PDF"));
    if (id > 0)
        renderOfferWithTemplate(page, page->connectionName(), id);
}
