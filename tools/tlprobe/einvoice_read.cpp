/*
 * Gives three commands that take a file path and print what the e-invoice code makes of the file;
 * none of them opens the probe database. read-incoming passes the path on to the reader and prints
 * its record as key=value lines. quickcheck and preview first load the bytes through readInput and
 * then print the HTML rendered from them. On a refusal readInput has already reported the error,
 * so the two commands only return its exit code.
 */
#include "tools/tlprobe/probe.h"

#include "einvoice/incoming_reader.h"
#include "einvoice/quick_check.h"
#include "einvoice/xml_input.h"
#include "einvoice/xml_preview.h"

#include <QTextStream>

// Reading e-invoice files from the shell: the incoming reader, the quick check and the preview.
namespace {

// The file's bytes under the same size limit as the viewer; false after printing the refusal.
bool readInput(const QString &path, QByteArray *bytes, int *exitCode)
{
    QString error;
    // Each refusal stores the result of Probe::fail in *exitCode; on success *exitCode stays
    // untouched, as the caller goes on and returns its own 0.
    switch (readXmlFileLimited(path, bytes, &error)) {
    case XmlFileRead::Ok:
        return true;
    case XmlFileRead::CannotOpen:
        *exitCode = Probe::fail(QStringLiteral("Datei konnte nicht geöffnet werden: ") + error);
        return false;
    // Both cases share one answer: the reader's own message if it left one, otherwise the general
    // text about the size limit.
    case XmlFileRead::TooLarge:
    case XmlFileRead::Incomplete:
        *exitCode = Probe::fail(error.isEmpty() ? xmlTooLargeMessage() : error);
        return false;
    }
    // Reached only if the result is none of the listed values. *exitCode is not set on this way,
    // which is why the callers start it at 1.
    return false;
}

// A missing date becomes an empty string, so its line is still printed, as "dueDate=" with nothing
// after it.
QString isoOrEmpty(const QDate &date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

} // namespace

static Probe::Registrar readIncoming(
    QStringLiteral("read-incoming"),
    QStringLiteral(
        "read-incoming FILE [--zugferd]  read an incoming e-invoice as the incoming-invoice form does"),
    [](const QStringList &args) {
        // The flag is recognized only in second place. The size test comes first so that at(1) is
        // not read from a shorter list; the condition below then refuses a second argument that is
        // anything else.
        const bool zugferd = args.size() == 2 && args.at(1) == QLatin1String("--zugferd");
        if (args.isEmpty() || args.size() > 2 || (args.size() == 2 && !zugferd))
            return Probe::fail(QStringLiteral("Aufruf: read-incoming FILE [--zugferd]"));
        IncomingEInvoiceData rec;
        QString error;
        if (!readIncomingEInvoice(args.at(0), rec, error, zugferd))
            return Probe::fail(error);
        // The order of the keys is fixed and each line is printed even when its value is empty, so
        // two runs can be compared line by line.
        Probe::print(QStringLiteral("supplierName=") + rec.supplierName);
        Probe::print(QStringLiteral("invoiceNumber=") + rec.invoiceNumber);
        Probe::print(QStringLiteral("issueDate=") + isoOrEmpty(rec.issueDate));
        Probe::print(QStringLiteral("dueDate=") + isoOrEmpty(rec.dueDate));
        // The numbers are printed as the plain integers of the record, without a decimal comma or
        // a currency sign.
        Probe::print(QStringLiteral("netCents=%1").arg(rec.netCents));
        Probe::print(QStringLiteral("vatCents=%1").arg(rec.vatCents));
        Probe::print(QStringLiteral("grossCents=%1").arg(rec.grossCents));
        Probe::print(QStringLiteral("vatRateBp=%1").arg(rec.vatRateBp));
        // Only the size of the XML is shown, which tells whether the reader kept any without
        // flooding the shell.
        Probe::print(QStringLiteral("xmlBytes=%1").arg(rec.xmlBytes.size()));
        return 0;
    });

static Probe::Registrar
    quickcheck(QStringLiteral("quickcheck"),
               QStringLiteral("quickcheck FILE  print the local quick check of a UBL file as HTML"),
               [](const QStringList &args) {
                   if (args.size() != 1)
                       return Probe::fail(QStringLiteral("Aufruf: quickcheck FILE"));
                   QByteArray bytes;
                   int exitCode = 1;
                   // The error text is out already at this point, so the code is returned without
                   // a second message.
                   if (!readInput(args.at(0), &bytes, &exitCode))
                       return exitCode;
                   Probe::print(renderQuickCheckHtml(bytes));
                   return 0;
               });

static Probe::Registrar preview(QStringLiteral("preview"),
                                QStringLiteral("preview FILE  print the readable XML preview as HTML"),
                                [](const QStringList &args) {
                                    if (args.size() != 1)
                                        return Probe::fail(QStringLiteral("Aufruf: preview FILE"));
                                    QByteArray bytes;
                                    int exitCode = 1;
                                    // Same contract as in quickcheck: false means that the refusal
                                    // has been printed and exitCode is ready to return.
                                    if (!readInput(args.at(0), &bytes, &exitCode))
                                        return exitCode;
                                    Probe::print(renderXmlPreviewHtml(bytes));
                                    return 0;
                                });
