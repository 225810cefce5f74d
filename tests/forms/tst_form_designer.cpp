/*
 * Drives the A4 form designer through its buttons, fields, drop callback and mouse with Qt Test,
 * then checks the elements on the sheet, the property panel, the window title and the changed
 * mark. Dialogs go to a handler installed with TlPrompt::setDialogHandler, which returns the
 * result code in place of a user. The helpers that build a designer install such a handler for the
 * start dialog and clear it again, so a test that expects further dialogs installs its own
 * afterwards. Positions in the scene count 3 units per millimetre, while most expectations are in
 * millimetres. The designer's modified flag links many of the tests: edits set it, and it decides
 * whether closing or replacing the sheet asks first.
 */
#include "app/button_colors.h"
#include "app/top_menu.h"
#include "core/prompt.h"
#include "forms/ui/designer_file_actions.h"
#include "forms/ui/designer_start.h"
#include "forms/ui/form_designer.h"
#include "forms/ui/sheet_element.h"
#include "forms/ui/sheet_view.h"
#include "tests/support/test_env.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QGraphicsScene>
#include <QInputDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>

namespace {

// The handler below recognises the start dialog by this window title, so the text has to match the
// designer's letter for letter. With a different title the dialog would be rejected like any other
// and each start would end on the blank sheet.
const QString kStart = QStringLiteral("Formular auswählen");
const QString kUnsaved = QStringLiteral("Nicht gespeicherte Änderungen");

// What a question box of the designer showed, and the answer given to it.
struct AskedBox
{
    QString title;
    QString text;
    // Kept in sorted order, because the order in which a message box lists its buttons depends on
    // the platform.
    QStringList buttonTexts;
    // Stays empty when the box has no default button.
    QString defaultText;
};

// A designer as its constructor leaves it, with the start dialog answered by clicking the button
// of that text (an empty text closes the start dialog without a choice).
std::unique_ptr<FormDesignerDialog> designerStartedWith(const QString &startButton)
{
    // The button text is captured by value, since the handler is stored and called later, from
    // inside the designer.
    TlPrompt::setDialogHandler([startButton](QDialog *dialog) {
        // A start choice can lead to further dialogs; those are turned down, so that only the
        // start dialog itself is answered.
        if (dialog->windowTitle() != kStart)
            return int(QDialog::Rejected);
        // If no button carries the text, nothing is clicked and result() keeps its initial 0,
        // which is the same as QDialog::Rejected.
        if (QPushButton *button = TlTest::buttonByText(dialog, startButton))
            button->click();
        // The dialog is not executed here. The click runs the button's own slots, and the code
        // they leave in the dialog is what the designer gets back.
        return dialog->result();
    });
    auto designer = std::make_unique<FormDesignerDialog>();
    // Pending events have to run while the handler is still installed: a start dialog that comes
    // up only from the event loop, after the constructor has returned, would otherwise find no
    // answer.
    QCoreApplication::processEvents();
    TlPrompt::setDialogHandler(nullptr);
    return designer;
}

// Gives a sheet with the fifteen sample elements that does not count as changed, so whatever sets
// the changed mark later comes from the test itself.
std::unique_ptr<FormDesignerDialog> sampleDesigner()
{
    return designerStartedWith(QStringLiteral("Beispielvorlage mit Elementen erstellen"));
}

std::unique_ptr<FormDesignerDialog> blankDesigner()
{
    return designerStartedWith(QStringLiteral("Leeres DIN-A4-Blatt gestalten"));
}

// Answers the unsaved-changes question (and any other box) with the button and records it; a name
// prompt gets the name, or is cancelled when it is empty.
void answerBoxesWith(QMessageBox::StandardButton answer, QList<AskedBox> *asked,
                     const QString &name = QString())
{
    // The handler stays installed after this function returns and writes through the pointer, so
    // the list has to live as long as boxes can still appear. It replaces an earlier handler, and
    // building another designer clears it, so the call belongs after the designer is built.
    TlPrompt::setDialogHandler([answer, asked, name](QDialog *dialog) {
        // The name prompt is looked at first, because it is no message box and would otherwise
        // fall into the rejection below. Saving a sheet that has no file yet reaches this branch
        // after the question was answered with Save.
        if (auto *input = qobject_cast<QInputDialog *>(dialog)) {
            input->setTextValue(name);
            return int(name.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
        }
        auto *box = qobject_cast<QMessageBox *>(dialog);
        // Dialogs of other kinds are cancelled and leave no entry in the list, so its size counts
        // message boxes alone.
        if (!box)
            return int(QDialog::Rejected);
        AskedBox seen{box->windowTitle(), box->text(), {}, QString()};
        for (QAbstractButton *button : box->buttons())
            seen.buttonTexts << button->text();
        seen.buttonTexts.sort();
        if (box->defaultButton())
            seen.defaultText = box->defaultButton()->text();
        asked->append(seen);
        // The caller reads the code as the clicked standard button. NoButton is 0 and plays a box
        // that was closed without a choice.
        return int(answer);
    });
}

// The element's top left corner in millimetres. With 3 scene units per millimetre, a position of
// (60, 300) comes out as (20, 100).
QPointF mm(const TlLayout::Element *element)
{
    return element->pos() / kSheetUnitsPerMm;
}

// Gives the first match in the order of sheetElements() and nullptr when no element has the role.
// Where a role occurs twice, as with two headings, the test has to hold on to the pointers that
// add() returned instead.
TlLayout::Element *elementWithRole(FormDesignerDialog *dialog, const QString &role)
{
    for (TlLayout::Element *element : sheetElements(dialog->scene))
        if (element->role == role)
            return element;
    return nullptr;
}

// The four boxes take centimetres, while the view and the expected positions use millimetres: 9 in
// a box is a margin of 90 mm. Setting a new value also marks the sheet as changed, just as typing
// it would.
void setMargins(FormDesignerDialog *dialog, double left, double right, double top, double bottom)
{
    dialog->marginLeft->setValue(left);
    dialog->marginRight->setValue(right);
    dialog->marginTop->setValue(top);
    dialog->marginBottom->setValue(bottom);
}

// Shows the designer at its starting size with the whole sheet in view, as "Ganzes Blatt" shows it.
void showWholeSheet(FormDesignerDialog *dialog)
{
    dialog->show();
    // QVERIFY would only return from this helper and let the calling test go on with a window that
    // is not on screen, where mouse positions mean nothing. qFatal ends the run instead.
    if (!QTest::qWaitForWindowExposed(dialog))
        qFatal("designer not shown");
    dialog->wholeSheetButton->click();
}

// Presses the mouse on the element through the shown designer's view, moves it by the distance and
// releases it, in steps as a hand would.
void dragOnView(FormDesignerDialog *dialog, TlLayout::Element *element, double millimetres)
{
    QWidget *viewport = dialog->sheetView->viewport();
    // This may scroll the view, so it has to come before the scene points are turned into viewport
    // points; the other way round, the press could land beside the element.
    dialog->sheetView->ensureVisible(element);
    const QPoint start = dialog->sheetView->mapFromScene(element->sceneBoundingRect().center());
    // Both ends are worked out before the press, while the element still lies at its old place.
    // Viewport points are whole pixels, so the distance really moved can differ from the wanted
    // one by a fraction of a millimetre.
    const QPoint end = dialog->sheetView->mapFromScene(element->sceneBoundingRect().center() +
                                                       QPointF(millimetres * kSheetUnitsPerMm, 0));
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    // Multiplying before dividing keeps the rounding from adding up: for 10 pixels the steps land
    // at 3, 5, 8 and 10, and the fourth is exactly the end point. With a distance of 0 there is no
    // move at all, just a press and a release, which makes the call a plain click.
    for (int step = 1; step <= 4 && end != start; ++step)
        QTest::mouseMove(viewport, start + (end - start) * step / 4);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, end);
}

// A designer that opened the named template through "Vorlage öffnen", shown at its starting size.
std::unique_ptr<FormDesignerDialog> openedDesigner(const QString &name)
{
    auto designer = blankDesigner();
    // Installed only now, because blankDesigner() clears the handler when it is done.
    TlPrompt::setDialogHandler([name](QDialog *dialog) {
        auto *choice = qobject_cast<QInputDialog *>(dialog);
        if (!choice)
            return int(QDialog::Rejected);
        // The name is matched against the stored templates as the dialog lists them, with the file
        // extension: "Klickprobe.json", although the user typed only "Klickprobe" when saving.
        choice->setTextValue(name);
        return int(QDialog::Accepted);
    });
    designer->openButton->click();
    TlPrompt::setDialogHandler(nullptr);
    showWholeSheet(designer.get());
    return designer;
}

void select(FormDesignerDialog *dialog, TlLayout::Element *element)
{
    // Clearing first leaves exactly one element selected. The selection also fills the property
    // panel and enables its controls, so a test that works a panel field or an align button calls
    // this before.
    dialog->scene->clearSelection();
    element->setSelected(true);
}

// Every element's role, position and text, to compare a sheet before and after.
QStringList sheetState(FormDesignerDialog *dialog)
{
    QStringList state;
    // The width is part of the line too, and positions are in scene units rather than millimetres.
    // The order of the elements counts when two lists are compared. The free text is filled in
    // last: chained arg() calls replace the lowest marker left, so a "%5" inside an earlier text
    // would be taken for a marker.
    for (const TlLayout::Element *element : sheetElements(dialog->scene))
        state << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(element->role)
                     .arg(element->pos().x())
                     .arg(element->pos().y())
                     .arg(element->width_mm)
                     .arg(element->text);
    return state;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data fills the table for the slot of the same name, which then runs once per row. Each of these
// runs builds its own designer, so a sheet never carries over from one row to the next.
class TestFormDesigner : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so wasShown()
    // and shown() report only the dialogs of the current row.
    void init() { TlTest::resetPrompts(); }

    void startChoices_data();
    void startChoices();
    void sampleHeadingFollowsFormType_data();
    void sampleHeadingFollowsFormType();
    void sampleLayoutElements();
    void paletteElementsFitTheMargins_data();
    void paletteElementsFitTheMargins();
    void paletteDropsArePulledInside_data();
    void paletteDropsArePulledInside();
    void insertAndFreeText();
    void duplicate();
    void align_data();
    void align();
    void alignBottomByDrawnText();
    void zoomBounds_data();
    void zoomBounds();
    void propertyPanelStates_data();
    void propertyPanelStates();
    void editingOneFieldClampsAll();
    void textFontAndColourEdits();
    void removeElement();
    void aidSwitchesAndMargins();
    void formTypeChangesTopHeadingOnly();
    void closeWithoutChangesAsksNothing();
    void unsavedChangesQuestion_data();
    void unsavedChangesQuestion();
    void changesThatCountForTheQuestion();
    void clicksOnAnOpenedTemplateChangeNothing();
    void escapeAnswersTheQuestionWithAbbrechen();
    void topRowReplacesTheSheetOnlyWhenAllowed();
    void germanButtonsAndNamePrompt();
    void openersRunTheDesigner();
    void enterCommitsTheFieldOnly_data();
    void enterCommitsTheFieldOnly();
    void topRowReadableAtTheSmallestSize();
};

void TestFormDesigner::startChoices_data()
{
    // Besides the button, a row holds the number of elements on the sheet afterwards and whether
    // the notice about the empty template store must appear.
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("elements");
    QTest::addColumn<bool>("opens");
    QTest::newRow("open") << QStringLiteral("Vorhandene Formularvorlage öffnen") << 0 << true;
    QTest::newRow("blank") << QStringLiteral("Leeres DIN-A4-Blatt gestalten") << 0 << false;
    QTest::newRow("sample") << QStringLiteral("Beispielvorlage mit Elementen erstellen") << 15 << false;
    QTest::newRow("closed") << QString() << 0 << false;
}

void TestFormDesigner::startChoices()
{
    QFETCH(QString, button);
    QFETCH(int, elements);
    QFETCH(bool, opens);
    auto designer = designerStartedWith(button);
    // The record of shown dialogs outlives the handler, so the start dialog can still be checked
    // after the designer was built.
    QVERIFY(TlTest::wasShown(QStringLiteral("dialog"), kStart));
    QCOMPARE(sheetElements(designer->scene).size(), elements);
    QVERIFY(!designer->modified);
    QVERIFY(designer->templatePath.isEmpty());
    // Even the sample chosen here keeps the blank sheet's title: nothing counts as changed yet.
    QCOMPARE(designer->windowTitle(), QStringLiteral("DIN-A4-Formulardesigner - Leeres Blatt"));
    // Nothing is stored yet: opening ends with its notice and the blank sheet stays.
    QCOMPARE(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Vorlagen"),
                              QStringLiteral("Es ist noch keine Vorlage gespeichert.")),
             opens);
}

