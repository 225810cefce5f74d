#pragma once

// The dialog "Zahlungen verwalten" of the incoming invoices page.

class TlIncomingInvoicesWidget;

// The modal dialog for the page's selected invoice; does nothing without a selection.
void manageIncomingPayments(TlIncomingInvoicesWidget *page);
