/*
 * Starts the form designer, puts its sheet into a known state and guards unsaved work.
 * newBlankSheet and buildSampleLayout replace the content and reset modified, templatePath and
 * templateStamp together, so the sheet then belongs to no file. updateDesignerTitle sets modified,
 * and askSaveChanges reads it before a caller closes the designer or drops the sheet. The two
 * builders ask nothing themselves, so a caller with work to lose must call askSaveChanges first.
 */
#include "forms/ui/designer_start.h"

#include "core/prompt.h"
#include "forms/ui/designer_file_actions.h"
#include "forms/ui/form_designer.h"
#include "forms/ui/sheet_element.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("DIN-A4-Formulardesigner");

// Millimetres and points, in the argument order of FormDesignerDialog::add. The role is a plain
// char pointer so that the table can be constexpr.
struct SampleElement
{
    const char *role;
    double xMm;
    double yMm;
    double widthMm;
    double fontPt;
    bool bold;
};

// The same set for every form type; only the heading's text follows the type.
constexpr SampleElement kSampleLayout[] = {
    {"sender", 25, 13, 160, 8, false},
    {"logo", 153, 12, 35, 10, false},
    {"recipient", 25, 63, 78, 10, false},
    {"heading", 25, 112, 160, 16, true},
    {"meta", 125, 63, 65, 9, false},
    {"col_position", 25, 139, 11, 8.5, true}, // as wide as its head "Pos."
    {"col_description", 37, 139, 65, 8.5, true},
    {"col_quantity", 103, 139, 20, 8.5, true},
    {"col_unit", 125, 139, 15, 8.5, true},
    {"col_price", 142, 139, 24, 8.5, true},
    {"col_amount", 168, 139, 22, 8.5, true},
    {"sum_net", 130, 218, 61, 9, false},
    {"sum_tax", 130, 227, 61, 9, false},
    {"sum_gross", 128, 239, 63, 11, true},
    {"footer", 18, 271, 175, 8, false},
};

} // namespace

// The dialog's constructor queues the start choice with a zero timer, so it appears once
// execDialog runs the event loop.
void runFormDesigner(QWidget *parent)
{
    FormDesignerDialog dialog(parent);
    TlPrompt::execDialog(&dialog);
}

void chooseDesignerStart(FormDesignerDialog *dialog)
{
    QDialog start(dialog);
    start.setWindowTitle(QStringLiteral("Formular auswählen"));
    auto *layout = new QVBoxLayout(&start);
    auto *label =
        new QLabel(QStringLiteral("Wie möchtest Du mit dem DIN-A4-Formulardesigner beginnen?"), &start);
    label->setWordWrap(true);
    layout->addWidget(label);
    const QStringList choices = {QStringLiteral("Vorhandene Formularvorlage öffnen"),
                                 QStringLiteral("Leeres DIN-A4-Blatt gestalten"),
                                 QStringLiteral("Beispielvorlage mit Elementen erstellen")};
    for (int index = 0; index < choices.size(); ++index) {
        auto *button = new QPushButton(choices.at(index), &start);
        // Buttons 0 to 2 end the dialog with 1 to 3, because 0 is QDialog::Rejected, the result of
        // Esc. The index is captured by value: the loop variable is gone when the click comes.
        QObject::connect(button, &QPushButton::clicked, &start, [&start, index] { start.done(index + 1); });
        layout->addWidget(button);
    }
    switch (TlPrompt::execDialog(&start)) {
    case 1:
        // Blank first, so that opening starts without old elements, file or changed mark.
        newBlankSheet(dialog);
        openFormTemplate(dialog);
        break;
    case 2:
        newBlankSheet(dialog);
        break;
    case 3:
        // Chosen at the start, the sample counts as unchanged: closing at once asks nothing.
        buildSampleLayout(dialog);
        break;
    // Dismissed without a choice: the sheet stays as it was.
    default:
        break;
    }
}

