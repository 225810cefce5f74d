/*
 * Checks how a form sheet is built, drawn and handled: role names and sample texts, the graphics
 * items behind an element, placeholder and scaled pictures, selection, drag and drop, and the
 * painted layout aids. The element tests create an element on a scene of their own, change its
 * fields, call createElementItems to redraw it and then look at the resulting items. Expected
 * positions follow from a scale of 3 scene units per millimetre, so the A4 sheet is 630 x 891
 * units. Painted output is checked by counting coloured pixels in small areas around the expected
 * spot.
 */
#include "forms/ui/sheet_element.h"
#include "forms/ui/sheet_view.h"
#include "tests/support/test_env.h"

#include <QDropEvent>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QImage>
#include <QMimeData>
#include <QPainter>

namespace {

// Counts the pixels in area that match the colour exactly. bottom() and right() of a QRect are the
// last row and column inside it, hence the <= in both loops: QRect(29, 1, 3, 3) covers x 29 to 31
// and y 1 to 3. rgb() leaves out alpha, while a pixel blended by antialiasing does not count.
int countColor(const QImage &image, const QRect &area, const QColor &color)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y).rgb() == color.rgb())
                ++count;
    return count;
}

// Draws the aids alone on a white sheet, one pixel per scene unit and without the border that
// PaintedView adds. The margins are 20 mm at the sides and 15 mm at top and bottom, which fixes
// where layoutAidsPixels looks for the margin frame.
QImage aidsImage(bool foldMarks, bool addressWindow)
{
    QImage image(630, 891, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawLayoutAids(&painter, 20, 20, 15, 15, foldMarks, addressWindow);
    return image;
}

// Paints the desk, the sheet and the aids as the view does, on the scene rectangle around the sheet.
class PaintedView : public TlFormDropView
{
public:
    using TlFormDropView::TlFormDropView;
    // Calls the two paint hooks directly, background before foreground, so items of the scene do
    // not appear. The picture is the sheet plus a border of 35 on each side, and translate puts
    // the sheet's origin at pixel (35, 35); scene point (300, 400) is therefore pixel (335, 435).
    QImage paint()
    {
        QImage image(700, 961, QImage::Format_ARGB32);
        // Black is neither the desk nor the sheet colour, so a checked spot that the view leaves
        // unpainted fails.
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.translate(35, 35);
        const QRectF exposed(-35, -35, 700, 961);
        drawBackground(&painter, exposed);
        drawForeground(&painter, exposed);
        return image;
    }
};

} // namespace

class TestSheet : public QObject
{
    Q_OBJECT

private slots:
    void roleVocabulary();
    // Qt Test finds this table by its name and runs elementKinds once for each row of it.
    void elementKinds_data();
    void elementKinds();
    void minimumDrawnSizes();
    void logoPlaceholder();
    void boldRedrawKeepsTextItem();
    void selectionAndCallback();
    void drops();
    void paletteDragData();
    void layoutAidsPixels();
    void viewPaintsDeskAndSheet();
};

void TestSheet::roleVocabulary()
{
    // Adding or moving a role changes this count, and also the rows that paletteDragData addresses
    // by number.
    QCOMPARE(paletteRoles().size(), 25);
    QCOMPARE(paletteRoles().first().paletteLabel, QStringLiteral("Firmenname"));
    QCOMPARE(paletteRoles().last().key, QStringLiteral("frame"));
    QCOMPARE(roleLabel(QStringLiteral("heading")), QStringLiteral("Titel"));
    // An unknown key is no error; it gets the label of the free text role.
    QCOMPARE(roleLabel(QStringLiteral("gibt_es_nicht")), QStringLiteral("Freier Text"));
    QCOMPARE(sampleTextForRole(QStringLiteral("recipient")),
             QStringLiteral("Max Mustermann\nMusterstraße 12\n48143 Münster"));
    // Pictures and lines have no sample of their own and fall back to the free text one.
    QCOMPARE(sampleTextForRole(QStringLiteral("logo")), QStringLiteral("Freier Text"));
    QCOMPARE(sampleTextForRole(QStringLiteral("rule_thin")), QStringLiteral("Freier Text"));
    QVERIFY(isPrintRole(QStringLiteral("sum_gross")));
    QVERIFY(!isPrintRole(QStringLiteral("company_name")));
    int printRoles = 0;
    for (const FormRole &role : formRoles())
        printRoles += isPrintRole(role.key) ? 1 : 0;
    // The total catches a role that changes sides even while the two examples above still hold.
    QCOMPARE(printRoles, 18);
    QCOMPARE(paletteWidthForRole(QStringLiteral("bank")), 175.0);
    QCOMPARE(paletteWidthForRole(QStringLiteral("rule_dashed")), 160.0);
}

