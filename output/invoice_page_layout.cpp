/*
 * Draws an invoice page by page: first-page head, intro, item rows, free text, totals and the
 * payment footer. All drawing functions share one InvoicePageState, whose y is the top of the next
 * free space and whose bottom is the limit for content. Before drawing something that would cross
 * bottom, they call breakInvoicePage, which finishes the page with its footer and starts the next
 * one with a continuation head. startInvoicePage has to run first, since it sets y and the page
 * count. Page breaks change the painter's font, so code that goes on drawing afterwards sets its
 * own again.
 */
#include "output/invoice_page_layout.h"

#include "core/value_helpers.h"
#include "core/vat_id.h"
#include "output/address_block.h"
#include "output/pdf_text.h"
#include "output/row_split.h"
#include "sales/invoice_states.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kLeftWrap = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
constexpr int kRightWrap = Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap;
// Single-line flags never wrap, so text drawn with them has to be fitted to its box beforehand;
// the wrapping flags above may use several lines of the box.
constexpr int kRightSingle = Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine;
constexpr int kLeftCentredSingle = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

// An inch has 25.4 mm. At 100 dpi, 85 mm give 334.6 and are rounded to 335 pixels.
int mmToPixels(double mm, int dpi)
{
    return int(std::lround(mm * dpi / 25.4));
}

// Does not move y; the caller adds the gap below the line.
void drawRule(InvoicePageState &state)
{
    state.painter->drawLine(state.inset, state.y, state.pageWidth, state.y);
}

void drawText(QPainter *painter, int x, int y, int width, int height, int flags, const QString &text)
{
    painter->drawText(QRect(x, y, width, height), flags, text);
}

// An amount stays on one line: wider than its box, it is drawn smaller, never wrapped or cut.
void drawAmount(QPainter *painter, int x, int y, int width, int height, const QString &text)
{
    // Put back at the end, because drawInvoiceRow draws two amounts in a row and a shrunk first
    // one must not make the second smaller.
    const QFont original = painter->font();
    painter->setFont(pdfFontToFit(original, text, painter->device(), width - 2, kWholeTextMinimumPoints));
    painter->drawText(QRect(x, y, width, height), kRightSingle, text);
    painter->setFont(original);
}

QString germanNumber(double value, int decimals)
{
    return germanLocale().toString(value, 'f', decimals);
}

// Draws at y without moving it. The column offsets from the right edge (312, 208, 108) and the 48
// from the left are repeated in drawInvoiceRow, and both places have to change together or the
// labels no longer stand over their values.
void drawTableHead(InvoicePageState &state, qreal pointSize, int boxHeight)
{
    QPainter *p = state.painter;
    const int W = state.pageWidth;
    // A head box holds one line: a label wider than its column is drawn smaller instead of
    // wrapping into the rule below it.
    auto label = [&](int x, int width, int flags, const QString &text) {
        // Set anew for each label, since the label before may have left a smaller font behind.
        setInvoiceFont(p, pointSize, true);
        p->setFont(pdfFontToFit(p->font(), text, state.writer, width, kLabelMinimumPoints));
        drawText(p, x, state.y, width, boxHeight, flags, text);
    };
    label(state.inset, 45, kLeftWrap, QStringLiteral("Pos"));
    label(state.inset + 48, state.rightWidth - 370, kLeftWrap, QStringLiteral("Leistung / Artikel"));
    label(W - 312, 96, kRightWrap, QStringLiteral("Menge"));
    label(W - 208, 92, kRightWrap,
          state.smallBusiness ? QStringLiteral("Einzelpreis") : QStringLiteral("Einzel netto"));
    label(W - 108, 108, kRightWrap,
          state.smallBusiness ? QStringLiteral("Gesamtpreis") : QStringLiteral("Gesamt netto"));
}

// Positions and lengths are in millimetres and converted with the writer's resolution; the middle
// mark is longer than the other two. startInvoicePage draws them on the first page only.
void drawFoldMarks(InvoicePageState &state)
{
    const int dpi = state.writer->resolution();
    const struct
    {
        double y;
        double length;
    } marks[] = {{85.0, 5.0}, {128.5, 7.0}, {190.0, 5.0}};
    for (const auto &mark : marks) {
        const int y = mmToPixels(mark.y, dpi);
        state.painter->drawLine(0, y, mmToPixels(mark.length, dpi), y);
    }
}

