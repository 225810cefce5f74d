#pragma once

#include "forms/form_invoice_data.h"

// The actions of the form preview page. Each works on the page it is given and shows its own
// message boxes with the page's dialog as parent.

void openFormPreview(const FormPreviewContext &page);             // "PDF-Vorschau öffnen"
void openPositionSample(const FormPreviewContext &page);          // "Elementpositionen als PDF prüfen"
void openAllPositionsCheck(const FormPreviewContext &page);       // "Alle Positionen mehrseitig prüfen"
void checkTemplateAndPositions(const FormPreviewContext &page);   // "Vorlage und alle Positionen prüfen"
void showPrintRelease(const FormPreviewContext &page);            // "Druckfreigabe prüfen"
void checkDataFields(const FormPreviewContext &page);             // "Datenfelder prüfen"
void saveCheckReportFromPage(const FormPreviewContext &page);     // "Prüfbericht speichern …"
void saveCheckedSample(const FormPreviewContext &page);           // "Geprüfte Muster-PDF erzeugen"
void saveCheckedSampleWithReport(const FormPreviewContext &page); // "… mit Prüfbericht speichern …"
