#pragma once

// Text drawing and wrapping shared by the form check renderers. Their painters are scaled so that
// one unit is one millimetre; font sizes are set as pixel sizes in those units.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <Qt>

class QFont;
class QPainter;
class QPdfWriter;

// Pixel size (whole millimetres) of a point size: max(2, round(pt × 25.4 / 72)), half away from zero.
int checkFontPixelSize(double pt);

// A font at a pixel size, weight 700 or 400.
QFont checkFont(const QString &family, int pixelSize, bool bold);
// Arial through checkFont on the painter.
void setCheckFont(QPainter *painter, int pixelSize, bool bold);

// Text in pen "#24374d" at a pixel size, word-wrapped and top-aligned in the box; alignment is
// Qt::AlignLeft or Qt::AlignRight. Text that does not fit is cut at the box.
void drawCheckText(QPainter *painter, double x, double y, double width, double height, const QString &text,
                   int pixelSize, bool bold, Qt::Alignment alignment);
// The same with a point size through the pixel rule.
void drawTextCell(QPainter *painter, double x, double y, double width, double height, const QString &text,
                  double pt, bool bold, Qt::Alignment alignment);

// A4 portrait, no margins, 150 dpi, with title and creator.
void setUpCheckWriter(QPdfWriter &writer, const QString &title, const QString &creator);
// Scales an active painter on that writer to millimetres.
void scaleToMillimetres(QPainter *painter, const QPdfWriter &writer);

// Splits at line feeds (empty parts stay empty lines) and cuts every part longer than limit
// characters: at the last blank at or before position limit, unless there is none or it lies before
// limit / 2, in which case the cut is hard at limit. Pieces are trimmed. Never returns an empty list.
QStringList wrapByCharacters(const QString &text, int limit);

// A number key of a template item; a missing key or a value that is no number gives the fallback.
double itemNumber(const QJsonObject &item, const QString &key, double fallback);
// Limited to the upper bound first, then raised to the lower one.
double clampTo(double value, double lower, double upper);