// Splits off an optional bold heading and prints the rest as body text. "**Hallo**\nText" gives
// the heading "Hallo" and the body "Text". "**Hallo** Text" has more text on the line of the
// closing marks, so it stays body text and prints as "Hallo Text".
void drawIntro(InvoicePageState &state)
{
    QString text = state.intro;
    if (text.trimmed().isEmpty())
        return;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString heading;
    QString body = text;
    if (text.startsWith(QStringLiteral("**"))) {
        const qsizetype close = text.indexOf(QStringLiteral("**"), 2);
        // Rejects a missing closing mark (-1) and an empty heading: in "****" the second pair is
        // found at 2.
        if (close > 2) {
            const QString rest = text.mid(close + 2);
            if (rest.isEmpty() || rest.startsWith(QLatin1Char('\n'))) {
                heading = text.mid(2, close - 2);
                body = rest.trimmed();
            }
        }
    }
    body.remove(QStringLiteral("**"));

    // Line by line, so that a long intro continues on the next page instead of running over the
    // footer.
    QPainter *p = state.painter;
    // padding is the space added after the text, minimum the least height the block takes. With a
    // line spacing of 18, a heading of one line moves y by max(18 + 8, 28) = 28.
    auto drawLines = [&](const QString &text, bool bold, int padding, int minimum) {
        setInvoiceFont(p, 11, bold);
        const QStringList lines = pdfTextLines(text, p->font(), state.writer, state.rightWidth);
        const int spacing = p->fontMetrics().lineSpacing();
        int top = state.y;
        for (const QString &line : lines) {
            if (state.y + spacing > state.bottom) {
                // Tells drawContinuationHead to leave out the table head, which would otherwise
                // stand above intro text. It is cleared right away so that later breaks draw the
                // table head again.
                state.introRunning = true;
                breakInvoicePage(state);
                state.introRunning = false;
                setInvoiceFont(p, 11, bold);
                // The minimum height is counted from the top of the new page; the old top belongs
                // to the page just left.
                top = state.y;
            }
            // Blank lines are not drawn but still take their spacing.
            if (!line.isEmpty())
                p->drawText(QPoint(state.inset, state.y + p->fontMetrics().ascent()), line);
            state.y += spacing;
        }
        state.y = std::max(state.y + padding, top + minimum);
    };
    if (!heading.isEmpty()) {
        drawLines(heading, true, 8, 28);
        state.y += 8;
    }
    if (!body.trimmed().isEmpty())
        drawLines(body, false, 12, 32);
    state.y += 18;
}

// Gives an empty string for a date that isoDateOrEmpty rejects, and drawInvoiceInfoLine then drops
// the whole line.
QString dateText(const QString &iso)
{
    const QString valid = isoDateOrEmpty(iso);
    return valid.isEmpty() ? QString() : isoToGermanDate(valid);
}

