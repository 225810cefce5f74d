/*
 * Drives the form designer without a user: it takes a picture of the dialog, saves a sample layout
 * as a template, and writes the sample PDF of a stored template. Since the designer asks its
 * questions through modal dialogs, each command installs a handler that answers them before the
 * step that raises them, and removes it afterwards. Results are read back from the dialog itself,
 * from the recorded warnings or from the recorded desktop openings, because the designer's
 * functions report to the user rather than to a caller.
 */
#include "tools/tlprobe/probe.h"

#include "core/prompt.h"
#include "forms/template_format.h"
#include "forms/ui/designer_file_actions.h"
#include "forms/ui/designer_start.h"
#include "forms/ui/form_designer.h"
#include "forms/ui/sheet_element.h"
#include "forms/ui/sheet_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QInputDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

namespace {

// The start dialog answered with one of its choices: 2 blank sheet, 3 sample layout.
void answerStartWith(int choice)
{
    // The choice is captured by value because the handler outlives this function. The dialog is
    // recognised by its window title; a changed title would make the handler reject it like any
    // other dialog.
    TlPrompt::setDialogHandler([choice](QDialog *dialog) {
        return dialog->windowTitle() == QStringLiteral("Formular auswählen") ? choice
                                                                             : int(QDialog::Rejected);
    });
}

// Name prompts and the template choice get the text; question boxes their default button.
void answerPromptsWith(const QString &text)
{
    // The order of answers matters only by type: input dialogs are filled and accepted, message
    // boxes return the standard button behind their default button, and everything else is
    // rejected.
    TlPrompt::setDialogHandler([text](QDialog *dialog) {
        if (auto *input = qobject_cast<QInputDialog *>(dialog)) {
            input->setTextValue(text);
            return int(QDialog::Accepted);
        }
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            return int(box->standardButton(box->defaultButton()));
        return int(QDialog::Rejected);
    });
}

// The program's own message of the last warning shown, for a refusal.
int failWithLastWarning(const QString &fallback)
{
    const QList<TlPrompt::Shown> shown = TlPrompt::shown();
    // Walks from the newest entry back, skipping other kinds: after a warning, a question and a
    // second warning, the second warning is reported. Without a warning the fallback is used.
    for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
        if (it->kind == QLatin1String("warning"))
            return Probe::fail(it->text);
    }
    return Probe::fail(fallback);
}

} // namespace

static Probe::Registrar designerScreenshot(
    QStringLiteral("designer-screenshot"),
    QStringLiteral(
        "designer-screenshot FILE.png [TEMPLATE]  draw the form designer with the sample layout, or "
        "with the template read as the designer opens it"),
    [](const QStringList &args) {
        if (args.isEmpty() || args.size() > 2)
            return Probe::fail(QStringLiteral("Aufruf: designer-screenshot DATEI.png [VORLAGE]"));
        DesignerTemplate read;
        // The template is read before a window exists, so an unreadable file ends the command
        // without any dialog.
        if (args.size() == 2) {
            QString title;
            QString error;
            if (readDesignerTemplate(args.at(1), read, &title, &error) != DesignerReadResult::Opened)
                return Probe::fail(error);
        }
        // A given template needs the blank sheet, 2, because it is applied afterwards; without
        // one, 3 builds the sample layout. The handler must be in place before the events are
        // processed below.
        answerStartWith(args.size() == 2 ? 2 : 3);
        FormDesignerDialog dialog;
        dialog.show();
        // The start dialog comes from a zero-delay timer once the window is shown.
        QCoreApplication::processEvents();
        // Removed once the start dialog is answered, so its answer is not given to later dialogs.
        TlPrompt::setDialogHandler(nullptr);
        if (args.size() == 2) {
            applyDesignerTemplate(&dialog, read);
            updatePropertyPanel(&dialog);
        }
        // A marked element, so the property panel shows what it offers.
        const QList<TlLayout::Element *> elements = sheetElements(dialog.scene);
        for (TlLayout::Element *element : elements) {
            // Selects the first recipient element, or the last element when none comes earlier. An
            // empty sheet never enters the loop, so last() is not called on an empty list.
            if (element->role == QLatin1String("recipient") || element == elements.last()) {
                element->setSelected(true);
                break;
            }
        }
        // Lets the selection's pending updates reach the widgets before the picture is taken.
        QCoreApplication::processEvents();
        if (!dialog.grab().save(args.first(), "PNG"))
            return Probe::fail(QStringLiteral("Das Bild konnte nicht geschrieben werden: ") + args.first());
        Probe::print(args.first());
        return 0;
    });

static Probe::Registrar templateSaveSample(
    QStringLiteral("template-save-sample"),
    QStringLiteral(
        "template-save-sample KIND NAME  build the sample layout of Angebot, Rechnung or Mahnung in a "
        "designer and save it as NAME in the templates folder; prints the path"),
    [](const QStringList &args) {
        if (args.size() != 2)
            return Probe::fail(QStringLiteral("Aufruf: template-save-sample Angebot|Rechnung|Mahnung NAME"));
        FormDesignerDialog dialog;
        // The match is exact in case and length: "Rechnung" is found, "rechnung" gives -1 and the
        // refusal below.
        const int type = dialog.formType->findText(args.first(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (type < 0)
            return Probe::fail(QStringLiteral("Formulartyp muss Angebot, Rechnung oder Mahnung sein: ") +
                               args.first());
        // The type is chosen before the layout is built, since the sample is meant to be that of
        // the selected form type.
        dialog.formType->setCurrentIndex(type);
        buildSampleLayout(&dialog);
        // Installed just for the save, whose name prompt gets NAME and whose question boxes get
        // their default button.
        answerPromptsWith(args.at(1));
        const bool saved = saveFormTemplate(&dialog, true);
        TlPrompt::setDialogHandler(nullptr);
        if (!saved)
            return failWithLastWarning(QStringLiteral("Die Vorlage wurde nicht gespeichert."));
        Probe::print(dialog.templatePath);
        return 0;
    });

static Probe::Registrar designerSamplePdf(
    QStringLiteral("designer-sample-pdf"),
    QStringLiteral(
        "designer-sample-pdf NAME [guides]  open the stored template NAME in a designer and write its "
        "sample PDF (\"PDF anzeigen\"), with the layout aids when asked; prints the PDF's path"),
    [](const QStringList &args) {
        if (args.isEmpty() || args.size() > 2 || (args.size() == 2 && args.at(1) != QLatin1String("guides")))
            return Probe::fail(QStringLiteral("Aufruf: designer-sample-pdf NAME [guides]"));
        FormDesignerDialog dialog;
        answerPromptsWith(args.first());
        openFormTemplate(&dialog);
        TlPrompt::setDialogHandler(nullptr);
        // openFormTemplate's outcome is read from the dialog: an empty path means that no template
        // was opened.
        if (dialog.templatePath.isEmpty())
            return failWithLastWarning(QStringLiteral("Die Vorlage wurde nicht geöffnet: ") + args.first());
        // The usage check has already limited a second argument to "guides", so the count alone
        // decides.
        dialog.guidesInPdf->setChecked(args.size() == 2);
        // Emptied first, so that an entry in the list afterwards can only come from the preview
        // call that follows.
        TlDesktop::clearOpened();
        previewFormSample(&dialog);
        const QList<QUrl> opened = TlDesktop::openedUrls();
        if (opened.isEmpty())
            return failWithLastWarning(QStringLiteral("Die Vorschau konnte nicht erstellt werden."));
        Probe::print(opened.last().toLocalFile());
        return 0;
    });
