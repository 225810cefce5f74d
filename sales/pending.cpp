/*
 * Stands in for four invoice page actions: each one only hands its German title to
 * showPendingFeature, and none of them reads or changes an invoice here.
 */
#include "sales/pending.h"

#include "core/pending_feature.h"
#include "sales/invoice_manager_widget.h"

void issueCancellationInvoice(InvoiceManagerWidget *page)
{
    showPendingFeature(page, QStringLiteral("Stornorechnung ausstellen"));
}

void createCorrectionDraft(InvoiceManagerWidget *page)
{
    showPendingFeature(page, QStringLiteral("Korrekturentwurf"));
}

void showAdvanceHistory(InvoiceManagerWidget *page)
{
    showPendingFeature(page, QStringLiteral("Abschlagsverlauf"));
}

void purgeTestInvoices(InvoiceManagerWidget *page)
{
    showPendingFeature(page, QStringLiteral("Testrechnungen bereinigen"));
}
