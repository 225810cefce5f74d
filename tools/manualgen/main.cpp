// tl_manualgen OUT.pdf CHAPTER.html...
// Sets the chapters in the given order into one A4 PDF with a title page, a table of contents
// and page numbers.

#include "core/file_write.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextStream>

#include <cstdio>

namespace {

const QString fontFamily = QStringLiteral("Liberation Sans");

// The title is plain text for the contents page; the html goes into the body as it was read.
struct Chapter
{
    QString title;
    QString html;
};

// Returns the exit code, so main can report and stop in one statement.
int fail(const QString &message)
{
    QTextStream(stderr) << "tl_manualgen: " << message << "\n";
    return 1;
}

// Plain text of the first level-1 heading: tags inside it are dropped and runs of white space
// become one blank, so "<h1>Erste <b>Schritte</b></h1>" gives "Erste Schritte". Empty when there
// is no such heading or it holds no text, and main rejects both cases.
QString firstHeading(const QString &html)
{
    // The dot also matches line breaks, because a heading may span lines; the lazy group stops at
    // the first closing tag instead of the last one in the chapter.
    static const QRegularExpression h1(QStringLiteral("<h1[^>]*>(.*?)</h1>"),
                                       QRegularExpression::DotMatchesEverythingOption |
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = h1.match(html);
    if (!match.hasMatch())
        return QString();
    QString text = match.captured(1);
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return text.simplified();
}

} // namespace

int main(int argc, char *argv[])
{
    // Runs during the build, where there is no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The constructor picks the platform plugin, so the variable must be set before it. Fonts and
    // text layout below need this object.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return fail(QStringLiteral("Aufruf: tl_manualgen AUSGABE.pdf KAPITEL.html ..."));

    QList<Chapter> chapters;
    for (const QString &path : args.mid(1)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("Kapitel nicht lesbar: ") + path);
        const QString html = QString::fromUtf8(file.readAll());
        const QString title = firstHeading(html);
        if (title.isEmpty())
            return fail(QStringLiteral("Kapitel ohne <h1>-Überschrift: ") + path);
        // The contents find each chapter's page by its level-1 heading: one per chapter.
        static const QRegularExpression h1Open(QStringLiteral("<h1[\\s>]"),
                                               QRegularExpression::CaseInsensitiveOption);
        if (html.count(h1Open) != 1)
            return fail(QStringLiteral("Kapitel mit mehr als einer <h1>-Überschrift: ") + path);
        chapters.append({title, html});
    }

