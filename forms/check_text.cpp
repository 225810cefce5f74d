#include "forms/check_text.h"

#include <QFont>
#include <QJsonValue>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRectF>

#include <algorithm>
#include <cmath>

int checkFontPixelSize(double pt)
{
    // std::round rounds halves away from zero.
    return std::max(2, int(std::round(pt * 25.4 / 72.0)));
}

QFont checkFont(const QString &family, int pixelSize, bool bold)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    // At a few pixels per letter hinted advances would round to whole millimetres; unhinted ones keep
    // the letters where the font puts them.
    font.setHintingPreference(QFont::PreferNoHinting);
    // Liberation Sans, the Linux stand-in of Arial, joins "ti" and "fi" into ligatures that the PDF's
    // text layer loses; a tiny spacing keeps them apart without being seen.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0 / 64);
    return font;
}

void setCheckFont(QPainter *painter, int pixelSize, bool bold)
{
    painter->setFont(checkFont(QStringLiteral("Arial"), pixelSize, bold));
}

void drawCheckText(QPainter *painter, double x, double y, double width, double height, const QString &text,
                   int pixelSize, bool bold, Qt::Alignment alignment)
{
    setCheckFont(painter, pixelSize, bold);
    painter->setPen(QColor(QStringLiteral("#24374d")));
    painter->drawText(QRectF(x, y, width, height), int(alignment | Qt::AlignTop | Qt::TextWordWrap), text);
}

void drawTextCell(QPainter *painter, double x, double y, double width, double height, const QString &text,
                  double pt, bool bold, Qt::Alignment alignment)
{
    drawCheckText(painter, x, y, width, height, text, checkFontPixelSize(pt), bold, alignment);
}

void setUpCheckWriter(QPdfWriter &writer, const QString &title, const QString &creator)
{
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Portrait);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    writer.setResolution(150);
    writer.setTitle(title);
    writer.setCreator(creator);
}

void scaleToMillimetres(QPainter *painter, const QPdfWriter &writer)
{
    const double factor = writer.resolution() / 25.4;
    painter->scale(factor, factor);
}

QStringList wrapByCharacters(const QString &text, int limit)
{
    QStringList lines;
    const QStringList parts = text.split(QLatin1Char('\n'));
    for (const QString &part : parts) {
        QString rest = part;
        while (rest.size() > limit) {
            const qsizetype blank = rest.lastIndexOf(QLatin1Char(' '), limit);
            const qsizetype cut = (blank < 0 || blank < limit / 2) ? limit : blank;
            lines << rest.left(cut).trimmed();
            rest = rest.mid(cut).trimmed();
        }
        lines << rest;
    }
    return lines;
}

double itemNumber(const QJsonObject &item, const QString &key, double fallback)
{
    const QJsonValue value = item.value(key);
    return value.isDouble() ? value.toDouble() : fallback;
}

double clampTo(double value, double lower, double upper)
{
    return std::max(lower, std::min(upper, value));
}