void TestSheet::elementKinds_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("kind");
    // Millimetres. elementKinds expects three times this as pen width, so 0.25 becomes a pen of
    // 0.75 units.
    QTest::addColumn<double>("thickness");
    QTest::newRow("text") << QStringLiteral("sender") << QStringLiteral("text") << 0.5;
    QTest::newRow("unknown") << QStringLiteral("was_anderes") << QStringLiteral("text") << 0.5;
    // Keys are matched with their case, so this one and the next make ordinary text elements
    // instead of a picture and a line.
    QTest::newRow("Logo upper case") << QStringLiteral("Logo") << QStringLiteral("text") << 0.5;
    QTest::newRow("Rule_thin upper case") << QStringLiteral("Rule_thin") << QStringLiteral("text") << 0.5;
    QTest::newRow("logo") << QStringLiteral("logo") << QStringLiteral("picture") << 0.5;
    QTest::newRow("rule_thin") << QStringLiteral("rule_thin") << QStringLiteral("line") << 0.25;
    QTest::newRow("rule_thick") << QStringLiteral("rule_thick") << QStringLiteral("line") << 1.0;
    QTest::newRow("rule_dashed") << QStringLiteral("rule_dashed") << QStringLiteral("line") << 0.5;
    QTest::newRow("frame") << QStringLiteral("frame") << QStringLiteral("rect") << 0.5;
}

void TestSheet::elementKinds()
{
    QFETCH(QString, role);
    QFETCH(QString, kind);
    QFETCH(double, thickness);
    QGraphicsScene scene;
    TlLayout::Element *element = createSheetElement(&scene, role, 10, 20, 85, 10, false);
    // 10 and 20 mm times 3 units.
    QCOMPARE(element->pos(), QPointF(30, 60));
    QCOMPARE(element->zValue(), 3.0);
    QVERIFY(element->flags() & QGraphicsItem::ItemIsMovable);
    QCOMPARE(element->line_thickness_mm, thickness);
    // Together these four checks demand exactly one kind of child item: the one the row names is
    // set and the other three are null.
    QCOMPARE(element->textItem != nullptr, kind == QLatin1String("text"));
    QCOMPARE(element->pictureItem != nullptr, kind == QLatin1String("picture"));
    QCOMPARE(element->lineItem != nullptr, kind == QLatin1String("line"));
    QCOMPARE(element->rectItem != nullptr, kind == QLatin1String("rect"));
    if (element->textItem)
        QCOMPARE(element->textItem->toPlainText(), sampleTextForRole(role));
    if (element->lineItem) {
        QCOMPARE(element->lineItem->pen().widthF(), thickness * 3);
        QCOMPARE(element->lineItem->pen().style(),
                 role == QLatin1String("rule_dashed") ? Qt::DashLine : Qt::SolidLine);
    }
}

void TestSheet::minimumDrawnSizes()
{
    QGraphicsScene scene;
    TlLayout::Element *rule = createSheetElement(&scene, QStringLiteral("rule_medium"), 0, 0, 2, 10, false);
    // The lower bounds apply to what is drawn. A width of 2 mm would give 6 units, and the line is
    // drawn 15 long.
    QCOMPARE(rule->lineItem->line().length(), 15.0);
    // The new value reaches the pen through createElementItems. Qt treats a pen width of 0 as
    // cosmetic, one pixel wide at any zoom; the element gets 0.1 instead.
    rule->line_thickness_mm = 0;
    createElementItems(rule);
    QCOMPARE(rule->lineItem->pen().widthF(), 0.1);

    TlLayout::Element *frame = createSheetElement(&scene, QStringLiteral("frame"), 0, 0, 3, 10, false);
    frame->height_mm = 2;
    createElementItems(frame);
    // 3 x 2 mm would be 9 x 6 units, and both sides are raised to 15. The fields checked next keep
    // 3 and 2, so drawing does not alter the element's own measures.
    QCOMPARE(frame->rectItem->rect(), QRectF(0, 0, 15, 15));
    QCOMPARE(frame->width_mm, 3.0);
    QCOMPARE(frame->height_mm, 2.0);

    TlLayout::Element *text = createSheetElement(&scene, QStringLiteral("custom"), 0, 0, 5, 10, false);
    // Text has a higher bound than lines and frames: 5 mm would wrap at 15 units and wraps at 30.
    QCOMPARE(text->textItem->textWidth(), 30.0);
}

