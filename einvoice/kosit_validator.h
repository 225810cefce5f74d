#pragma once

#include <QString>
#include <QtGlobal>

class QWidget;

// The KoSIT validator the user places under the data root, run with "java" from the search path.
QString kositFolder();
QString kositValidatorJar();
QString kositScenariosPath();

// The outcome of one validator run. The run does not read the reports: whether the invoice was
// accepted is in the report, which the user opens.
struct KositRunResult
{
    bool started = false;
    bool timed_out = false;
    bool cancelled = false;
    qint32 exit_code = -1;
    QString message; // German failure text; empty when the run ended and a report was found
    QString output;  // standard output, a line break, standard error
    QString html_report;
    QString xml_report;
};

// Runs the validator on one XML file behind a window-modal busy window with "Abbrechen" and
// lets it write into a new folder under "Rechnungen/KoSIT-Berichte". Shows no message box.
KositRunResult runKositValidator(QWidget *parent, const QString &xmlPath);

// The report text with the German explanation block put in after its body tag (or in front).
QString kositReportWithExplanation(const QString &report);

// The report files in a run's folder, in the folder's own listing order: "-report" names first.
void findKositReports(const QString &folder, QString *htmlReport, QString *xmlReport);
