#pragma once

// Placeholders for payment functions of a later version; each is replaced where it is built.

class InvoiceManagerWidget;

// Placeholder: the payments dialog of the marked invoice.
void openInvoicePayments(InvoiceManagerWidget *page);
