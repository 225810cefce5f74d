/*
 * Draws control documents for a stored invoice through a form template and prints the path of the
 * result. Both commands share one function that checks the arguments, reads the template, finds
 * and loads the invoice, and then calls the renderer it was given. The commands differ only in
 * that renderer and in the name shown in the usage text.
 */
#include "tools/tlprobe/document_args.h"
#include "tools/tlprobe/probe.h"

#include "core/db_util.h"
#include "forms/control_pdf.h"
#include "forms/form_invoice_data.h"
#include "forms/positions_check.h"
#include "forms/template_format.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

namespace {

using Renderer = bool (*)(QSqlDatabase, const FormInvoiceData &, const QJsonObject &, const QString &,
                          QString *);

// NUMBER_OR_DRAFT_CODE TEMPLATE_FILE OUT: loads the invoice as the form preview page does and draws it.
int runFormCheck(const QString &name, const QStringList &args, Renderer render)
{
    // QString() compares equal to any empty string, so an argument passed as "" is refused along
    // with a wrong count.
    if (args.size() != 3 || args.contains(QString()))
        return Probe::fail(
            QStringLiteral("Aufruf: %1 RECHNUNGSNUMMER_ODER_ENTWURFSCODE VORLAGENDATEI ZIEL").arg(name));
    QString error;
    // The template is read before the database is opened, so a bad template file ends the command
    // early. An empty object is the sign of failure.
    const QJsonObject form = readFormTemplate(QFileInfo(args.at(1)).absoluteFilePath(), &error);
    if (form.isEmpty())
        return Probe::fail(error);
    QString connection;
    if (!Probe::openDatabase(&connection, &error))
        return Probe::fail(error);
    // The false keeps Qt from trying to open the connection by itself; openDatabase has already
    // done that.
    const QSqlDatabase db = QSqlDatabase::database(connection, false);
    qint64 invoiceId = 0;
    if (!findInvoice(db, args.first(), &invoiceId, &error))
        return Probe::fail(error);
    // findInvoice can succeed without a match and then leaves the id at 0, so a miss is told apart
    // from a failed query here.
    if (invoiceId == 0)
        return Probe::fail(QStringLiteral("Keine Rechnung %1.").arg(args.first()));
    FormInvoiceData data;
    if (!loadInvoiceForForm(db, invoiceId, data, &error))
        return Probe::fail(error);
    // Made absolute so that the printed path holds whatever folder the caller reads it from.
    const QString out = QFileInfo(args.at(2)).absoluteFilePath();
    if (!render(db, data, form, out, &error))
        return Probe::fail(error);
    Probe::print(out);
    return 0;
}

} // namespace

static Probe::Registrar positionsCheck(
    QStringLiteral("positions-check"),
    QStringLiteral(
        "positions-check NUMBER_OR_DRAFT_CODE TEMPLATE_FILE OUT  draw the all-positions check list of "
        "an invoice in the table area of a template into OUT, prints the path"),
    [](const QStringList &args) {
        return runFormCheck(QStringLiteral("positions-check"), args, renderAllPositionsCheck);
    });

static Probe::Registrar controlPdf(
    QStringLiteral("control-pdf"),
    QStringLiteral("control-pdf NUMBER_OR_DRAFT_CODE TEMPLATE_FILE OUT  draw the combined control PDF of a "
                   "template and all positions of an invoice into OUT, prints the path"),
    [](const QStringList &args) {
        return runFormCheck(QStringLiteral("control-pdf"), args, renderFormControlPdf);
    });
