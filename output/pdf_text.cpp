#include "output/pdf_text.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace {

// The paragraphs of a text ("\r\n", "\r" and "\n" end one), empty ones kept.
QStringList paragraphs(const QString &text)
{
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return normalized.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
}

// Lays one paragraph out at the width and hands each line to onLine until it returns false.
template <typename OnLine>
void layOutParagraph(const QString &part, const QFont &font, QPaintDevice *device, qreal width,
                     QTextOption::WrapMode mode, OnLine &&onLine)
{
    QTextLayout layout(part, font, device);
    QTextOption option;
    option.setWrapMode(mode);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(width, 1));
        if (!onLine(line))
            break;
    }
    layout.endLayout();
}

} // namespace

QStringList pdfTextLines(const QString &text, const QFont &font, QPaintDevice *device, qreal width)
{
    QStringList lines;
    for (const QString &part : paragraphs(text)) {
        if (part.isEmpty()) {
            lines << QString();
            continue;
        }
        layOutParagraph(part, font, device, width, QTextOption::WrapAtWordBoundaryOrAnywhere,
                        [&](const QTextLine &line) {
                            lines << part.mid(line.textStart(), line.textLength()).trimmed();
                            return true;
                        });
    }
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

namespace {

// An amount and its " €" bound by a no-break space while breaking; the printed text keeps its
// plain one.
QString boundAmounts(const QString &text)
{
    QString bound = text;
    return bound.replace(QStringLiteral(" €"), QStringLiteral("\u00a0€"));
}

} // namespace

QString pdfWrappedText(const QString &text, const QFont &font, QPaintDevice *device, qreal width,
                       bool keepAmounts)
{
    if (!keepAmounts)
        return pdfTextLines(text, font, device, width).join(QLatin1Char('\n'));
    return pdfTextLines(boundAmounts(text), font, device, width)
        .join(QLatin1Char('\n'))
        .replace(QChar(0x00a0), QLatin1Char(' '));
}

qreal pdfTextWidth(const QString &text, const QFont &font, QPaintDevice *device, bool keepAmounts)
{
    qreal widest = 0;
    for (const QString &part : paragraphs(keepAmounts ? boundAmounts(text) : text))
        if (!part.isEmpty())
            layOutParagraph(part, font, device, 1e9, QTextOption::NoWrap, [&](const QTextLine &line) {
                widest = std::max(widest, line.naturalTextWidth());
                return true;
            });
    return widest;
}

bool pdfWordsFit(const QString &text, const QFont &font, QPaintDevice *device, qreal width)
{
    bool fits = true;
    for (const QString &part : paragraphs(text)) {
        if (!part.isEmpty())
            layOutParagraph(part, font, device, width, QTextOption::WordWrap, [&](const QTextLine &line) {
                fits = fits && line.naturalTextWidth() <= width + 0.01;
                return fits;
            });
    }
    return fits;
}

QFont pdfFontToFit(const QFont &font, const QString &text, QPaintDevice *device, qreal width,
                   qreal minimumPoints, qreal stepPoints)
{
    QFont fitted = font;
    qreal points = font.pointSizeF();
    if (points <= 0 && device)
        points = font.pixelSize() * 72.0 / std::max(1, device->logicalDpiY());
    fitted.setPointSizeF(points);
    while (points - stepPoints >= minimumPoints - 1e-9 &&
           QFontMetricsF(fitted, device).horizontalAdvance(text) > width) {
        points -= stepPoints;
        fitted.setPointSizeF(points);
    }
    return fitted;
}

QString pageOfPagesText(int page, int pageCount)
{
    return QStringLiteral("Seite %1 von %2").arg(page).arg(pageCount);
}

int documentPageCount(QTextDocument &document)
{
    const qreal pageHeight = document.pageSize().height();
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    qreal bottom = layout->documentSize().height();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        bottom = std::max(bottom, layout->blockBoundingRect(block).bottom());
    if (pageHeight <= 0)
        return 1;
    // The last page's bottom margin may reach a hair past the page.
    return std::max(1, int(std::ceil((bottom - 0.5) / pageHeight)));
}

namespace {
void splitBlockAt(QTextBlock block, int textStart);
}

void splitParagraphsAtPageBreaks(QTextDocument &document)
{
    const qreal pageHeight = document.pageSize().height();
    if (pageHeight <= 0)
        return;
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    // Each split moves the rest; a few thousand rounds hold any document this program prints.
    for (int round = 0; round < 5000; ++round) {
        bool split = false;
        layout->documentSize(); // lays the whole document out: a line's place is known only then
        for (QTextBlock block = document.begin(); block.isValid() && !split; block = block.next()) {
            const QTextLayout *lines = block.layout();
            if (!lines || lines->lineCount() < 2)
                continue;
            const qreal top = layout->blockBoundingRect(block).top();
            const int firstPage = int((top + lines->lineAt(0).y()) / pageHeight);
            for (int i = 1; i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                if (int((top + line.y()) / pageHeight) == firstPage)
                    continue;
                splitBlockAt(block, line.textStart());
                split = true;
                break;
            }
        }
        if (!split)
            return;
    }
}

namespace {

// Splits the block at the line starting at textStart; the halves lose the margin between them, so
// nothing moves.
void splitBlockAt(QTextBlock block, int textStart)
{
    QTextCursor cursor(block);
    QTextBlockFormat first = block.blockFormat();
    QTextBlockFormat second = first;
    first.setBottomMargin(0);
    second.setTopMargin(0);
    cursor.setBlockFormat(first);
    cursor.setPosition(block.position() + textStart);
    // A line break before the split would leave an empty line at the first half's end.
    if (block.text().at(textStart - 1) == QChar::LineSeparator)
        cursor.deletePreviousChar();
    cursor.insertBlock(second, cursor.charFormat());
}

} // namespace

bool splitParagraphAtSliceStart(QTextDocument &document, const QList<double> &starts)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    for (const double start : starts) {
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            const QRectF rect = layout->blockBoundingRect(block);
            const QTextLayout *lines = block.layout();
            if (!lines || rect.top() >= start || rect.bottom() <= start)
                continue;
            for (int i = 1; i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                if (qAbs(line.y() + rect.top() - start) > 0.5)
                    continue;
                splitBlockAt(block, line.textStart());
                return true;
            }
        }
    }
    return false;
}

void drawDocumentSlice(QPainter *painter, QTextDocument &document, const QRectF &slice)
{
    painter->save();
    painter->setClipRect(slice, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext context;
    // A line ending at the slice's top reaches a hair below it, and one starting at its end a hair
    // above: the layout compares in 1/64 pixel, so a narrower margin lets it draw that line here too.
    context.clip =
        slice.adjusted(0, std::min<qreal>(2, slice.height() / 4), 0, -std::min<qreal>(1, slice.height() / 4));
    document.documentLayout()->draw(painter, context);
    painter->restore();
}
