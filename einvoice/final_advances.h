#pragma once

#include "einvoice/export_data.h"

#include <QByteArray>
#include <QString>

struct InvoiceHeader;

// For a final invoice: the record's lines become the work alone (no deduction lines), and the
// linked advances fully paid by the service date are listed, matched rate by rate with the
// deduction lines the PDF prints. Reads only. On false `data` is partly changed; discard it.
bool collectFinalInvoiceAdvances(const QString &connectionName, const InvoiceHeader &finalInvoice,
                                 EInvoiceExportData &data, QString *error);

// "Abschlaege.csv": one row per advance and rate, CRLF lines, UTF-8 without byte-order mark.
QByteArray buildAdvancesCsv(const EInvoiceExportData &data);
