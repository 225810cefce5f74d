#pragma once

#include "einvoice/xrechnung_export.h"

class InvoiceManagerWidget;

// The test export of the invoice marked on the page: mode 0 writes an XRechnung UBL file into
// "XRechnung_Test" and offers a KoSIT check, mode 1 hands the checked data to the ZUGFeRD export.
// Every refusal, question and result is a box over the page; nothing is stored by the export.
void exportXRechnungTest(InvoiceManagerWidget *owner, int mode);
