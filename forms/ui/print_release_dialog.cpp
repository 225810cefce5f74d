/*
 * Runs the form template check for the invoice and template chosen on the preview page and
 * presents the report, either in a modal read-only dialog or in a text file the user picks. Both
 * routes fill a TemplateCheckRun and go on only when that succeeds. The dialog route loads the
 * inputs with its own prompt texts and then calls the check itself, while the save route leaves
 * both steps to runTemplateCheck.
 */
#include "forms/ui/print_release_dialog.h"

#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "forms/form_check_inputs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

bool saveCheckReport(QWidget *parent, const QString &report)
{
    const QString path = TlPrompt::saveFileName(
        parent, QStringLiteral("Druckprüfbericht speichern"),
        QDir(QDir::homePath()).filePath(QStringLiteral("Rechnungsformular_Pruefbericht.txt")),
        QStringLiteral("Textdatei (*.txt)"));
    // An empty path means the file dialog was cancelled. Nothing is written then, and the caller
    // gets the same false as after a failed write.
    return !path.isEmpty() && writeCheckReport(parent, path, report);
}

void saveCheckReportFromPage(const FormPreviewContext &page)
{
    TemplateCheckRun run;
    if (runTemplateCheck(page, run))
        saveCheckReport(page.dialog, run.report.text);
}

void showPrintRelease(const FormPreviewContext &page)
{
    const FormCheckPrompts prompts{QStringLiteral("Druckfreigabe"),
                                   QStringLiteral("Bitte zuerst eine Formularvorlage auswählen."), false,
                                   QStringLiteral("Formularvorlage")};
    TemplateCheckRun run;
    if (!loadFormCheckInputs(page, prompts, run))
        return;
    run.report = checkFormTemplate(page.db, run.invoice, run.form);

    QDialog dialog(page.dialog);
    dialog.setObjectName(QStringLiteral("tl_print_release"));
    dialog.setWindowTitle(QStringLiteral("Druckfreigabe prüfen – technischer Bericht"));
    TlWindowSize::resizeWithin(&dialog, 780, 550);
    auto *layout = new QVBoxLayout(&dialog);
    auto *text = new QPlainTextEdit(&dialog);
    text->setReadOnly(true);
    text->setPlainText(run.report.text);
    layout->addWidget(text, 1);
    auto *buttons = new QDialogButtonBox(&dialog);
    // The box does not close a dialog by itself, so the click is connected to accept() directly.
    QPushButton *close = buttons->addButton(QStringLiteral("Schließen"), QDialogButtonBox::AcceptRole);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    TlPrompt::execDialog(&dialog);
}
