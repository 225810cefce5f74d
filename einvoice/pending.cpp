#include "einvoice/pending.h"

#include "core/pending_feature.h"
#include "sales/invoice_manager_widget.h"

void exportXRechnungTest(InvoiceManagerWidget *page, bool)
{
    showPendingFeature(page, QStringLiteral("XRechnung"));
}
