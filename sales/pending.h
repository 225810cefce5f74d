#pragma once

// Placeholders for invoice functions of a later version; each is replaced where it is built.

#include <QSqlDatabase>
#include <QString>

class InvoiceManagerWidget;

// Placeholder: the issue dialog.
void issueInvoice(InvoiceManagerWidget *page);
// Placeholder: the cancellation invoice.
void issueCancellationInvoice(InvoiceManagerWidget *page);
// Placeholder: the correction draft of a cancelled invoice.
void createCorrectionDraft(InvoiceManagerWidget *page);
// Placeholder: the advance history.
void showAdvanceHistory(InvoiceManagerWidget *page);
// Placeholder: the purge of test invoices.
void purgeTestInvoices(InvoiceManagerWidget *page);
// Placeholder, owned by the issue dialog: the table of buyer data for the e-invoice of an issued
// invoice (tl_invoice_xrechnung), created on demand.
bool ensureInvoiceXRechnungTable(QSqlDatabase db, QString *error = nullptr);
