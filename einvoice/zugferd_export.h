#pragma once

#include "einvoice/export_data.h"

#include <QString>
#include <QtGlobal>

#include <functional>

class InvoiceManagerWidget;

// The ZUGFeRD test file of one issued standard invoice: CII XML, the invoice PDF as PDF/A-1b,
// combined, extracted and compared, validated by Mustang, and only then copied to a new file the
// user chooses. Every outcome is a message box over the invoices page; nothing is returned.
void exportZugferdTest(InvoiceManagerWidget *page, qint64 invoiceId, const QString &baseName,
                       const EInvoiceExportData &data);

// Draws the PDF/A-1b the export combines; renderInvoicePdf unless a test sets its own.
using ZugferdPdfRenderer =
    std::function<void(InvoiceManagerWidget *page, qint64 invoiceId, const QString &outputPath)>;
void setZugferdPdfRenderer(ZugferdPdfRenderer renderer);