void TestSheet::logoPlaceholder()
{
    QGraphicsScene scene;
    TlLayout::Element *logo = createSheetElement(&scene, QStringLiteral("logo"), 0, 0, 85, 10, false);
    // There is no file at this path, so a placeholder is drawn at the element's width, 85 mm x 3 =
    // 255.
    logo->image = TlTest::environmentRoot() + QStringLiteral("/gibt_es_nicht.png");
    createElementItems(logo);
    const QImage picture = logo->pictureItem->pixmap().toImage();
    QCOMPARE(picture.width(), 255);
    QCOMPARE(picture.pixelColor(2, 2).name(), QStringLiteral("#eef1f6"));

    // A URL is never loaded, not even from a file that exists.
    QImage real(40, 20, QImage::Format_RGB32);
    real.fill(Qt::red);
    const QString path = TlTest::environmentRoot() + QStringLiteral("/logo.png");
    QVERIFY(real.save(path));
    logo->image = QStringLiteral("file://") + path;
    logo->width_mm = 5;
    createElementItems(logo);
    QCOMPARE(logo->pictureItem->pixmap().width(), 30);
    QCOMPARE(logo->pictureItem->pixmap().toImage().pixelColor(2, 2).name(), QStringLiteral("#eef1f6"));

    logo->image = path;
    logo->width_mm = 20;
    createElementItems(logo);
    // Proportions are kept: 20 mm gives a width of 60, and the 40 x 20 picture becomes 60 x 30.
    QCOMPARE(logo->pictureItem->pixmap().width(), 60);
    QCOMPARE(logo->pictureItem->pixmap().height(), 30);
    QCOMPARE(logo->pictureItem->pixmap().toImage().pixelColor(5, 5).name(), QStringLiteral("#ff0000"));

    // A sliver picture from a foreign template is not blown up to millions of rows.
    QImage sliver(1, 60000, QImage::Format_RGB32);
    sliver.fill(Qt::red);
    QVERIFY(sliver.save(path));
    // The path is unchanged but its content is new, so the redraw has to read the file again.
    // Scaled to a width of 60, the picture would have 60 x 60000 = 3,600,000 rows; its height
    // stops at that of the sheet.
    createElementItems(logo);
    QCOMPARE(logo->pictureItem->pixmap().height(), int(kSheetHeightUnits));
    QVERIFY(logo->pictureItem->pixmap().width() <= 60);
}

void TestSheet::boldRedrawKeepsTextItem()
{
    QGraphicsScene scene;
    TlLayout::Element *text = createSheetElement(&scene, QStringLiteral("heading"), 0, 0, 85, 16, true);
    QGraphicsTextItem *item = text->textItem;
    QCOMPARE(item->font().weight(), QFont::Bold);
    text->bold = false;
    createElementItems(text);
    // Identity is checked before item is used again, because the pointer could dangle if the
    // redraw had replaced the text item. The single child counted at the end shows that no second
    // item was stacked on the first.
    QCOMPARE(text->textItem, item);
    QCOMPARE(item->font().weight(), QFont::Normal);
    QCOMPARE(text->childItems().size(), 1);
}

