/*
 * Paints an offer as an A4 PDF. The HTML body is laid out as one tall document at the writer's
 * resolution, cut into vertical slices, and each slice is painted on its own page, with the
 * letterhead on the first and a footer on each. Letterhead and footer are placed in millimetres
 * and scaled by Page, while slices and break positions are pixels of the document. Layout must be
 * finished before the slices are computed, and a change to the document afterwards makes them
 * stale.
 */
#include "output/offer_page_layout.h"

#include "core/file_write.h"
#include "core/value_helpers.h"
#include "output/address_block.h"
#include "output/pdf_text.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>

namespace {

const char *const kOfferFont = "Calibri";

// Calibri and its Linux stand-in join "ti", "tt" and "ff" into ligature glyphs, which the PDF's text
// layer loses ("Gül g bis"), so copying and searching fail. A letter spacing of a sixty-fourth of a
// pixel switches ligatures off and cannot be seen.
QFont offerFont(double pointSize, bool bold = false)
{
    QFont font(QString::fromLatin1(kOfferFont));
    font.setPointSizeF(pointSize);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0 / 64);
    return font;
}

// Converts millimetres from the paper's top left corner into the writer's pixels. The painter must
// be set before any of the drawing methods is called, and the two factors must come from a writer
// without margins.
struct Page
{
    QPainter *painter = nullptr;
    double mmX = 1;
    double mmY = 1;

    void textMm(double x, double y, double width, double height, const QString &text, int pointSize,
                bool bold, Qt::Alignment alignment = Qt::AlignLeft) const
    {
        painter->setFont(offerFont(pointSize, bold));
        painter->setPen(Qt::black);
        painter->drawText(QRectF(x * mmX, y * mmY, width * mmX, height * mmY),
                          int(alignment | Qt::TextWordWrap), text);
    }

