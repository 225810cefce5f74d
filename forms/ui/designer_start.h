#pragma once

// How work in the form designer begins and ends: the start choice, the blank sheet, the sample
// layout, the changed mark in the title, the unsaved-changes question, and the two small dialogs
// that the template file actions share.

#include <QMessageBox>
#include <QString>

class FormDesignerDialog;
class QWidget;

// The designer as the Formulare menu and the offer page open it: modal, destroyed afterwards.
void runFormDesigner(QWidget *parent);

// "Formular auswählen": open a template, a blank sheet or the sample layout.
void chooseDesignerStart(FormDesignerDialog *dialog);
// Empties the sheet; no file, not changed. Margins, switches and form type stay.
void newBlankSheet(FormDesignerDialog *dialog);
// The fifteen sample elements with the heading of the form type; counts as unchanged.
void buildSampleLayout(FormDesignerDialog *dialog);
// Marks the sheet changed and shows the mark in the window title.
void updateDesignerTitle(FormDesignerDialog *dialog);
// True when the caller may go on: nothing to save, changes discarded, or saved.
bool askSaveChanges(FormDesignerDialog *dialog);

// A question box whose standard buttons read German; the button that ended it.
QMessageBox::StandardButton askWithGermanButtons(QWidget *parent, const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton);
// A name prompt with "Übernehmen" and "Abbrechen"; the trimmed text, or "" when cancelled.
QString askTemplateName(QWidget *parent, const QString &title, const QString &label,
                        const QString &initialText, bool *confirmed = nullptr);
