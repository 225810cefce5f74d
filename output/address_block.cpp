#include "output/address_block.h"

#include "output/pdf_text.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace {

constexpr qreal kStepPoints = 0.5;

qreal shrunkSize(const QFont &font, qreal shrink)
{
    const qreal size = font.pointSizeF();
    return size <= kAddressMinimumPoints ? size : std::max(size - shrink, kAddressMinimumPoints);
}

// The block at the full sizes less shrink. designedTops keeps each line at its own place when the
// lines above leave room; breakWords lets a word wider than the box break, which otherwise makes
// the attempt fail.
QList<PlacedAddressLine> attempt(const QList<AddressLine> &lines, const QRectF &box, QPaintDevice *device,
                                 qreal shrink, bool designedTops, bool breakWords, bool *fits)
{
    QList<PlacedAddressLine> placed;
    *fits = true;
    qreal cursor = box.top();
    for (const AddressLine &line : lines) {
        QFont font = line.font;
        font.setPointSizeF(shrunkSize(line.font, shrink));
        const QFontMetricsF metrics(font, device);
        if (!breakWords && !pdfWordsFit(line.text, font, device, box.width()))
            *fits = false;
        qreal top = designedTops && line.top >= 0 ? std::max(line.top, cursor) : cursor;
        for (const QString &wrapped : pdfTextLines(line.text, font, device, box.width())) {
            placed.append({wrapped, font, QRectF(box.left(), top, box.width(), metrics.height())});
            top += metrics.lineSpacing();
        }
        cursor = top;
    }
    if (!placed.isEmpty() && placed.last().rect.bottom() > box.bottom() + 0.01)
        *fits = false;
    return placed;
}

} // namespace

QList<PlacedAddressLine> layOutAddressBlock(const QList<AddressLine> &lines, const QRectF &box,
                                            QPaintDevice *device)
{
    qreal largest = 0;
    bool designed = false;
    for (const AddressLine &line : lines) {
        largest = std::max(largest, line.font.pointSizeF());
        designed = designed || line.top >= 0;
    }
    const qreal fullShrink = std::max<qreal>(0, largest - kAddressMinimumPoints);
    bool fits = false;
    for (qreal shrink = 0; shrink <= fullShrink + 1e-9; shrink += kStepPoints) {
        // At its own places first; packed when those leave too little room.
        if (designed) {
            const QList<PlacedAddressLine> placed = attempt(lines, box, device, shrink, true, false, &fits);
            if (fits)
                return placed;
        }
        const QList<PlacedAddressLine> placed = attempt(lines, box, device, shrink, false, false, &fits);
        if (fits)
            return placed;
    }

    // At the smallest size a word too wide breaks; lines below the box are left out and the last one
    // shown says so.
    QList<PlacedAddressLine> placed = attempt(lines, box, device, fullShrink, false, true, &fits);
    if (fits)
        return placed;
    qsizetype kept = 0;
    while (kept < placed.size() && placed.at(kept).rect.bottom() <= box.bottom() + 0.01)
        ++kept;
    placed = placed.mid(0, std::max<qsizetype>(kept, 1));
    PlacedAddressLine &last = placed.last();
    const QFontMetricsF metrics(last.font, device);
    const QString ellipsis(QChar(0x2026));
    QString text = last.text;
    while (!text.isEmpty() && metrics.horizontalAdvance(text + ellipsis) > box.width())
        text.chop(1);
    last.text = text.trimmed() + ellipsis;
    return placed;
}

void drawAddressBlock(QPainter *painter, const QList<AddressLine> &lines, const QRectF &box)
{
    for (const PlacedAddressLine &line : layOutAddressBlock(lines, box, painter->device())) {
        if (line.text.isEmpty())
            continue;
        painter->setFont(line.font);
        const qreal ascent = QFontMetricsF(line.font, painter->device()).ascent();
        painter->drawText(QPointF(line.rect.left(), line.rect.top() + ascent), line.text);
    }
}
