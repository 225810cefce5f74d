#pragma once

// The designer's sheet view: the grey desk with the white A4 sheet, the layout aids over the elements,
// and drops of palette entries; the palette that starts those drags.

#include <QGraphicsView>
#include <QImage>
#include <QListWidget>
#include <QPointF>
#include <QString>

#include <functional>

class QPainter;

// Drag format of palette entries; the data is the role key in UTF-8.
inline constexpr const char *kFormElementMimeType = "application/x-lum-form-element";

// Paints margin frame, rulers, fold and punch marks and the address window in sheet units (3 per mm)
// on the painter as it is; its state is restored afterwards.
void drawLayoutAids(QPainter *painter, double leftMm, double rightMm, double topMm, double bottomMm,
                    bool foldMarks, bool addressWindow);

class TlFormDropView : public QGraphicsView
{
public:
    explicit TlFormDropView(QGraphicsScene *scene, QWidget *parent = nullptr);
    ~TlFormDropView() override;

    std::function<void(const QString &role, const QPointF &scenePoint)> dropCallback;
    double marginLeftMm = 20;
    double marginRightMm = 20;
    double marginTopMm = 15;
    double marginBottomMm = 15;
    bool showGuides = true;
    bool showFoldMarks = true;
    bool showAddressWindow = true;

    // The desk, the sheet with its elements and the aids as the view shows them, one pixel a unit,
    // on the rectangle (-35, -35, 700, 961) around the sheet.
    QImage paintSheetImage();

    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;
};

class TlFormElementPalette : public QListWidget
{
public:
    explicit TlFormElementPalette(QWidget *parent = nullptr);
    ~TlFormElementPalette() override;

    // The 25 palette entries with their role keys as user-role data.
    void fillWithRoles();
    // Data a drag of the current entry carries; null when there is no entry or its role is empty.
    QMimeData *dragData() const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
};
