#include "einvoice/pending.h"

#include "app/pending_feature.h"
#include "sales/invoice_manager_widget.h"

void exportXRechnungTest(InvoiceManagerWidget *page, bool)
{
    showPendingFeature(page, QStringLiteral("XRechnung"));
}
