/*
 * Builds the form designer dialog and carries out its edits on the elements of an A4 sheet. A
 * control changes the selected element, createElementItems draws it again, and updateDesignerTitle
 * marks the sheet changed. In the other direction updatePropertyPanel copies the element into the
 * fields, with updatingPanel set so that the field handlers ignore their own refill. Margins are
 * centimetres in the boxes and millimetres in the view; checkPageMargins carries them across, and
 * placing and aligning read them from the view. The scene must exist before the widgets, and the
 * widgets before the connections.
 */
#include "forms/ui/form_designer.h"

#include "core/file_checks.h"
#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "forms/template_format.h"
#include "forms/ui/designer_file_actions.h"
#include "forms/ui/designer_start.h"
#include "forms/ui/sheet_element.h"
#include "forms/ui/sheet_view.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFontInfo>
#include <QFormLayout>
#include <QGraphicsScene>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// designer_start.cpp holds the same text for the titles it builds; change both together.
const QString kTitle = QStringLiteral("DIN-A4-Formulardesigner");

// Millimetres. The defaults match the starting values of the margin boxes, 2.0 and 1.5 cm.
struct Margins
{
    double left = 20;
    double right = 20;
    double top = 15;
    double bottom = 15;
};

// Reads the view, not the boxes, so a new margin counts here only after checkPageMargins has
// copied it. The order of the values must follow the fields of Margins.
Margins sheetMargins(const FormDesignerDialog *dialog)
{
    if (!dialog->sheetView)
        return {};
    const TlFormDropView *view = dialog->sheetView;
    return {view->marginLeftMm, view->marginRightMm, view->marginTopMm, view->marginBottomMm};
}

// A new box holds 0, which setRange lifts to the lower bound: the width box, for example, starts
// at 10.
QDoubleSpinBox *spinBox(QWidget *parent, double low, double high, int decimals, const QString &suffix)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setRange(low, high);
    box->setDecimals(decimals);
    box->setSuffix(suffix);
    return box;
}

// In centimetres. Two opposite margins at the limit of 9 cm still leave 3 cm of the sheet's 21 cm
// width.
QDoubleSpinBox *marginBox(QWidget *parent, double value)
{
    QDoubleSpinBox *box = spinBox(parent, 0, 9, 1, QStringLiteral(" cm"));
    box->setSingleStep(0.5);
    box->setValue(value);
    return box;
}

QLabel *wrappedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// The value a spin box shows for a value: rounded to its decimals, then held inside its range.
double shownValue(const QDoubleSpinBox *box, double value)
{
    // Rounding through text yields the same number as the digits in the box, so callers can
    // compare exactly. With one decimal 25.04 becomes 25.0; a width of 8 in a box starting at 10
    // becomes 10.
    const double rounded = QString::number(value, 'f', box->decimals()).toDouble();
    return std::clamp(rounded, box->minimum(), box->maximum());
}

// Both calls can fire selectionChanged, so the alignment buttons and the property panel are
// updated before this returns.
void selectOnly(FormDesignerDialog *dialog, TlLayout::Element *element)
{
    dialog->scene->clearSelection();
    element->setSelected(true);
}

} // namespace

FormDesignerDialog::FormDesignerDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(kTitle);
    TlWindowSize::resizeWithin(this, 1190, 840);
    // Only the height is fixed here: the width floor is a strut of the layout, so the layout's own
    // minimum wins when the buttons need more and no label gets cut.
    setMinimumHeight(620);
    // The sheet's upper left corner is the scene's origin, so a position in millimetres times
    // kSheetUnitsPerMm is a scene position.
    scene = new QGraphicsScene(0, 0, kSheetWidthUnits, kSheetHeightUnits, this);
    scene->setBackgroundBrush(QBrush(Qt::white, Qt::SolidPattern));
    buildWidgets();
    connectControls();
    // Hands the starting margins and switches to the view; false, because setting up is no change
    // by the user.
    checkPageMargins(this, false);
    // Gives the dialog a valid state of its own, which remains if the start choice is dismissed.
    newBlankSheet(this);
    // After the dialog is shown: only then does the view know its size.
    QTimer::singleShot(0, this, [this] {
        // The fit covers the view's scene rectangle, which is larger than the sheet, so some
        // border shows around the paper.
        sheetView->fitInView(sheetView->sceneRect(), Qt::KeepAspectRatio);
        // Runs a nested modal dialog from the timer's call, when the designer is already visible
        // behind it.
        chooseDesignerStart(this);
    });
}

// The scene is a child of the dialog, but left to the base destructor it would go only after the
// dialog's own members. Here the callbacks held by the elements still point to a whole object.
FormDesignerDialog::~FormDesignerDialog()
{
    // The elements go with the scene; no selection signal may reach the half-destroyed dialog.
    scene->disconnect(this);
    // A deleted child leaves its parent's list, so the base destructor does not delete it again.
    delete scene;
    scene = nullptr;
}

void FormDesignerDialog::buildWidgets()
{
    auto *layout = new QVBoxLayout(this);

    const QMargins margins = layout->contentsMargins();
    // The strut sets the least inner width, so the layout's margins come off the 850 wanted
    // outside: margins of 11 on both sides would give 828.
    layout->addStrut(850 - margins.left() - margins.right());

    buildFileRows(layout);
    // Made before the two panes, which take it as their parent.
    splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter, 1);
    QWidget *left = buildSheetPane();
    QScrollArea *scroll = buildSidePanel();
    // The order decides the pane indices used below: 0 is the sheet, 1 the side panel.
    splitter->addWidget(left);
    splitter->addWidget(scroll);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    // Starting widths; when the window grows, the extra space is shared 3 to 2 by the stretch
    // factors.
    splitter->setSizes({760, 390});

    // Must come last, because it changes only buttons that already exist.
    finishShortcutsAndButtons();
}

