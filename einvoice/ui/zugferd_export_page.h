#pragma once

#include "einvoice/export_data.h"
#include "einvoice/zugferd_export.h"

#include <QString>
#include <QtGlobal>

class InvoiceManagerWidget;
class QWidget;

// The ZUGFeRD test export from the invoices page: every outcome is a message box over the page;
// nothing is returned.
void exportZugferdTest(InvoiceManagerWidget *page, qint64 invoiceId, const QString &baseName,
                       const EInvoiceExportData &data);

// What follows a finished run: Mustang's refusal with its report, or the saved-PDF box.
void showZugferdTestOutcome(QWidget *parent, const ZugferdTestOutcome &outcome);