void TestSheet::selectionAndCallback()
{
    QGraphicsScene scene;
    QVERIFY(!selectedElement(&scene));
    // A selected item of another type counts as no element. It stays selected below, so the
    // element then has to be found in a mixed selection.
    auto *other = scene.addRect(0, 0, 10, 10);
    other->setFlag(QGraphicsItem::ItemIsSelectable);
    other->setSelected(true);
    QVERIFY(!selectedElement(&scene));
    TlLayout::Element *element = createSheetElement(&scene, QStringLiteral("custom"), 0, 0, 85, 10, false);
    element->setSelected(true);
    QCOMPARE(selectedElement(&scene), element);

    // A press and release that leave the element where it was only select it; one that moved it
    // reports the change.
    int calls = 0;
    element->changeCallback = [&calls] { ++calls; };
    // Sends the mouse events straight to the element, with no view in between. moveBy takes the
    // place of the drag, as no move event is sent, so only the position differs between press and
    // release.
    const auto pressAndRelease = [&](const QPointF &moveBy) {
        QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
        press.setButton(Qt::LeftButton);
        scene.sendEvent(element, &press);
        element->moveBy(moveBy.x(), moveBy.y());
        QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
        release.setButton(Qt::LeftButton);
        scene.sendEvent(element, &release);
    };
    pressAndRelease(QPointF(0, 0));
    QCOMPARE(calls, 0);
    pressAndRelease(QPointF(15, 0));
    QCOMPARE(calls, 1);
}