void TestFormDesigner::sampleHeadingFollowsFormType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("heading");
    QTest::newRow("Angebot") << QStringLiteral("Angebot") << QStringLiteral("ANGEBOT");
    QTest::newRow("Rechnung") << QStringLiteral("Rechnung") << QStringLiteral("RECHNUNG");
    QTest::newRow("Mahnung") << QStringLiteral("Mahnung") << QStringLiteral("ZAHLUNGSERINNERUNG");
}

void TestFormDesigner::sampleHeadingFollowsFormType()
{
    QFETCH(QString, type);
    QFETCH(QString, heading);
    auto designer = blankDesigner();
    // The type has to be chosen before the sample is built, because the sample's heading takes its
    // text from it.
    designer->formType->setCurrentText(type);
    buildSampleLayout(designer.get());
    QCOMPARE(elementWithRole(designer.get(), QStringLiteral("heading"))->text, heading);
    // Choosing another type marks the sheet as changed; building the sample takes the mark back.
    QVERIFY(!designer->modified);
}

void TestFormDesigner::sampleLayoutElements()
{
    auto designer = sampleDesigner();
    QStringList described;
    // Each line reads role, x/y and width in millimetres, then the font size in points, with
    // "fett" added for bold.
    for (const TlLayout::Element *element : sheetElements(designer->scene))
        described << QStringLiteral("%1 %2/%3 %4 %5%6")
                         .arg(element->role)
                         .arg(mm(element).x())
                         .arg(mm(element).y())
                         .arg(element->width_mm)
                         .arg(element->font_pt)
                         .arg(element->bold ? QStringLiteral(" fett") : QString());
    // The comparison covers the order of the elements as well as their values. The column headings
    // form one row with small gaps: position starts at 25 and is 11 wide, so it ends at 36 and the
    // description begins at 37. The amount column starts at 168 and is 22 wide, which ends it at
    // 190, exactly on the right margin of 210 - 20.
    QCOMPARE(described, (QStringList{
                            "sender 25/13 160 8",
                            "logo 153/12 35 10",
                            "recipient 25/63 78 10",
                            "heading 25/112 160 16 fett",
                            "meta 125/63 65 9",
                            "col_position 25/139 11 8.5 fett",
                            "col_description 37/139 65 8.5 fett",
                            "col_quantity 103/139 20 8.5 fett",
                            "col_unit 125/139 15 8.5 fett",
                            "col_price 142/139 24 8.5 fett",
                            "col_amount 168/139 22 8.5 fett",
                            "sum_net 130/218 61 9",
                            "sum_tax 130/227 61 9",
                            "sum_gross 128/239 63 11 fett",
                            "footer 18/271 175 8",
                        }));
    // The sample's elements are hooked up: a drag on one marks the sheet changed.
    showWholeSheet(designer.get());
    // The drag needs a view that is on screen, hence the call before it. The footer lies near the
    // lower edge of the sheet, and a move of 5 mm is 15 scene units.
    dragOnView(designer.get(), elementWithRole(designer.get(), QStringLiteral("footer")), 5);
    QVERIFY(designer->modified);
    QCOMPARE(designer->windowTitle(), QStringLiteral("DIN-A4-Formulardesigner *"));
}

