#pragma once

// Placeholders for e-invoice functions of a later version; each is replaced where it is built.

class InvoiceManagerWidget;

// Placeholder: XRechnung XML (or, with zugferd, ZUGFeRD PDF) test export of the marked invoice.
void exportXRechnungTest(InvoiceManagerWidget *page, bool zugferd);
