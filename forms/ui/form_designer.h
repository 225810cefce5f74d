#pragma once

// The DIN-A4 form designer: the sheet with its elements on the left, margins, layout aids, palette,
// property fields and alignment tools on the right, form type and file actions at the top.
// The operations below work on an open designer; tests drive them without a modal run.

#include "forms/template_format.h"

#include <QDialog>
#include <QPointF>
#include <QString>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QFormLayout;
class QGraphicsScene;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QVBoxLayout;
class TlFormDropView;
class TlFormElementPalette;

namespace TlLayout {
class Element;
}

class FormDesignerDialog : public QDialog
{
public:
    explicit FormDesignerDialog(QWidget *parent = nullptr);
    ~FormDesignerDialog() override;

    // The one factory of sheet elements: places the element unclamped and hooks its moves by mouse up
    // to the changed mark and the property panel. Neither selects it nor marks the sheet changed.
    TlLayout::Element *add(const QString &role, double xMm, double yMm, double widthMm, double fontPt,
                           bool bold);
    // A press and release that moved the element marks the sheet changed; a mere click does not.
    void watchElement(TlLayout::Element *element);

    QGraphicsScene *scene = nullptr;
    TlFormDropView *sheetView = nullptr;
    QString templatePath;
    // The file as last opened or saved; a save compares it with the file on disk.
    TemplateFileStamp templateStamp;
    bool modified = false;
    bool updatingPanel = false;

    QComboBox *formType = nullptr;
    QPushButton *blankButton = nullptr;
    QPushButton *sampleButton = nullptr;
    QPushButton *openButton = nullptr;
    QPushButton *importButton = nullptr;
    QPushButton *standardButton = nullptr;
    QPushButton *saveButton = nullptr;
    QPushButton *saveAsButton = nullptr;
    QPushButton *pdfButton = nullptr;
    QSplitter *splitter = nullptr;
    QPushButton *zoomOutButton = nullptr;
    QPushButton *wholeSheetButton = nullptr;
    QPushButton *zoomInButton = nullptr;

    QDoubleSpinBox *marginLeft = nullptr;
    QDoubleSpinBox *marginRight = nullptr;
    QDoubleSpinBox *marginTop = nullptr;
    QDoubleSpinBox *marginBottom = nullptr;
    QCheckBox *showGuides = nullptr;
    QCheckBox *showFoldMarks = nullptr;
    QCheckBox *showAddressWindow = nullptr;
    QCheckBox *guidesInPdf = nullptr;

    TlFormElementPalette *palette = nullptr;
    QPushButton *insertButton = nullptr;
    QLabel *selectionLabel = nullptr;
    QPlainTextEdit *textEdit = nullptr;
    QDoubleSpinBox *xBox = nullptr;
    QDoubleSpinBox *yBox = nullptr;
    QDoubleSpinBox *widthBox = nullptr;
    QDoubleSpinBox *fontSizeBox = nullptr;
    QDoubleSpinBox *lineBox = nullptr;
    QDoubleSpinBox *frameHeightBox = nullptr;
    QCheckBox *boldBox = nullptr;
    QCheckBox *italicBox = nullptr;
    QCheckBox *underlineBox = nullptr;
    QFontComboBox *fontBox = nullptr;
    QPushButton *colorButton = nullptr;
    QPushButton *logoButton = nullptr;
    QPushButton *freeTextButton = nullptr;
    QPushButton *removeButton = nullptr;
    QPushButton *alignLeftButton = nullptr;
    QPushButton *alignCenterButton = nullptr;
    QPushButton *alignRightButton = nullptr;
    QPushButton *alignTopButton = nullptr;
    QPushButton *alignBottomButton = nullptr;
    QPushButton *duplicateButton = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    // Escape ends a dialog without a close event; it must not bypass the unsaved-changes question.
    void reject() override;

private:
    void buildWidgets();
    // The steps of buildWidgets, in the order they make the widgets (which gives the tab order).
    void buildFileRows(QVBoxLayout *layout);
    QWidget *buildSheetPane();
    QScrollArea *buildSidePanel();
    QGroupBox *buildMarginsGroup(QWidget *panel);
    void buildPaletteSection(QWidget *panel, QVBoxLayout *panelLayout);
    QFormLayout *buildPropertyFields(QWidget *panel);
    QGroupBox *buildAlignGroup(QWidget *panel);
    void finishShortcutsAndButtons();
    void connectControls();
    void applyPropertyFields();
    void chooseColor();
    void chooseLogo();
    void addFreeText();
    void removeSelected();
    void formTypeChanged(const QString &type);
};

// Places a new element of the role at the scene point, pulled inside the printable area.
void addPaletteElement(FormDesignerDialog *dialog, const QString &role, const QPointF &scenePoint);
// 0 left, 1 right, 2 top, 3 bottom, 4 centre; against the margin lines.
void alignElement(FormDesignerDialog *dialog, int mode);
// A copy 5 mm lower and to the right, kept inside the margins.
void duplicateElement(FormDesignerDialog *dialog);
// Multiplies the view's scale by the factor, kept between 0.25 and 3.5.
void setZoom(FormDesignerDialog *dialog, double factor);
// Takes the margin boxes (cm) and the three aid switches over into the sheet view.
void checkPageMargins(FormDesignerDialog *dialog, bool markChanged);
// Fills and enables the property fields for the selected element.
void updatePropertyPanel(FormDesignerDialog *dialog);

// The heading text that belongs to a form type.
QString headingForFormType(const QString &formType);
// Replaces the sheet with a read template: its elements in file order, then margins, aids and form
// type without marking the sheet changed. The caller sets file, mark and title.
void applyDesignerTemplate(FormDesignerDialog *dialog, const DesignerTemplate &read);
