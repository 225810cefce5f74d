/*
 * Prints a stored PDF, or a page range of it, into a new PDF file through the same printPdfPages
 * call whatever the range. The options are picked out of the arguments first, then the document is
 * loaded and the range settled. Printing goes to a uniquely named hidden file in the target's
 * folder, whose bytes are afterwards read back and written to the target. That intermediate file
 * is removed after success as well as after a failed print or copy.
 */
#include "tools/tlprobe/probe.h"

#include "core/file_write.h"
#include "output/pdf_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPrinter>
#include <QRegularExpression>
#include <QUuid>

static Probe::Registrar printPdf(
    QStringLiteral("print-pdf"),
    QStringLiteral("print-pdf IN --to-pdf OUT [--range FIRST-LAST]  print a stored PDF into a PDF file"),
    [](const QStringList &args) {
        const QString usage = QStringLiteral("Aufruf: print-pdf IN --to-pdf OUT [--range FIRST-LAST]");
        QStringList rest = args;
        QString outPath;
        QString rangeText;
        // Each option is taken out together with the value behind it, in whatever order they were
        // typed. From "in.pdf --range 2-3 --to-pdf out.pdf" the first pass removes the target, the
        // second the range, and only in.pdf remains.
        for (const QString &option : {QStringLiteral("--to-pdf"), QStringLiteral("--range")}) {
            const qsizetype at = rest.indexOf(option);
            if (at < 0)
                continue;
            // An option in last place has no value behind it.
            if (at + 1 >= rest.size())
                return Probe::fail(usage);
            (option == QLatin1String("--to-pdf") ? outPath : rangeText) = rest.at(at + 1);
            rest.remove(at, 2);
        }
        // Only the first occurrence of an option is removed, so a repeated one leaves extra
        // entries and is refused here, like a second input file.
        if (rest.size() != 1 || outPath.isEmpty())
            return Probe::fail(usage);
        const QString inPath = rest.first();

        QPdfDocument document;
        if (document.load(inPath) != QPdfDocument::Error::None || document.pageCount() < 1)
            return Probe::fail(QStringLiteral("Die gespeicherte PDF-Datei konnte nicht gelesen werden:\n") +
                               inPath);
        const int pages = document.pageCount();
        // Page indexes are zero-based and both ends are included: a document of 10 pages starts
        // with 0 to 9.
        PdfPageRange range{0, pages - 1};
        if (!rangeText.isEmpty()) {
            const QRegularExpressionMatch match =
                QRegularExpression(QStringLiteral("^(\\d+)-(\\d+)$")).match(rangeText);
            if (!match.hasMatch())
                return Probe::fail(usage);
            // The typed numbers count from 1 and are handed over together with the page count. The
            // returned range is used with zero-based ends again.
            range = printPageRange(pages, match.captured(1).toInt(), match.captured(2).toInt());
        }

        // Printed beside the target first, so a broken run leaves no half file under its name.
        const QString partPath = QFileInfo(outPath).absoluteDir().filePath(
            QStringLiteral(".print-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
            QStringLiteral(".pdf"));
        PdfPrintResult result;
        {
            // The printer lives only in this block, so it has let go of the intermediate file
            // before that is read or deleted below.
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(partPath);
            printer.setDocName(QFileInfo(inPath).completeBaseName());
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setFullPage(false);
            result = printPdfPages(document, printer, range.first, range.last);
        }
        QFile part(partPath);
        if (result != PdfPrintResult::Printed) {
            part.remove();
            return Probe::fail(
                result == PdfPrintResult::NotStarted
                    ? QStringLiteral("Druckauftrag konnte nicht gestartet werden.")
                    : QStringLiteral("Der Druckauftrag wurde nicht vollstaendig erzeugt. Bitte "
                                     "Drucker pruefen."));
        }
        // An empty file counts as a failure even when the print itself was reported as done.
        bool copied = part.open(QIODevice::ReadOnly) && part.size() > 0;
        if (copied) {
            const qint64 size = part.size();
            const QByteArray bytes = part.readAll();
            // readAll has no separate error result, so a short read shows only in the length. The
            // target is written only when all bytes arrived.
            copied = bytes.size() == size && writePdfFile(outPath, bytes);
        }
        // Closed before removal, because some systems refuse to delete an open file.
        part.close();
        part.remove();
        if (!copied)
            return Probe::fail(QStringLiteral("PDF-Datei konnte nicht erstellt werden: ") + outPath);
        // Adding 1 turns the indexes back into page numbers: 1 to 2 prints as "2 Seiten (2-3)".
        Probe::print(QStringLiteral("%1 Seiten (%2-%3) nach %4")
                         .arg(range.last - range.first + 1)
                         .arg(range.first + 1)
                         .arg(range.last + 1)
                         .arg(outPath));
        return 0;
    });
