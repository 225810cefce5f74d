#pragma once

#include "forms/form_invoice_data.h"

// "Druckfreigabe prüfen" of the form preview page: the check's report in a modal dialog.
void showPrintRelease(const FormPreviewContext &page);
