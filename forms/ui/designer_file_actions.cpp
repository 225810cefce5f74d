/*
 * Carries out the file commands of the form designer: save, make standard, open, import and PDF
 * preview. Save and open keep three dialog fields in step: the path of the current template, the
 * stamp of its bytes and the modified flag. They change after the file operation has succeeded, so
 * a failed command leaves them describing the old state. Import stores a checked copy without
 * loading it, and the preview paints the sheet into a temporary PDF; neither touches these fields
 * directly.
 */
#include "forms/ui/designer_file_actions.h"

#include "core/file_checks.h"
#include "core/file_write.h"
#include "core/prompt.h"
#include "core/settings.h"
#include "forms/designer_files.h"
#include "forms/template_format.h"
#include "forms/ui/designer_start.h"
#include "forms/ui/form_designer.h"
#include "forms/ui/sheet_element.h"
#include "forms/ui/sheet_view.h"
#include "output/template_store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QInputDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QUuid>

namespace {

const QString kTitle = QStringLiteral("DIN-A4-Formulardesigner");

void showFileTitle(FormDesignerDialog *dialog)
{
    dialog->setWindowTitle(kTitle + QStringLiteral(" - ") + QFileInfo(dialog->templatePath).fileName());
}

// Collects the page settings from the controls. The margin boxes hold a tenth of the millimetre
// value, so 2.0 in a box is stored as 20 mm.
FormTemplatePage designerPage(const FormDesignerDialog *dialog)
{
    FormTemplatePage page;
    page.leftMm = dialog->marginLeft->value() * 10;
    page.rightMm = dialog->marginRight->value() * 10;
    page.topMm = dialog->marginTop->value() * 10;
    page.bottomMm = dialog->marginBottom->value() * 10;
    page.foldMarks = dialog->showFoldMarks->isChecked();
    page.addressWindow = dialog->showAddressWindow->isChecked();
    page.documentType = dialog->formType->currentText();
    return page;
}

// The target of a save that names its file; empty when the user gave up or the name was refused.
QString askSaveTarget(FormDesignerDialog *dialog)
{
    // A new sheet is offered its type plus a suffix, for example Angebot_Standard. A stored one is
    // offered its own name without the last extension, so a.b.json proposes a.b.
    const QString proposal = dialog->templatePath.isEmpty()
                                 ? dialog->formType->currentText() + QStringLiteral("_Standard")
                                 : QFileInfo(dialog->templatePath).completeBaseName();
    bool confirmed = false;
    const QString name = askTemplateName(dialog, QStringLiteral("Vorlage speichern"),
                                         QStringLiteral("Name der Formularvorlage:"), proposal, &confirmed);
    // The flag separates giving up from confirming an empty name: the first ends silently, the
    // second gets a warning further down.
    if (!confirmed)
        return QString();
    if (!isValidTemplateName(name)) {
        TlPrompt::warning(dialog, QStringLiteral("Vorlagenname"),
                          QStringLiteral("Erlaubt sind Buchstaben, Zahlen, Leerzeichen, _ und -."));
        return QString();
    }
    if (name.isEmpty()) {
        TlPrompt::warning(dialog, QStringLiteral("Vorlagenname"),
                          QStringLiteral("Bitte einen Namen eingeben."));
        return QString();
    }
    const QString target = storedFilePath(name + QStringLiteral(".json"));
    // Asks before another template is replaced. The file already open is left out here, because
    // saveFormTemplate makes its own check for that one by comparing the stamp. An empty target
    // falls through and is returned as it is.
    if (!target.isEmpty() && QFileInfo::exists(target) && target != dialog->templatePath &&
        askWithGermanButtons(dialog, QStringLiteral("Vorlage ersetzen"),
                             QStringLiteral("Diese Vorlage existiert bereits. Möchtest du sie ersetzen?"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return QString();
    return target;
}

// The template to open, chosen from the stored names; empty when there is none or the user gave up.
QString chooseStoredTemplate(FormDesignerDialog *dialog)
{
    const QStringList names = listTemplateFiles();
    if (names.isEmpty()) {
        TlPrompt::information(
            dialog, QStringLiteral("Vorlagen"),
            QStringLiteral("Es ist noch keine Vorlage gespeichert. Du kannst eine vorhandene "
                           "JSON-Datei über \u201eJSON importieren\u201c übernehmen."));
        return QString();
    }
    QInputDialog choice(dialog);
    choice.setWindowTitle(QStringLiteral("Vorlage öffnen"));
    choice.setLabelText(QStringLiteral("Gespeicherte Vorlage:"));
    choice.setComboBoxItems(names);
    // With typing switched off, the answer is one of the listed names and needs no name check.
    choice.setComboBoxEditable(false);
    choice.setOkButtonText(QStringLiteral("Öffnen"));
    choice.setCancelButtonText(QStringLiteral("Abbrechen"));
    if (TlPrompt::execDialog(&choice) != QDialog::Accepted)
        return QString();
    const QString chosen = choice.textValue();
    return chosen.isEmpty() ? QString() : storedFilePath(chosen);
}

} // namespace

// Returns true only when the file has been written, which setAsStandardTemplate relies on.
// Cancelling a question and a failed write both give false and leave path, stamp and modified flag
// alone.
bool saveFormTemplate(FormDesignerDialog *dialog, bool askForName)
{
    // Tested first, so the user is not asked for a name that could not be stored anyway.
    if (templatesFolder().isEmpty()) {
        TlPrompt::warning(dialog, QStringLiteral("Speichern"),
                          QStringLiteral("Vorlagenverzeichnis konnte nicht angelegt werden."));
        return false;
    }
    // The condition covers both parts of the "or": a name is asked for on request, and also when
    // the sheet has no file yet. Otherwise the save goes straight to the current file.
    const QString target =
        askForName || dialog->templatePath.isEmpty() ? askSaveTarget(dialog) : dialog->templatePath;
    if (target.isEmpty())
        return false;
    // Another window on the same data folder may have saved this file since: its work is not
    // overwritten without a question.
    if (target == dialog->templatePath && templateFileChangedSince(target, dialog->templateStamp) &&
        askWithGermanButtons(dialog, QStringLiteral("Vorlage ersetzen"),
                             QStringLiteral("Die Vorlage wurde seit dem Öffnen außerhalb dieses Fensters "
                                            "geändert. Möchtest du sie trotzdem ersetzen?"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    QString error;
    QByteArray written;
    if (!writeFormTemplateFile(target,
                               designerTemplateJson(designerPage(dialog), sheetElements(dialog->scene)),
                               &error, &written)) {
        TlPrompt::warning(dialog, QStringLiteral("Speichern"),
                          QStringLiteral("Die Vorlage konnte nicht gespeichert werden: ") + error);
        return false;
    }
    // Made from the bytes just written and not by reading the file again. A second window could
    // save in between, and a fresh read would take its content for ours and hide the change from
    // the next save.
    dialog->templateStamp = templateStampOf(written);
    dialog->templatePath = target;
    dialog->modified = false;
    showFileTitle(dialog);
    return true;
}

void setAsStandardTemplate(FormDesignerDialog *dialog)
{
    // The setting refers to a file, so a new or changed sheet is saved first. A sheet without a
    // path is asked for a name on the way; if the save does not happen, the standard stays as it
    // was.
    if ((dialog->modified || dialog->templatePath.isEmpty()) && !saveFormTemplate(dialog, false))
        return;
    const QString type = dialog->formType->currentText();
    const QString fileName = QFileInfo(dialog->templatePath).fileName();
    // Stores the bare file name and not the full path, under a key derived from the form type.
    TlProfileSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"))
        .setValue(standardTemplateKey(type), fileName);
    TlPrompt::information(dialog, QStringLiteral("Standardvorlage"),
                          QStringLiteral("Für ") + type + QStringLiteral(" gespeichert: ") + fileName);
}

void openFormTemplate(FormDesignerDialog *dialog)
{
    // Comes first because opening replaces the sheet, and unsaved work would be lost with it.
    if (!askSaveChanges(dialog))
        return;
    const QString path = chooseStoredTemplate(dialog);
    if (path.isEmpty())
        return;
    DesignerTemplate read;
    QString title;
    QString error;
    // Refused leaves sheet, path and stamp untouched. NoElements clears the sheet before the
    // warning appears, so the user already sees the blank sheet behind the box.
    switch (readDesignerTemplate(path, read, &title, &error)) {
    case DesignerReadResult::Refused:
        TlPrompt::warning(dialog, title, error);
        return;
    case DesignerReadResult::NoElements:
        newBlankSheet(dialog);
        TlPrompt::warning(dialog, title, error);
        return;
    case DesignerReadResult::Opened:
        break;
    }
    // The sheet is filled before the flag is cleared, so a change signalled while filling does not
    // leave the freshly opened template marked as modified.
    applyDesignerTemplate(dialog, read);
    dialog->templatePath = path;
    // The stamp belongs to the bytes that were parsed, so a write by another window after the
    // reading is noticed at the next save.
    dialog->templateStamp = read.stamp;
    dialog->modified = false;
    showFileTitle(dialog);
    updatePropertyPanel(dialog);
}

// Copies a chosen file into the template folder without loading it. If the copy replaces the
// template now open, the dialog keeps its old stamp, and the next save finds different bytes on
// disk and asks before overwriting.
void importFormTemplate(FormDesignerDialog *dialog)
{
    const QString title = QString::fromLatin1(kImportTitle);
    if (!askSaveChanges(dialog))
        return;
    const QString source =
        TlPrompt::openFileName(dialog, QStringLiteral("Vorhandene Formularvorlage importieren"),
                               QDir::homePath(), QStringLiteral("JSON-Vorlagen (*.json)"));
    if (source.isEmpty())
        return;
    // Done before opening, since opening a named pipe for reading can block until something writes
    // to it.
    if (QString refusal; !checkRegularFile(source, &refusal))
        return void(TlPrompt::warning(dialog, title, refusal));
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        TlPrompt::warning(dialog, title, file.errorString());
        return;
    }
    QString error;
    // Never read a huge file whole; the check refuses it anyway.
    const QByteArray bytes = file.read(kTemplateDesignerMaxBytes + 1);
    file.close();
    // Check and copy work on the same buffer, so a source file changed in the meantime cannot slip
    // different content past the check.
    if (!checkImportTemplateBytes(bytes, &error)) {
        TlPrompt::warning(dialog, title, error);
        return;
    }
    // Stored under a name that "Vorlage öffnen" lists.
    const QString name = importedTemplateName(source);
    if (name.isEmpty()) {
        TlPrompt::warning(dialog, title,
                          QStringLiteral("Die Datei hat keinen Namen, unter dem die Vorlage abgelegt werden "
                                         "kann."));
        return;
    }
    // An empty path stands for a template folder that is not available, which the message says.
    const QString target = storedFilePath(name);
    if (target.isEmpty()) {
        TlPrompt::warning(dialog, title, QStringLiteral("Vorlagenverzeichnis ist nicht verfügbar."));
        return;
    }
    if (QFileInfo::exists(target) &&
        askWithGermanButtons(dialog, title,
                             QStringLiteral("Die Vorlage existiert bereits. Möchtest du sie ersetzen?"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // Writes the bytes as they were read, without reformatting, so the stored copy equals the
    // source.
    if (!writeWholeFile(target, bytes, &error)) {
        TlPrompt::warning(dialog, title, QStringLiteral("Konnte die Vorlage nicht importieren: ") + error);
        return;
    }
    TlPrompt::information(
        dialog, title,
        QStringLiteral("Vorlage wurde übernommen. Du kannst sie nun über 'Vorlage öffnen' laden."));
}

// Renders the sheet as shown to a PDF with a random name in the temp folder. Saved or not, the
// current state of the sheet is what gets painted.
void previewFormSample(FormDesignerDialog *dialog)
{
    const QString path = QDir::tempPath() + QStringLiteral("/Tolvanis_Formularvorschau_") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".pdf");
    // No selection marks on paper.
    const QList<QGraphicsItem *> selected = dialog->scene->selectedItems();
    for (QGraphicsItem *item : selected)
        item->setSelected(false);
    // Stays false when the file cannot be opened or the painter cannot start, so the single test
    // after the painting covers these failures too.
    bool painted = false;
    // Painted into memory and written whole: a full disk leaves no cut preview to open.
    TlPdfFile pdf(path);
    if (pdf.open()) {
        // The writer lives inside this block, so it is gone before the commit further down; the
        // painter, declared after it, is destroyed first.
        QPdfWriter writer(pdf.device());
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // Must be set before the page size is read below, as width() and height() depend on it. At
        // 150 dpi an A4 page is about 1240 by 1754 pixels, and with zero margins that covers the
        // whole sheet.
        writer.setResolution(150);
        QPainter painter;
        if (painter.begin(&writer)) {
            const QRectF page(0, 0, writer.width(), writer.height());
            // Maps the whole sheet area onto the whole page. Ignoring the aspect ratio lets it
            // fill the page exactly, without a strip left over from rounding to full pixels.
            dialog->scene->render(&painter, page, QRectF(0, 0, kSheetWidthUnits, kSheetHeightUnits),
                                  Qt::IgnoreAspectRatio);
            if (dialog->guidesInPdf->isChecked()) {
                // The aids are drawn in sheet units, so the painter is scaled to match: a point at
                // kSheetWidthUnits lands on the right edge of the page. Rendering comes first
                // because this scale would otherwise apply to the scene as well.
                painter.scale(page.width() / kSheetWidthUnits, page.height() / kSheetHeightUnits);
                drawLayoutAids(&painter, dialog->marginLeft->value() * 10, dialog->marginRight->value() * 10,
                               dialog->marginTop->value() * 10, dialog->marginBottom->value() * 10,
                               dialog->showFoldMarks->isChecked(), dialog->showAddressWindow->isChecked());
            }
            // Ending the painter finishes the PDF, so its result decides whether the file is worth
            // committing.
            painted = painter.end();
        }
    }
    // Restored before any message box appears and on failure as well, so the user finds the same
    // elements selected as before.
    for (QGraphicsItem *item : selected)
        item->setSelected(true);
    // The commit is attempted only after successful painting, because the left side of the "or"
    // already settles the other case.
    if (!painted || !pdf.commit()) {
        TlPrompt::warning(dialog, QStringLiteral("PDF-Vorschau"),
                          QStringLiteral("Die Vorschau konnte nicht erstellt werden."));
        return;
    }
    // The PDF exists by now, so the message names its path for opening it by hand.
    if (!TlDesktop::openLocalPath(path))
        TlPrompt::warning(dialog, QStringLiteral("PDF-Vorschau"),
                          QStringLiteral("Die Vorschau konnte nicht automatisch geöffnet werden.\nDatei: ") +
                              path);
}
