#pragma once

// The recipient block of a letter, shared by every printout with a window-envelope address: each
// line wraps inside the box and moves the lines below it down; the block ends at the box's bottom,
// 90 mm from the sheet's top edge (the foot of the DIN 5008 address field). A block that would end
// lower is set smaller, down to 7 pt; what still does not fit ends in "…" instead of being drawn
// over the next line or below the field.

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

class QPaintDevice;
class QPainter;

inline constexpr double kAddressFieldBottomMm = 90;
inline constexpr double kAddressMinimumPoints = 7;

struct AddressLine
{
    QString text;
    QFont font;     // at its full size, in points
    qreal top = -1; // its place when the lines above leave room; below 0: right under them
};

// One drawn line of the block; rect is its box in device coordinates.
struct PlacedAddressLine
{
    QString text;
    QFont font;
    QRectF rect;
};

// The block laid out in the box (device coordinates of the device it is drawn on).
QList<PlacedAddressLine> layOutAddressBlock(const QList<AddressLine> &lines, const QRectF &box,
                                            QPaintDevice *device);
// Lays the block out and draws it with the painter's pen.
void drawAddressBlock(QPainter *painter, const QList<AddressLine> &lines, const QRectF &box);
