#pragma once

// Placeholders for incoming-invoice functions of a later version; each is replaced where it is built.

class TlIncomingInvoicesWidget;

// Placeholder: the incoming invoice editor, for a new invoice (id -1) or a stored one.
void openIncomingInvoiceEditor(TlIncomingInvoicesWidget *page, int invoiceId);