    const QString outPath = args.first();
    // Painted into memory and written whole: a failed build never leaves a cut manual behind.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    writer.setTitle(QStringLiteral("Lumetta-Handbuch"));
    writer.setCreator(QStringLiteral("Tolvanis"));
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(22, 20, 22, 18), QPageLayout::Millimeter));

    QPainter painter;
    if (!painter.begin(&writer))
        return fail(QStringLiteral("PDF nicht schreibbar: ") + outPath);

    // The viewport covers the page inside the margins: 166 × 259 mm, about 1961 × 3059 dots at 300
    // dpi. Resolution and page layout must therefore be set before the painter begins.
    const QRectF area(QPointF(0, 0), QSizeF(painter.viewport().size()));
    // 300 / 25.4 is about 11.8 dots per millimetre, which makes the 10 mm footer about 118 dots
    // high.
    const qreal dotsPerMm = writer.resolution() / 25.4;
    const qreal footerHeight = 10 * dotsPerMm;

    // Body: every chapter starts on a new page.
    QString body;
    for (int i = 0; i < chapters.size(); ++i) {
        if (i > 0)
            body += QStringLiteral("<div style=\"page-break-before: always\"></div>");
        body += chapters.at(i).html;
    }
    QTextDocument document;
    // Lets the layout measure fonts at the writer's resolution. With screen resolution the point
    // sizes would not fit the page size, which is given in the writer's dots.
    document.documentLayout()->setPaintDevice(&writer);
    document.setDefaultFont(QFont(fontFamily, 11));
    // Has to precede setHtml(), since the default style sheet is applied while the HTML is parsed.
    document.setDefaultStyleSheet(
        QStringLiteral("h1 { font-size: 20pt; color: #16263c; margin-bottom: 10pt; } "
                       "h2 { font-size: 14pt; color: #294767; margin-top: 14pt; margin-bottom: 6pt; } "
                       "p { margin-bottom: 6pt; line-height: 125%; } li { margin-bottom: 3pt; }"));
    document.setHtml(body);
    // The footer strip is taken off the page height, so body text breaks before it: about 2941 of
    // the 3059 dots remain for text.
    document.setPageSize(QSizeF(area.width(), area.height() - footerHeight));
    const qreal pageHeight = document.pageSize().height();
    const int bodyPages = document.pageCount();

    // Page of each chapter: the page holding its first heading block.
    QList<int> chapterPages;
    // Entries are added in document order. With exactly one level-1 heading per chapter, as
    // checked on reading, entry i belongs to chapter i.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() != 1)
            continue;
        const qreal y = document.documentLayout()->blockBoundingRect(block).top();
        // The block's top counts from the start of the whole document, not of its page. A heading
        // at 6000 dots with pages of 2941 gives index 2, the third body page, printed as page 4.
        chapterPages.append(int(y / pageHeight) + 2); // page 1 is the title page
    }

    // Title page with the contents.
    QTextDocument title;
    title.documentLayout()->setPaintDevice(&writer);
    title.setDefaultFont(QFont(fontFamily, 12));
    QString contents;
    for (int i = 0; i < chapters.size(); ++i)
        contents += QStringLiteral("<tr><td width=\"90%\">%1</td><td align=\"right\">%2</td></tr>")
                        .arg(chapters.at(i).title.toHtmlEscaped())
                        .arg(i < chapterPages.size() ? chapterPages.at(i) : 0);
    title.setHtml(QStringLiteral("<p style=\"font-size: 14pt; font-weight: bold; color: #16263c;\">Inhalt</p>"
                                 "<table width=\"100%\" cellpadding=\"4\">%1</table>")
                      .arg(contents));
    // The contents begin at 18 % of the height plus 75 mm, about 122 mm down, and get 129.5 mm, so
    // they end within the 259 mm. Only this one page of the document is drawn, so the table has to
    // fit into it.
    title.setPageSize(QSizeF(area.width(), area.height() * 0.5));

    // Saved because the translation below would otherwise shift the body pages too.
    painter.save();
    painter.setPen(QColor(0x16, 0x26, 0x3c));
    painter.setFont(QFont(fontFamily, 36, QFont::Bold));
    const qreal top = area.height() * 0.18;
    painter.drawText(QRectF(0, top, area.width(), 30 * dotsPerMm), Qt::AlignLeft | Qt::AlignBottom,
                     QStringLiteral("Lumetta"));
    painter.setPen(QColor(0x29, 0x47, 0x67));
    painter.setFont(QFont(fontFamily, 20));
    painter.drawText(QRectF(0, top + 32 * dotsPerMm, area.width(), 12 * dotsPerMm),
                     Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Benutzerhandbuch"));
    painter.setPen(QColor(0x52, 0x62, 0x77));
    painter.setFont(QFont(fontFamily, 11));
    painter.drawText(QRectF(0, top + 46 * dotsPerMm, area.width(), 8 * dotsPerMm),
                     Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Rechnungsprogramm für Handwerk und Gewerbe \u00b7 Stand %1")
                         .arg(QDate::currentDate().toString(QStringLiteral("MM/yyyy"))));
    painter.setPen(QPen(QColor(0xf5, 0x9e, 0x0b), 1.5 * dotsPerMm));
    painter.drawLine(QPointF(0, top + 58 * dotsPerMm), QPointF(40 * dotsPerMm, top + 58 * dotsPerMm));
    // From here y = 0 is the top of the contents, so the title document can be drawn at its own
    // origin.
    painter.translate(0, top + 75 * dotsPerMm);
    title.drawContents(&painter, QRectF(QPointF(0, 0), title.pageSize()));
    painter.restore();

    const int totalPages = bodyPages + 1;
    QFont footerFont(fontFamily, 9);
    for (int page = 0; page < bodyPages; ++page) {
        // Beginning the painter already opened the first page, which the title took; each body
        // page therefore needs a new one before anything is drawn.
        writer.newPage();
        painter.save();
        // Moves the wanted slice of the long document to the top of the paper: body page 1 shifts
        // up by 2941 dots, so the slice from 2941 to 5882 is shown.
        painter.translate(0, -page * pageHeight);
        // The rectangle is in document coordinates and clips to this slice; without it text of
        // neighbouring pages could run into the footer strip.
        document.drawContents(&painter, QRectF(0, page * pageHeight, area.width(), pageHeight));
        painter.restore();
        painter.save();
        painter.setFont(footerFont);
        painter.setPen(QColor(0x52, 0x62, 0x77));
        // The translation is undone by now, so the footer is placed in page coordinates, in the
        // strip the body left free.
        const QRectF footer(0, area.height() - footerHeight, area.width(), footerHeight);
        painter.drawLine(footer.topLeft() + QPointF(0, 2 * dotsPerMm),
                         footer.topRight() + QPointF(0, 2 * dotsPerMm));
        painter.drawText(footer, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Lumetta-Handbuch"));
        painter.drawText(footer, Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("Seite %1 von %2").arg(page + 2).arg(totalPages));
        painter.restore();
    }
    // Ending the painter completes the PDF in the buffer, so this must come before pdf.data() is
    // written out.
    if (!painter.end())
        return fail(QStringLiteral("PDF nicht abschließbar: ") + outPath);
    QString reason;
    if (!writePdfFile(outPath, pdf.data(), &reason))
        return fail(fileWriteFailedText(reason) + QLatin1Char(' ') + outPath);
    return 0;
}
