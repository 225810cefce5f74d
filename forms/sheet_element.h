#pragma once

// Elements of the designer's DIN-A4 sheet and the role vocabulary they share with the template
// files, the previews and the print renderers. The sheet counts 3 units per millimetre.

#include <QColor>
#include <QGraphicsItemGroup>
#include <QList>
#include <QString>

#include <functional>

class QGraphicsLineItem;
class QGraphicsPixmapItem;
class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsTextItem;

inline constexpr double kSheetUnitsPerMm = 3;
inline constexpr double kSheetWidthUnits = 630;
inline constexpr double kSheetHeightUnits = 891;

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
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
};

} // namespace TlLayout

// One role of the vocabulary. paletteLabel is empty for roles the palette does not offer.
struct FormRole
{
    QString key;
    QString paletteLabel;
    QString panelLabel;
    QString sampleText;
    double widthMm; // 0 for roles without a palette width
};

// Every known role, palette roles first in palette order.
const QList<FormRole> &formRoles();
// The 25 roles of the palette, in order.
QList<FormRole> paletteRoles();
// True for the roles the print renderers take over from a template.
bool isPrintRole(const QString &role);

bool isLineRole(const TlLayout::Element *element);
bool isLineRole(const QString &role);
QString roleLabel(const QString &role);
QString sampleTextForRole(const QString &role);
// Line thickness a new element of the role starts with.
double defaultLineThickness(const QString &role);
// Width of an element placed from the palette, before it is fitted into the printable width.
double paletteWidthForRole(const QString &role);

// Brings the element's child item up to date with its fields.
void createElementItems(TlLayout::Element *element);
// The first sheet element among the scene's selected items, or null.
TlLayout::Element *selectedElement(const QGraphicsScene *scene);
// The factory of sheet elements: builds one, draws it, adds it to the scene at the millimetre position
// (unclamped). It neither selects it nor sets its change callback.
TlLayout::Element *createSheetElement(QGraphicsScene *scene, const QString &role, double xMm, double yMm,
                                      double widthMm, double fontPt, bool bold);
// The elements of the scene in stacking order, which is the order they were added in.
QList<TlLayout::Element *> sheetElements(const QGraphicsScene *scene);