// Places the sender, the recipient and the info lines at fixed distances from t, the y on entry.
// The recipient on the left and the info lines on the right are laid out independently; y moves on
// only once both are drawn.
void drawFirstPageHead(InvoicePageState &state)
{
    QPainter *p = state.painter;
    const InvoiceHeader &h = state.header;
    const int t = state.y;
    const int W = state.pageWidth;
    const int recipientWidth = state.rightWidth - 350;

    setInvoiceFont(p, 16, true);
    drawText(p, state.inset, t, state.rightWidth, 37, kLeftWrap, state.companyName);

    setInvoiceFont(p, 11, false);
    const QString place = (h.seller_zip + QLatin1Char(' ') + h.seller_city).trimmed();
    // Without a street or place the separator alone would stand there.
    const QString address = h.seller_street.isEmpty() || place.isEmpty()
                                ? h.seller_street + place
                                : h.seller_street + QStringLiteral("  |  ") + place;
    drawText(p, state.inset, t + 40, state.rightWidth, 30, kLeftWrap, address);
    QStringList contact;
    if (!state.phone.isEmpty())
        contact << QStringLiteral("Telefon: ") + state.phone;
    if (!state.email.isEmpty())
        contact << QStringLiteral("E-Mail: ") + state.email;
    if (!contact.isEmpty())
        drawText(p, state.inset, t + 73, state.rightWidth, 30, kLeftWrap,
                 contact.join(QStringLiteral("   |   ")));

    setInvoiceFont(p, 12, true);
    drawText(p, state.inset, t + 157, recipientWidth, 25, kLeftWrap, QStringLiteral("Rechnungsempfänger"));
    // Also changes the painter's own font, which is why the size is set again after the address
    // block.
    auto addressFont = [p](bool bold) {
        setInvoiceFont(p, 11, bold);
        return p->font();
    };
    // The paint area starts below the writer's top margin; the block ends at the address field's foot.
    const qreal fieldBottom =
        (kAddressFieldBottomMm - state.writer->pageLayout().margins(QPageLayout::Millimeter).top()) *
        state.writer->resolution() / 25.4;
    drawAddressBlock(p,
                     {{h.customer_name, addressFont(true), qreal(t + 186)},
                      {h.customer_street, addressFont(false), qreal(t + 216)},
                      {(h.customer_zip + QLatin1Char(' ') + h.customer_city).trimmed(), addressFont(false),
                       qreal(t + 243)}},
                     QRectF(state.inset, t + 186, recipientWidth, fieldBottom - (t + 186)));

    setInvoiceFont(p, 12, true);
    const QString heading =
        h.status == InvoiceState::Draft ? QStringLiteral("RECHNUNGSENTWURF") : h.document_kind.toUpper();
    drawText(p, W - 330, t + 135, 330, 27, kRightWrap, heading);

    setInvoiceFont(p, 11, false);
    // Moved by drawInvoiceInfoLine only when a line is printed, so empty values leave no gaps.
    int cursor = t + 162;
    drawInvoiceInfoLine(state, cursor, QStringLiteral("Beleg"), h.number);
    drawInvoiceInfoLine(state, cursor, QStringLiteral("Datum"), dateText(h.invoice_date));
    drawInvoiceInfoLine(state, cursor, QStringLiteral("Fällig"), dateText(h.due_date));
    if (!h.service_date.isEmpty()) {
        // The dates are compared as text, which for ISO dates is also their order in time:
        // "2026-03-01" comes after "2026-02-15".
        const bool planned = h.document_kind == InvoiceKind::Advance && h.service_date > h.invoice_date;
        drawInvoiceInfoLine(state, cursor,
                            planned ? QStringLiteral("Leistung geplant")
                                    : QStringLiteral("Leistung/Lieferung"),
                            dateText(h.service_date));
    }
    drawInvoiceInfoLine(state, cursor, QStringLiteral("Steuernummer"), h.seller_tax_id);
    drawInvoiceInfoLine(state, cursor, QStringLiteral("USt-IdNr."), normalizedVatId(h.seller_vat_id));

    // The rule goes below whichever side reaches lower. With t = 12 the info lines start at 174:
    // five end at 289, so 297 counts and y becomes 329; six end at 312 and y becomes 344.
    state.y = std::max(t + 285, cursor) + 32;
    drawRule(state);
    state.y += 23;

    drawIntro(state);

    // A table head with no room for a row under it goes to the next page, whose head has one.
    if (state.y + 13 + 34 + 13 + 44 > state.bottom) {
        // The new page's continuation head already draws the table head, so returning here keeps
        // it from appearing twice. The 44 in the test is the firstMinimum that chunkInvoiceRow
        // uses for a row.
        breakInvoicePage(state);
        return;
    }
    drawRule(state);
    state.y += 13;
    drawTableHead(state, 11, 30);
    state.y += 34;
    drawRule(state);
    state.y += 13;
}

// Starting from y = 12, rows begin at 102 on these pages, or the running intro at 60.
// drawInvoiceRow leaves freshTop of chunkInvoiceRow at its default, so check that value when
// changing the steps here.
void drawContinuationHead(InvoicePageState &state)
{
    QPainter *p = state.painter;
    setInvoiceFont(p, 11, true);
    drawText(p, state.inset, state.y, state.rightWidth - 250, 30, kLeftWrap,
             QStringLiteral("RECHNUNG – Fortsetzung"));
    setInvoiceFont(p, 10, false);
    drawText(p, state.pageWidth - 250, state.y, 250, 30, kRightWrap, state.header.number);
    state.y += 36;
    drawRule(state);
    state.y += 12;
    if (state.introRunning)
        return; // the intro continues here; its table head follows it
    drawTableHead(state, 10, 26);
    state.y += 30;
    drawRule(state);
    state.y += 12;
}

} // namespace

// Changes only size and weight; the family and other attributes come from the font already set on
// the painter.
void setInvoiceFont(QPainter *painter, qreal pointSize, bool bold)
{
    QFont font = painter->font();
    font.setPointSizeF(pointSize);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    painter->setFont(font);
}