    // Saves and restores the painter, so the rule's pen does not carry over into later drawing.
    void ruleMm(double x1, double y1, double x2, double y2) const
    {
        painter->save();
        painter->setPen(QPen(Qt::black, 0.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawLine(QPointF(x1 * mmX, y1 * mmY), QPointF(x2 * mmX, y2 * mmY));
        painter->restore();
    }

    // y moves on only when a line is printed, so missing values leave no gap. All six lines of the
    // letterhead start at 68, 72.9 and so on to 92.5 mm, which ends them above the rule at 113 mm.
    void metaLine(const QString &label, const QString &value, double &y) const
    {
        if (value.trimmed().isEmpty())
            return;
        textMm(112, y, 78, 5, label + value, 11, false, Qt::AlignRight);
        y += 4.9;
    }
};

void paintLetterhead(const Page &page, const OfferLetterhead &head)
{
    page.textMm(25, 14, 165, 11, head.companyName.isEmpty() ? QStringLiteral("Tolvanis") : head.companyName,
                16, true);
    // Trimming drops the joining blank when the postal code or the city is missing.
    const QString place = (head.companyPostalCode + QLatin1Char(' ') + head.companyCity).trimmed();
    page.textMm(25, 26, 165, 7, (head.companyStreet + QStringLiteral("  |  ") + place).trimmed(), 11, false);
    // Collected first and then joined, so the separator appears only when both phone and e-mail
    // are there.
    QStringList contact;
    if (!head.companyPhone.isEmpty())
        contact << QStringLiteral("Telefon: ") + head.companyPhone;
    if (!head.companyEmail.isEmpty())
        contact << QStringLiteral("E-Mail: ") + head.companyEmail;
    if (!contact.isEmpty())
        page.textMm(25, 36, 165, 8, contact.join(QStringLiteral("   |   ")), 11, false);
    page.ruleMm(25, 47, 190, 47);

    page.painter->setPen(Qt::black);
    // Unlike textMm, this call takes pixels, so each millimetre value is scaled here.
    drawAddressBlock(
        page.painter,
        {{head.customerName, offerFont(11, true), 63 * page.mmY},
         {head.customerStreet, offerFont(11), 73 * page.mmY},
         {(head.customerPostalCode + QLatin1Char(' ') + head.customerCity).trimmed(), offerFont(11),
          82 * page.mmY}},
        QRectF(25 * page.mmX, 63 * page.mmY, 85 * page.mmX, (kAddressFieldBottomMm - 63) * page.mmY));

    page.textMm(112, 58, 78, 7, QStringLiteral("ANGEBOT"), 12, true, Qt::AlignRight);
    double y = 68;
    page.metaLine(QStringLiteral("Angebots-Nr.: "), head.offerNumber, y);
    page.metaLine(QStringLiteral("Datum: "), isoToGermanDate(head.offerDate), y);
    page.metaLine(QStringLiteral("Gültig bis: "), isoToGermanDate(head.validUntil), y);
    page.metaLine(QStringLiteral("Status: "), head.status, y);
    page.metaLine(QStringLiteral("Steuernummer: "), head.taxNumber, y);
    page.metaLine(QStringLiteral("USt-IdNr.: "), head.vatId, y);
    page.ruleMm(25, 113, 190, 113);
}

// Tries the bank details on one line first, starting at 9.5 pt. The font that pdfFontToFit returns
// is measured again, as the text may still be too wide; then it goes onto two lines at 9 pt. The
// text ends at 170 mm at the latest, which leaves the page number its place from 172 mm.
void paintFooter(const Page &page, QPaintDevice *device, const SellerBankDetails &bank, int pageNumber)
{
    page.ruleMm(25, 269, 190, 269);
    const QString text = offerBankText(bank);
    const double room = 145 * page.mmX;
    const QFont font = pdfFontToFit(offerFont(9.5), text, device, room, 8, 0.25);
    // Measured on the writer, because widths from screen metrics would not match the painted text.
    if (QFontMetricsF(font, device).horizontalAdvance(text) <= room) {
        page.painter->setFont(font);
        page.painter->setPen(Qt::black);
        page.painter->drawText(QRectF(25 * page.mmX, 273 * page.mmY, room, 7 * page.mmY),
                               int(Qt::AlignLeft | Qt::AlignVCenter), text);
    } else {
        page.textMm(25, 272, 145, 6,
                    QStringLiteral("BANKVERBINDUNG  ") + bank.bankName + QStringLiteral("   Empfänger: ") +
                        bank.accountHolder,
                    9, false);
        page.textMm(25, 278, 145, 6,
                    QStringLiteral("IBAN: ") + bank.iban + QStringLiteral("   BIC: ") + bank.bic, 9, false);
    }
    page.textMm(172, 273, 18, 6, QStringLiteral("Seite %1").arg(pageNumber), 9, false, Qt::AlignRight);
}

} // namespace

// The two-line form in paintFooter spells out the same labels itself, so a change of wording
// belongs in both places.
QString offerBankText(const SellerBankDetails &bank)
{
    return QStringLiteral("BANKVERBINDUNG  ") + bank.bankName + QStringLiteral("   Empfänger: ") +
           bank.accountHolder + QStringLiteral("   IBAN: ") + bank.iban + QStringLiteral("   BIC: ") +
           bank.bic;
}

// Returns where the slice starting at offset ends, in document pixels. With 4 pixels per mm,
// offset 0, capacity 600 and height 1000, a break must lie above 32 and at most at 594: of the
// line tops 560, 580 and 598 it takes 580. With no line or block top in that range it cuts at 588.
double offerPageBreak(double offset, double capacity, double height, double mmY,
                      const QList<double> &lineTops, const QList<double> &blockTops)
{
    const double limit = offset + capacity;
    // Up to half a millimetre too much still stays on this page, rather than opening another for
    // it.
    if (height <= limit + 0.5 * mmY)
        return height;
    // A break needs at least 8 mm of content before it. This avoids nearly empty pages and makes a
    // found break lie beyond offset, so the caller moves forward.
    const double lower = offset + 8 * mmY;
    const double upper = std::min(height, limit) - 1.5 * mmY;
    // Block tops count only when no line top fits. The lists are searched in full because cells
    // side by side in a table do not give sorted values.
    for (const QList<double> *tops : {&lineTops, &blockTops}) {
        double best = -1;
        bool found = false;
        for (const double top : *tops) {
            if (top > lower && top <= upper && (!found || top > best)) {
                best = top;
                found = true;
            }
        }
        if (found)
            return best;
    }
    return limit - 3 * mmY;
}

// Appends to both lists without clearing them, so the caller passes empty ones. The blocks include
// those inside table cells.
void offerDocumentTops(QTextDocument &document, QList<double> *lineTops, QList<double> *blockTops)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        blockTops->append(rect.top());
        const QTextLayout *lines = block.layout();
        if (!lines)
            continue;
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            // A line's y is relative to its block; adding the block's top turns it into a document
            // position.
            if (line.isValid())
                lineTops->append(line.y() + rect.top());
        }
    }
}

