/*
 * Runs the KoSIT validator on an XML file and turns its result into boxes, once on its own and
 * once for a viewer that also displays the report. Both ways read an empty message as "there is a
 * report"; the exit code then only chooses between a warning and an information box. A message
 * means there is no report to show: a cancelled run is told as information, other cases as a
 * warning with an excerpt of the output.
 */
#include "einvoice/ui/kosit_check.h"

#include "core/prompt.h"
#include "einvoice/kosit_validator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>

namespace {

// Keeps the first 1800 characters so that long validator output does not blow up the box; shorter
// output comes back whole.
QString outputExcerpt(const QString &output)
{
    return output.left(1800);
}

} // namespace

void runKositCheck(QWidget *parent, const QString &xmlPath)
{
    const KositRunResult run = runKositValidator(parent, xmlPath);
    if (run.message.isEmpty()) {
        // The HTML report is preferred; the XML report stands in when there is no HTML one.
        const QString report = run.html_report.isEmpty() ? run.xml_report : run.html_report;
        // A rejected file must not look like an accepted one: the exit code is named and the box warns.
        const bool rejected = run.exit_code != 0;
        const QString verdict =
            rejected ? QStringLiteral("Der KoSIT-Validator endete mit Exitcode %1. Ob die Datei angenommen "
                                      "oder zurückgewiesen wurde, entscheidet der KoSIT-Bericht.")
                           .arg(run.exit_code)
                     : QStringLiteral("Die Annahme- oder Zurückweisungsbewertung steht im KoSIT-Bericht.");
        // The three texts go into one arg() call, which fills the places in a single pass, so a
        // "%1" inside a path is not taken for a place to fill.
        QMessageBox box(
            rejected ? QMessageBox::Warning : QMessageBox::Information, QStringLiteral("KoSIT-Prüfbericht"),
            QStringLiteral("Geprüfte Datei: %1\n\n%2\n\n%3")
                .arg(QDir::toNativeSeparators(xmlPath), verdict, QDir::toNativeSeparators(report)),
            QMessageBox::Close, parent);
        box.setObjectName(QStringLiteral("kositReportBox"));
        box.setTextFormat(Qt::PlainText);
        QPushButton *open = box.addButton(QStringLiteral("Prüfbericht öffnen"), QMessageBox::AcceptRole);
        box.setDefaultButton(open);
        TlPrompt::execDialog(&box);
        // The clicked button is known only after the dialog has run. Leaving the box by Close
        // opens nothing, and a failed opening is reported with the path so the user can find the
        // report.
        if (box.clickedButton() == open && !TlDesktop::openUrl(QUrl::fromLocalFile(report)))
            TlPrompt::warning(parent, QStringLiteral("KoSIT-Prüfbericht"),
                              QStringLiteral("Der Bericht konnte nicht geöffnet werden:\n%1")
                                  .arg(QDir::toNativeSeparators(report)));
        return;
    }
    QString text = run.message;
    // The excerpt is added only when the run was not cancelled and the output holds more than
    // white space.
    if (!run.cancelled && !run.output.trimmed().isEmpty())
        text += QStringLiteral("\n\n") + outputExcerpt(run.output);
    if (run.cancelled)
        TlPrompt::information(parent, QStringLiteral("KoSIT-Prüfung"), text);
    else
        TlPrompt::warning(parent, QStringLiteral("KoSIT-Prüfung"), text);
}

// The path is checked before the validator starts, so a refused selection leaves reportPath and
// the widgets untouched. The button, browser and tabs may be null; each is tested before use.
void checkXmlFileWithKosit(const QString &selectedPath, QWidget *parent, QString &reportPath,
                           QPushButton *reportButton, QTextBrowser *browser, QTabWidget *tabs)
{
    // The suffix is what follows the last dot, in any case: "a.XML" passes, "a.xml.bak" does not.
    if (selectedPath.isEmpty() ||
        QFileInfo(selectedPath).suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) != 0) {
        TlPrompt::information(parent, QStringLiteral("KoSIT"),
                              QStringLiteral("Bitte zuerst eine XML-Datei auswählen."));
        return;
    }
    const KositRunResult run = runKositValidator(parent, selectedPath);
    const QString rejectedNote =
        run.exit_code != 0 ? QStringLiteral("\n\nDer KoSIT-Validator endete mit Exitcode %1. Ob die Datei "
                                            "angenommen oder zurückgewiesen wurde, entscheidet der Bericht.")
                                 .arg(run.exit_code)
                           : QString();
    // Shared by the HTML and the XML branch, so both warn and add the note in the same way when
    // the exit code is not 0.
    const auto reportBox = [&](const QString &text) {
        if (run.exit_code != 0)
            TlPrompt::warning(parent, QStringLiteral("KoSIT-Prüfbericht"), text + rejectedNote);
        else
            TlPrompt::information(parent, QStringLiteral("KoSIT-Prüfbericht"), text);
    };

    if (run.message.isEmpty() && !run.html_report.isEmpty()) {
        // The path is handed over before the file is read, so the report stays reachable through
        // it even when the file cannot be opened for the browser.
        reportPath = run.html_report;
        if (reportButton)
            reportButton->setEnabled(true);
        QFile file(run.html_report);
        if (file.open(QIODevice::ReadOnly)) {
            const QString report = QString::fromUtf8(file.readAll());
            if (browser)
                browser->setHtml(kositReportWithExplanation(report));
            if (tabs && browser)
                tabs->setCurrentWidget(browser);
        }
        reportBox(QStringLiteral("Der offizielle KoSIT-Bericht wurde erstellt.\nBitte die "
                                 "Annahme-/Zurückweisungsbewertung im Bericht prüfen.\n\n") +
                  run.html_report);
        return;
    }
    // With only an XML report the browser and the current tab stay as they are; just the path and
    // the button change.
    if (run.message.isEmpty()) {
        reportPath = run.xml_report;
        if (reportButton)
            reportButton->setEnabled(true);
        reportBox(QStringLiteral("KoSIT hat einen XML-Bericht erstellt.\nBitte den Bericht prüfen:\n") +
                  run.xml_report);
        return;
    }
    if (run.cancelled)
        TlPrompt::information(parent, QStringLiteral("KoSIT-Prüfung"), run.message);
    else
        TlPrompt::warning(parent, QStringLiteral("KoSIT-Prüfung"),
                          run.message + QStringLiteral("\n\n") + outputExcerpt(run.output));
}
