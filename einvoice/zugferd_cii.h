#pragma once

#include "einvoice/export_data.h"

#include <QString>

// Writes a standard invoice as CII XML (EN 16931 profile), the XML embedded into the ZUGFeRD PDF.
// Runs the shared rule check first; credit notes, prepayments and final invoices are refused.
// False with the findings, the refusal or the file error; the target is then unchanged.
bool writeZugferdCii(const EInvoiceExportData &data, const QString &path, QString *error = nullptr);