// Starts the next page and draws its head, leaving y where content can begin. On the first page
// this includes the intro, which may itself break pages, so pageCount can be above 1 on return.
void startInvoicePage(InvoicePageState &state)
{
    // The writer already has its first page when painting begins; calling newPage for it would
    // leave a blank sheet in front.
    if (state.pageCount > 0)
        state.writer->newPage();
    ++state.pageCount;
    state.painter->setPen(Qt::black);
    if (state.pageCount == 1)
        drawFoldMarks(state);
    state.y = 12;
    if (state.pageCount == 1)
        drawFirstPageHead(state);
    else
        drawContinuationHead(state);
}

// The footer comes first because it prints pageCount, which startInvoicePage raises. Only the page
// being left gets its footer here, not the new one.
void breakInvoicePage(InvoicePageState &state)
{
    drawInvoicePaymentFooter(state);
    startInvoicePage(state);
}

void drawInvoiceInfoLine(InvoicePageState &state, int &cursor, const QString &label, const QString &value)
{
    if (value.trimmed().isEmpty())
        return;
    drawText(state.painter, state.pageWidth - 330, cursor, 330, 26, kRightWrap,
             label + QStringLiteral(": ") + value);
    cursor += 23;
}

// Measures from the bottom of the page and neither reads nor changes y, so it can be drawn at any
// point before the page is left.
void drawInvoicePaymentFooter(InvoicePageState &state)
{
    QPainter *p = state.painter;
    const int H = state.pageHeight;
    const int W = state.pageWidth;
    p->setPen(Qt::black);
    p->drawLine(state.inset, H - 112, W, H - 112);

    const SellerBankDetails &bank = state.bank;
    const QString bankName = bank.bankName.trimmed();
    const QString holder = bank.accountHolder.trimmed();
    const QString iban = bank.iban.trimmed();
    const QString bic = bank.bic.trimmed();
    // Kept in two groups, bank and payee here, IBAN and BIC below, so that the text can be divided
    // between them if one line is too narrow.
    QStringList first;
    if (!bankName.isEmpty())
        first << bankName;
    if (!holder.isEmpty())
        first << QStringLiteral("Empfänger: ") + holder;
    QStringList second;
    if (!iban.isEmpty())
        second << QStringLiteral("IBAN: ") + iban;
    if (!bic.isEmpty())
        second << QStringLiteral("BIC: ") + bic;
    const QString separator = QStringLiteral("   |   ");
    const QString label = QStringLiteral("Bankverbindung:  ");

    if (!first.isEmpty() || !second.isEmpty()) {
        const QString text = label + (first + second).join(separator);
        // The page number stands at the right in the same band, in a box 95 wide, so the bank text
        // gives up 105.
        const int available = state.rightWidth - 105;
        setInvoiceFont(p, 9, false);
        p->setFont(pdfFontToFit(p->font(), text, state.writer, available, 7.5, 0.25));
        // Measured again because even the smallest permitted size can be too wide. In that case
        // the two groups go on separate lines, back at 9 pt.
        if (QFontMetricsF(p->font(), state.writer).horizontalAdvance(text) <= available) {
            drawText(p, state.inset, H - 99, available, 27, kLeftCentredSingle, text);
        } else {
            setInvoiceFont(p, 9, false);
            drawText(p, state.inset, H - 105, available, 25, kLeftWrap, label + first.join(separator));
            if (!second.isEmpty())
                drawText(p, state.inset, H - 78, available, 25, kLeftWrap, second.join(separator));
        }
    }

    setInvoiceFont(p, 9, false);
    drawText(p, W - 95, H - 99, 95, 25, kRightWrap, QStringLiteral("Seite %1").arg(state.pageCount));
}

// Prints free text line by line, so a long text can continue on the next page. Blank lines in the
// text are kept as empty steps.
void drawInvoiceTextBlock(InvoicePageState &state, const QString &text)
{
    if (text.trimmed().isEmpty())
        return;
    QPainter *p = state.painter;
    setInvoiceFont(p, 10, false);
    const int lineSpacing = p->fontMetrics().lineSpacing();
    const int step = std::max(lineSpacing + 3, 18);
    // The box is slightly taller than the step: a line spacing of 14 gives a step of 18 and a box
    // of 20. The test against bottom uses the box, so the last line on a page has its full height.
    const int box = std::max(lineSpacing + 5, 20);
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList parts = normalized.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    for (const QString &part : parts) {
        if (part.isEmpty()) {
            if (state.y + step > state.bottom)
                breakInvoicePage(state);
            state.y += step;
            continue;
        }
        // Wrapped 8 narrower than the box it is drawn in, which keeps drawText from wrapping a
        // finished line a second time.
        const QStringList lines = pdfTextLines(part, p->font(), state.writer, state.rightWidth - 8);
        for (const QString &line : lines) {
            if (state.y + box > state.bottom)
                breakInvoicePage(state);
            setInvoiceFont(p, 10, false);
            drawText(p, state.inset, state.y, state.rightWidth, box, kLeftWrap, line);
            state.y += step;
        }
    }
    state.y += 5;
}