namespace {

// Whether the layout broke one of the block's words inside, not at a blank or after a hyphen.
bool breaksInsideWord(const QTextBlock &block)
{
    const QTextLayout *layout = block.layout();
    const QString text = block.text();
    // Starts at the second line, since the first cannot follow a break. The character before each
    // line start decides: for "Einhe/it" it is an "e", so the word was broken, while a blank, a
    // hyphen or a forced line break is a proper place.
    for (int i = 1; layout && i < layout->lineCount(); ++i) {
        const int start = layout->lineAt(i).textStart();
        const QChar before = start > 0 ? text.at(start - 1) : QChar(QLatin1Char(' '));
        if (!before.isSpace() && before != QLatin1Char('-') && before != QChar::LineSeparator)
            return true;
    }
    return false;
}

// A head or a unit wider than its column is set smaller instead of being broken inside a word
// ("Einhe/it"); only the description column breaks a word too long for it.
void shrinkBrokenCellWords(QTextDocument &document)
{
    // Counted from 0, so the second column. The exception covers its body rows; its head cell is
    // still shrunk.
    constexpr int kDescriptionColumn = 1;
    const qreal defaultSize = document.defaultFont().pointSizeF();
    for (QTextFrame *frame : document.rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        // Tables without a head row, such as the totals, keep their sizes.
        if (!table || table->format().headerRowCount() == 0)
            continue;
        // Each round sets the cells still broken half a point smaller.
        for (bool changed = true; changed;) {
            changed = false;
            // Asking for the size forces a complete layout, so the line breaks tested below
            // reflect the sizes set in the previous round.
            document.documentLayout()->documentSize();
            for (int row = 0; row < table->rows(); ++row)
                for (int column = 0; column < table->columns(); ++column) {
                    if (column == kDescriptionColumn && row >= table->format().headerRowCount())
                        continue;
                    const QTextTableCell cell = table->cellAt(row, column);
                    for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
                        const QTextBlock block = it.currentBlock();
                        if (!block.isValid() || !breaksInsideWord(block))
                            continue;
                        const QTextCharFormat format = block.begin().fragment().charFormat();
                        // A format without its own point size reports 0 and then counts as the
                        // document's default. The first fragment's size stands for the whole
                        // block.
                        const qreal size = format.fontPointSize() > 0 ? format.fontPointSize() : defaultSize;
                        // The lower limit also ends the loop: each change takes off half a point,
                        // as from 11 to 10.5 to 10, until the words fit or no further step is
                        // allowed.
                        if (size - 0.5 < kWholeTextMinimumPoints)
                            continue;
                        QTextCursor cursor(block);
                        // length() counts the block's end mark, so one less selects exactly its
                        // text.
                        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
                        QTextCharFormat smaller;
                        smaller.setFontPointSize(size - 0.5);
                        cursor.mergeCharFormat(smaller);
                        changed = true;
                    }
                }
        }
    }
}

} // namespace

// The order matters: device and default font come before the HTML, and the text width before the
// shrinking, because line breaks depend on all of them. The device must span the full 210 mm of
// paper.
void layOutOfferDocument(QTextDocument &document, QPaintDevice *device, const QString &html)
{
    // Measured on the writer, so the fonts are laid out at its resolution as they are painted.
    document.documentLayout()->setPaintDevice(device);
    document.setDefaultFont(offerFont(11));
    document.setHtml(html);
    // The rich-text engine sizes a heading by its level and ignores the style's 12 pt.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() != 1)
            continue;
        QTextCursor cursor(block);
        cursor.select(QTextCursor::BlockUnderCursor);
        QTextCharFormat format;
        // The heading's size adjustment would override a point size, so it is reset before 12 pt
        // is set.
        format.setProperty(QTextFormat::FontSizeAdjustment, 0);
        format.setFontPointSize(12);
        cursor.mergeCharFormat(format);
    }
    // The painter's translation places the body on the page; a margin of the document's own would
    // shift it and narrow the text.
    document.setDocumentMargin(0);
    document.setTextWidth(165 * device->width() / 210.0);
    shrinkBrokenCellWords(document);
}

