#include "output/pending.h"

#include "core/pending_feature.h"
#include "sales/invoice_manager_widget.h"

void renderInvoicePdf(QWidget *page, qint64, const QString &)
{
    showPendingFeature(page, QStringLiteral("PDF"));
}

void openInvoicePdf(InvoiceManagerWidget *page)
{
    showPendingFeature(page, QStringLiteral("PDF öffnen"));
}

void reprintStoredPdf(QWidget *parent, const QString &)
{
    showPendingFeature(parent, QStringLiteral("PDF nachdrucken"));
}

void openFolder(QWidget *parent, const QString &)
{
    showPendingFeature(parent, QStringLiteral("PDF-Ordner"));
}
