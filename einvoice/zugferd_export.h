#pragma once

#include "einvoice/export_data.h"

#include <QString>
#include <QtGlobal>

class InvoiceManagerWidget;

// The ZUGFeRD test file of one issued standard invoice: CII XML, the invoice PDF as PDF/A-1b,
// combined, extracted and compared, validated by Mustang, and only then copied to a new file the
// user chooses. Every outcome is a message box over the invoices page; nothing is returned.
void exportZugferdTest(InvoiceManagerWidget *page, qint64 invoiceId, const QString &baseName,
                       const EInvoiceExportData &data);
