/*
 * Turns a finished tax evaluation into a CSV or PDF file and opens what has been stored. Both
 * exports run the same gates in order: the content must be marked exportable, the output folder
 * must exist, then the file is written and the user is told the result. The path is derived from
 * basis, period length and first day alone, so the opening functions find a stored file without
 * any record of earlier exports. The CSV goes out row by row through a text stream, while the PDF
 * is built as HTML, laid out as a document and painted page by page.
 */
#include "payments/tax_export.h"

#include "core/csv_cell.h"
#include "core/file_write.h"
#include "core/prompt.h"
#include "core/settings.h"
#include "output/pdf_text.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextStream>
#include <QTextTable>
#include <QUrl>

namespace {

const QString kTitle = QStringLiteral("Tolvanis – vorläufige Steuerauswertung");
const QString kNotExportable =
    QStringLiteral("Die Auswertung enthält Datenfehler oder wurde nicht vollständig geladen.");

// Escaping has to come before the line breaks are inserted; the other way round, the inserted br
// tags would be escaped too and show up as text.
QString escapedCellText(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
}

// Shared by writing and opening, so both arrive at the same file for the same period and
// extension.
QString taxExportPath(const TaxExportPeriod &period, const QString &extension)
{
    return QDir(taxExportFolder()).filePath(taxExportFileName(period, extension));
}

void joinTaxTable(QTextStream &stream, const TaxExportTable &table)
{
    joinTaxCsvRow(stream, table.header);
    for (const QStringList &row : table.rows)
        joinTaxCsvRow(stream, row);
}

} // namespace

// An empty cell list yields a bare line end, which the CSV export uses as the blank line between
// its sections.
void joinTaxCsvRow(QTextStream &stream, const QStringList &cells)
{
    QStringList quoted;
    for (const QString &cell : cells)
        quoted << csvCell(cell);
    stream << quoted.join(QLatin1Char(';')) << '\n';
}

QString htmlParagraphs(const QString &text)
{
    return escapedCellText(text);
}