void TestFormDesigner::paletteElementsFitTheMargins_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QPointF>("point");
    // The points are scene units on a sheet of 630 by 891, which is 210 by 297 mm times 3. (0, 0)
    // is the corner, (315, 400) lies near the middle and (629, 890) is the last unit before the
    // opposite corner. Six roles with three points each give 18 rows.
    for (const char *role : {"custom", "positions", "bank", "rule_thick", "frame", "heading"}) {
        QTest::addRow("%s top left", role) << QString::fromLatin1(role) << QPointF(0, 0);
        QTest::addRow("%s middle", role) << QString::fromLatin1(role) << QPointF(315, 400);
        QTest::addRow("%s bottom right", role) << QString::fromLatin1(role) << QPointF(629, 890);
    }
}

void TestFormDesigner::paletteElementsFitTheMargins()
{
    QFETCH(QString, role);
    QFETCH(QPointF, point);
    auto designer = blankDesigner();
    // Margins of 9 cm on both sides leave 210 - 90 - 90 = 30 mm, narrower than the elements
    // normally are.
    setMargins(designer.get(), 9, 9, 1.5, 1.5);
    addPaletteElement(designer.get(), role, point);
    const TlLayout::Element *element = selectedElement(designer->scene);
    QVERIFY(element);
    QCOMPARE(element->role, role);
    // The width is cut down to the 30 mm that are left. An element that fills the whole space can
    // only start at the left margin, so x is 90 for each drop point, wherever it lies.
    QCOMPARE(element->width_mm, 30.0);
    QCOMPARE(mm(element).x(), 90.0);
}

void TestFormDesigner::paletteDropsArePulledInside_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QPointF>("expected");
    QTest::addColumn<double>("width");
    // Default margins 20/20/15/15 mm.
    QTest::newRow("corner") << QStringLiteral("recipient") << QPointF(3, 3) << QPointF(20, 15) << 85.0;
    // The drop at (620, 880) is about (206.7, 293.3) mm. An element 85 wide may start at 210 - 20
    // - 85 = 105 at most, and vertically it is held 8 mm above the bottom margin: 297 - 15 - 8 =
    // 274.
    QTest::newRow("right and bottom")
        << QStringLiteral("recipient") << QPointF(620, 880) << QPointF(105, 274) << 85.0;
    // (60, 300) is (20, 100) mm, on the left margin already, and the width of 170 fills the space
    // between the margins exactly, so nothing is moved.
    QTest::newRow("inside stays") << QStringLiteral("bank") << QPointF(60, 300) << QPointF(20, 100) << 170.0;
    // (300, 300) is (100, 100) mm. With a width of 160 the start may be no further right than 210
    // - 20 - 160 = 30, so x is pulled back while y stays.
    QTest::newRow("positions") << QStringLiteral("positions") << QPointF(300, 300) << QPointF(30, 100)
                               << 160.0;
}

void TestFormDesigner::paletteDropsArePulledInside()
{
    QFETCH(QString, role);
    QFETCH(QPointF, point);
    QFETCH(QPointF, expected);
    QFETCH(double, width);
    auto designer = blankDesigner();
    // Through the view's drop callback, as a drag from the palette arrives.
    designer->sheetView->dropCallback(role, point);
    // A dropped element becomes the selected one, which is how the test gets hold of it and why
    // the panel's label names its role.
    const TlLayout::Element *element = selectedElement(designer->scene);
    QVERIFY(element);
    QCOMPARE(mm(element), expected);
    QCOMPARE(element->width_mm, width);
    QVERIFY(designer->modified);
    QCOMPARE(designer->selectionLabel->text(), roleLabel(role));
}

void TestFormDesigner::insertAndFreeText()
{
    auto designer = blankDesigner();
    // Without a current palette entry the insert button has nothing to add. It must neither place
    // an element nor mark the sheet as changed.
    designer->palette->setCurrentItem(nullptr);
    designer->insertButton->click();
    QVERIFY(sheetElements(designer->scene).isEmpty());
    QVERIFY(!designer->modified);

    designer->palette->setCurrentRow(7);
    designer->insertButton->click();
    const TlLayout::Element *number = selectedElement(designer->scene);
    QVERIFY(number);
    QCOMPARE(number->role, QStringLiteral("invoice_number"));
    // The button has no drop point, so the element goes to a fixed place at 25/30 mm, which lies
    // inside the default margins.
    QCOMPARE(mm(number), QPointF(25, 30));

    // The free text field ignores the margins.
    setMargins(designer.get(), 5, 5, 5, 5);
    designer->freeTextButton->click();
    const TlLayout::Element *free = selectedElement(designer->scene);
    QCOMPARE(free->role, QStringLiteral("custom"));
    // With margins of 5 cm an element held inside them could not start left of 50 mm; the field at
    // 20 shows that its position is taken as it is.
    QCOMPARE(mm(free), QPointF(20, 200));
    QCOMPARE(free->width_mm, 95.0);
    QCOMPARE(free->font_pt, 10.0);
    // Adding an element moves the selection: the number inserted before is no longer selected, and
    // the panel shows the position of the new field.
    QCOMPARE(designer->scene->selectedItems().size(), 1);
    QCOMPARE(designer->xBox->value(), 20.0);
}

