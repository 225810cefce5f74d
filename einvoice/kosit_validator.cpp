/*
 * Runs the KoSIT validator as a Java process on one XML file and finds the reports it writes.
 * runKositValidator checks its preconditions, starts the process, waits in a local event loop
 * behind a busy window, and then sorts the ending into timeout, cancellation, crash or finished
 * run. Each run gets a report folder of its own, which findKositReports searches afterwards.
 * kositReportWithExplanation is a separate text step that puts a German explanation into a report
 * already loaded.
 */
#include "einvoice/kosit_validator.h"

#include "core/prompt_busy.h"
#include "core/settings.h"
#include "core/test_seams.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>

namespace {

// Time limits of one run in milliseconds.
TestSeams::ToolTimeLimits limits()
{
    // The timeout message in runKositValidator names 180 seconds as fixed text, so a new finish
    // limit has to be entered there as well.
    return TestSeams::kositTimeLimits.appliedTo({10000, 180000, 3000});
}

// Gives each run a folder name of its own, since findKositReports takes the first fitting file and
// must not meet reports of an earlier run. RE-1.xml becomes, for example,
// RE-1_20260105_093000_125_1a2b3c4d: base name, local time down to the millisecond, and eight hex
// digits that separate runs within the same millisecond.
QString reportFolderFor(const QString &xmlPath)
{
    const QString base = QDir(dataRootFolder()).filePath(QStringLiteral("Rechnungen/KoSIT-Berichte"));
    const QString name = QFileInfo(xmlPath).completeBaseName() + QLatin1Char('_') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")) +
                         QLatin1Char('_') + QUuid::createUuid().toString(QUuid::Id128).left(8);
    return QDir(base).filePath(name);
}

bool endsWithAny(const QString &name, std::initializer_list<const char *> endings)
{
    for (const char *ending : endings)
        if (name.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return true;
    return false;
}

// The names form the outer loop, so their order decides and the order of the endings gives no
// priority. A caller that prefers one ending over another has to call twice, as findKositReports
// does.
QString firstMatch(const QStringList &names, std::initializer_list<const char *> endings)
{
    for (const QString &name : names)
        if (endsWithAny(name, endings))
            return name;
    return QString();
}

} // namespace

QString kositFolder()
{
    return QDir(dataRootFolder()).filePath(QStringLiteral("KoSIT"));
}

QString kositValidatorJar()
{
    return QDir(kositFolder()).filePath(QStringLiteral("validator.jar"));
}

QString kositScenariosPath()
{
    return QDir(kositFolder()).filePath(QStringLiteral("config/scenarios.xml"));
}

// Each kind is searched in two passes: with a.html listed before a-report.html, the first pass
// still picks a-report.html, and a.html is taken only when no "-report" name exists. Either
// pointer may be null; a kind that is not found sets its string to empty.
void findKositReports(const QString &folder, QString *htmlReport, QString *xmlReport)
{
    // The folder's own order, unsorted: a validator that writes one report of each kind leaves no
    // choice, and "-report" names win over any other file whatever the order.
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Unsorted);
    QString html = firstMatch(names, {"-report.html", "-report.htm"});
    if (html.isEmpty())
        html = firstMatch(names, {".html", ".htm"});
    QString xml = firstMatch(names, {"-report.xml"});
    if (xml.isEmpty())
        xml = firstMatch(names, {".xml"});
    if (htmlReport)
        *htmlReport = html.isEmpty() ? QString() : QDir(folder).filePath(html);
    if (xmlReport)
        *xmlReport = xml.isEmpty() ? QString() : QDir(folder).filePath(xml);
}