// Appends to html rather than replacing it. Each text is filled into a fresh literal of its own,
// so a "%1" inside a heading or cell is not taken for a placeholder by a later arg().
void taxTableHtml(QString &html, const QString &heading, const TaxExportTable &table)
{
    html += QStringLiteral("<h2>%1</h2><table><thead><tr>").arg(htmlParagraphs(heading));
    for (const QString &header : table.header)
        html += QStringLiteral("<th>%1</th>").arg(escapedCellText(header));
    html += QStringLiteral("</tr></thead><tbody>");
    for (const QStringList &row : table.rows) {
        html += QStringLiteral("<tr>");
        for (const QString &cell : row)
            html += QStringLiteral("<td>%1</td>").arg(escapedCellText(cell));
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</tbody></table>");
}

QString taxExportFolder()
{
    return QDir(dataRootFolder()).filePath(QStringLiteral("Steuerauswertung"));
}

// An existing folder counts as success, so this can be called before each export. On failure the
// user has already been told, and callers just return.
bool createTaxExportFolder(QWidget *parent)
{
    const QString folder = taxExportFolder();
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
        return true;
    TlPrompt::critical(parent, QStringLiteral("Steuerauswertung"),
                       QStringLiteral("Der Ausgabeordner konnte nicht angelegt werden:\n") + folder);
    return false;
}

// Basis 0, kind 1 and first day 2024-04-01 with extension csv give
// "Steuerauswertung_Soll_Quartal_2024-04-01.csv". Any basis other than 0 reads as Ist and any kind
// other than 0 or 1 as Jahr. The name carries no time of export, so repeating an export of the
// same period leads to the same path.
QString taxExportFileName(const TaxExportPeriod &period, const QString &extension)
{
    const QString basis = period.basis_index == 0 ? QStringLiteral("Soll") : QStringLiteral("Ist");
    const int kind = period.period_kind;
    const QString length = kind == 0   ? QStringLiteral("Monat")
                           : kind == 1 ? QStringLiteral("Quartal")
                                       : QStringLiteral("Jahr");
    return QStringLiteral("Steuerauswertung_%1_%2_%3.%4").arg(basis, length, period.first_day, extension);
}

void exportTaxCsv(QWidget *parent, const TaxExportContent &content)
{
    const QString title = QStringLiteral("CSV-Export");
    if (!content.export_allowed) {
        TlPrompt::warning(parent, title, kNotExportable);
        return;
    }
    if (!createTaxExportFolder(parent))
        return;
    const QString path = taxExportPath(content.period, QStringLiteral("csv"));
    TlStreamedFile file(path);
    QString reason;
    if (!file.open(&reason)) {
        TlPrompt::critical(parent, title, reason);
        return;
    }
    // Declared after file, so the stream is destroyed first and does not outlive its device.
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    // Must be set before the first row, because the mark belongs at the very start of the file.
    // Spreadsheet programs use it to recognise UTF-8, which the umlauts depend on.
    stream.setGenerateByteOrderMark(true);
    joinTaxCsvRow(stream, {kTitle});
    joinTaxCsvRow(stream, {QStringLiteral("Versteuerungsart"), content.basis_text});
    joinTaxCsvRow(stream, {QStringLiteral("Zeitraum"), content.period_text});
    joinTaxCsvRow(stream, {QStringLiteral("Zusammenfassung"), content.summary});
    joinTaxCsvRow(stream, {});
    joinTaxCsvRow(stream, {QStringLiteral("Steuerübersicht")});
    joinTaxTable(stream, content.sums);
    joinTaxCsvRow(stream, {});
    joinTaxCsvRow(stream, {QStringLiteral("Einzelaufstellung")});
    joinTaxTable(stream, content.details);
    joinTaxCsvRow(stream, {});
    joinTaxCsvRow(stream, {QStringLiteral("Hinweise")});
    // One row per line of the notes; empty notes still give one row with an empty cell.
    for (const QString &line : content.notes.split(QLatin1Char('\n')))
        joinTaxCsvRow(stream, {line});
    // The stream buffers its text. Without the flush, the commit could miss the last rows.
    stream.flush();
    if (!file.commit(&reason)) {
        TlPrompt::critical(parent, title,
                           QStringLiteral("CSV-Datei konnte nicht vollständig geschrieben werden: ") +
                               reason);
        return;
    }
    TlPrompt::information(parent, title, QStringLiteral("CSV-Datei gespeichert:\n") + path);
}

static QString taxExportHtml(const TaxExportContent &content)
{
    QString html = QStringLiteral(
        "<html><head><meta charset='UTF-8'><style>body{font-family:'Arial',sans-serif;color:#192c42;"
        "font-size:9pt}h1{font-size:17pt;margin:0 0 10px}h2{font-size:11pt;margin:20px 0 7px}"
        "p{margin:4px 0}table{border-collapse:collapse;width:100%;font-size:8pt}th{background:#e1eaf5;"
        "text-align:left}td,th{border:1px solid #c9d3df;padding:4px}tr:nth-child(even){background:"
        "#f1f5fa}.notice{margin-top:14px;color:#434e60}</style></head><body>");
    html += QStringLiteral("<h1>Umsatzsteuer / Vorsteuer</h1>");
    html += QStringLiteral("<p><b>Versteuerungsart:</b> %1</p>").arg(htmlParagraphs(content.basis_text));
    html += QStringLiteral("<p><b>Zeitraum:</b> %1</p>").arg(htmlParagraphs(content.period_text));
    html += QStringLiteral("<p><b>Zusammenfassung:</b> %1</p>").arg(htmlParagraphs(content.summary));
    taxTableHtml(html, QStringLiteral("Steuerübersicht"), content.sums);
    taxTableHtml(html, QStringLiteral("Einzelaufstellung: berücksichtigte Rechnungen und Zahlungen"),
                 content.details);
    html += QStringLiteral("<h2>Wichtige Hinweise</h2><p class='notice'>%1</p>")
                .arg(htmlParagraphs(content.notes));
    html += QStringLiteral("</body></html>");
    return html;
}

// Printed into memory and written whole, so a failed export never leaves a cut PDF or loses the
// previous one.
static bool writeTaxPdf(const TaxExportContent &content, const QString &path)
{
    TlPdfFile pdf(path);
    if (!pdf.open())
        return false;
    {
        // The writer lives in its own block so that it is destroyed, and the PDF finished, before
        // the commit below. The returns inside the block leave without committing.
        QPdfWriter writer(pdf.device());
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        writer.setResolution(96);
        writer.setTitle(kTitle);
        // Laid out on the writer and paged to its text area: left to itself, printing lays the
        // document out anew inside margins of its own and leaves a third of the width unused,
        // so that the table columns break their words.
        QTextDocument document;
        document.documentLayout()->setPaintDevice(&writer);
        document.setHtml(taxExportHtml(content));
        // The style's table width of 100 % is not applied by the rich-text engine.
        for (QTextFrame *frame : document.rootFrame()->childFrames()) {
            if (auto *table = qobject_cast<QTextTable *>(frame)) {
                // format() hands out a copy, so the changed width takes effect only through
                // setFormat.
                QTextTableFormat format = table->format();
                format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
                table->setFormat(format);
            }
        }
        // The pages are drawn here, not by the document's own printing: that leaves out whatever lies
        // below the height its layout reports (the notes after a long table), and counts no pages.
        const double pxPerMm = writer.resolution() / 25.4;
        // With 15 mm margins, A4 leaves 267 mm of height. The strip for the page mark is taken off
        // that, so the document's text cannot run into it.
        const double pageMm = writer.height() / pxPerMm - kTaxPdfPageMarkMm;
        document.setPageSize(QSizeF(writer.width(), pageMm * pxPerMm));
        splitParagraphsAtPageBreaks(document);
        // Counted after the splitting, which can move content, and before the drawing, because
        // each page mark names the total.
        const int pages = documentPageCount(document);
        const qreal pageHeight = document.pageSize().height();
        QPainter painter;
        if (!painter.begin(&writer))
            return false;
        QFont mark(QStringLiteral("Arial"));
        mark.setPointSizeF(8);
        for (int page = 0; page < pages; ++page) {
            // Beginning the painter already opens the first page; a new page there would leave a
            // blank sheet in front.
            if (page > 0)
                writer.newPage();
            painter.save();
            // Moves the page's slice of the document to the top of the sheet: at a page height of
            // 900, page index 2 covers 1800 to 2700 and is shifted up by 1800. The restore undoes
            // this, so the mark is placed in sheet coordinates.
            painter.translate(0, -page * pageHeight);
            drawDocumentSlice(&painter, document, QRectF(0, page * pageHeight, writer.width(), pageHeight));
            painter.restore();
            painter.setFont(mark);
            painter.setPen(QColor(QStringLiteral("#434e60")));
            painter.drawText(QRectF(0, pageHeight, writer.width(), kTaxPdfPageMarkMm * pxPerMm),
                             Qt::AlignRight | Qt::AlignBottom, pageOfPagesText(page + 1, pages));
        }
        // Ended explicitly, so that a failure here prevents the commit.
        if (!painter.end())
            return false;
    }
    return pdf.commit();
}

void exportTaxPdf(QWidget *parent, const TaxExportContent &content)
{
    const QString title = QStringLiteral("PDF-Export");
    if (!content.export_allowed) {
        TlPrompt::warning(parent, title, kNotExportable);
        return;
    }
    if (!createTaxExportFolder(parent))
        return;
    const QString path = taxExportPath(content.period, QStringLiteral("pdf"));
    // The size is read from disk after the commit, so an empty file is reported as a failure as
    // well.
    if (writeTaxPdf(content, path) && QFileInfo(path).size() > 0)
        TlPrompt::information(parent, title, QStringLiteral("PDF-Datei gespeichert:\n") + path);
    else
        TlPrompt::critical(parent, title, QStringLiteral("PDF-Datei konnte nicht erstellt werden."));
}

// Opens the file as it was last exported; nothing is evaluated anew, so it may differ from the
// figures now on the page.
void openStoredTaxExport(QWidget *parent, const TaxExportPeriod &period, const QString &extension)
{
    const QString path = taxExportPath(period, extension);
    if (!QFileInfo(path).isFile()) {
        TlPrompt::information(
            parent, QStringLiteral("Datei nicht gefunden"),
            QStringLiteral("Für die aktuell ausgewählte Versteuerungsart und den Zeitraum ist noch keine "
                           "%1-Datei gespeichert.\n\n")
                    .arg(extension.toUpper()) +
                path);
        return;
    }
    if (!TlDesktop::openLocalPath(path))
        TlPrompt::warning(parent, QStringLiteral("Datei öffnen"),
                          QStringLiteral("Die Datei konnte nicht geöffnet werden:\n") + path);
}

void openTaxExportFolder(QWidget *parent)
{
    // Creating the folder first lets this work before anything has been exported.
    if (createTaxExportFolder(parent))
        TlDesktop::openLocalPath(taxExportFolder());
}