void TestFormDesigner::duplicate()
{
    auto designer = blankDesigner();
    QVERIFY(!designer->duplicateButton->isEnabled());
    // Placed at 105 with a width of 85, so the right edge is at 190, exactly on the default right
    // margin. The fields set below differ from what add() gives, which makes a field that the copy
    // fails to take over show up.
    TlLayout::Element *source = designer->add(QStringLiteral("frame"), 105, 40, 85, 12, true);
    source->text = QStringLiteral("Hinweis");
    source->color = QColor(QStringLiteral("#aa0000"));
    source->italic = true;
    source->line_thickness_mm = 1.5;
    source->height_mm = 33;
    select(designer.get(), source);
    QVERIFY(designer->duplicateButton->isEnabled());
    designer->duplicateButton->click();

    const TlLayout::Element *copy = selectedElement(designer->scene);
    QVERIFY(copy && copy != source);
    // Touching the right margin already: the copy only moves down.
    QCOMPARE(mm(copy), QPointF(105, 45));
    QCOMPARE(copy->width_mm, 85.0);
    QCOMPARE(copy->font_pt, 12.0);
    QVERIFY(copy->bold && copy->italic);
    QCOMPARE(copy->text, QStringLiteral("Hinweis"));
    QCOMPARE(copy->color.name(), QStringLiteral("#aa0000"));
    QCOMPARE(copy->line_thickness_mm, 1.5);
    QCOMPARE(copy->height_mm, 33.0);
    // The drawn frame of the copy has to match its fields, not just hold them: 33 mm times 3 units
    // is 99.
    QCOMPARE(copy->rectItem->rect().height(), 99.0);
    QCOMPARE(designer->scene->selectedItems().size(), 1);

    // Near the bottom the copy stays 8 mm above the bottom margin.
    TlLayout::Element *low = designer->add(QStringLiteral("custom"), 20, 276, 50, 10, false);
    select(designer.get(), low);
    duplicateElement(designer.get());
    // The offset would give 276 + 5 = 281, but the limit is 297 - 15 - 8 = 274, so this copy ends
    // up slightly above its source. To the right there is room, and x goes from 20 to 25.
    QCOMPARE(mm(selectedElement(designer->scene)), QPointF(25, 274));
    QVERIFY(designer->modified);
}

void TestFormDesigner::align_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QPointF>("expected");
    // A frame 60 × 25 mm with a 0.5 mm pen at (50, 100): drawn 25.5 mm high.
    QTest::newRow("Links") << QStringLiteral("frame") << 0 << QPointF(20, 100);
    // Horizontally the plain width counts, without the pen: 210 - 20 - 60 = 130.
    QTest::newRow("Rechts") << QStringLiteral("frame") << 1 << QPointF(130, 100);
    QTest::newRow("Oben") << QStringLiteral("frame") << 2 << QPointF(50, 15);
    // Vertically the drawn height counts, pen included: 297 - 15 - 25.5 = 256.5. Using the plain
    // 25 mm would give 257 and let the line reach over the margin.
    QTest::newRow("Unten frame") << QStringLiteral("frame") << 3 << QPointF(50, 256.5);
    // (210 - 60) / 2 = 75. The default side margins are equal, so the middle of the sheet and the
    // middle between the margins are the same here.
    QTest::newRow("Mittig") << QStringLiteral("frame") << 4 << QPointF(75, 100);
}

void TestFormDesigner::align()
{
    QFETCH(QString, role);
    QFETCH(int, mode);
    QFETCH(QPointF, expected);
    auto designer = blankDesigner();
    TlLayout::Element *element = designer->add(role, 50, 100, 60, 10, false);
    select(designer.get(), element);
    // The list is indexed by the mode column of the table, so its order has to stay left, right,
    // top, bottom, centre.
    const QList<QPushButton *> buttons = {designer->alignLeftButton, designer->alignRightButton,
                                          designer->alignTopButton, designer->alignBottomButton,
                                          designer->alignCenterButton};
    buttons.at(mode)->click();
    QCOMPARE(mm(element).x(), expected.x());
    // The height comes from drawn bounds and is divided by the scale, so y is compared with a
    // tolerance instead of exactly.
    QVERIFY(qAbs(mm(element).y() - expected.y()) < 1e-9);
    QVERIFY(designer->modified);
    // Aligning moves the element from outside the panel, so the position box has to be refreshed.
    // A stale value would be written back to the element with the next edit of any field.
    QCOMPARE(designer->xBox->value(), expected.x());
}

void TestFormDesigner::alignBottomByDrawnText()
{
    auto designer = blankDesigner();
    TlLayout::Element *element = designer->add(QStringLiteral("recipient"), 50, 100, 60, 10, false);
    select(designer.get(), element);
    // Editing the text relayouts it; the element's bounds must follow, or the outline and "Unten" lag.
    designer->textEdit->setPlainText(QStringLiteral("Eins\nZwei\nDrei\nVier\nFünf\nSechs"));
    const double drawn = element->textItem->boundingRect().height() / kSheetUnitsPerMm;
    // Makes sure the text really grew before the rest is checked: 10 pt is about 3.5 mm, so six
    // lines take at least 21 mm.
    QVERIFY(drawn > 20);
    QCOMPARE(element->sceneBoundingRect().height() / kSheetUnitsPerMm, drawn);
    designer->alignBottomButton->click();
    QVERIFY(qAbs(mm(element).y() - (297 - 15 - drawn)) < 1e-9);
}

void TestFormDesigner::zoomBounds_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("expected");
    QTest::newRow("in") << 1.0 << 1.25 << 1.25;
    QTest::newRow("out") << 1.0 << 0.8 << 0.8;
    // 3.0 × 1.25 would be 3.75, which is cut to the upper bound of 3.5.
    QTest::newRow("in at the top") << 3.0 << 1.25 << 3.5;
    // 0.3 × 0.8 would be 0.24, which is raised to the lower bound of 0.25.
    QTest::newRow("out at the bottom") << 0.3 << 0.8 << 0.25;
}

void TestFormDesigner::zoomBounds()
{
    QFETCH(double, start);
    QFETCH(double, factor);
    QFETCH(double, expected);
    auto designer = blankDesigner();
    // The scale is set directly on the view, so the click starts from a known factor instead of
    // the one the window opened with.
    designer->sheetView->setTransform(QTransform::fromScale(start, start));
    (factor > 1 ? designer->zoomInButton : designer->zoomOutButton)->click();
    QVERIFY(qAbs(designer->sheetView->transform().m11() - expected) < 1e-9);
    QVERIFY(qAbs(designer->sheetView->transform().m22() - expected) < 1e-9);
    // Zooming changes only the view, so it must not lead to a question on closing.
    QVERIFY(!designer->modified);
}

void TestFormDesigner::propertyPanelStates_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("enabled");
    // The second column lists the controls that must be enabled, as words separated by spaces.
    // These four belong to each kind of element; a row adds what its role has on top.
    const QString always = QStringLiteral("remove x y width ");
    QTest::newRow("text") << QStringLiteral("recipient") << always + "text font style family colour";
    QTest::newRow("logo") << QStringLiteral("logo") << always + "logo";
    QTest::newRow("rule") << QStringLiteral("rule_dashed") << always + "line colour";
    QTest::newRow("frame") << QStringLiteral("frame") << always + "line frame colour";
    // Nothing is selected in this row, so each control has to be disabled.
    QTest::newRow("none") << QString() << QString();
}

