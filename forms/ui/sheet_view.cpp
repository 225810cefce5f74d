/*
 * Paints the designer's sheet with its guides and brings new elements onto it by drag and drop. A
 * drag starts in the palette with the entry's role key as its data; the view takes that format
 * itself and leaves other drags to the base class. On a drop it only hands role and scene point to
 * dropCallback, which has to create the element. Painting runs background, scene items,
 * foreground, and paintSheetImage repeats that order on an image.
 */
#include "forms/ui/sheet_view.h"

#include "forms/ui/sheet_element.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPen>

namespace {

const QRectF kSheetRect(0, 0, kSheetWidthUnits, kSheetHeightUnits);

QPen aidPen(const QColor &color, int width, Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(color, width, style);
    // One or two pixels at every zoom.
    pen.setCosmetic(true);
    return pen;
}

bool hasFormElement(const QMimeData *data)
{
    return data && data->hasFormat(QString::fromLatin1(kFormElementMimeType));
}

} // namespace

void drawLayoutAids(QPainter *painter, double leftMm, double rightMm, double topMm, double bottomMm,
                    bool foldMarks, bool addressWindow)
{
    if (!painter)
        return;
    const double u = kSheetUnitsPerMm;
    painter->save();
    painter->setBrush(Qt::NoBrush);

    painter->setPen(aidPen(QColor(90, 108, 130), 1));
    // Moved in by half a unit so that at one pixel a unit the line lies inside the sheet's edge.
    painter->drawRect(kSheetRect.adjusted(0.5, 0.5, -0.5, -0.5));

    painter->setPen(aidPen(QColor(52, 121, 204), 1, Qt::DashLine));
    // With the default margins of 20, 20, 15 and 15 mm the frame starts at (60, 45) and measures
    // 510 by 801 units.
    painter->drawRect(
        QRectF(leftMm * u, topMm * u, (210 - leftMm - rightMm) * u, (297 - topMm - bottomMm) * u));

    painter->setPen(aidPen(QColor(133, 143, 155), 1));
    QFont font = painter->font();
    font.setPixelSize(9);
    painter->setFont(font);
    // Ticks stand 10 mm apart on both edges. Each fifth one is longer and numbered in centimetres:
    // 50 mm lies at x = 150 and reads "5".
    for (int mm = 10; mm <= 200; mm += 10) {
        const double x = mm * u;
        const double tick = mm % 50 == 0 ? 9 : 4;
        painter->drawLine(QPointF(x, 0), QPointF(x, tick));
        painter->drawLine(QPointF(x, kSheetHeightUnits), QPointF(x, kSheetHeightUnits - tick));
        if (mm % 50 == 0)
            painter->drawText(QRectF(x - 14, 10, 28, 13), Qt::AlignCenter, QString::number(mm / 10));
    }
    for (int mm = 10; mm <= 290; mm += 10) {
        const double y = mm * u;
        const double tick = mm % 50 == 0 ? 9 : 4;
        painter->drawLine(QPointF(0, y), QPointF(tick, y));
        painter->drawLine(QPointF(kSheetWidthUnits, y), QPointF(kSheetWidthUnits - tick, y));
        if (mm % 50 == 0)
            painter->drawText(QRectF(10, y - 7, 20, 14), Qt::AlignLeft | Qt::AlignVCenter,
                              QString::number(mm / 10));
    }

    if (foldMarks) {
        painter->setPen(aidPen(QColor(175, 80, 55), 2));
        // The fold marks lie at 105 and 210 mm from the top; the shorter punch mark below them is
        // at 445.5, half the sheet's height.
        for (const double y : {315.0, 630.0}) {
            painter->drawLine(QPointF(0, y), QPointF(27, y));
            painter->drawLine(QPointF(603, y), QPointF(kSheetWidthUnits, y));
        }
        painter->drawLine(QPointF(0, 445.5), QPointF(12, 445.5));
    }
    if (addressWindow) {
        painter->setPen(aidPen(QColor(39, 145, 111), 2, Qt::DashLine));
        // In millimetres the window starts 20 from the left and 45 from the top and measures 90 by
        // 45.
        painter->drawRect(QRectF(60, 135, 270, 135));
    }
    painter->restore();
}

