#pragma once

class InvoiceManagerWidget;

// "Abschlagsverlauf anzeigen …": which advances were settled in which final invoice, for the invoice
// marked on the page, in one information box. Changes nothing.
void showAdvanceHistory(InvoiceManagerWidget *page);
