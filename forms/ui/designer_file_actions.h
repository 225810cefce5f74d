#pragma once

// The designer's file actions: saving (with a name rule and a question before replacing another
// template), the standard template of a document kind, opening a stored template, importing one from
// elsewhere, and the sample PDF of the sheet.

class FormDesignerDialog;

// True when the file was written. Asks for a name when askForName is on or the sheet has no file.
bool saveFormTemplate(FormDesignerDialog *dialog, bool askForName);
// Stores the sheet's file as the standard template of the form type, saving it first if needed.
void setAsStandardTemplate(FormDesignerDialog *dialog);
void openFormTemplate(FormDesignerDialog *dialog);
// Copies a checked template file unchanged into the templates folder; the sheet stays as it is.
void importFormTemplate(FormDesignerDialog *dialog);
// The sheet as an A4 PDF in the temporary folder, opened with the desktop's PDF application.
void previewFormSample(FormDesignerDialog *dialog);
