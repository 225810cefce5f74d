#include "payments/pending.h"

#include "core/pending_feature.h"
#include "payments/tax_overview_widget.h"
#include "sales/invoice_manager_widget.h"

void openInvoicePayments(InvoiceManagerWidget *page)
{
    showPendingFeature(page, QStringLiteral("Zahlungen"));
}

void runTaxExportEntry(TlTaxOverviewWidget *page, const QString &entry)
{
    showPendingFeature(page, entry);
}