void TestSheet::drops()
{
    QGraphicsScene scene(0, 0, 630, 891);
    TlFormDropView view(&scene);
    view.resize(400, 500);
    QStringList roles;
    QPointF lastPoint;
    view.dropCallback = [&](const QString &role, const QPointF &point) {
        roles << role;
        lastPoint = point;
    };

    // Plain text is ignored even if it spells a valid role; the role has to arrive under the form
    // element's own MIME type.
    QMimeData foreign;
    foreign.setText(QStringLiteral("sender"));
    QDropEvent foreignDrop(QPointF(10, 10), Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    view.dropEvent(&foreignDrop);
    QVERIFY(roles.isEmpty());

    QMimeData empty;
    empty.setData(QString::fromLatin1(kFormElementMimeType), QByteArray());
    QDropEvent emptyDrop(QPointF(10, 10), Qt::CopyAction, &empty, Qt::LeftButton, Qt::NoModifier);
    // Accepting the event beforehand shows that dropEvent itself withdraws the acceptance when the
    // role is empty.
    emptyDrop.setAccepted(true);
    view.dropEvent(&emptyDrop);
    QVERIFY(roles.isEmpty());
    QVERIFY(!emptyDrop.isAccepted());

    QMimeData valid;
    valid.setData(QString::fromLatin1(kFormElementMimeType), QStringLiteral("sum_gross").toUtf8());
    QDropEvent drop(QPointF(20.4, 30.6), Qt::CopyAction, &valid, Qt::LeftButton, Qt::NoModifier);
    view.dropEvent(&drop);
    QCOMPARE(roles, QStringList{QStringLiteral("sum_gross")});
    // The drop position is rounded to whole view pixels, 20.4 to 20 and 30.6 to 31, before it is
    // mapped to the scene.
    QCOMPARE(lastPoint, view.mapToScene(QPoint(20, 31)));
    QVERIFY(drop.isAccepted());

    // Qt delivers a drop only after the drag was accepted on entering, so refusing here would make
    // dropEvent unreachable for the user.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &valid, Qt::LeftButton, Qt::NoModifier);
    view.dragEnterEvent(&enter);
    QVERIFY(enter.isAccepted());
}

void TestSheet::paletteDragData()
{
    TlFormElementPalette palette;
    palette.fillWithRoles();
    QCOMPARE(palette.count(), 25);
    QCOMPARE(palette.item(3)->text(), QStringLiteral("Firmenlogo"));
    QCOMPARE(palette.item(3)->data(Qt::UserRole).toString(), QStringLiteral("logo"));
    palette.setCurrentRow(-1);
    QVERIFY(!palette.dragData());
    palette.setCurrentRow(20);
    // The caller owns the returned data, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(palette.dragData());
    QVERIFY(data);
    QCOMPARE(data->data(QString::fromLatin1(kFormElementMimeType)), QByteArray("rule_thin"));
    // Row 20 is still current. An entry without a role yields no data, just as having no current
    // row does.
    palette.item(20)->setData(Qt::UserRole, QString());
    QVERIFY(!palette.dragData());
}

void TestSheet::layoutAidsPixels()
{
    const QImage image = aidsImage(true, true);
    const QColor ruler(133, 143, 155);
    const QColor fold(175, 80, 55);
    const QColor window(39, 145, 111);
    const QColor margin(52, 121, 204);
    // Ticks at 10 and 50 mm, 4 and 9 units long; none at 0 or at the right edge.
    QVERIFY(countColor(image, QRect(29, 1, 3, 3), ruler) > 0);
    // The tick at 10 mm (x = 30) is the short one and has ended by y 5, while the one at 50 mm (x
    // = 150) still shows at y 6 and 7.
    QCOMPARE(countColor(image, QRect(29, 5, 3, 3), ruler), 0);
    QVERIFY(countColor(image, QRect(149, 6, 3, 2), ruler) > 0);
    QCOMPARE(countColor(image, QRect(620, 2, 8, 10), ruler), 0);
    // Fold marks at 105 and 210 mm on both edges, the punch mark at 148.5 mm.
    QVERIFY(countColor(image, QRect(5, 314, 15, 3), fold) > 0);
    // At 3 units per mm the marks lie at y 315, 630 and 445.5, and each area spans three rows
    // around its mark.
    QVERIFY(countColor(image, QRect(610, 629, 15, 3), fold) > 0);
    QVERIFY(countColor(image, QRect(2, 444, 8, 3), fold) > 0);
    // The marks stay at the edges and do not run across the sheet.
    QCOMPARE(countColor(image, QRect(30, 300, 560, 30), fold), 0);
    // Address window from 20/45 mm, 90 x 45 mm; the margin frame at 15 mm from the top.
    QVERIFY(countColor(image, QRect(100, 134, 200, 3), window) > 20);
    // The lower edge is at 45 + 45 = 90 mm, y 270. Asking for more than 20 pixels demands a drawn
    // line, not a stray dot.
    QVERIFY(countColor(image, QRect(100, 269, 200, 3), window) > 20);
    QVERIFY(countColor(image, QRect(100, 44, 300, 2), margin) > 20);
    // 297 - 15 = 282 mm puts the lower margin at y 846.
    QVERIFY(countColor(image, QRect(100, 845, 300, 2), margin) > 20);

    // Searches the whole sheet, so a switched-off aid may not leave a trace anywhere.
    const QImage bare = aidsImage(false, false);
    QCOMPARE(countColor(bare, QRect(0, 0, 630, 891), fold), 0);
    QCOMPARE(countColor(bare, QRect(0, 0, 630, 891), window), 0);

    // The lead looks at this one.
    QVERIFY(image.save(TlTest::environmentRoot() + QStringLiteral("/blatt_hilfslinien.png")));
}

void TestSheet::viewPaintsDeskAndSheet()
{
    QGraphicsScene scene(0, 0, 630, 891);
    PaintedView view(&scene);
    QImage image = view.paint();
    QCOMPARE(image.pixelColor(5, 5), QColor(210, 216, 225));
    QCOMPARE(image.pixelColor(35 + 300, 35 + 400), QColor(Qt::white));
    QVERIFY(countColor(image, QRect(35 + 100, 35 + 134, 200, 3), QColor(39, 145, 111)) > 20);

    // One switch takes away the address window and the margin frame together.
    view.showGuides = false;
    image = view.paint();
    QCOMPARE(countColor(image, QRect(35 + 100, 35 + 134, 200, 3), QColor(39, 145, 111)), 0);
    QCOMPARE(countColor(image, QRect(35, 35, 630, 891), QColor(52, 121, 204)), 0);

    // The whole picture with an element on the sheet.
    view.showGuides = true;
    TlLayout::Element *frame = createSheetElement(&scene, QStringLiteral("frame"), 100, 200, 50, 10, false);
    frame->color = QColor(255, 0, 0);
    createElementItems(frame);
    image = view.paintSheetImage();
    QCOMPARE(image.pixelColor(5, 5), QColor(210, 216, 225));
    // The frame's upper edge lies at 200 mm, y 600, and runs from x 300 to 450; the scan stays
    // between its corners. The loose colour bounds also count red pixels that are partly blended
    // with white.
    int reddish = 0;
    for (int x = 35 + 310; x < 35 + 430; ++x)
        for (int y = 35 + 597; y < 35 + 603; ++y)
            reddish += image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).green() < 120 ? 1 : 0;
    QVERIFY(reddish > 50);
    QVERIFY(countColor(image, QRect(35 + 100, 35 + 134, 200, 3), QColor(39, 145, 111)) > 20);
}

// The .moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file;
// without it the meta-object code would be missing at link time.
TL_TEST_MAIN(TestSheet)
#include "tst_sheet.moc"
