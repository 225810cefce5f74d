/*
 * Produces sample PDFs from the form preview page, and only after the template check has run
 * without errors. Both actions follow the same path: run the check into a TemplateCheckRun, refuse
 * with the report if it counts errors, then hand the invoice and form held in that run to the PDF
 * code. One writes to the temp folder and opens the file, the other asks for a target and stores a
 * report as well.
 */
#include "forms/ui/checked_sample_actions.h"

#include "core/prompt.h"
#include "forms/checked_sample.h"
#include "forms/control_pdf.h"

#include <QDir>
#include <QMessageBox>
#include <QUuid>

namespace {

// The refusal of a report with errors, the report on request.
void showCheckFailed(QWidget *parent, const QString &text, const QString &report)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Muster-PDF nicht erstellt"), text, QMessageBox::Ok,
                    parent);
    box.setObjectName(QStringLiteral("tl_checked_sample_refused"));
    // Plain text keeps characters such as < in the message from being read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDetailedText(report);
    TlPrompt::execDialog(&box);
}

} // namespace

void saveCheckedSample(const FormPreviewContext &page)
{
    // The run is filled by the check and reused below, so the PDF is made from the same invoice
    // and form that were checked. A false return ends the action without a further message here.
    TemplateCheckRun run;
    if (!runTemplateCheck(page, run))
        return;
    if (run.report.errors != 0) {
        showCheckFailed(
            page.dialog,
            QStringLiteral("Die technische Pruefung hat Fehler festgestellt. Bitte zuerst das Formular "
                           "korrigieren."),
            run.report.text);
        return;
    }
    // The random part gives each call a file of its own, so a sample still open in a viewer is not
    // written over.
    const QString path =
        QDir(QDir::tempPath())
            .filePath(QStringLiteral("LUM_V46_GEPRUEFTE_MUSTERPDF_") +
                      QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".pdf"));
    QString message;
    if (!renderFormControlPdf(page.db, run.invoice, run.form, path, &message)) {
        TlPrompt::warning(page.dialog, QStringLiteral("Muster-PDF"), message);
        return;
    }
    // The PDF is already complete at this point, so a failed opening is no error; the user is told
    // the path instead.
    if (!TlDesktop::openLocalPath(path))
        TlPrompt::information(page.dialog, QStringLiteral("Muster-PDF gespeichert"), path);
}

// Checks first and asks for a file name afterwards, so nobody picks a target for a sample that is
// then refused.
void saveCheckedSampleWithReport(const FormPreviewContext &page)
{
    TemplateCheckRun run;
    if (!runTemplateCheck(page, run))
        return;
    if (run.report.errors != 0) {
        showCheckFailed(page.dialog,
                        QStringLiteral("Die Formularprüfung meldet Fehler. Bitte zuerst die Vorlage oder "
                                       "Rechnungsdaten prüfen."),
                        run.report.text);
        return;
    }
    const QString chosen =
        TlPrompt::saveFileName(page.dialog, QStringLiteral("Geprüfte Muster-PDF mit Prüfbericht speichern"),
                               QDir(QDir::homePath()).filePath(checkedSampleFileName(run.invoice.number)),
                               QStringLiteral("PDF-Dateien (*.pdf)"));
    // An empty name means the file dialog was cancelled.
    if (chosen.isEmpty())
        return;
    CheckedSamplePaths paths;
    QString error;
    if (!writeCheckedSample(page.db, run, chosen, &paths, &error)) {
        TlPrompt::warning(page.dialog, QStringLiteral("Musterexport"), error);
        return;
    }
    // Shows the paths reported by the write, not the chosen name, since two files result from one
    // choice.
    TlPrompt::information(page.dialog, QStringLiteral("Musterexport gespeichert"),
                          QStringLiteral("Geprüfte Muster-PDF und Bericht gespeichert:\n") + paths.pdf +
                              QLatin1Char('\n') + paths.report +
                              QStringLiteral("\n\nDie Originalrechnung wurde nicht verändert."));
}
