/*
 * Passes showPendingFeature the editing label for ids above 0, otherwise the label for a new
 * invoice.
 */
#include "incoming/pending.h"

#include "core/pending_feature.h"
#include "incoming/incoming_invoices_widget.h"

void openIncomingInvoiceEditor(TlIncomingInvoicesWidget *page, int invoiceId)
{
    showPendingFeature(page, invoiceId > 0 ? QStringLiteral("Bearbeiten")
                                           : QStringLiteral("+ Eingangsrechnung erfassen"));
}