// Form type and sheet at the top, the file actions below, then the hint on using the sheet.
void FormDesignerDialog::buildFileRows(QVBoxLayout *layout)
{
    // Two rows, so that every label fits at the starting width.
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Formulartyp:"), this));
    formType = new QComboBox(this);
    // These texts are also keys: applyDesignerTemplate looks up a template's document type among
    // them, and headingForFormType compares with "Mahnung".
    formType->addItems({QStringLiteral("Angebot"), QStringLiteral("Rechnung"), QStringLiteral("Mahnung")});
    // Set before connectControls, so formTypeChanged does not run and the sheet is not marked
    // changed.
    formType->setCurrentText(QStringLiteral("Rechnung"));
    top->addWidget(formType);
    blankButton = new QPushButton(QStringLiteral("Neues leeres Blatt"), this);
    sampleButton = new QPushButton(QStringLiteral("Beispielvorlage"), this);
    top->addWidget(blankButton);
    top->addWidget(sampleButton);
    top->addStretch();
    layout->addLayout(top);
    auto *fileRow = new QHBoxLayout;
    openButton = new QPushButton(QStringLiteral("Vorlage öffnen"), this);
    importButton = new QPushButton(QStringLiteral("JSON importieren"), this);
    standardButton = new QPushButton(QStringLiteral("Als Standard festlegen"), this);
    saveButton = new QPushButton(QStringLiteral("Speichern"), this);
    saveAsButton = new QPushButton(QStringLiteral("Speichern unter ..."), this);
    for (QPushButton *button : {openButton, importButton, standardButton, saveButton, saveAsButton})
        fileRow->addWidget(button);
    // Pushes the PDF button to the right, apart from the actions on the template file.
    fileRow->addStretch();
    pdfButton = new QPushButton(QStringLiteral("PDF anzeigen"), this);
    fileRow->addWidget(pdfButton);
    layout->addLayout(fileRow);

    layout->addWidget(wrappedLabel(
        QStringLiteral("Weisses Blatt = DIN A4 (21 x 29,7 cm). Blauer gestrichelter Rahmen = nutzbarer "
                       "Druckbereich. Rechts Elemente auswählen und mit der Maus auf das Papier ziehen; "
                       "Position in Millimetern unter den Eigenschaften anpassen."),
        this));
}

// The zoom buttons over the sheet view, in the splitter's left pane.
QWidget *FormDesignerDialog::buildSheetPane()
{
    auto *left = new QWidget(splitter);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(5);
    auto *zoomRow = new QHBoxLayout;
    zoomRow->addWidget(new QLabel(QStringLiteral("Ansicht:"), left));
    zoomOutButton = new QPushButton(QStringLiteral("\u2212"), left);
    zoomOutButton->setToolTip(QStringLiteral("Blattansicht verkleinern"));
    wholeSheetButton = new QPushButton(QStringLiteral("Ganzes Blatt"), left);
    wholeSheetButton->setToolTip(QStringLiteral("DIN-A4-Blatt vollständig anzeigen"));
    zoomInButton = new QPushButton(QStringLiteral("+"), left);
    zoomInButton->setToolTip(QStringLiteral("Blattansicht vergrößern"));
    zoomRow->addWidget(zoomOutButton);
    zoomRow->addWidget(wholeSheetButton);
    zoomRow->addWidget(zoomInButton);
    zoomRow->addStretch();
    leftLayout->addLayout(zoomRow);
    sheetView = new TlFormDropView(scene, left);
    sheetView->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // A band drawn over the sheet can select several elements; the handlers then work on the one
    // that selectedElement returns.
    sheetView->setDragMode(QGraphicsView::RubberBandDrag);
    // Starts 35 units above and to the left of the paper, so its edges stay visible when scrolled
    // to the end.
    sheetView->setSceneRect(-35, -35, 700, 961);
    sheetView->setAlignment(Qt::AlignCenter);
    sheetView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sheetView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A drop takes the same path as the insert button. Capturing the dialog is sound in lifetime,
    // as the view is its descendant and the elements are removed before it.
    sheetView->dropCallback = [this](const QString &role, const QPointF &point) {
        addPaletteElement(this, role, point);
    };
    leftLayout->addWidget(sheetView, 1);
    return left;
}

// The scrolled right pane: margins and aids, palette, property fields, element buttons, alignment.
QScrollArea *FormDesignerDialog::buildSidePanel()
{
    auto *scroll = new QScrollArea(splitter);
    // The panel follows the width of the scroll area. With the horizontal bar switched off, a
    // wider panel could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setMinimumWidth(345);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::StyledPanel);
    auto *panel = new QWidget(scroll);
    auto *panelLayout = new QVBoxLayout(panel);

    panelLayout->addWidget(buildMarginsGroup(panel));
    buildPaletteSection(panel, panelLayout);
    // The form layout was made without a parent and gets one here.
    panelLayout->addLayout(buildPropertyFields(panel));
    logoButton = new QPushButton(QStringLiteral("Logo-Bild wählen ..."), panel);
    freeTextButton = new QPushButton(QStringLiteral("+ Freies Textfeld"), panel);
    removeButton = new QPushButton(QStringLiteral("Markiertes Element entfernen"), panel);
    panelLayout->addWidget(logoButton);
    panelLayout->addWidget(freeTextButton);
    panelLayout->addWidget(removeButton);

    panelLayout->addWidget(buildAlignGroup(panel));

    QLabel *hint = wrappedLabel(
        QStringLiteral("Die Zoomsteuerung steht direkt über dem A4-Blatt. Rechts Elemente per Drag-and-drop "
                       "einfügen, verschieben und formatieren. Dynamische Felder werden hier zunächst mit "
                       "Musterwerten dargestellt. \u201ePDF anzeigen\u201c erstellt nur eine "
                       "Gestaltungsvorschau mit Musterdaten. Die Vorschau mit echten Rechnungsdaten findest "
                       "du im Menü Formulare. Der verbindliche Rechnungsdruck bleibt unverändert."),
        panel);
    hint->setStyleSheet(QStringLiteral("color:#596678;"));
    panelLayout->addWidget(hint);
    panelLayout->addStretch();
    // Set after the panel has its layout, as a scroll area needs to size its widget. The scroll
    // area owns the panel from here on.
    scroll->setWidget(panel);
    return scroll;
}

