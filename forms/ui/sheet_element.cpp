/*
 * Builds and redraws the items on the designer's sheet and converts them to and from the plain
 * values of template files. An element's public fields hold the truth; createElementItems draws
 * them into one child item chosen by role and has to run again after a field changes. Loading goes
 * from FormElementValues through createSheetElement and a second drawing pass, saving goes back
 * through elementValues to the JSON functions. Positions are millimetres in the values and sheet
 * units in the scene.
 */
#include "forms/ui/sheet_element.h"

#include "output/pdf_text.h"
#include "output/template_page.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace TlLayout {

Element::Element(const QString &roleKey) : role(roleKey), text(sampleTextForRole(roleKey))
{
    setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable |
             QGraphicsItem::ItemSendsGeometryChanges);
    // Elements share one z value, so their stacking follows the order they were added in.
    // sheetElements relies on this for its result.
    setZValue(3);
    // The group takes the clicks itself so the element moves as a whole.
    setHandlesChildEvents(true);
}

Element::~Element() = default;

void Element::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Stored before the base class handles the press, because the drag it starts changes pos().
    pressPosition = pos();
    QGraphicsItemGroup::mousePressEvent(event);
}

void Element::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsItemGroup::mouseReleaseEvent(event);
    // Compared after the base class has finished the move. An element dragged away and back to its
    // exact start counts as not moved, and a release without a recorded press reports nothing. The
    // stored position is cleared before the callback runs, so the callback never meets a stale
    // one.
    const bool moved = pressPosition && pos() != *pressPosition;
    pressPosition.reset();
    if (changeCallback && moved)
        changeCallback();
}

} // namespace TlLayout

namespace {

// Drawn when no logo can be loaded, so the element keeps an area that can be seen and clicked. It
// is scaled to the element's width like a real picture.
QImage logoPlaceholder()
{
    QImage image(300, 95, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(QStringLiteral("#eef1f6")));
    QPainter painter(&image);
    painter.setPen(QColor(QStringLiteral("#6f7783")));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("LOGO"));
    return image;
}

// A group keeps the bounds its children had when they joined it; taking the child out and in again
// makes outline, rubber band and alignment see the element as it is drawn now.
void refitGroup(TlLayout::Element *element, QGraphicsItem *child)
{
    element->removeFromGroup(child);
    element->addToGroup(child);
}

} // namespace

bool isLineRole(const TlLayout::Element *element)
{
    // A null element counts as no line; otherwise the overload for role keys decides.
    return element && isLineRole(element->role);
}

namespace {

// A column's head (its first line) wider than the column is set smaller instead of wrapping, on a
// line as high as at its full size: the column's sample rows stay beside those of the others.
void keepColumnHeadOnOneLine(QGraphicsTextItem *item, const QFont &font)
{
    QTextDocument *document = item->document();
    const QTextBlock head = document->firstBlock();
    // The document keeps its margin on both sides, so the text has less room than the item's
    // width.
    const qreal room = item->textWidth() - 2 * document->documentMargin();
    const QFont fitted = pdfFontToFit(font, head.text(), nullptr, room, kWholeTextMinimumPoints);
    if (fitted.pointSizeF() >= font.pointSizeF())
        return;
    // Wider than the room, the head wraps at its full size: its first line's advance is the others'.
    document->documentLayout()->documentSize();
    const QTextLayout *lines = head.layout();
    // If the head wrapped, the distance between its first two lines is the advance to keep. With a
    // single line there is no such distance, and the font's line spacing is used.
    const qreal lineHeight = lines && lines->lineCount() > 1 ? lines->lineAt(1).y() - lines->lineAt(0).y()
                                                             : QFontMetricsF(font).lineSpacing();
    QTextCursor cursor(head);
    // A block's length counts its separator too: for "Menge" it is 6, and the selection must end 5
    // characters after the start.
    cursor.setPosition(head.position() + head.length() - 1, QTextCursor::KeepAnchor);
    QTextCharFormat smaller;
    smaller.setFontPointSize(fitted.pointSizeF());
    cursor.mergeCharFormat(smaller);
    QTextBlockFormat line = head.blockFormat();
    // Without the fixed height the smaller head would take a lower line and pull the sample rows
    // below it upwards.
    line.setLineHeight(lineHeight, QTextBlockFormat::FixedHeight);
    cursor.setBlockFormat(line);
}

} // namespace

