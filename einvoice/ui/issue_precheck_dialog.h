#pragma once

#include "einvoice/issue_precheck.h"

class QWidget;

// The XRechnung pre-check of a draft before it is issued. Findings show in a window over parent
// and give false, leaving kept unchanged; otherwise the checked data replace kept and, with
// showConfirmation, a box shows the amounts. True when nothing was found.
bool precheckXRechnungAtIssue(const XRechnungPrecheckInput &input, QWidget *parent, EInvoiceExportData &kept,
                              bool showConfirmation);