QGroupBox *FormDesignerDialog::buildMarginsGroup(QWidget *panel)
{
    auto *marginsGroup = new QGroupBox(QStringLiteral("DIN-A4-Seitenränder und Hilfslinien"), panel);
    auto *marginsForm = new QFormLayout(marginsGroup);
    // The boxes get their values before their signals are connected, so building the group does
    // not touch the view, which is filled later by checkPageMargins.
    marginLeft = marginBox(marginsGroup, 2.0);
    marginRight = marginBox(marginsGroup, 2.0);
    marginTop = marginBox(marginsGroup, 1.5);
    marginBottom = marginBox(marginsGroup, 1.5);
    marginsForm->addRow(QStringLiteral("Links:"), marginLeft);
    marginsForm->addRow(QStringLiteral("Rechts:"), marginRight);
    marginsForm->addRow(QStringLiteral("Oben:"), marginTop);
    marginsForm->addRow(QStringLiteral("Unten:"), marginBottom);
    // An aid for the screen only as far as the changed mark goes: switching it repaints the view
    // but leaves the sheet unmarked.
    showGuides = new QCheckBox(QStringLiteral("Randlinien und 1-cm-Marken anzeigen"), marginsGroup);
    showGuides->setChecked(true);
    marginsForm->addRow(showGuides);
    // This switch and the address window are read back from a template, so changing either marks
    // the sheet changed.
    showFoldMarks =
        new QCheckBox(QStringLiteral("Falzmarken für Fensterbriefumschläge anzeigen"), marginsGroup);
    showFoldMarks->setChecked(true);
    marginsForm->addRow(showFoldMarks);
    showAddressWindow = new QCheckBox(QStringLiteral("Adressfenster als Hilfsrahmen anzeigen"), marginsGroup);
    showAddressWindow->setChecked(true);
    marginsForm->addRow(showAddressWindow);
    marginsForm->addRow(wrappedLabel(
        QStringLiteral(
            "Falzmarken bei 10,5 und 21,0 cm; Lochmitte bei 14,85 cm. Grüner Rahmen: beispielhafter "
            "Fensterbereich (9 × 4,5 cm). Bitte mit dem verwendeten Umschlag abgleichen."),
        marginsGroup));
    // Starts unchecked. It has no handler here and checkPageMargins does not pass it on, so it
    // changes neither the view nor the changed mark.
    guidesInPdf = new QCheckBox(QStringLiteral("Hilfslinien auch in Muster-PDF anzeigen"), marginsGroup);
    marginsForm->addRow(guidesInPdf);
    marginsForm->addRow(wrappedLabel(
        QStringLiteral("Blauer Rahmen = nutzbare Fläche. Elemente innerhalb des Rahmens platzieren. Die "
                       "Hilfslinien werden nur auf Wunsch in die PDF-Probeausgabe übernommen."),
        marginsGroup));
    return marginsGroup;
}

// The palette with its insert button, then the label naming the selected element.
void FormDesignerDialog::buildPaletteSection(QWidget *panel, QVBoxLayout *panelLayout)
{
    auto *paletteTitle = new QLabel(QStringLiteral("Formularelemente (auf das Blatt ziehen)"), panel);
    paletteTitle->setStyleSheet(QStringLiteral("font-weight: bold;"));
    panelLayout->addWidget(paletteTitle);
    palette = new TlFormElementPalette(panel);
    palette->setDragEnabled(true);
    palette->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list only gives elements away; nothing can be dropped on it or sorted by dragging.
    palette->setDragDropMode(QAbstractItemView::DragOnly);
    palette->setToolTip(
        QStringLiteral("Ein Element mit gedrueckter linker Maustaste auf das Papier ziehen."));
    palette->setMinimumHeight(190);
    palette->setMaximumHeight(245);
    palette->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The insert button later reads the role from Qt::UserRole of the current entry.
    palette->fillWithRoles();
    panelLayout->addWidget(palette);
    insertButton = new QPushButton(QStringLiteral("Ausgewähltes Element einfügen"), panel);
    panelLayout->addWidget(insertButton);

    // Empty for now: updatePropertyPanel writes the element's name or the request to select one.
    selectionLabel = wrappedLabel(QString(), panel);
    selectionLabel->setStyleSheet(QStringLiteral("font-weight:bold;"));
    panelLayout->addWidget(selectionLabel);
}