void TestFormDesigner::propertyPanelStates()
{
    QFETCH(QString, role);
    QFETCH(QString, enabled);
    auto designer = blankDesigner();
    if (!role.isEmpty())
        select(designer.get(), designer->add(role, 30, 40, 50, 10, false));
    FormDesignerDialog *d = designer.get();
    // Three boxes share the word "style", since they are enabled together. The words must match
    // those of the table exactly: a misspelled one would simply count as not wanted.
    const QList<std::pair<const char *, QWidget *>> controls = {
        {"remove", d->removeButton},
        {"x", d->xBox},
        {"y", d->yBox},
        {"width", d->widthBox},
        {"text", d->textEdit},
        {"font", d->fontSizeBox},
        {"style", d->boldBox},
        {"style", d->italicBox},
        {"style", d->underlineBox},
        {"family", d->fontBox},
        {"colour", d->colorButton},
        {"logo", d->logoButton},
        {"line", d->lineBox},
        {"frame", d->frameHeightBox},
    };
    const QStringList wanted = enabled.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Both directions are checked, so a control that is enabled without being listed fails as
    // well. The word is the failure message and tells which control it was.
    for (const auto &[name, widget] : controls)
        QVERIFY2(widget->isEnabled() == wanted.contains(QLatin1String(name)), name);
    QCOMPARE(d->selectionLabel->text(),
             role.isEmpty() ? QStringLiteral("Bitte ein Element auf dem Blatt markieren") : roleLabel(role));
    QVERIFY(!d->modified);
}

void TestFormDesigner::editingOneFieldClampsAll()
{
    auto designer = blankDesigner();
    // Values a file or a drag off the sheet can leave, below the boxes' ranges.
    TlLayout::Element *element = designer->add(QStringLiteral("frame"), -4, 300, 5, 4, false);
    element->line_thickness_mm = 0.05;
    element->height_mm = 2;
    // The two fields above were written after add() had built the drawing, so it has to be built
    // again to match them.
    createElementItems(element);
    select(designer.get(), element);
    // Filling the panel writes nothing back.
    QCOMPARE(element->width_mm, 5.0);
    // Selecting fills the boxes, which can only show values within their ranges. The element keeps
    // its own all the same: -4 and 300 mm are still -12 and 900 units.
    QCOMPARE(element->pos(), QPointF(-12, 900));
    QVERIFY(!designer->modified);

    designer->boldBox->setChecked(true);
    QVERIFY(element->bold);
    QCOMPARE(element->width_mm, 10.0);
    QCOMPARE(element->font_pt, 6.0);
    QCOMPARE(element->line_thickness_mm, 0.1);
    QCOMPARE(element->height_mm, 5.0);
    QCOMPARE(mm(element), QPointF(0, 297));
    // The drawing is rebuilt from the bounded values: 10 by 5 mm is 30 by 15 units.
    QCOMPARE(element->rectItem->rect(), QRectF(0, 0, 30, 15));
    QVERIFY(designer->modified);
    QCOMPARE(designer->windowTitle(), QStringLiteral("DIN-A4-Formulardesigner *"));

    designer->xBox->setValue(44.5);
    QCOMPARE(mm(element).x(), 44.5);
}

void TestFormDesigner::textFontAndColourEdits()
{
    auto designer = blankDesigner();
    TlLayout::Element *element = designer->add(QStringLiteral("custom"), 30, 40, 50, 10, false);
    select(designer.get(), element);
    QCOMPARE(designer->colorButton->text(), QStringLiteral("Textfarbe: #263b52"));
    designer->textEdit->setPlainText(QStringLiteral("Zeile 1\nZeile 2"));
    QCOMPARE(element->text, QStringLiteral("Zeile 1\nZeile 2"));
    QCOMPARE(element->textItem->toPlainText(), QStringLiteral("Zeile 1\nZeile 2"));
    QVERIFY(designer->modified);

    designer->fontBox->setCurrentFont(QFont(QStringLiteral("Serif")));
    // Compared with the family the box settled on rather than with "Serif", because that name may
    // stand for a different installed font on each system.
    QCOMPARE(element->font_family, designer->fontBox->currentFont().family());

    QString colourTitle;
    QString startColour;
    TlPrompt::setDialogHandler([&colourTitle, &startColour](QDialog *dialog) {
        auto *colours = qobject_cast<QColorDialog *>(dialog);
        if (!colours)
            return int(QDialog::Rejected);
        // The title and starting colour are copied out and compared after the click: a failing
        // QCOMPARE returns from the function it stands in, with no value, which a handler that
        // owes a result code cannot do.
        colourTitle = colours->windowTitle();
        startColour = colours->currentColor().name();
        colours->setCurrentColor(QColor(QStringLiteral("#ff0000")));
        return int(QDialog::Accepted);
    });
    designer->colorButton->click();
    QCOMPARE(colourTitle, QStringLiteral("Textfarbe wählen"));
    QCOMPARE(startColour, QStringLiteral("#263b52"));
    QCOMPARE(element->color.name(), QStringLiteral("#ff0000"));
    QCOMPARE(designer->colorButton->text(), QStringLiteral("Textfarbe: #ff0000"));

    // Cancelled: nothing changes.
    TlPrompt::setDialogHandler([](QDialog *) { return int(QDialog::Rejected); });
    designer->colorButton->click();
    QCOMPARE(element->color.name(), QStringLiteral("#ff0000"));

    TlLayout::Element *logo = designer->add(QStringLiteral("logo"), 150, 12, 35, 10, false);
    select(designer.get(), logo);
    // A file dialog takes its path from this queue rather than from the dialog handler, which is
    // still the one that rejects everything.
    TlPrompt::queueAnswer(QStringLiteral("/nirgends/logo.png"));
    designer->logoButton->click();
    QCOMPARE(logo->image, QStringLiteral("/nirgends/logo.png"));
    QVERIFY(TlTest::wasShown(QStringLiteral("openFile"), QStringLiteral("Firmenlogo auswählen")));
    QVERIFY(logo->pictureItem);
}

void TestFormDesigner::removeElement()
{
    auto designer = blankDesigner();
    TlLayout::Element *element = designer->add(QStringLiteral("custom"), 30, 40, 50, 10, false);
    select(designer.get(), element);
    designer->removeButton->click();
    QVERIFY(sheetElements(designer->scene).isEmpty());
    QVERIFY(designer->modified);
    // Removing the element also ends the selection, so the controls that need one are disabled
    // again.
    QVERIFY(!designer->removeButton->isEnabled());
    QVERIFY(!designer->alignLeftButton->isEnabled());
}

