#pragma once

// The checked-sample actions of the form preview page. A check with errors is refused in a box
// that carries the report as its details.

#include "forms/form_invoice_data.h"

void saveCheckedSample(const FormPreviewContext &page);           // "Geprüfte Muster-PDF erzeugen"
void saveCheckedSampleWithReport(const FormPreviewContext &page); // "… mit Prüfbericht speichern …"