// Only calculates and draws nothing: it passes the invoice's row measures to splitRowAtLines and
// rounds the resulting positions and heights to whole pixels.
QList<InvoiceRowChunk> chunkInvoiceRow(int lineCount, int y, int bottom, int step, int fontHeight,
                                       int freshTop)
{
    RowSplitMetrics metrics;
    metrics.step = step;
    metrics.padding = 18;
    metrics.firstMinimum = 44;
    // A font height of 18 gives 42 for a continued piece; at 16 or less the floor of 40 applies.
    metrics.laterMinimum = std::max(fontHeight + 24, 40);
    metrics.bottom = bottom;
    metrics.freshTop = freshTop;
    QList<InvoiceRowChunk> chunks;
    for (const RowChunk &chunk : splitRowAtLines(lineCount, y, metrics))
        chunks.append({chunk.breakBefore, chunk.first, chunk.firstLine, chunk.lineCount,
                       int(std::lround(chunk.y)), int(std::lround(chunk.height))});
    return chunks;
}

// Article number and discount are added as lines of their own, so they are wrapped and split
// across pages together with the description.
QString invoiceRowText(const InvoiceLine &line)
{
    QString text = line.description;
    // Pairs are replaced before single returns; the other way round, each "\r\n" would become two
    // line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!line.sku.isEmpty())
        text += QStringLiteral("\nArt.-Nr.: ") + line.sku;
    // The discount is in hundredths of a percent, so 1050 prints as 10,50 %.
    if (line.discount_bp >= 1)
        text +=
            QStringLiteral("\nRabatt: ") + germanNumber(line.discount_bp / 100.0, 2) + QStringLiteral(" %");
    return text;
}

// Adds one line to the totals and returns its net amount. For 2 × 10.00 with 10 % discount and 19
// % tax, net is 1800 cents, gross 2000, VAT 342 and the discount grows by 200. VAT is worked out
// per line and then summed, so the total equals the sum of the perRate entries. Calling it twice
// for a line counts that line twice.
qint64 addInvoiceLineAmounts(InvoiceTotals &totals, const InvoiceLine &line, qint64 *undiscounted)
{
    const qint64 net = lineNetCents(line.unit_price_cents, line.quantity, line.discount_bp);
    const qint64 gross = lineNetCents(line.unit_price_cents, line.quantity, 0);
    const qint64 vat = basisPointShare(net, line.tax_bp);
    totals.discount += gross - net;
    totals.net += net;
    totals.vat += vat;
    auto &rate = totals.perRate[line.tax_bp];
    rate.first += net;
    rate.second += vat;
    if (undiscounted)
        *undiscounted = gross;
    return net;
}

