/*
 * Exports the tax page to CSV or PDF and books payments on incoming invoices. The export sets the
 * controls of a real page, refreshes it and calls the page's own export functions. As those calls
 * hand nothing back here, the outcome is read from the prompts that TlPrompt recorded. The payment
 * command needs no widget and passes its converted arguments to addIncomingPaymentRecord.
 */
#include "tools/tlprobe/probe.h"

#include "core/prompt.h"
#include "incoming/incoming_payments.h"
#include "payments/ui/tax_export_page.h"
#include "payments/ui/tax_overview_widget.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>

// The tax page's export with its boxes set as given; prints the written path.
static Probe::Registrar taxExport(
    QStringLiteral("tax-export"),
    QStringLiteral("tax-export monat|quartal|jahr YYYY-MM-DD soll|ist csv|pdf  export of the tax page"),
    [](const QStringList &args) {
        const QString usage =
            QStringLiteral("Aufruf: tax-export monat|quartal|jahr YYYY-MM-DD soll|ist csv|pdf");
        if (args.size() != 4)
            return Probe::fail(usage);
        // The position found here is later used as the index of the page's period box, so this
        // list must keep the order of the entries in that box.
        const int kind = int(
            QStringList{QStringLiteral("monat"), QStringLiteral("quartal"), QStringLiteral("jahr")}.indexOf(
                args.at(0).toLower()));
        const QDate reference = QDate::fromString(args.at(1), QStringLiteral("yyyy-MM-dd"));
        // soll is 0 and ist is 1, again used directly as a box index. An unknown word gives -1 and
        // is refused below.
        const int basis =
            int(QStringList{QStringLiteral("soll"), QStringLiteral("ist")}.indexOf(args.at(2).toLower()));
        const QString format = args.at(3).toLower();
        if (kind < 0 || !reference.isValid() || basis < 0 ||
            (format != QStringLiteral("csv") && format != QStringLiteral("pdf")))
            return Probe::fail(usage);
        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        // An empty path after the block means that the export did not succeed; the refusal then
        // holds the text to show, if there was a prompt.
        QString path;
        QString refusal;
        {
            TlTaxOverviewWidget page(QSqlDatabase::database(connection));
            page.basisBox->setCurrentIndex(basis);
            page.periodBox->setCurrentIndex(kind);
            page.referenceDate->setDate(reference);
            // The evaluation is refreshed once all three controls are set, so the export works on
            // the chosen period and basis.
            page.refreshTaxEvaluation();
            // Prompts recorded before this point are dropped. Otherwise an earlier message could
            // be taken for the outcome of the export.
            TlPrompt::clearShown();
            if (format == QStringLiteral("csv"))
                exportTaxCsv(&page);
            else
                exportTaxPdf(&page);
            const QList<TlPrompt::Shown> shown = TlPrompt::shown();
            // The last prompt decides: an information message stands for a written file, any other
            // kind supplies the refusal text. The path is put together from the page's own folder
            // and file name functions, which need the page and so run inside the block.
            if (!shown.isEmpty() && shown.last().kind == QStringLiteral("information"))
                path = QDir(taxExportFolder(&page)).filePath(taxExportFileName(&page, format));
            else if (!shown.isEmpty())
                refusal = shown.last().text;
        }
        Probe::closeDatabase(connection);
        if (path.isEmpty())
            return Probe::fail(refusal);
        Probe::print(path);
        return 0;
    });

// One payment on an incoming invoice, checked against its open rest; prints the payment id.
static Probe::Registrar
    incomingPay(QStringLiteral("incoming-pay"),
                QStringLiteral("incoming-pay ID YYYY-MM-DD AMOUNT [NOTE]  payment on an incoming invoice"),
                [](const QStringList &args) {
                    const QString usage = QStringLiteral("Aufruf: incoming-pay ID YYYY-MM-DD AMOUNT [NOTE]");
                    if (args.size() < 3 || args.size() > 4)
                        return Probe::fail(usage);
                    bool idOk = false;
                    const qint64 id = args.at(0).toLongLong(&idOk);
                    const QDate date = QDate::fromString(args.at(1), QStringLiteral("yyyy-MM-dd"));
                    bool amountOk = false;
                    // A decimal comma is turned into a point on a copy, as the arguments are
                    // constant. "400,50" becomes 400.5, but "1.190,00" turns into "1.190.00" and
                    // is refused, so thousands separators cannot be used here.
                    const double amount =
                        QString(args.at(2)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&amountOk);
                    if (!idOk || id <= 0 || !date.isValid() || !amountOk)
                        return Probe::fail(usage);
                    QString connection;
                    QString error;
                    if (!Probe::openDatabase(&connection, &error))
                        return Probe::fail(error);
                    // Rounding is needed because the amount was read as a double: 0.29 * 100.0
                    // comes out slightly below 29, and cutting off the decimals would book 28
                    // cents. A missing note is passed as an empty string.
                    const IncomingPaymentResult result =
                        addIncomingPaymentRecord(QSqlDatabase::database(connection), id, date,
                                                 qRound64(amount * 100.0), args.value(3));
                    // The result is a separate object, so its text and payment id can still be
                    // read after the connection is closed.
                    Probe::closeDatabase(connection);
                    if (!result.ok)
                        return Probe::fail(result.text);
                    Probe::print(QString::number(result.paymentId));
                    return 0;
                });