TlFormDropView::TlFormDropView(QGraphicsScene *scene, QWidget *parent) : QGraphicsView(scene, parent)
{
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

TlFormDropView::~TlFormDropView() = default;

QImage TlFormDropView::paintSheetImage()
{
    // Leaves 35 units of desk around the sheet. The translation below moves the sheet's corner
    // from (0, 0) to pixel (35, 35).
    const QRectF area(-35, -35, 700, 961);
    QImage image(area.size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-area.topLeft());
    drawBackground(&painter, area);
    // Source and target are the same rectangle, which keeps the scale at 1. Without them render
    // would fit the scene's own bounds to the whole image.
    if (scene())
        scene()->render(&painter, kSheetRect, kSheetRect);
    drawForeground(&painter, area);
    return image;
}

void TlFormDropView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!hasFormElement(event->mimeData())) {
        QGraphicsView::dragEnterEvent(event);
        return;
    }
    // The base class would offer the drag to the items of the scene; accepting it here makes the
    // whole view a target.
    event->acceptProposedAction();
}

void TlFormDropView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!hasFormElement(event->mimeData())) {
        QGraphicsView::dragMoveEvent(event);
        return;
    }
    // Accepting on entry is not enough, since the base class's move handler asks the scene's items
    // again and could turn the drag down.
    event->acceptProposedAction();
}

void TlFormDropView::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!hasFormElement(data)) {
        QGraphicsView::dropEvent(event);
        return;
    }
    const QString role = QString::fromUtf8(data->data(QString::fromLatin1(kFormElementMimeType)));
    // Without a callback or with an empty role the drop is ignored. mapToScene takes zoom and
    // scroll position into account, but the point may lie outside the sheet, because it is passed
    // on unclamped.
    if (dropCallback && !role.isEmpty()) {
        dropCallback(role, mapToScene(event->position().toPoint()));
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

// The order matters: desk, then the shadow offset by (5, 6), then the white sheet covering all of
// the shadow but its right and lower edge.
void TlFormDropView::drawBackground(QPainter *painter, const QRectF &rect)
{
    painter->fillRect(rect, QColor(210, 216, 225));
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(160, 168, 178, 105));
    painter->drawRect(kSheetRect.translated(5, 6));
    painter->setBrush(Qt::white);
    painter->drawRect(kSheetRect);
    QPen outline(QColor(100, 114, 130));
    outline.setCosmetic(true);
    outline.setWidth(1);
    painter->setPen(outline);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(kSheetRect);
    painter->restore();
}

// Runs after the items are painted, so the guides stay visible on top of the elements.
void TlFormDropView::drawForeground(QPainter *painter, const QRectF &rect)
{
    QGraphicsView::drawForeground(painter, rect);
    if (showGuides)
        drawLayoutAids(painter, marginLeftMm, marginRightMm, marginTopMm, marginBottomMm, showFoldMarks,
                       showAddressWindow);
}

TlFormElementPalette::TlFormElementPalette(QWidget *parent) : QListWidget(parent) {}

TlFormElementPalette::~TlFormElementPalette() = default;

// Clearing first lets this be called again without doubling the entries. The role key travels as
// item data, so the label can be any text.
void TlFormElementPalette::fillWithRoles()
{
    clear();
    for (const FormRole &role : paletteRoles()) {
        auto *item = new QListWidgetItem(role.paletteLabel, this);
        item->setData(Qt::UserRole, role.key);
    }
}

// The returned object belongs to the caller until it is handed to a QDrag.
QMimeData *TlFormElementPalette::dragData() const
{
    const QListWidgetItem *item = currentItem();
    if (!item)
        return nullptr;
    const QString role = item->data(Qt::UserRole).toString();
    if (role.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(kFormElementMimeType), role.toUtf8());
    return data;
}

// Replaces the list's own drag, which would carry the item model's format instead of the role key.
// The QDrag takes over the data, and exec returns when the drag has ended.
void TlFormElementPalette::startDrag(Qt::DropActions)
{
    QMimeData *data = dragData();
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}