// The child item is created on the first call and only restyled on later ones, so repeated calls
// never pile up items. The group owns the child and deletes it with itself. Line roles and the
// logo have branches of their own; any other role is drawn as text.
void createElementItems(TlLayout::Element *element)
{
    if (!element)
        return;
    const double u = kSheetUnitsPerMm;
    if (isLineRole(element->role)) {
        QPen pen(element->color);
        // A pen of width 0 would be drawn by Qt as a hairline that ignores the zoom, hence the
        // lower limit. The default 0.5 mm gives 1.5 units.
        pen.setWidthF(std::max(element->line_thickness_mm * u, 0.1));
        // Flat ends keep the line exactly as long as the element is wide; the default square cap
        // would add half the pen width at each end.
        pen.setCapStyle(Qt::FlatCap);
        if (element->role == QLatin1String("rule_dashed"))
            pen.setStyle(Qt::DashLine);
        // At least 5 mm, or 15 units, is drawn so that a tiny or zero width still leaves something
        // to grab. The field itself is not changed.
        const double width = std::max(element->width_mm, 5.0) * u;
        if (element->role == QLatin1String("frame")) {
            if (!element->rectItem) {
                element->rectItem = new QGraphicsRectItem;
                element->addToGroup(element->rectItem);
            }
            element->rectItem->setPen(pen);
            element->rectItem->setBrush(Qt::NoBrush);
            element->rectItem->setRect(0, 0, width, std::max(element->height_mm, 5.0) * u);
            refitGroup(element, element->rectItem);
        } else {
            if (!element->lineItem) {
                element->lineItem = new QGraphicsLineItem;
                element->addToGroup(element->lineItem);
            }
            element->lineItem->setPen(pen);
            element->lineItem->setLine(0, 0, width, 0);
            refitGroup(element, element->lineItem);
        }
        return;
    }
    if (element->role == QLatin1String("logo")) {
        // Same path rule as the print renderer: local files only, relative ones in the templates folder.
        QImage picture = loadTemplateLogo(element->image);
        if (picture.isNull())
            picture = logoPlaceholder();
        // The lower limit of 30 units is 10 mm; the default width of 75 mm gives 225.
        const int width = std::max(30, static_cast<int>(element->width_mm * u));
        if (!element->pictureItem) {
            element->pictureItem = new QGraphicsPixmapItem;
            element->pictureItem->setTransformationMode(Qt::SmoothTransformation);
            element->addToGroup(element->pictureItem);
        }
        // A picture many times taller than wide would become gigabytes at the element's width; no
        // logo is shown taller than the sheet.
        const bool tallerThanSheet = double(picture.height()) * width > kSheetHeightUnits * picture.width();
        // The aspect ratio is worked out here, so the scaling below may ignore it. A picture of
        // 100 by 10000 pixels becomes 8 by 891, and the lower limit of 1 keeps an extremely narrow
        // one from ending up with no width.
        const QSize sheetHigh(std::max(1, int(picture.width() * kSheetHeightUnits / picture.height())),
                              int(kSheetHeightUnits));
        element->pictureItem->setPixmap(QPixmap::fromImage(
            tallerThanSheet ? picture.scaled(sheetHigh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            : picture.scaledToWidth(width, Qt::SmoothTransformation)));
        refitGroup(element, element->pictureItem);
        return;
    }
    if (!element->textItem) {
        element->textItem = new QGraphicsTextItem;
        element->addToGroup(element->textItem);
    }
    QFont font(element->font_family);
    font.setPointSizeF(element->font_pt);
    font.setWeight(element->bold ? QFont::Bold : QFont::Normal);
    font.setItalic(element->italic);
    font.setUnderline(element->underline);
    element->textItem->setFont(font);
    element->textItem->setDefaultTextColor(element->color);
    element->textItem->setPlainText(sheetPreviewText(element->text));
    element->textItem->setTextWidth(std::max(element->width_mm * u, 30.0));
    // Has to follow setPlainText and setTextWidth, because it measures the first line of the
    // current text against the current width.
    if (element->role.startsWith(QLatin1String("col_")))
        keepColumnHeadOnOneLine(element->textItem, font);
    refitGroup(element, element->textItem);
}

// The length is counted in UTF-16 units, and a text of exactly 20000 is still shown whole.
bool isCutOnSheet(const QString &text)
{
    return text.size() > kSheetTextPreviewChars;
}

QString sheetPreviewText(const QString &text)
{
    if (!isCutOnSheet(text))
        return text;
    // The number of units kept: 20000, or 19999 when the unit at index 19999 opens a surrogate
    // pair. The ellipsis comes on top of that.
    qsizetype length = kSheetTextPreviewChars;
    // Never split a surrogate pair.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length) + QStringLiteral("\u2026");
}

// Deletes the elements themselves, so pointers obtained earlier from sheetElements or
// selectedElement are dangling afterwards.
void clearSheet(QGraphicsScene *scene)
{
    if (!scene)
        return;
    // Removing a selected item reports a selection change each time; with thousands selected the
    // listeners would run thousands of times.
    scene->clearSelection();
    scene->clear();
}

// Qt returns selected items in no particular order. With several elements selected, a caller must
// not depend on which one comes back.
TlLayout::Element *selectedElement(const QGraphicsScene *scene)
{
    if (!scene)
        return nullptr;
    const QList<QGraphicsItem *> items = scene->selectedItems();
    for (QGraphicsItem *item : items) {
        if (auto *element = dynamic_cast<TlLayout::Element *>(item))
            return element;
    }
    return nullptr;
}

// The role supplies the sample text and the line thickness; the other fields not passed in keep
// their defaults. The scene takes ownership when there is one, while with a null scene the element
// belongs to the caller.
TlLayout::Element *createSheetElement(QGraphicsScene *scene, const QString &role, double xMm, double yMm,
                                      double widthMm, double fontPt, bool bold)
{
    auto *element = new TlLayout::Element(role);
    element->width_mm = widthMm;
    element->font_pt = fontPt;
    element->bold = bold;
    element->line_thickness_mm = defaultLineThickness(role);
    createElementItems(element);
    if (scene)
        scene->addItem(element);
    element->setPos(xMm * kSheetUnitsPerMm, yMm * kSheetUnitsPerMm);
    return element;
}

QList<TlLayout::Element *> sheetElements(const QGraphicsScene *scene)
{
    QList<TlLayout::Element *> result;
    if (!scene)
        return result;
    // The scene lists the children of groups as well, so the cast below is what leaves just the
    // elements.
    const QList<QGraphicsItem *> items = scene->items(Qt::AscendingOrder);
    for (QGraphicsItem *item : items) {
        if (auto *element = dynamic_cast<TlLayout::Element *>(item))
            result.append(element);
    }
    return result;
}

// Reverses the conversion of createSheetElement: an element at x = 60 units is stored at 20 mm.
// The element must not be null. The text is copied in full even where the sheet shows it cut.
FormElementValues elementValues(const TlLayout::Element *element)
{
    FormElementValues values;
    values.role = element->role;
    values.text = element->text;
    values.image = element->image;
    values.xMm = element->pos().x() / kSheetUnitsPerMm;
    values.yMm = element->pos().y() / kSheetUnitsPerMm;
    values.widthMm = element->width_mm;
    values.fontPt = element->font_pt;
    values.fontFamily = element->font_family;
    values.bold = element->bold;
    values.italic = element->italic;
    values.underline = element->underline;
    values.color = element->color;
    values.lineThicknessMm = element->line_thickness_mm;
    values.heightMm = element->height_mm;
    return values;
}

// createSheetElement has already drawn each element once, with the role's sample text and default
// look. The remaining fields are set afterwards, so the second createElementItems call is needed
// to make them visible. The line thickness from the file replaces the role's default here.
QList<TlLayout::Element *> placeTemplateElements(QGraphicsScene *scene,
                                                 const QList<FormElementValues> &values)
{
    QList<TlLayout::Element *> elements;
    for (const FormElementValues &value : values) {
        TlLayout::Element *element = createSheetElement(scene, value.role, value.xMm, value.yMm,
                                                        value.widthMm, value.fontPt, value.bold);
        element->text = value.text;
        element->image = value.image;
        element->font_family = value.fontFamily;
        element->italic = value.italic;
        element->underline = value.underline;
        element->color = value.color;
        element->line_thickness_mm = value.lineThicknessMm;
        element->height_mm = value.heightMm;
        createElementItems(element);
        elements.append(element);
    }
    return elements;
}

QJsonObject serializeElement(const TlLayout::Element *element)
{
    return serializeElement(elementValues(element));
}

// Items are written in the order of the list. Passing the result of sheetElements therefore keeps
// the stacking over a save and load, since placeTemplateElements adds them in file order.
QJsonObject designerTemplateJson(const FormTemplatePage &page, const QList<TlLayout::Element *> &elements)
{
    QList<FormElementValues> values;
    values.reserve(elements.size());
    for (const TlLayout::Element *element : elements)
        values.append(elementValues(element));
    return designerTemplateJson(page, values);
}
