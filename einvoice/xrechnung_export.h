#pragma once

#include "einvoice/export_assembly.h"
#include "einvoice/export_check.h"

#include <QString>

class QWidget;

// Modes of the test export: the invoice page's two buttons.
enum XRechnungExportMode { XRechnungMode = 0, ZugferdMode = 1 };

// The steps of the XRechnung test file after the assembly (assembleEInvoiceExport) and the rule
// check; the window asks for the file between them (einvoice/ui/xrechnung_export_page.h). Nothing
// is stored by the export.
//
// The suggested file "<base name>_TEST.xml" in the folder "XRechnung_Test", which it creates; "" after
// a warning on parent.
QString xrechnungTestSuggestion(QWidget *parent, const QString &baseName);
// Writes the checked data as UBL to path: the text of the saved box, or "" after a warning on parent.
QString writeXRechnungTestFile(QWidget *parent, const EInvoiceAssembly &assembly,
                               const EInvoiceTotals &totals, const QString &path);
