/*
 * Checks an invoice against a template file and, in the second command, also writes the sample PDF
 * with its report. Both go through checkedRun, which opens the connection, finds the invoice and
 * fills a TemplateCheckRun. Its -1 means the run exists, while zero or more is an exit code to
 * pass on. template-check needs nothing but the filled run afterwards and closes the connection at
 * once; checked-sample keeps it open until the files are written.
 */
#include "tools/tlprobe/document_args.h"
#include "tools/tlprobe/probe.h"

#include "core/db_util.h"
#include "forms/checked_sample.h"
#include "forms/print_release.h"

#include <QSqlQuery>
#include <QTextStream>
#include <QVariant>

namespace {

// Opens the database and runs the print-release check of an invoice (number or draft code) with
// a template file. Returns -1 when the run was made, otherwise the exit code of the refusal.
int checkedRun(const QString &key, const QString &templatePath, QString *connection, TemplateCheckRun &run)
{
    QString error;
    if (!Probe::openDatabase(connection, &error))
        return Probe::fail(error);
    // The false argument asks for the handle only, without trying to open the connection again.
    const QSqlDatabase db = QSqlDatabase::database(*connection, false);
    qint64 id = 0;
    if (!findInvoice(db, key, &id, &error))
        return Probe::fail(error);
    // A lookup that worked but left the id at 0 means there is no such invoice, which is kept
    // apart from a database error.
    if (id == 0)
        return Probe::fail(QStringLiteral("Rechnung nicht gefunden: ") + key);
    QString title;
    // Title and error text are filled separately by the check and joined into one line for the
    // console.
    if (!checkTemplateFile(db, id, templatePath, run, &title, &error))
        return Probe::fail(title + QStringLiteral(": ") + error);
    return -1;
}

} // namespace

static Probe::Registrar templateCheck(
    QStringLiteral("template-check"),
    QStringLiteral(
        "template-check NUMBER_OR_DRAFT_CODE TEMPLATE_FILE  print-release check of an invoice with a "
        "template: prints the report, exit 1 when it finds errors"),
    [](const QStringList &args) {
        if (args.size() != 2)
            return Probe::fail(QStringLiteral("Aufruf: template-check NUMBER_OR_DRAFT_CODE TEMPLATE_FILE"));
        QString connection;
        TemplateCheckRun run;
        const int refused = checkedRun(args.at(0), args.at(1), &connection, run);
        // Done before the result is looked at, so the refused and the completed run share one
        // close.
        Probe::closeDatabase(connection);
        if (refused >= 0)
            return refused;
        QString text = run.report.text;
        text.chop(1); // the report ends with a line feed; print adds one
        Probe::print(text);
        // Errors in the report are a completed check, so the report is printed in full and only
        // the exit code tells scripts about them.
        return run.report.errors == 0 ? 0 : 1;
    });

static Probe::Registrar checkedSample(
    QStringLiteral("checked-sample"),
    QStringLiteral(
        "checked-sample NUMBER_OR_DRAFT_CODE TEMPLATE_FILE OUT.pdf  the checked sample PDF with its "
        "\"_Pruefbericht.txt\" beside it, after a check without errors; prints both paths"),
    [](const QStringList &args) {
        if (args.size() != 3)
            return Probe::fail(
                QStringLiteral("Aufruf: checked-sample NUMBER_OR_DRAFT_CODE TEMPLATE_FILE OUT.pdf"));
        QString connection;
        TemplateCheckRun run;
        int code = checkedRun(args.at(0), args.at(1), &connection, run);
        // Only -1 leads on to writing. Otherwise the code already holds the refusal and falls
        // through to the shared close at the end.
        if (code < 0) {
            CheckedSamplePaths paths;
            QString error;
            if (writeCheckedSample(QSqlDatabase::database(connection, false), run, args.at(2), &paths,
                                   &error)) {
                Probe::print(paths.pdf);
                Probe::print(paths.report);
                code = 0;
            } else {
                // The report goes to stderr, so stdout carries nothing but the two paths of a
                // successful run. The temporary stream flushes when the statement ends, which puts
                // the report ahead of the failure message.
                if (run.report.errors != 0)
                    QTextStream(stderr) << run.report.text;
                code = Probe::fail(error);
            }
        }
        Probe::closeDatabase(connection);
        return code;
    });