// The ranges here are also limits for the element: applyPropertyFields writes the boxes' values
// back, so what a box cannot hold is lost on the next real edit. The first run of
// updatePropertyPanel sets which fields are enabled.
QFormLayout *FormDesignerDialog::buildPropertyFields(QWidget *panel)
{
    auto *properties = new QFormLayout;
    textEdit = new QPlainTextEdit(panel);
    textEdit->setMaximumHeight(115);
    properties->addRow(QStringLiteral("Text:"), textEdit);
    xBox = spinBox(panel, 0, 210, 1, QStringLiteral(" mm"));
    properties->addRow(QStringLiteral("X-Position:"), xBox);
    yBox = spinBox(panel, 0, 297, 1, QStringLiteral(" mm"));
    properties->addRow(QStringLiteral("Y-Position:"), yBox);
    widthBox = spinBox(panel, 10, 210, 1, QStringLiteral(" mm"));
    properties->addRow(QStringLiteral("Breite:"), widthBox);
    // Two decimals, so sizes such as 8.5 pt appear unrounded.
    fontSizeBox = spinBox(panel, 6, 36, 2, QStringLiteral(" pt"));
    properties->addRow(QStringLiteral("Schriftgröße:"), fontSizeBox);
    lineBox = spinBox(panel, 0.1, 5, 2, QStringLiteral(" mm"));
    lineBox->setSingleStep(0.25);
    properties->addRow(QStringLiteral("Linienstärke:"), lineBox);
    // Enabled for the role "frame" only, though the value is kept and copied for other elements
    // too.
    frameHeightBox = spinBox(panel, 5, 260, 1, QStringLiteral(" mm"));
    properties->addRow(QStringLiteral("Rahmenhöhe:"), frameHeightBox);
    auto *styleRow = new QWidget(panel);
    auto *styleLayout = new QHBoxLayout(styleRow);
    styleLayout->setContentsMargins(0, 0, 0, 0);
    styleLayout->setSpacing(12);
    boldBox = new QCheckBox(QStringLiteral("Fett"), styleRow);
    italicBox = new QCheckBox(QStringLiteral("Kursiv"), styleRow);
    underlineBox = new QCheckBox(QStringLiteral("Unterstrichen"), styleRow);
    styleLayout->addWidget(boldBox);
    styleLayout->addWidget(italicBox);
    styleLayout->addWidget(underlineBox);
    styleLayout->addStretch();
    properties->addRow(QStringLiteral("Schriftstil:"), styleRow);
    fontBox = new QFontComboBox(panel);
    properties->addRow(QStringLiteral("Schriftart:"), fontBox);
    colorButton = new QPushButton(QStringLiteral("Text- oder Linienfarbe wählen ..."), panel);
    properties->addRow(QStringLiteral("Farbe:"), colorButton);
    return properties;
}

QGroupBox *FormDesignerDialog::buildAlignGroup(QWidget *panel)
{
    auto *alignGroup = new QGroupBox(QStringLiteral("Element ausrichten und kopieren"), panel);
    auto *alignLayout = new QVBoxLayout(alignGroup);
    auto *horizontalRow = new QHBoxLayout;
    alignLeftButton = new QPushButton(QStringLiteral("Links"), alignGroup);
    alignCenterButton = new QPushButton(QStringLiteral("Mittig"), alignGroup);
    alignRightButton = new QPushButton(QStringLiteral("Rechts"), alignGroup);
    horizontalRow->addWidget(alignLeftButton);
    horizontalRow->addWidget(alignCenterButton);
    horizontalRow->addWidget(alignRightButton);
    alignLayout->addLayout(horizontalRow);
    auto *verticalRow = new QHBoxLayout;
    alignTopButton = new QPushButton(QStringLiteral("Oben"), alignGroup);
    alignBottomButton = new QPushButton(QStringLiteral("Unten"), alignGroup);
    verticalRow->addWidget(alignTopButton);
    verticalRow->addWidget(alignBottomButton);
    alignLayout->addLayout(verticalRow);
    duplicateButton = new QPushButton(QStringLiteral("Markiertes Element duplizieren"), alignGroup);
    alignLayout->addWidget(duplicateButton);
    alignLayout->addWidget(wrappedLabel(
        QStringLiteral("Ausrichtung an den blauen Randhilfslinien. Die Kopie erscheint 5 mm versetzt."),
        alignGroup));
    // Nothing is selected yet; the selectionChanged handler switches these on and off from now on.
    for (QPushButton *button : {alignLeftButton, alignCenterButton, alignRightButton, alignTopButton,
                                alignBottomButton, duplicateButton})
        button->setEnabled(false);
    return alignGroup;
}