void newBlankSheet(FormDesignerDialog *dialog)
{
    clearSheet(dialog->scene);
    dialog->modified = false;
    dialog->templatePath.clear();
    dialog->templateStamp = {};
    dialog->setWindowTitle(kTitle + QStringLiteral(" - Leeres Blatt"));
    updatePropertyPanel(dialog);
}

void buildSampleLayout(FormDesignerDialog *dialog)
{
    clearSheet(dialog->scene);
    for (const SampleElement &sample : kSampleLayout)
        dialog->add(QString::fromLatin1(sample.role), sample.xMm, sample.yMm, sample.widthMm, sample.fontPt,
                    sample.bold);
    // The scene lists all its graphics items, so the cast picks out the elements among them.
    const QList<QGraphicsItem *> items = dialog->scene->items(Qt::DescendingOrder);
    for (QGraphicsItem *item : items) {
        auto *element = dynamic_cast<TlLayout::Element *>(item);
        if (element && element->role == QLatin1String("heading")) {
            // The new text shows on the sheet only after its items are built again.
            element->text = headingForFormType(dialog->formType->currentText());
            createElementItems(element);
            break;
        }
    }
    // Reset after the elements are added, because their change callbacks set this mark.
    dialog->modified = false;
    dialog->templatePath.clear();
    dialog->templateStamp = {};
    updatePropertyPanel(dialog);
}

void updateDesignerTitle(FormDesignerDialog *dialog)
{
    dialog->modified = true;
    // Built anew on each call, so marks never pile up: a file "a.json" gives
    // "DIN-A4-Formulardesigner - a.json *", a sheet without a file "DIN-A4-Formulardesigner *".
    QString title = kTitle;
    if (!dialog->templatePath.isEmpty())
        title += QStringLiteral(" - ") + QFileInfo(dialog->templatePath).fileName();
    dialog->setWindowTitle(title + QStringLiteral(" *"));
}

bool askSaveChanges(FormDesignerDialog *dialog)
{
    if (!dialog->modified)
        return true;
    const QMessageBox::StandardButton answer = askWithGermanButtons(
        dialog, QStringLiteral("Nicht gespeicherte Änderungen"),
        QStringLiteral("Die Formularvorlage wurde geändert. Möchtest du die Änderungen vor dem Schließen "
                       "speichern?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    // A save that did not happen returns false, so the caller stops and the changes remain on the
    // sheet.
    if (answer == QMessageBox::Save)
        return saveFormTemplate(dialog, false);
    return answer == QMessageBox::Discard;
}

QMessageBox::StandardButton askWithGermanButtons(QWidget *parent, const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(QMessageBox::Question, title, text, buttons, parent);
    // Names inside the text are shown as typed, not read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    const std::pair<QMessageBox::StandardButton, const char *> germanTexts[] = {
        {QMessageBox::Save, "Speichern"},   {QMessageBox::Discard, "Verwerfen"},
        {QMessageBox::Cancel, "Abbrechen"}, {QMessageBox::Yes, "Ja"},
        {QMessageBox::No, "Nein"},          {QMessageBox::Ok, "OK"},
        {QMessageBox::Close, "Schließen"},
    };
    for (const auto &[button, german] : germanTexts) {
        // The box returns null for a button that was not requested, so the table may list more
        // than are shown.
        if (QAbstractButton *shown = box.button(button))
            shown->setText(QString::fromUtf8(german));
    }
    return QMessageBox::StandardButton(TlPrompt::execDialog(&box));
}

QString askTemplateName(QWidget *parent, const QString &title, const QString &label,
                        const QString &initialText, bool *confirmed)
{
    QInputDialog dialog(parent);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(initialText);
    dialog.setOkButtonText(QStringLiteral("Übernehmen"));
    dialog.setCancelButtonText(QStringLiteral("Abbrechen"));
    const bool accepted = TlPrompt::execDialog(&dialog) == QDialog::Accepted;
    if (confirmed)
        *confirmed = accepted;
    // Confirming only blanks also gives an empty string; confirmed tells that apart from a cancel.
    return accepted ? dialog.textValue().trimmed() : QString();
}
