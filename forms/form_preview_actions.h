#pragma once

#include "forms/form_invoice_data.h"

// The actions of the form preview page that need no window of their own. Each works on the page it
// is given and shows its own message boxes with the page's dialog as parent. The actions with a
// dialog of their own or a question are in forms/ui/ (print_release_dialog.h, data_field_dialog.h,
// checked_sample_actions.h).

void openFormPreview(const FormPreviewContext &page);           // "PDF-Vorschau öffnen"
void openPositionSample(const FormPreviewContext &page);        // "Elementpositionen als PDF prüfen"
void openAllPositionsCheck(const FormPreviewContext &page);     // "Alle Positionen mehrseitig prüfen"
void checkTemplateAndPositions(const FormPreviewContext &page); // "Vorlage und alle Positionen prüfen"