void FormDesignerDialog::finishShortcutsAndButtons()
{
    auto *duplicateShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+D")), this);
    // Works wherever the focus is in the designer's window. No enabling is needed, since
    // duplicateElement returns when nothing is selected.
    duplicateShortcut->setContext(Qt::WindowShortcut);
    connect(duplicateShortcut, &QShortcut::activated, this, [this] { duplicateElement(this); });

    // A dialog makes its first push button the default one when shown, and Enter in any field then
    // pressed it ("Neues leeres Blatt"). Here Enter only commits the field.
    const QList<QPushButton *> buttons = findChildren<QPushButton *>();
    // Covers nested buttons as well, because findChildren searches the whole tree below the
    // dialog.
    for (QPushButton *button : buttons) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

void FormDesignerDialog::connectControls()
{
    // 0.8 and 1.25 are reciprocal, so one step out and one step in lead back to the same scale
    // unless setZoom hits a limit.
    connect(zoomOutButton, &QPushButton::clicked, this, [this] { setZoom(this, 0.8); });
    connect(zoomInButton, &QPushButton::clicked, this, [this] { setZoom(this, 1.25); });
    connect(wholeSheetButton, &QPushButton::clicked, this,
            [this] { sheetView->fitInView(QRectF(-18, -18, 666, 927), Qt::KeepAspectRatio); });
    // Typing reports intermediate values too. checkPageMargins compares with the view and marks
    // the sheet only when something differs.
    for (QDoubleSpinBox *box : {marginLeft, marginRight, marginTop, marginBottom})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { checkPageMargins(this, true); });
    // Passes false because the guides are not part of what counts as a change.
    connect(showGuides, &QCheckBox::toggled, this, [this] { checkPageMargins(this, false); });
    for (QCheckBox *box : {showFoldMarks, showAddressWindow})
        connect(box, &QCheckBox::toggled, this, [this] { checkPageMargins(this, true); });
    // Without a current palette entry nothing happens. The fixed point is in scene units, as for a
    // drop, and is still held inside the margins.
    connect(insertButton, &QPushButton::clicked, this, [this] {
        if (const QListWidgetItem *item = palette->currentItem())
            addPaletteElement(this, item->data(Qt::UserRole).toString(), QPointF(75, 90));
    });
    // Connected to the same signal as the panel update below; the buttons come first, in the order
    // of connecting.
    connect(scene, &QGraphicsScene::selectionChanged, this, [this] {
        const bool selected = selectedElement(scene) != nullptr;
        for (QPushButton *button : {alignLeftButton, alignCenterButton, alignRightButton, alignTopButton,
                                    alignBottomButton, duplicateButton})
            button->setEnabled(selected);
    });
    connect(alignLeftButton, &QPushButton::clicked, this, [this] { alignElement(this, 0); });
    connect(alignRightButton, &QPushButton::clicked, this, [this] { alignElement(this, 1); });
    connect(alignTopButton, &QPushButton::clicked, this, [this] { alignElement(this, 2); });
    connect(alignBottomButton, &QPushButton::clicked, this, [this] { alignElement(this, 3); });
    connect(alignCenterButton, &QPushButton::clicked, this, [this] { alignElement(this, 4); });
    connect(duplicateButton, &QPushButton::clicked, this, [this] { duplicateElement(this); });
    // The panel follows the selection, so a click on another element fills the fields before the
    // user can edit them.
    connect(scene, &QGraphicsScene::selectionChanged, this, [this] { updatePropertyPanel(this); });
    connect(textEdit, &QPlainTextEdit::textChanged, this, [this] {
        TlLayout::Element *element = selectedElement(scene);
        // Skips the refill by updatePropertyPanel, and a read-only field, whose text is a cut
        // preview that must not replace the full one.
        if (updatingPanel || !element || textEdit->isReadOnly())
            return;
        const QString text = textEdit->toPlainText();
        // The signal can come without new text, for example when only formatting changes; that
        // must not mark the sheet.
        if (text == element->text)
            return;
        element->text = text;
        createElementItems(element);
        // The panel is not refilled by this handler: setPlainText would send the cursor to the
        // start after each key.
        updateDesignerTitle(this);
    });
    // One handler for the six boxes, which compares and writes them together.
    for (QDoubleSpinBox *box : {xBox, yBox, widthBox, fontSizeBox, lineBox, frameHeightBox})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { applyPropertyFields(); });
    for (QCheckBox *box : {boldBox, italicBox, underlineBox})
        connect(box, &QCheckBox::toggled, this, [this] { applyPropertyFields(); });
    connect(fontBox, &QFontComboBox::currentFontChanged, this, [this](const QFont &font) {
        TlLayout::Element *element = selectedElement(scene);
        // A family missing here is shown by its substitute; the field showing that is no change.
        if (updatingPanel || !element || font.family() == element->font_family ||
            font.family() == QFontInfo(QFont(element->font_family)).family())
            return;
        // Stored only after a real choice, so a template keeps the name of a family that this
        // computer lacks.
        element->font_family = font.family();
        createElementItems(element);
        updateDesignerTitle(this);
    });
    connect(colorButton, &QPushButton::clicked, this, [this] { chooseColor(); });
    connect(formType, &QComboBox::currentTextChanged, this,
            [this](const QString &type) { formTypeChanged(type); });
    connect(logoButton, &QPushButton::clicked, this, [this] { chooseLogo(); });
    connect(freeTextButton, &QPushButton::clicked, this, [this] { addFreeText(); });
    connect(removeButton, &QPushButton::clicked, this, [this] { removeSelected(); });
    connect(blankButton, &QPushButton::clicked, this, [this] {
        // Also true after "Verwerfen". A cancel or a save that was not completed leaves the sheet
        // as it is.
        if (askSaveChanges(this))
            newBlankSheet(this);
    });
    connect(sampleButton, &QPushButton::clicked, this, [this] {
        if (!askSaveChanges(this))
            return;
        buildSampleLayout(this);
        // buildSampleLayout clears the changed mark. Here it is set again, so a sample made later
        // is asked about on closing, unlike one chosen at the start.
        updateDesignerTitle(this);
    });
    connect(openButton, &QPushButton::clicked, this, [this] { openFormTemplate(this); });
    connect(importButton, &QPushButton::clicked, this, [this] { importFormTemplate(this); });
    connect(standardButton, &QPushButton::clicked, this, [this] { setAsStandardTemplate(this); });
    // False keeps the current file name and asks only when the sheet has none; the button below
    // passes true and always asks.
    connect(saveButton, &QPushButton::clicked, this, [this] { saveFormTemplate(this, false); });
    connect(saveAsButton, &QPushButton::clicked, this, [this] { saveFormTemplate(this, true); });
    connect(pdfButton, &QPushButton::clicked, this, [this] { previewFormSample(this); });
}

// Takes millimetres and points. The element belongs to the scene, so callers may use the pointer
// but must not delete it while it is there. Its callback is attached after creation, so the
// creation itself does not mark the sheet through it.
TlLayout::Element *FormDesignerDialog::add(const QString &role, double xMm, double yMm, double widthMm,
                                           double fontPt, bool bold)
{
    TlLayout::Element *element = createSheetElement(scene, role, xMm, yMm, widthMm, fontPt, bold);
    watchElement(element);
    return element;
}

// Needed for elements that do not come through add, such as those of a template. Without it a
// change reported by the element would reach neither the title nor the fields.
void FormDesignerDialog::watchElement(TlLayout::Element *element)
{
    element->changeCallback = [this] {
        updateDesignerTitle(this);
        updatePropertyPanel(this);
    };
}

// Does not call QDialog::closeEvent, which would go through reject and ask the question a second
// time.
void FormDesignerDialog::closeEvent(QCloseEvent *event)
{
    if (askSaveChanges(this))
        event->accept();
    else
        event->ignore();
}

// Esc arrives here without a close event, so the question is needed in both places.
void FormDesignerDialog::reject()
{
    if (askSaveChanges(this))
        QDialog::reject();
}

