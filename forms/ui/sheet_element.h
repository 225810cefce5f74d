#pragma once

// Elements of the designer's DIN-A4 sheet, and how they are written to and read from template
// files. The sheet counts 3 units per millimetre.

#include "forms/form_roles.h"
#include "forms/template_format.h"

#include <QColor>
#include <QGraphicsItemGroup>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

class QGraphicsLineItem;
class QGraphicsPixmapItem;
class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsTextItem;

inline constexpr double kSheetUnitsPerMm = 3;
inline constexpr double kSheetWidthUnits = 630;
inline constexpr double kSheetHeightUnits = 891;
// Longest text the sheet lays out: one unbroken text costs time that grows with the square of its
// length. A longer text is shown cut; the element keeps and saves it whole.
inline constexpr qsizetype kSheetTextPreviewChars = 20000;

namespace TlLayout {

class Element : public QGraphicsItemGroup
{
public:
    explicit Element(const QString &role);
    ~Element() override;

    QString role;
    QString text;
    QString image;
    double font_pt = 10;
    QString font_family = QStringLiteral("Arial");
    QColor color = QColor(QStringLiteral("#263b52"));
    QGraphicsTextItem *textItem = nullptr;
    QGraphicsPixmapItem *pictureItem = nullptr;
    QGraphicsLineItem *lineItem = nullptr;
    QGraphicsRectItem *rectItem = nullptr;
    double line_thickness_mm = 0.5;
    double height_mm = 25;
    double width_mm = 75;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::function<void()> changeCallback;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    // Calls the change callback when the press and release moved the element; a click only selects.
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    std::optional<QPointF> pressPosition; // while the mouse is down on the element
};

} // namespace TlLayout

bool isLineRole(const TlLayout::Element *element);

// Brings the element's child item up to date with its fields.
void createElementItems(TlLayout::Element *element);
// The text as the sheet and the property panel show it: whole up to the preview length, else cut
// there and marked with an ellipsis.
QString sheetPreviewText(const QString &text);
bool isCutOnSheet(const QString &text);
// Removes and deletes every item of the scene, with one selection change at most instead of one per
// selected item.
void clearSheet(QGraphicsScene *scene);
// The first sheet element among the scene's selected items, or null.
TlLayout::Element *selectedElement(const QGraphicsScene *scene);
// The factory of sheet elements: builds one, draws it, adds it to the scene at the millimetre position
// (unclamped). It neither selects it nor sets its change callback.
TlLayout::Element *createSheetElement(QGraphicsScene *scene, const QString &role, double xMm, double yMm,
                                      double widthMm, double fontPt, bool bold);
// The elements of the scene in stacking order, which is the order they were added in.
QList<TlLayout::Element *> sheetElements(const QGraphicsScene *scene);

// The element's values as a template file holds them, its position in millimetres.
FormElementValues elementValues(const TlLayout::Element *element);
// Puts the read elements on the scene through the element factory, in file order.
QList<TlLayout::Element *> placeTemplateElements(QGraphicsScene *scene,
                                                 const QList<FormElementValues> &values);
// One item of version 3 with all 14 keys.
QJsonObject serializeElement(const TlLayout::Element *element);
// The root of a version 3 file.
QJsonObject designerTemplateJson(const FormTemplatePage &page, const QList<TlLayout::Element *> &elements);
