#include "payments/pending.h"

#include "core/pending_feature.h"
#include "sales/invoice_manager_widget.h"

void openInvoicePayments(InvoiceManagerWidget *page)
{
    showPendingFeature(page, QStringLiteral("Zahlungen"));
}