void FormDesignerDialog::applyPropertyFields()
{
    TlLayout::Element *element = selectedElement(scene);
    // updatePropertyPanel sets the boxes one after another; without this check the first one would
    // write the old values of the others into the newly selected element.
    if (updatingPanel || !element)
        return;
    // A spin box reports its value again on Enter; a field that shows what the element holds is no
    // change.
    const std::pair<const QDoubleSpinBox *, double> fields[] = {
        {xBox, element->pos().x() / kSheetUnitsPerMm},
        {yBox, element->pos().y() / kSheetUnitsPerMm},
        {widthBox, element->width_mm},
        {fontSizeBox, element->font_pt},
        {lineBox, element->line_thickness_mm},
        {frameHeightBox, element->height_mm},
    };
    bool changed = boldBox->isChecked() != element->bold || italicBox->isChecked() != element->italic ||
                   underlineBox->isChecked() != element->underline;
    // Compares with what the box would show, not with the stored value: an x of 25.04 mm appears
    // as 25.0 and is no change.
    for (const auto &[box, value] : fields)
        changed = changed || box->value() != shownValue(box, value);
    if (!changed)
        return;
    // All fields at once, whichever changed: values outside the boxes' ranges are clamped here.
    element->setPos(xBox->value() * kSheetUnitsPerMm, yBox->value() * kSheetUnitsPerMm);
    // Rounding and clamping become permanent here: a stored width of 8 mm turns into 10 as soon
    // as, say, the x position is edited.
    element->width_mm = widthBox->value();
    element->font_pt = fontSizeBox->value();
    element->bold = boldBox->isChecked();
    element->italic = italicBox->isChecked();
    element->line_thickness_mm = lineBox->value();
    element->height_mm = frameHeightBox->value();
    element->underline = underlineBox->isChecked();
    // Width, font and line values are plain fields, so the sheet shows them only after the items
    // are built again.
    createElementItems(element);
    updateDesignerTitle(this);
}

void FormDesignerDialog::chooseColor()
{
    TlLayout::Element *element = selectedElement(scene);
    if (!element)
        return;
    QColorDialog dialog(element->color, this);
    dialog.setWindowTitle(QStringLiteral("Textfarbe wählen"));
    if (TlPrompt::execDialog(&dialog) != QDialog::Accepted)
        return;
    const QColor color = dialog.currentColor();
    // An invalid color would leave the element without a usable one, so the old color stays.
    if (!color.isValid())
        return;
    element->color = color;
    createElementItems(element);
    updateDesignerTitle(this);
    // The button's caption carries the color code and has to follow.
    updatePropertyPanel(this);
}

void FormDesignerDialog::chooseLogo()
{
    TlLayout::Element *element = selectedElement(scene);
    // Tests the selection but not the role; updatePropertyPanel enables the button for a logo
    // only.
    if (!element)
        return;
    const QString path = TlPrompt::openFileName(this, QStringLiteral("Firmenlogo auswählen"), element->image,
                                                QStringLiteral("Bilder (*.png *.jpg *.jpeg *.bmp)"));
    // An empty path means the file dialog was cancelled, and the present image stays.
    if (path.isEmpty())
        return;
    // Checked before anything is stored, so a refused file leaves the element and the changed mark
    // untouched. The cast to void discards the warning's result and allows the return in one line.
    if (QString refusal; !checkRegularFile(path, &refusal))
        return void(TlPrompt::warning(this, QStringLiteral("Firmenlogo"), refusal));
    // The element keeps the path, not the picture.
    element->image = path;
    createElementItems(element);
    updateDesignerTitle(this);
}

void FormDesignerDialog::addFreeText()
{
    // A fixed spot on purpose, whatever the margins: the user moves it from there.
    TlLayout::Element *element = add(QStringLiteral("custom"), 20, 200, 95, 10, false);
    // Selected at once, so the user can type the text without clicking the element first.
    selectOnly(this, element);
    updateDesignerTitle(this);
    updatePropertyPanel(this);
}

void FormDesignerDialog::removeSelected()
{
    TlLayout::Element *element = selectedElement(scene);
    if (!element)
        return;
    // removeItem hands the element back to the caller, which makes the delete below this method's
    // duty. The pointer must not be used after that.
    scene->removeItem(element);
    delete element;
    updateDesignerTitle(this);
    // Switches the fields off, or fills them from another element that is still selected.
    updatePropertyPanel(this);
}

// Replaces the whole text of the heading, including one typed by the user. applyDesignerTemplate
// therefore blocks this signal while it sets the form type.
void FormDesignerDialog::formTypeChanged(const QString &type)
{
    if (updatingPanel)
        return;
    const QList<QGraphicsItem *> items = scene->items(Qt::DescendingOrder);
    for (QGraphicsItem *item : items) {
        auto *element = dynamic_cast<TlLayout::Element *>(item);
        if (element && element->role == QLatin1String("heading")) {
            element->text = headingForFormType(type);
            createElementItems(element);
            // Only the first heading in descending stacking order follows the type; further ones
            // keep their text.
            break;
        }
    }
    // Marked even without a heading on the sheet, since the form type itself has changed.
    updateDesignerTitle(this);
}

// "Rechnung" becomes "RECHNUNG" and "Angebot" becomes "ANGEBOT"; a reminder has a wording of its
// own.
QString headingForFormType(const QString &formType)
{
    if (formType == QLatin1String("Mahnung"))
        return QStringLiteral("ZAHLUNGSERINNERUNG");
    return formType.toUpper();
}

// Shared by dropping and by the insert button. The point becomes the element's upper left corner,
// moved as far as needed to fit the margins.
void addPaletteElement(FormDesignerDialog *dialog, const QString &role, const QPointF &scenePoint)
{
    if (role.isEmpty())
        return;
    const Margins m = sheetMargins(dialog);
    // With side margins of 20 mm the usable width is 210 - 20 - 20 = 170 mm, and a wider palette
    // width is cut to that.
    const double usable = std::max(210 - m.left - m.right, 10.0);
    const double width = std::min(paletteWidthForRole(role), usable);
    // A 65 mm wide element dropped at 180 mm moves to 210 - 20 - 65 = 125 mm. The left margin is
    // applied last and so wins over the right one.
    const double x = std::max(std::min(scenePoint.x() / kSheetUnitsPerMm, 210 - m.right - width), m.left);
    // The height is not known yet, so 8 mm are kept free: with a bottom margin of 15 mm the lowest
    // start is 297 - 15 - 8 = 274 mm.
    const double y = std::max(std::min(scenePoint.y() / kSheetUnitsPerMm, 297 - m.bottom - 8), m.top);
    const bool heading = role == QLatin1String("heading");
    // A heading starts bold at 16 pt, the other roles plain at 10 pt.
    TlLayout::Element *element = dialog->add(role, x, y, width, heading ? 16 : 10, heading);
    selectOnly(dialog, element);
    updateDesignerTitle(dialog);
    updatePropertyPanel(dialog);
}

