#pragma once

#include "einvoice/export_data.h"

#include <QString>

// Writes an XRechnung 3.0 UBL file (Invoice, prepayment invoice, final invoice or CreditNote) after
// the XRechnung rule check. False with the findings or the file error; the file is then unchanged.
bool writeXRechnungUbl(const EInvoiceExportData &data, const QString &path, QString *error = nullptr);