// Draws one item, in several pieces if it does not fit on the page. The amounts are handed in, so
// drawing does not touch the totals.
void drawInvoiceRow(InvoicePageState &state, const InvoiceLine &line, int position, qint64 net,
                    qint64 undiscounted)
{
    QPainter *p = state.painter;
    const int W = state.pageWidth;
    setInvoiceFont(p, 11, false);
    const int h = p->fontMetrics().height();
    const int step = std::max(h + 6, 22);
    const QStringList lines = pdfTextLines(invoiceRowText(line), p->font(), state.writer,
                                           std::max(state.rightWidth - 370 - 14, 50));

    // The split is planned for the whole row before anything is drawn, starting from the current
    // y. Its line numbers refer to the list wrapped above.
    const QList<InvoiceRowChunk> chunks = chunkInvoiceRow(int(lines.size()), state.y, state.bottom, step, h);
    for (qsizetype c = 0; c < chunks.size(); ++c) {
        const InvoiceRowChunk &chunk = chunks.at(c);
        if (chunk.breakBefore)
            breakInvoicePage(state);
        // Read after the possible break, which moves y to the top of the new page's rows.
        const int y = state.y;
        setInvoiceFont(p, 11, false);
        const int ascent = p->fontMetrics().ascent();
        // "12 (F.)" is wider than the column and wraps: a continued piece lets it use the row's
        // height so that the mark is not cut off.
        drawText(p, state.inset, y, 42, chunk.first ? 27 : std::max(27, chunk.height), kLeftWrap,
                 QString::number(position) + (chunk.first ? QString() : QStringLiteral(" (F.)")));
        // Each piece counts its own lines from 0, and firstLine leads back to the place in the
        // full list.
        for (int j = 0; j < chunk.lineCount; ++j) {
            const QString &text = lines.at(chunk.firstLine + j);
            if (!text.isEmpty())
                p->drawText(QPoint(state.inset + 48, y + 6 + ascent + step * j), text);
        }
        // Quantity and prices appear once, beside the first piece; continued pieces carry only the
        // position with its mark and the text.
        if (chunk.first) {
            const QString quantity =
                (germanNumber(line.quantity, 3) + QLatin1Char(' ') + line.unit).trimmed();
            p->setFont(pdfFontToFit(p->font(), quantity, state.writer, 96 - 3, kLabelMinimumPoints));
            drawText(p, W - 312, y, 96, 24, kRightSingle, quantity);
            setInvoiceFont(p, 11, false);
            drawAmount(p, W - 208, y, 92, 25, formatCentsDe(line.unit_price_cents));
            drawAmount(p, W - 108, y, 108, 25, formatCentsDe(net));
        }
        const bool last = c == chunks.size() - 1;
        // Shown near the foot of the last piece, because invoiceRowText puts the discount line
        // last. The value is negative: 1800 − 2000 = −200 cents.
        if (last && line.discount_bp > 0) {
            setInvoiceFont(p, 10, false);
            drawAmount(p, W - 108, y + chunk.height - step - 3, 108, std::max(h + 8, 24),
                       formatCentsDe(net - undiscounted));
        }
        state.y = y + chunk.height;
    }
    drawRule(state);
    state.y += 8;
}

// Draws the sums collected by addInvoiceLineAmounts, so it has to run after all lines were added.
void drawInvoiceTotals(InvoicePageState &state, const InvoiceTotals &totals)
{
    QPainter *p = state.painter;
    const int W = state.pageWidth;
    auto amountLine = [&](const QString &label, const QString &value, int boxHeight) {
        drawText(p, W - 285, state.y, 170, boxHeight, kLeftWrap, label);
        drawAmount(p, W - 110, state.y, 110, boxHeight, value);
    };

    // The block moves whole: a page holding only its last lines under an empty table head
    // would read as a second invoice.
    const int rates = state.smallBusiness ? 0 : int(totals.perRate.size());
    // Repeats the steps made below and has to change with them. A discount and two rates need 12 +
    // 24 + 26 + 46 + 34 = 142; without discount or rates it is 72, and the test then uses 78.
    const int needed = 12 + (totals.discount > 0 ? 24 : 0) + 26 + 23 * rates + 34;
    if (state.y + std::max(needed, 78) > state.bottom)
        breakInvoicePage(state);
    state.y += 12;
    if (totals.discount > 0) {
        setInvoiceFont(p, 11, false);
        amountLine(QStringLiteral("Nachlass gesamt:"), QStringLiteral("-") + formatCentsDe(totals.discount),
                   24);
        state.y += 24;
    }
    setInvoiceFont(p, 12, true);
    amountLine(state.smallBusiness ? QStringLiteral("Leistungsbetrag:") : QStringLiteral("Netto gesamt:"),
               formatCentsDe(totals.net), 24);
    state.y += 26;
    if (!state.smallBusiness) {
        // One line for each tax rate that occurred, including 0 %; the key 1900 prints as 19,00 %.
        for (auto it = totals.perRate.cbegin(); it != totals.perRate.cend(); ++it) {
            setInvoiceFont(p, 11, false);
            amountLine(QStringLiteral("USt. %1 %:").arg(germanNumber(it.key() / 100.0, 2)),
                       formatCentsDe(it.value().second), 24);
            state.y += 23;
        }
    }
    setInvoiceFont(p, 11, true);
    amountLine(QStringLiteral("Rechnungsbetrag:"), formatCentsDe(totals.net + totals.vat), 30);
    state.y += 34;
}

QString readProfileValue(const QString &connectionName, const QString &key)
{
    return companyProfileValue(connectionName, key);
}

// The order of the keys is their priority: the first value that is not empty wins, even if it
// holds only spaces. Without a match the result is an empty string.
QString readFirstProfileValue(const QString &connectionName, const QStringList &keys)
{
    for (const QString &key : keys) {
        const QString value = readProfileValue(connectionName, key);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}