// Every early return carries a message and leaves started false and exit_code at -1. After the
// start, started stays true however the run ends, so callers tell success by the empty message.
KositRunResult runKositValidator(QWidget *parent, const QString &xmlPath)
{
    KositRunResult result;
    if (!QFileInfo(xmlPath).isFile()) {
        result.message = QStringLiteral("Bitte eine existierende XML-Datei auswählen.");
        return result;
    }
    const QString jar = kositValidatorJar();
    const QString scenarios = kositScenariosPath();
    if (!QFileInfo(jar).isFile() || !QFileInfo(scenarios).isFile()) {
        result.message = QStringLiteral("Der lokale KoSIT-Validator ist noch nicht eingerichtet.\nErwartete "
                                        "Dateien:\n%1\n%2\n\nBitte den KoSIT-Validator mit Prüfkonfiguration "
                                        "am angegebenen Ort einrichten und Java bereitstellen.")
                             .arg(jar, scenarios);
        return result;
    }
    // The folder is created only after the file and setup checks, so a run refused by them leaves
    // no empty folder behind.
    const QString reportFolder = reportFolderFor(xmlPath);
    if (!QDir().mkpath(reportFolder)) {
        result.message = QStringLiteral("Berichtordner kann nicht erstellt werden: ") + reportFolder;
        return result;
    }

    // This folder serves both as the working directory and as the "-r" argument.
    const QString configFolder = QFileInfo(scenarios).absolutePath();
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setWorkingDirectory(configFolder);
    process.setProgram(QStringLiteral("java"));
    // The arguments go over as a list, so paths with blanks need no quoting. The XML path has to
    // be absolute because the process works in the configuration folder, where a relative path
    // would point elsewhere.
    process.setArguments({QStringLiteral("-jar"), jar, QStringLiteral("-s"), scenarios, QStringLiteral("-r"),
                          configFolder, QStringLiteral("-o"), reportFolder, QStringLiteral("-h"),
                          QFileInfo(xmlPath).absoluteFilePath()});
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(limits().startMs)) {
        result.message = QStringLiteral("Java konnte nicht gestartet werden: ") + process.errorString() +
                         QStringLiteral("\nBitte 'java -version' in einem Terminal prüfen.");
        return result;
    }
    // Nothing is ever written to the validator; one that reads its input must see the end at once.
    process.closeWriteChannel();
    result.started = true;

    {
        TlBusyRequest request;
        request.objectName = QStringLiteral("kositProgress");
        request.title = QStringLiteral("KoSIT-Validierung");
        request.label = QStringLiteral("XRechnung wird lokal mit KoSIT geprüft ...");
        request.cancelText = QStringLiteral("Abbrechen");
        request.userClosable = true;
        request.applicationModalWithoutParent = true;

        QEventLoop loop;
        const std::unique_ptr<TlBusyWindow> busy = TlPrompt::busyWindow(parent, request);
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        // The lambda holds references to locals of this function, which outlive the busy window
        // because the window is destroyed at the end of this block.
        busy->onCancel = [&] {
            result.cancelled = true;
            if (process.state() != QProcess::NotRunning)
                process.kill();
            loop.quit();
        };
        // Bound to the loop, so it cannot fire into a later run.
        QTimer::singleShot(limits().finishMs, &loop, [&] {
            // A process that has ended by itself keeps its result and is not counted as timed out.
            if (process.state() == QProcess::NotRunning)
                return;
            result.timed_out = true;
            process.kill();
            loop.quit();
        });
        busy->show();
        // A process that ended before this point has already sent its finished signal. Entering
        // the loop then would leave nothing to end it except "Abbrechen", because the timer also
        // returns without quitting once the process is no longer running.
        if (process.state() != QProcess::NotRunning)
            loop.exec();
        busy->hide();
    }
    // kill() only requests the end. The bounded wait lets the exit status and remaining output
    // arrive before they are read below.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(limits().afterKillMs);
    }

    // The exit code is recorded but not judged: a normal exit with a code other than 0 still goes
    // on to the report search.
    result.exit_code = process.exitCode();
    result.output = QString::fromUtf8(process.readAllStandardOutput()) + QLatin1Char('\n') +
                    QString::fromUtf8(process.readAllStandardError());
    // A killed process also reports an abnormal exit, so the two flags have to be tested before
    // exitStatus; otherwise a cancelled run would be described as an unexpected end.
    if (result.timed_out)
        result.message = QStringLiteral("Die Prüfung wurde nach 180 Sekunden abgebrochen.");
    else if (result.cancelled)
        result.message = QStringLiteral("Die Prüfung wurde abgebrochen.");
    else if (process.exitStatus() != QProcess::NormalExit)
        result.message = QStringLiteral("Der KoSIT-Prozess wurde unerwartet beendet.");
    if (!result.message.isEmpty())
        return result;

    findKositReports(reportFolder, &result.html_report, &result.xml_report);
    // One report of either kind is enough; the message is set only when both are missing.
    if (result.html_report.isEmpty() && result.xml_report.isEmpty())
        result.message =
            QStringLiteral("KoSIT hat keinen Prüfbericht erzeugt. Bitte Java/KoSIT-Konfiguration prüfen.");
    return result;
}

// The report text itself stays unchanged; the block is only inserted. The paragraph on BR-CO-09 is
// added when that code occurs anywhere in the report, in upper or lower case.
QString kositReportWithExplanation(const QString &report)
{
    QString block = QStringLiteral(
        "<div style='padding:13px;border:1px solid #9cb5d1;background:#e2ebf6;color:#142b46;font:14px "
        "sans-serif'><b>KoSIT-Prüfung: Erläuterungen auf Deutsch</b><p>Dieser Bericht wurde mit dem "
        "offiziellen lokalen KoSIT-Validator erstellt. Maßgeblich ist die formelle Bewertung im "
        "Originalbericht darunter.</p>");
    if (report.contains(QLatin1String("BR-CO-09"), Qt::CaseInsensitive))
        block += QStringLiteral(
            "<p><b>BR-CO-09:</b> Die Umsatzsteuer-Identifikationsnummer bzw. eine der anderen "
            "Steuerkennungen enthält nicht das verlangte Länderpräfix. Für eine deutsche USt-IdNr. "
            "lautet das Format DE und neun Ziffern. Bitte den gespeicherten Ausstellerdatensatz "
            "prüfen.</p>");
    block += QStringLiteral("<p>Weitere Regelcodes und Detailinformationen stehen im unveränderten "
                            "Originalbericht.</p></div><hr>");
    // The word boundary keeps longer tag names that begin with "body" from matching, and [^>]*
    // takes in attributes, even across line breaks.
    static const QRegularExpression body(QStringLiteral("<body\\b[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = body.match(report);
    if (!match.hasMatch())
        return block + report;
    // capturedEnd is the position just behind the tag: for a report starting with <body class='a'>
    // it is 16, so the block becomes the first content of the body. Without a body tag the block
    // goes in front of the whole text.
    QString result = report;
    result.insert(match.capturedEnd(), block);
    return result;
}
