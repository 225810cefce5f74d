#pragma once

// Placeholders for invoice functions of a later version; each is replaced where it is built.

class InvoiceManagerWidget;

// Placeholder: the cancellation invoice.
void issueCancellationInvoice(InvoiceManagerWidget *page);
// Placeholder: the correction draft of a cancelled invoice.
void createCorrectionDraft(InvoiceManagerWidget *page);
// Placeholder: the advance history.
void showAdvanceHistory(InvoiceManagerWidget *page);
// Placeholder: the purge of test invoices.
void purgeTestInvoices(InvoiceManagerWidget *page);
