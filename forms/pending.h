#pragma once

// Placeholders for form designer functions of a later version; each is replaced where it is built.

#include <QSqlDatabase>

class FormDesignerDialog;
class QWidget;

// Placeholders: the designer's template files. Saving reports false, so a close that asked to save
// keeps the window open.
bool saveFormTemplate(FormDesignerDialog *dialog, bool askForName);
void setAsStandardTemplate(FormDesignerDialog *dialog);
void openFormTemplate(FormDesignerDialog *dialog);
void importFormTemplate(FormDesignerDialog *dialog);
void previewFormSample(FormDesignerDialog *dialog);
// Placeholder: writes a separate standard invoice template without overwriting existing ones.
void writeStandardInvoiceTemplate(QWidget *parent);
// Placeholder: the multi-page layout preview of a real invoice through a form template.
void showFormPreview(QWidget *parent, QSqlDatabase db);
