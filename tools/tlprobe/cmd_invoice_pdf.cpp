/*
 * Draws the PDF of one invoice, found by its number or draft code. It runs the reading, target and
 * drawing steps in turn and then judges the run by three things together: their return values, the
 * message boxes recorded by TlPrompt, and the presence of the file. The record of boxes is shared
 * program state, so it has to be cleared before the steps and read after them.
 */
#include "tools/tlprobe/probe.h"

#include "core/db_util.h"
#include "core/prompt.h"
#include "output/invoice_pdf.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

// The last warning or critical box of a run: what the program told the user went wrong.
QString lastFailure()
{
    // Later boxes overwrite earlier ones, and the result stays empty when no box of these two
    // kinds was shown.
    QString message;
    for (const TlPrompt::Shown &shown : TlPrompt::shown())
        if (shown.kind == QLatin1String("warning") || shown.kind == QLatin1String("critical"))
            message = shown.text;
    return message;
}

} // namespace

static Probe::Registrar invoicePdf(
    QStringLiteral("invoice-pdf"),
    QStringLiteral(
        "invoice-pdf NUMBER_OR_DRAFT_CODE [--out FILE]  draw the invoice PDF as \"PDF speichern\" does"),
    [](const QStringList &args) {
        QString outputPath;
        QStringList rest = args;
        // Only the first "--out" and its value are taken out, wherever they stand. A second one
        // stays in rest, which then holds more than one entry and is refused below.
        const qsizetype outAt = rest.indexOf(QStringLiteral("--out"));
        if (outAt >= 0) {
            if (outAt + 1 >= rest.size())
                return Probe::fail(QStringLiteral("Aufruf: invoice-pdf NUMBER_OR_DRAFT_CODE [--out FILE]"));
            outputPath = rest.at(outAt + 1);
            rest.remove(outAt, 2);
        }
        if (rest.size() != 1 || rest.first().isEmpty())
            return Probe::fail(QStringLiteral("Aufruf: invoice-pdf NUMBER_OR_DRAFT_CODE [--out FILE]"));
        const QString key = rest.first();

        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        const QSqlDatabase db = QSqlDatabase::database(connection, false);
        QSqlQuery query(db);
        // A draft code matches only while the invoice has no number, so an issued invoice is found
        // by its number alone. If several rows match, the lowest id is taken. The key is bound
        // twice, once for each placeholder.
        if (!prepareQuery(query,
                          QStringLiteral("SELECT id FROM tl_invoices WHERE invoice_number=? OR "
                                         "(invoice_number IS NULL AND draft_code=?) ORDER BY id LIMIT 1"),
                          &error))
            return Probe::fail(error);
        query.addBindValue(key);
        query.addBindValue(key);
        if (!execPrepared(query, &error))
            return Probe::fail(error);
        if (!query.next())
            return Probe::fail(QStringLiteral("Rechnung nicht gefunden: ") + key);
        const qint64 id = query.value(0).toLongLong();
        // The steps below work on the same connection by name, so the finished look-up is released
        // first.
        query.finish();

        // The renderer's steps without the page's questions: calling this command confirms a draft
        // and its replacement. The saved-PDF prompt of the page would only be closed here.
        TlPrompt::clearAnswers();
        // lastFailure() reads the whole record, so a box left from earlier would count as a
        // failure of this run.
        TlPrompt::clearShown();
        InvoicePdfSource source;
        InvoicePdfTarget target;
        InvoicePdfTarget written;
        // Each step needs what the one before it filled in, and the chain stops at the first that
        // returns false. written is then not filled, but the check below already fails on ok.
        const bool ok = readInvoicePdfSource(nullptr, connection, id, &source) &&
                        chooseInvoicePdfTarget(nullptr, source, outputPath, &target) &&
                        drawInvoicePdf(nullptr, connection, source, target, &written);
        const QString failure = lastFailure();
        if (!ok || !failure.isEmpty() || !pdfFilePresent(written.path))
            return Probe::fail(failure.isEmpty() ? QStringLiteral("Keine PDF geschrieben.") : failure);
        Probe::print(written.path);
        return 0;
    });