void TestFormDesigner::aidSwitchesAndMargins()
{
    auto designer = blankDesigner();
    TlFormDropView *view = designer->sheetView;
    QCOMPARE(view->marginLeftMm, 20.0);
    QCOMPARE(view->marginTopMm, 15.0);

    // The guides are a viewing aid only, so switching them leaves the sheet unchanged. The fold
    // marks and the address window below do mark it as changed.
    designer->showGuides->setChecked(false);
    QVERIFY(!view->showGuides);
    QVERIFY(!designer->modified);
    QCOMPARE(designer->windowTitle(), QStringLiteral("DIN-A4-Formulardesigner - Leeres Blatt"));

    designer->showFoldMarks->setChecked(false);
    QVERIFY(!view->showFoldMarks);
    QVERIFY(designer->modified);

    newBlankSheet(designer.get());
    designer->showAddressWindow->setChecked(false);
    QVERIFY(!view->showAddressWindow);
    QVERIFY(designer->modified);

    newBlankSheet(designer.get());
    TlLayout::Element *element = designer->add(QStringLiteral("custom"), 20, 15, 50, 10, false);
    designer->marginLeft->setValue(3.5);
    // The box holds centimetres and the view millimetres: 3.5 becomes 35.
    QCOMPARE(view->marginLeftMm, 35.0);
    QVERIFY(designer->modified);
    // Margins do not move what lies on the sheet.
    QCOMPARE(mm(element), QPointF(20, 15));
}

void TestFormDesigner::formTypeChangesTopHeadingOnly()
{
    auto designer = blankDesigner();
    designer->formType->setCurrentText(QStringLiteral("Angebot"));
    // No heading at all: the sheet still counts as changed.
    QVERIFY(designer->modified);

    newBlankSheet(designer.get());
    TlLayout::Element *first = designer->add(QStringLiteral("heading"), 20, 20, 80, 16, true);
    TlLayout::Element *second = designer->add(QStringLiteral("heading"), 20, 60, 80, 16, true);
    designer->formType->setCurrentText(QStringLiteral("Mahnung"));
    // Both headings have the same Z value, so the one added later lies on top and is the one that
    // follows the type. "Top" means the stacking order: on the sheet the first heading stands
    // higher, at 20 mm against 60.
    QCOMPARE(second->text, QStringLiteral("ZAHLUNGSERINNERUNG"));
    QCOMPARE(second->textItem->toPlainText(), QStringLiteral("ZAHLUNGSERINNERUNG"));
    QCOMPARE(first->text, QStringLiteral("ANGEBOT"));

    // Raising the first heading above the other makes it the topmost one. The next change of type
    // reaches it, and the second keeps its text from before.
    first->setZValue(5);
    designer->formType->setCurrentText(QStringLiteral("Rechnung"));
    QCOMPARE(first->text, QStringLiteral("RECHNUNG"));
    QCOMPARE(second->text, QStringLiteral("ZAHLUNGSERINNERUNG"));
}

void TestFormDesigner::closeWithoutChangesAsksNothing()
{
    auto designer = sampleDesigner();
    designer->show();
    // The start dialog is still on record from building the designer and has to be cleared, or the
    // list checked below could not be empty.
    TlTest::resetPrompts();
    QVERIFY(designer->close());
    QVERIFY(TlPrompt::shown().isEmpty());
}

void TestFormDesigner::unsavedChangesQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("nameAsked");
    // Save is the only answer that can end either way: the sheet has no file yet, so a name is
    // asked for, and cancelling that prompt cancels the closing too.
    QTest::newRow("Speichern, Name abgebrochen") << int(QMessageBox::Save) << false << QString() << true;
    QTest::newRow("Speichern") << int(QMessageBox::Save) << true << QStringLiteral("Beim Schliessen") << true;
    QTest::newRow("Verwerfen") << int(QMessageBox::Discard) << true << QString() << false;
    QTest::newRow("Abbrechen") << int(QMessageBox::Cancel) << false << QString() << false;
    // A box that was closed without a choice counts like "Abbrechen" and must not lose the
    // changes.
    QTest::newRow("box closed") << int(QMessageBox::NoButton) << false << QString() << false;
}

void TestFormDesigner::unsavedChangesQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(QString, name);
    QFETCH(bool, nameAsked);
    auto designer = sampleDesigner();
    designer->show();
    alignElement(designer.get(), 0);
    select(designer.get(), elementWithRole(designer.get(), QStringLiteral("meta")));
    alignElement(designer.get(), 0);
    QVERIFY(designer->modified);
    TlTest::resetPrompts();
    QList<AskedBox> asked;
    // Installed after resetPrompts() and after the designer was built, so that this handler is the
    // one in force when close() asks.
    answerBoxesWith(QMessageBox::StandardButton(answer), &asked, name);

    QCOMPARE(designer->close(), closes);
    QCOMPARE(designer->isVisible(), !closes);
    // Exactly one question per attempt to close; the name prompt is not counted here, as it is no
    // message box.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().title, kUnsaved);
    QCOMPARE(asked.first().text, QStringLiteral("Die Formularvorlage wurde geändert. Möchtest du die "
                                                "Änderungen vor dem Schließen speichern?"));
    QCOMPARE(asked.first().buttonTexts, (QStringList{QStringLiteral("Abbrechen"), QStringLiteral("Speichern"),
                                                     QStringLiteral("Verwerfen")}));
    QCOMPARE(asked.first().defaultText, QStringLiteral("Speichern"));
    // A sheet without a file asks for a name; giving it up keeps the window open.
    QCOMPARE(TlTest::wasShown(QStringLiteral("dialog"), QStringLiteral("Vorlage speichern")), nameAsked);
    if (!name.isEmpty()) {
        // Saving gives the sheet its path, adds ".json" to the typed name and clears the changed
        // mark, which is what lets the window close.
        QVERIFY(QFileInfo::exists(designer->templatePath));
        QCOMPARE(QFileInfo(designer->templatePath).fileName(), name + QStringLiteral(".json"));
        QVERIFY(!designer->modified);
    }

    // Escape goes through the same question.
    if (!closes) {
        // Cleared so that the count below covers only the question Escape brings up. The handler
        // still gives the same answer, so the window has to stay open a second time.
        asked.clear();
        QTest::keyClick(designer.get(), Qt::Key_Escape);
        QCOMPARE(asked.size(), 1);
        QVERIFY(designer->isVisible());
    }
}

void TestFormDesigner::changesThatCountForTheQuestion()
{
    QList<AskedBox> asked;
    answerBoxesWith(QMessageBox::Discard, &asked);
    auto designer = sampleDesigner();
    designer->show();
    // Moving an element with the mouse counts.
    showWholeSheet(designer.get());
    dragOnView(designer.get(), elementWithRole(designer.get(), QStringLiteral("sender")), 5);
    // Building the designer ended with the handler cleared, so the answers have to be installed
    // again before closing.
    answerBoxesWith(QMessageBox::Discard, &asked);
    QVERIFY(designer->close());
    QCOMPARE(asked.size(), 1);

    // The "Beispielvorlage" button, unlike the start choice, leaves a changed sheet.
    auto second = blankDesigner();
    second->show();
    answerBoxesWith(QMessageBox::Discard, &asked);
    second->sampleButton->click();
    // Still the one entry from the first designer: the blank sheet was unchanged, so the button
    // could replace it without asking.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(sheetElements(second->scene).size(), 15);
    QCOMPARE(second->windowTitle(), QStringLiteral("DIN-A4-Formulardesigner *"));
    QVERIFY(second->close());
    // The sample placed by the button counts as a change, so closing asks, although the same
    // sample taken at the start would not.
    QCOMPARE(asked.size(), 2);
}