namespace {

// A table without a head row (the totals) stays whole on one page: no break inside it, only before
// its first line. One taller than a page's capacity would not fit anywhere and may break.
void keepTablesTogether(QTextDocument &document, double capacity, QList<double> *lineTops,
                        QList<double> *blockTops)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    for (QTextFrame *frame : document.rootFrame()->childFrames()) {
        const auto *table = qobject_cast<QTextTable *>(frame);
        if (!table || table->format().headerRowCount() > 0)
            continue;
        const QRectF rect = layout->frameBoundingRect(frame);
        if (rect.height() > capacity)
            continue;
        // Finds the topmost line inside the table, with half a pixel of tolerance at its upper
        // edge. A table without any line keeps its bottom as the value, and then nothing is
        // removed.
        double firstLine = rect.bottom();
        for (const double top : std::as_const(*lineTops))
            if (top >= rect.top() - 0.5 && top < firstLine)
                firstLine = top;
        // For a table from 500 to 620 with lines at 504, 530 and 560, the last two are removed and
        // 504 remains as the place to break before it. Block tops go as well, because
        // offerPageBreak falls back on them.
        auto inside = [&](double top) { return top > firstLine + 0.5 && top < rect.bottom(); };
        lineTops->removeIf(inside);
        blockTops->removeIf(inside);
    }
}

} // namespace

// Returns the slice ends in ascending order, one for each page. An empty document still gives one
// end, so the offer has at least a first page with letterhead and footer.
QList<double> offerSliceEnds(QTextDocument &document, double mmY)
{
    const double height = document.documentLayout()->documentSize().height();
    QList<double> lineTops;
    QList<double> blockTops;
    offerDocumentTops(document, &lineTops, &blockTops);
    // Measured against a later page's room, because that is where a table pushed off its page
    // lands.
    keepTablesTogether(document, kOfferNextBodyMm * mmY, &lineTops, &blockTops);
    QList<double> ends;
    double offset = 0;
    for (;;) {
        // No end recorded yet means this is the first page, which has its own body height.
        const double capacity = (ends.isEmpty() ? kOfferFirstBodyMm : kOfferNextBodyMm) * mmY;
        const double end = offerPageBreak(offset, capacity, height, mmY, lineTops, blockTops);
        ends.append(end);
        // The rest goes onto a further page only when it is more than a pixel.
        if (height <= end + 1)
            return ends;
        offset = end;
    }
}

// The result tells whether the pages were painted, and saved whether the file was stored. A failed
// commit still returns true, so a caller has to look at both.
bool paintOfferPdfPages(const OfferPdfPages &pages, bool *saved)
{
    *saved = false;
    // Painted into memory and written whole: a cut-short write never replaces a good file.
    TlPdfFile file(pages.path);
    if (!file.open())
        return false;
    QPdfWriter writer(file.device());
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Without margins the writer's width and height cover the whole sheet, which the division by
    // 210 and 297 relies on.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    writer.setResolution(120);
    writer.setTitle(pages.title);
    writer.setCreator(QStringLiteral("Tolvanis"));

    Page page;
    // At 120 dpi this is about 4.72 pixels per millimetre.
    page.mmX = writer.width() / 210.0;
    page.mmY = writer.height() / 297.0;

    QTextDocument document;
    layOutOfferDocument(document, &writer, pages.html);
    // A first set of ends, needed to find paragraphs that a page start cuts. Each split changes
    // the layout, so the ends are computed anew after it, and the cap of 1000 rounds bounds the
    // repetition.
    QList<double> ends = offerSliceEnds(document, page.mmY);
    // A paragraph cut by a page break becomes two, so that no page repeats the line above its first.
    for (int round = 0; round < 1000 && splitParagraphAtSliceStart(document, ends); ++round)
        ends = offerSliceEnds(document, page.mmY);

    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    page.painter = &painter;

    const double mmX = page.mmX;
    double offset = 0;
    // begin() already supplies the first page, so newPage() is called from the second slice on.
    for (qsizetype index = 0; index < ends.size(); ++index) {
        const bool first = index == 0;
        if (first)
            paintLetterhead(page, pages.letterhead);
        else
            writer.newPage();
        const double top = first ? kOfferFirstBodyTopMm : kOfferNextBodyTopMm;
        const double end = ends.at(index);
        painter.save();
        // Moves the document so that its position offset lands at the top of this page's body, 25
        // mm from the left edge.
        painter.translate(25 * mmX, top * page.mmY - offset);
        // In document coordinates, as the translation is already in force. The height is at least
        // 1 mm, so an empty document still gives a valid rectangle.
        const QRectF slice(0, offset, 165 * mmX, std::max(end - offset, page.mmY));
        // Keeps lines of the neighbouring slices off this page. The restore below lifts the clip
        // again, as the footer lies outside it.
        painter.setClipRect(slice, Qt::ReplaceClip);
        drawDocumentSlice(&painter, document, slice);
        painter.restore();
        paintFooter(page, &writer, pages.bank, int(index + 1));
        offset = end;
    }
    // Completes the PDF in memory; commit must come after it to store a finished document.
    painter.end();
    *saved = file.commit();
    return true;
}
