#pragma once

#include "forms/form_invoice_data.h"

// "Druckfreigabe prüfen" of the form preview page: the check's report in a modal dialog.
void showPrintRelease(const FormPreviewContext &page);

// Asks for the target and writes the report as UTF-8 without byte-order mark; true when written.
bool saveCheckReport(QWidget *parent, const QString &report);
// "Prüfbericht speichern …" of the form preview page: the check of the marked invoice, then
// saveCheckReport.
void saveCheckReportFromPage(const FormPreviewContext &page);
