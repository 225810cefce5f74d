/*
 * Shows how the form preview sees a stored invoice: as a multi-page preview PDF, as a one-page
 * position sample, or as a plain text listing of the loaded data. A common loader opens the
 * database, finds the invoice by number or draft code and fills the data object. The two PDF
 * commands then read a template and pass both to their renderer, while the listing prints the
 * fields and lines directly. A failing step prints its reason and hands its exit code up to the
 * command.
 */
#include "tools/tlprobe/document_args.h"
#include "tools/tlprobe/probe.h"

#include "core/db_util.h"
#include "core/value_helpers.h"
#include "forms/form_invoice_data.h"
#include "forms/form_preview_pdf.h"
#include "forms/position_sample_pdf.h"
#include "forms/template_format.h"
#include "output/template_store.h"

#include <QFileInfo>
#include <QJsonObject>

#include <QSqlQuery>
#include <QVariant>

namespace {

// Opens the database and loads the invoice as the form preview page does; false after printing why.
bool loadFormData(const QString &key, QSqlDatabase *db, FormInvoiceData *data, int *exitCode)
{
    QString connection;
    QString error;
    qint64 id = 0;
    if (!Probe::openDatabase(&connection, &error)) {
        *exitCode = Probe::fail(error);
        return false;
    }
    *db = QSqlDatabase::database(connection, false);
    if (!findInvoice(*db, key, &id, &error)) {
        *exitCode = Probe::fail(error);
        return false;
    }
    if (!loadInvoiceForForm(*db, id, *data, &error)) {
        *exitCode = Probe::fail(error);
        return false;
    }
    return true;
}

using Renderer = bool (*)(QSqlDatabase, const FormInvoiceData &, const QJsonObject &, const QString &,
                          QString *);

// Draws the invoice through a template file (a path, or a name in the templates folder) into out.
int renderWithTemplate(const QString &name, const QStringList &args, FormCheckRenderer render)
{
    if (args.size() != 3)
        return Probe::fail(QStringLiteral("Aufruf: %1 NUMBER_OR_DRAFT_CODE TEMPLATE_FILE OUT").arg(name));
    QSqlDatabase db;
    FormInvoiceData data;
    int exitCode = 1;
    if (!loadFormData(args.at(0), &db, &data, &exitCode))
        return exitCode;
    // An existing file wins over a stored template: "brief.json" is taken from the working folder
    // when it exists there, and otherwise looked up by storedFilePath. A directory of that name
    // does not count, since isFile() is false for it.
    const QString templatePath = QFileInfo(args.at(1)).isFile() ? args.at(1) : storedFilePath(args.at(1));
    QString error;
    const QJsonObject formTemplate = readFormTemplate(templatePath, &error);
    // An empty object stands for a template that could not be read, and the reason is in error.
    if (formTemplate.isEmpty())
        return Probe::fail(error);
    // Resolved against the working folder before drawing, so the renderer and the printed line use
    // the same absolute path.
    const QString out = QFileInfo(args.at(2)).absoluteFilePath();
    if (!render(db, data, formTemplate, out, &error))
        return Probe::fail(error);
    Probe::print(out);
    return 0;
}

} // namespace

static Probe::Registrar formPreview(
    QStringLiteral("form-preview"),
    QStringLiteral("form-preview NUMBER_OR_DRAFT_CODE TEMPLATE_FILE OUT  the multi-page form preview PDF of "
                   "\"PDF-Vorschau öffnen\", prints the path"),
    [](const QStringList &args) {
        return renderWithTemplate(QStringLiteral("form-preview"), args, renderFormPreview);
    });

static Probe::Registrar positionSample(
    QStringLiteral("position-sample"),
    QStringLiteral("position-sample NUMBER_OR_DRAFT_CODE TEMPLATE_FILE OUT  the one-page position sample PDF "
                   "(every template element at its place), prints the path"),
    [](const QStringList &args) {
        return renderWithTemplate(QStringLiteral("position-sample"), args, renderPositionSample);
    });

static Probe::Registrar formData(
    QStringLiteral("form-data"),
    QStringLiteral("form-data NUMBER_OR_DRAFT_CODE  the invoice as the form preview page loads it"),
    [](const QStringList &args) {
        if (args.size() != 1)
            return Probe::fail(QStringLiteral("Aufruf: form-data NUMBER_OR_DRAFT_CODE"));
        QSqlDatabase db;
        FormInvoiceData data;
        int exitCode = 1;
        if (!loadFormData(args.first(), &db, &data, &exitCode))
            return exitCode;
        // The list fixes the output order, and each value must be a string, which is why the two
        // ids are converted first.
        const QList<std::pair<QString, QString>> fields = {
            {"id", QString::number(data.id)},
            {"partnerId", QString::number(data.partnerId)},
            {"number", data.number},
            {"status", data.status},
            {"invoiceDate", data.invoiceDate},
            {"dueDate", data.dueDate},
            {"serviceDate", data.serviceDate},
            {"customerName", data.customerName},
            {"customerStreet", data.customerStreet},
            {"customerZip", data.customerZip},
            {"customerCity", data.customerCity},
            {"sellerName", data.sellerName},
            {"sellerStreet", data.sellerStreet},
            {"sellerZip", data.sellerZip},
            {"sellerCity", data.sellerCity},
            {"sellerTaxId", data.sellerTaxId},
            {"sellerVatId", data.sellerVatId},
            {"sellerIban", data.sellerIban},
            {"paymentTerms", data.paymentTerms},
            {"notes", data.notes},
        };
        // Empty fields are printed too, as the name followed by a colon, so the number of field
        // lines does not depend on the invoice.
        for (const auto &[name, value] : fields)
            Probe::print(name + QStringLiteral(": ") + value);
        int position = 0;
        for (const InvoiceLine &line : data.lines)
            Probe::print(QStringLiteral("Position %1: sku=%2 | %3 | %4 %5 | %6 | Rabatt %7 bp | USt %8 bp")
                             .arg(++position)
                             .arg(line.sku, line.description)
                             .arg(line.quantity)
                             .arg(line.unit, formatCentsDe(line.unit_price_cents))
                             .arg(line.discount_bp)
                             .arg(line.tax_bp));
        // Printed even when there are no lines, so an invoice without positions ends with "0
        // Positionen".
        Probe::print(QStringLiteral("%1 Positionen").arg(data.lines.size()));
        return 0;
    });