// Clicking each element of an opened template only selects it: no mark, no question, and the file
// stays as it was; moving one by 5 mm is a change.
void TestFormDesigner::clicksOnAnOpenedTemplateChangeNothing()
{
    QList<AskedBox> asked;
    {
        auto sample = sampleDesigner();
        // The sheet has no file, so saving asks for a name and the handler supplies it. The block
        // ends this designer's life before the template is opened in a new one.
        answerBoxesWith(QMessageBox::Discard, &asked, QStringLiteral("Klickprobe"));
        QVERIFY(saveFormTemplate(sample.get(), true));
    }
    auto designer = openedDesigner(QStringLiteral("Klickprobe.json"));
    const QString title = QStringLiteral("DIN-A4-Formulardesigner - Klickprobe.json");
    QCOMPARE(designer->windowTitle(), title);
    const QStringList before = sheetState(designer.get());
    const QList<TlLayout::Element *> elements = sheetElements(designer->scene);
    QCOMPARE(elements.size(), 15);
    int selected = 0;
    for (TlLayout::Element *element : elements) {
        // A distance of 0 sends a press and a release without a move, on the spot where the
        // element's centre is shown.
        dragOnView(designer.get(), element, 0);
        selected += selectedElement(designer->scene) ? 1 : 0;
        QVERIFY2(!designer->modified, qPrintable(element->role));
    }
    QCOMPARE(selected, elements.size());
    // The font field reports the family it shows for the missing "Arial": no change either.
    TlLayout::Element *footer = elementWithRole(designer.get(), QStringLiteral("footer"));
    dragOnView(designer.get(), footer, 0);
    // QFontInfo gives the family that is really used to draw the footer's font. Setting it in the
    // box plays the report that the box makes for a family it cannot offer; the element must keep
    // the name stored in the file.
    designer->fontBox->setCurrentFont(QFont(QFontInfo(QFont(footer->font_family)).family()));
    QCOMPARE(footer->font_family, QStringLiteral("Arial"));
    QVERIFY(!designer->modified);
    QCOMPARE(designer->windowTitle(), title);
    QCOMPARE(sheetState(designer.get()), before);
    asked.clear();
    answerBoxesWith(QMessageBox::Discard, &asked);
    QVERIFY(designer->close());
    QVERIFY(asked.isEmpty());

    auto moved = openedDesigner(QStringLiteral("Klickprobe.json"));
    TlLayout::Element *sender = elementWithRole(moved.get(), QStringLiteral("sender"));
    const double x = mm(sender).x();
    dragOnView(moved.get(), sender, 5);
    // The drag ends on a whole pixel, and on the scaled-down sheet a pixel is a fraction of a
    // millimetre, so the distance is checked to within 1 mm.
    QVERIFY(qAbs(mm(sender).x() - x - 5) < 1);
    QVERIFY(moved->modified);
    QCOMPARE(moved->windowTitle(), title + QStringLiteral(" *"));
    answerBoxesWith(QMessageBox::Discard, &asked);
    QVERIFY(moved->close());
    // The list was still empty after the first designer closed, so the single entry belongs to the
    // moved element.
    QCOMPARE(asked.size(), 1);
}

// The real question box: Esc is "Abbrechen", and the designer stays open with its changes.
void TestFormDesigner::escapeAnswersTheQuestionWithAbbrechen()
{
    auto designer = sampleDesigner();
    designer->show();
    alignElement(designer.get(), 0);
    select(designer.get(), elementWithRole(designer.get(), QStringLiteral("meta")));
    alignElement(designer.get(), 0);
    TlPrompt::setDialogHandler([](QDialog *dialog) {
        // This has to come before exec(), which blocks until the box is closed; the key press
        // arrives from inside its event loop. Here the handler runs the box itself instead of
        // supplying a code, so the box's own handling of Escape is what is tested.
        TlTest::pressEscapeInNextModal(QStringLiteral("Verwerfen"));
        return dialog->exec();
    });
    QVERIFY(!designer->close());
    TlPrompt::setDialogHandler(nullptr);
    QVERIFY(designer->isVisible());
    QVERIFY(designer->modified);
    designer->modified = false;
}

void TestFormDesigner::topRowReplacesTheSheetOnlyWhenAllowed()
{
    auto designer = sampleDesigner();
    designer->freeTextButton->click();
    QList<AskedBox> asked;
    answerBoxesWith(QMessageBox::Cancel, &asked);
    designer->blankButton->click();
    // The fifteen sample elements and the free text. "Abbrechen" has to leave all of them on the
    // sheet, whichever of the two buttons asked.
    QCOMPARE(sheetElements(designer->scene).size(), 16);
    designer->sampleButton->click();
    QCOMPARE(sheetElements(designer->scene).size(), 16);
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.last().title, kUnsaved);

    // The list is passed on without being cleared, so it goes on growing; only the answer changes
    // from here.
    answerBoxesWith(QMessageBox::Discard, &asked);
    designer->blankButton->click();
    QVERIFY(sheetElements(designer->scene).isEmpty());
    QVERIFY(!designer->modified);
    QCOMPARE(designer->windowTitle(), QStringLiteral("DIN-A4-Formulardesigner - Leeres Blatt"));
    QVERIFY(!designer->removeButton->isEnabled());
}