// Modes: 0 left, 1 right, 2 top, 3 bottom, 4 centered between the side margins. The numbers are
// fixed by the connections in connectControls. One axis moves, the other keeps its position apart
// from the final clamp to the sheet.
void alignElement(FormDesignerDialog *dialog, int mode)
{
    TlLayout::Element *element = selectedElement(dialog->scene);
    if (!element)
        return;
    const Margins m = sheetMargins(dialog);
    const double width = element->width_mm;
    // The drawn height, so a rule's or frame's pen and a text's layout both end on the line.
    const double height = element->sceneBoundingRect().height() / kSheetUnitsPerMm;
    double x = element->pos().x() / kSheetUnitsPerMm;
    double y = element->pos().y() / kSheetUnitsPerMm;
    switch (mode) {
    case 0:
        x = m.left;
        break;
    case 1:
        // A width of 160 mm and a right margin of 20 mm give 210 - 20 - 160 = 30 mm.
        x = 210 - m.right - width;
        break;
    case 2:
        y = m.top;
        break;
    case 3:
        // A drawn height of 10 mm and a bottom margin of 15 mm give 297 - 15 - 10 = 272 mm.
        y = 297 - m.bottom - height;
        break;
    case 4:
        // Half of the free space goes to the left: margins of 20 mm and a width of 160 mm give 20
        // + 10 * 0.5 = 25 mm.
        x = m.left + (210 - m.left - m.right - width) * 0.5;
        break;
    default:
        break;
    }
    // Limits to the paper, not to the margins. A 200 mm wide element aligned right would start at
    // -10 mm and is put at 0. The inner maximum keeps the limit from going negative for widths
    // above 210 mm.
    x = std::max(std::min(x, std::max(210 - width, 0.0)), 0.0);
    y = std::max(std::min(y, 297.0), 0.0);
    element->setPos(x * kSheetUnitsPerMm, y * kSheetUnitsPerMm);
    updateDesignerTitle(dialog);
    updatePropertyPanel(dialog);
}

// Places the copy 5 mm right and down, then holds it inside the margins. The sample footer at
// 18/271 mm, 175 mm wide, would go to 23/276; margins of 20 and 15 mm bring it to 20/274.
void duplicateElement(FormDesignerDialog *dialog)
{
    const TlLayout::Element *source = selectedElement(dialog->scene);
    if (!source)
        return;
    const Margins m = sheetMargins(dialog);
    const double width = source->width_mm;
    double x = source->pos().x() / kSheetUnitsPerMm + 5;
    double y = source->pos().y() / kSheetUnitsPerMm + 5;
    // When the element is wider than the usable area, the right-hand limit falls below the left
    // margin; the inner maximum then makes the left margin the position.
    x = std::max(std::min(x, std::max(m.left, 210 - m.right - width)), m.left);
    y = std::max(std::min(y, 297 - m.bottom - 8), m.top);
    TlLayout::Element *copy = dialog->add(source->role, x, y, width, source->font_pt, source->bold);
    // add covers only role, place, width, font size and bold. A new property of the element has to
    // be copied here as well, or duplicates lose it.
    copy->text = source->text;
    copy->image = source->image;
    copy->font_family = source->font_family;
    copy->color = source->color;
    copy->italic = source->italic;
    copy->underline = source->underline;
    copy->line_thickness_mm = source->line_thickness_mm;
    copy->height_mm = source->height_mm;
    // The properties were set after add, so the copy must be drawn again.
    createElementItems(copy);
    // The selection moves to the copy, so repeating Ctrl+D continues from there and steps across
    // the sheet.
    selectOnly(dialog, copy);
    updateDesignerTitle(dialog);
    updatePropertyPanel(dialog);
}

void setZoom(FormDesignerDialog *dialog, double factor)
{
    QGraphicsView *view = dialog->sheetView;
    const double current = view->transform().m11();
    // The scale is a divisor below, and a value of zero or less has no meaningful ratio.
    if (current <= 0)
        return;
    // Keeps the scale between 0.25 and 3.5: from 3.0 a step of 1.25 would reach 3.75 and stops at
    // 3.5.
    const double target = std::max(std::min(factor * current, 3.5), 0.25);
    // scale multiplies the present transform, so it gets the ratio to the target and not the
    // target itself.
    view->scale(target / current, target / current);
}

// Copies margins and switches from the controls to the view. With markChanged false it only
// synchronizes, as at the start and after loading a template; with true it also marks the sheet if
// a margin, the fold marks or the address window differ.
void checkPageMargins(FormDesignerDialog *dialog, bool markChanged)
{
    TlFormDropView *view = dialog->sheetView;
    if (!view)
        return;
    // Centimetres to millimetres. The view holds the result of this same calculation, so the exact
    // comparison below is reliable for an unchanged box.
    const double left = dialog->marginLeft->value() * 10;
    const double right = dialog->marginRight->value() * 10;
    const double top = dialog->marginTop->value() * 10;
    const double bottom = dialog->marginBottom->value() * 10;
    // Enter in a margin box reports the same value again: that changes nothing.
    const bool changed = left != view->marginLeftMm || right != view->marginRightMm ||
                         top != view->marginTopMm || bottom != view->marginBottomMm ||
                         view->showFoldMarks != dialog->showFoldMarks->isChecked() ||
                         view->showAddressWindow != dialog->showAddressWindow->isChecked();
    // Written after the comparison, which needs the old values.
    view->marginLeftMm = left;
    view->marginRightMm = right;
    view->marginTopMm = top;
    view->marginBottomMm = bottom;
    view->showGuides = dialog->showGuides->isChecked();
    view->showFoldMarks = dialog->showFoldMarks->isChecked();
    view->showAddressWindow = dialog->showAddressWindow->isChecked();
    // The fields are plain members, so setting them does not repaint the view.
    view->viewport()->update();
    if (markChanged && changed)
        updateDesignerTitle(dialog);
}