void TestFormDesigner::germanButtonsAndNamePrompt()
{
    QStringList texts;
    TlPrompt::setDialogHandler([&texts](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        for (QAbstractButton *button : box->buttons())
            texts << button->text();
        // Sorted, because the platform decides the order of the buttons.
        texts.sort();
        return int(QMessageBox::No);
    });
    const QMessageBox::StandardButton answer = askWithGermanButtons(
        nullptr, QStringLiteral("Vorlage ersetzen"), QStringLiteral("Ersetzen?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Close, QMessageBox::No);
    QCOMPARE(answer, QMessageBox::No);
    QCOMPARE(texts, (QStringList{QStringLiteral("Ja"), QStringLiteral("Nein"), QStringLiteral("OK"),
                                 QStringLiteral("Schließen")}));

    QStringList seen;
    TlPrompt::setDialogHandler([&seen](QDialog *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        seen = QStringList{input->windowTitle(), input->labelText(), input->textValue(),
                           input->okButtonText(), input->cancelButtonText()};
        input->setTextValue(QStringLiteral("  Angebot 2026  "));
        return int(QDialog::Accepted);
    });
    bool confirmed = false;
    // The typed name comes back without the blanks around it, since it goes on to become a file
    // name.
    QCOMPARE(askTemplateName(nullptr, QStringLiteral("Vorlage speichern"),
                             QStringLiteral("Name der Formularvorlage:"), QStringLiteral("Rechnung_Standard"),
                             &confirmed),
             QStringLiteral("Angebot 2026"));
    QVERIFY(confirmed);
    QCOMPARE(seen,
             (QStringList{QStringLiteral("Vorlage speichern"), QStringLiteral("Name der Formularvorlage:"),
                          QStringLiteral("Rechnung_Standard"), QStringLiteral("Übernehmen"),
                          QStringLiteral("Abbrechen")}));

    TlPrompt::setDialogHandler([](QDialog *dialog) {
        qobject_cast<QInputDialog *>(dialog)->setTextValue(QStringLiteral("Verworfen"));
        return int(QDialog::Rejected);
    });
    // The flag still holds true from the call before, so the check below shows that cancelling
    // writes it. The text entered is dropped, and an empty name comes back.
    QCOMPARE(askTemplateName(nullptr, QStringLiteral("Vorlage speichern"), QString(), QString(), &confirmed),
             QString());
    QVERIFY(!confirmed);
}

void TestFormDesigner::openersRunTheDesigner()
{
    QStringList parents;
    TlPrompt::setDialogHandler([&parents](QDialog *dialog) {
        // The start dialog passes through the same handler but is no FormDesignerDialog, so it
        // leaves no entry. One entry therefore means that one designer was opened, with the main
        // window as its parent.
        if (dynamic_cast<FormDesignerDialog *>(dialog))
            parents << (dialog->parentWidget() ? dialog->parentWidget()->objectName() : QString());
        return int(QDialog::Rejected);
    });
    QMainWindow window;
    window.setObjectName(QStringLiteral("hauptfenster"));
    installFormsMenu(&window);
    QMenu *forms = nullptr;
    for (QAction *action : window.menuBar()->actions())
        if (action->text() == QLatin1String("Formulare"))
            forms = action->menu();
    QVERIFY(forms);
    // The handler answers each dialog at once, so the designer has been opened and closed by the
    // time trigger() returns and the list can be read straight away.
    forms->actions().first()->trigger();
    QCOMPARE(parents, QStringList{QStringLiteral("hauptfenster")});
    QVERIFY(
        TlTest::wasShown(QStringLiteral("dialog"), QStringLiteral("DIN-A4-Formulardesigner - Leeres Blatt")));
    QVERIFY(!TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Formulardesigner (A4)")));
}

void TestFormDesigner::enterCommitsTheFieldOnly_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("changes");
    QTest::newRow("X-Position, as it is") << "x" << QString() << false;
    QTest::newRow("X-Position, finer than the box") << "x fine" << QString() << false;
    QTest::newRow("X-Position, 40 typed") << "x"
                                          << "40" << true;
    QTest::newRow("Breite, below the range") << "width small" << QString() << false;
    QTest::newRow("margin, as it is") << "margin" << QString() << false;
    QTest::newRow("margin, 3 typed") << "margin"
                                     << "3" << true;
}

void TestFormDesigner::enterCommitsTheFieldOnly()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, changes);
    auto designer = sampleDesigner();
    TlLayout::Element *heading = elementWithRole(designer.get(), QStringLiteral("heading"));
    // A position from a file holds more decimals than the box shows; a width from a file may lie
    // below the box's range.
    if (field == QLatin1String("x fine"))
        heading->setX(100);
    // 4 mm is below the box's smallest value of 10, so the box shows 10 while the element keeps 4.
    // Enter on the untouched field must not write the 10 back. In the "x fine" row, 100 units are
    // 33.333... mm, which the box can only show rounded.
    if (field == QLatin1String("width small")) {
        heading->width_mm = 4;
        createElementItems(heading);
    }
    // Selected without a mouse release, which would count as a change by itself.
    select(designer.get(), heading);
    // Qt makes a button the default only when the dialog is shown.
    designer->show();
    QVERIFY(QTest::qWaitForWindowExposed(designer.get()));
    TlTest::resetPrompts();
    QStringList questions;
    // Enter in a field of a dialog would normally also press its default button. Any dialog that
    // such a press brings up is recorded here by its title and turned down.
    TlPrompt::setDialogHandler([&questions](QDialog *dialog) {
        questions << dialog->windowTitle();
        return int(QDialog::Rejected);
    });
    const QStringList before = sheetState(designer.get());

    // Both x rows end up at the position box, as the last case.
    QDoubleSpinBox *box = field == QLatin1String("margin")        ? designer->marginLeft
                          : field == QLatin1String("width small") ? designer->widthBox
                                                                  : designer->xBox;
    box->setFocus();
    if (!typed.isEmpty()) {
        // Typing replaces the selected value; otherwise the digits would be added to the number
        // already there.
        box->selectAll();
        QTest::keyClicks(box, typed);
    }
    QTest::keyClick(box, Qt::Key_Return);
    QCoreApplication::processEvents();

    QVERIFY2(questions.isEmpty(), qPrintable(questions.join(QLatin1Char('|'))));
    QVERIFY(TlPrompt::shown().isEmpty());
    QVERIFY(designer->isVisible());
    QCOMPARE(designer->modified, changes);
    QCOMPARE(sheetElements(designer->scene).size(), 15);
    QVERIFY(heading->isSelected());
    QStringList after = sheetState(designer.get());
    if (typed == QLatin1String("40")) {
        QCOMPARE(mm(heading).x(), 40.0);
        const qsizetype index = sheetElements(designer->scene).indexOf(heading);
        // The heading was meant to move, so its line is put back to the old one. The comparison
        // below then checks that each other element stayed as it was.
        after.replace(index, before.at(index));
    }
    // 3 typed into the box is 3 cm and reaches the view as 30 mm; untouched, the default of 20 mm
    // stays.
    if (field == QLatin1String("margin"))
        QCOMPARE(designer->sheetView->marginLeftMm, changes ? 30.0 : 20.0);
    QCOMPARE(after, before);
    TlPrompt::setDialogHandler(nullptr);
    designer->modified = false;
}

void TestFormDesigner::topRowReadableAtTheSmallestSize()
{
    // The program's look: wider button padding and a 14 px font.
    installButtonColorFilter();
    QWidget window;
    window.setStyleSheet(QStringLiteral("QWidget { font-size:14px; }"));
    TlPrompt::setDialogHandler([](QDialog *) { return int(QDialog::Rejected); });
    // Declared after its parent, so it is destroyed first. In the opposite order the window would
    // delete this child, which lives on the stack.
    FormDesignerDialog designer(&window);
    QCoreApplication::processEvents();
    TlPrompt::setDialogHandler(nullptr);
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    const QList<QPushButton *> topRow = {designer.blankButton,  designer.sampleButton,   designer.openButton,
                                         designer.importButton, designer.standardButton, designer.saveButton,
                                         designer.saveAsButton, designer.pdfButton};
    // The starting size on a screen large enough, and the smallest the window lets itself be made.
    for (const QSize size : {QSize(1190, 840), QSize(1, 1)}) {
        designer.resize(size);
        QCoreApplication::processEvents();
        QVERIFY(designer.width() >= 850);
        QVERIFY(designer.height() >= 620);
        // The size hint is the width a button needs for its text and padding in the current style;
        // anything narrower would cut the text off.
        for (QPushButton *button : topRow)
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
    }
}

// The test class has Q_OBJECT and is defined in a .cpp file, so its moc output is included at the
// end, after the class it refers to.
TL_TEST_MAIN(TestFormDesigner)
#include "tst_form_designer.moc"