// Fills the fields from the selected element and enables those that suit its role. It must run
// after changes made outside the fields, or the next edit would write outdated values back, since
// applyPropertyFields stores all boxes at once.
void updatePropertyPanel(FormDesignerDialog *dialog)
{
    // Raised before the first setter, because the setters fire the same signals as the user's
    // input. There is no return before it is lowered at the end.
    dialog->updatingPanel = true;
    const TlLayout::Element *element = selectedElement(dialog->scene);
    const bool line = element && isLineRole(element);
    const bool logo = element && element->role == QLatin1String("logo");
    // Text fields are for elements that are neither a line role nor a logo.
    const bool textual = element && !line && !logo;

    dialog->selectionLabel->setText(element ? roleLabel(element->role)
                                            : QStringLiteral("Bitte ein Element auf dem Blatt markieren"));
    for (QWidget *widget :
         std::initializer_list<QWidget *>{dialog->textEdit, dialog->fontSizeBox, dialog->boldBox,
                                          dialog->italicBox, dialog->underlineBox, dialog->fontBox})
        widget->setEnabled(textual);
    dialog->logoButton->setEnabled(logo);
    for (QWidget *widget :
         std::initializer_list<QWidget *>{dialog->removeButton, dialog->xBox, dialog->yBox, dialog->widthBox})
        widget->setEnabled(element != nullptr);
    dialog->lineBox->setEnabled(line);
    dialog->frameHeightBox->setEnabled(element && element->role == QLatin1String("frame"));
    dialog->colorButton->setEnabled(element && !logo);

    // A text too long to lay out is shown cut and cannot be edited here, so no edit drops the rest.
    const bool cut = element && isCutOnSheet(element->text);
    dialog->textEdit->setReadOnly(cut);
    dialog->textEdit->setToolTip(
        cut ? QStringLiteral("Der Text ist zu lang für dieses Feld und wird gekürzt gezeigt. Er bleibt "
                             "vollständig erhalten.")
            : QString());
    if (element) {
        // Only the preview goes into the field; the element keeps its full text.
        dialog->textEdit->setPlainText(sheetPreviewText(element->text));
        // The boxes round and clamp what they show. The element keeps its exact values until a
        // real edit.
        dialog->xBox->setValue(element->pos().x() / kSheetUnitsPerMm);
        dialog->yBox->setValue(element->pos().y() / kSheetUnitsPerMm);
        dialog->widthBox->setValue(element->width_mm);
        dialog->fontSizeBox->setValue(element->font_pt);
        dialog->lineBox->setValue(element->line_thickness_mm);
        dialog->frameHeightBox->setValue(element->height_mm);
        dialog->boldBox->setChecked(element->bold);
        dialog->italicBox->setChecked(element->italic);
        dialog->underlineBox->setChecked(element->underline);
        // A missing family is displayed as a substitute; the font handler recognizes that case.
        dialog->fontBox->setCurrentFont(QFont(element->font_family));
        dialog->colorButton->setText(QStringLiteral("Textfarbe: ") + element->color.name(QColor::HexRgb));
    } else {
        // The other fields keep their last values but are disabled, and applyPropertyFields does
        // nothing without an element.
        dialog->textEdit->clear();
    }
    dialog->updatingPanel = false;
}

// Replaces the sheet, margins, switches and form type with those of a template already read. File
// path, stamp and changed mark are not set here, nor is the panel refilled directly, so these
// remain with the caller.
void applyDesignerTemplate(FormDesignerDialog *dialog, const DesignerTemplate &read)
{
    clearSheet(dialog->scene);
    for (TlLayout::Element *element : placeTemplateElements(dialog->scene, read.elements))
        dialog->watchElement(element);
    const FormTemplatePage &page = read.page;
    const std::pair<QDoubleSpinBox *, double> margins[] = {{dialog->marginLeft, page.leftMm},
                                                           {dialog->marginRight, page.rightMm},
                                                           {dialog->marginTop, page.topMm},
                                                           {dialog->marginBottom, page.bottomMm}};
    for (const auto &[box, millimetres] : margins) {
        // Otherwise each margin would trigger checkPageMargins and mark the freshly loaded sheet
        // as changed.
        const QSignalBlocker blocker(box);
        // Millimetres to centimetres, held to the box's one decimal and range: 25 mm gives 2.5,
        // while 12.3 mm gives 1.2 and so comes back as 12 mm.
        box->setValue(millimetres / 10);
    }
    {
        // Both switches are blocked for the same reason; their inner scope ends the blocking
        // before the view is updated.
        const QSignalBlocker foldBlocker(dialog->showFoldMarks);
        const QSignalBlocker windowBlocker(dialog->showAddressWindow);
        dialog->showFoldMarks->setChecked(page.foldMarks);
        dialog->showAddressWindow->setChecked(page.addressWindow);
    }
    const int typeIndex =
        dialog->formType->findText(page.documentType, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // An unknown document type gives -1 and leaves the chosen form type as it is.
    if (typeIndex >= 0) {
        // Without the blocker formTypeChanged would overwrite the heading text that came with the
        // template.
        const QSignalBlocker blocker(dialog->formType);
        dialog->formType->setCurrentIndex(typeIndex);
    }
    // One transfer for all the values set above, because the blocked signals did not reach the
    // view.
    checkPageMargins(dialog, false);
}
