/*
 * Drives the designer for DIN A4 form templates through its file operations: saving, opening,
 * importing, choosing a standard template, writing the built-in invoice and previewing a sample as
 * PDF. A test builds a designer, installs scripted answers for the modal dialogs, clicks a button
 * or calls the function, and then compares the recorded prompts, the files on disk and the
 * designer's own state. The template folder, the settings and the prompt log are shared by the
 * tests, so the folder is emptied and the prompts are reset before a test starts. Expected texts
 * are the German user interface strings, compared literally.
 */
#include "app/top_menu.h"
#include "core/prompt.h"
#include "core/settings.h"
#include "forms/designer_files.h"
#include "forms/ui/designer_file_actions.h"
#include "forms/ui/designer_start.h"
#include "forms/ui/form_designer.h"
#include "forms/ui/sheet_element.h"
#include "forms/ui/sheet_view.h"
#include "output/template_elements.h"
#include "output/template_store.h"
#include "tests/support/pdf_tools.h"
#include "tests/support/test_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPdfDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

#include <memory>

namespace {

// Base of the window title. The tests append " - " and the file name when the sheet has a file,
// and " *" when it has unsaved changes, so "... - Offen.json *" means both.
const QString kDesigner = QStringLiteral("DIN-A4-Formulardesigner");

// How the next boxes are answered: name prompts and the template choice get `text` (cancelled when
// it is null), question boxes `button`. Every box and prompt is recorded as "title|text|initial".
struct Answers
{
    // A default QString is null and therefore cancels. An empty but non-null string would be
    // accepted as an answer, which is a different case from cancelling.
    QString text;
    // Returned as the result of a question box. The default stands for no real button, so a test
    // that expects a question has to set it.
    QMessageBox::StandardButton button = QMessageBox::NoButton;
    // Filled by name prompts, list choices and message boxes; the start dialog leaves no entry. A
    // message box is recorded in four parts, title, text, buttons and default button, as in
    // "...|Ja/Nein|Nein".
    QStringList seen;
    // Result code of the start dialog. 0 equals QDialog::Rejected, so the default closes it
    // without a choice; 1 is the choice "open".
    int startChoice = 0;
};

// Installs a handler that decides by dialog type, and by window title for the start dialog. It
// keeps the pointer and reads through it at each dialog, so a test can change `text` or `button`
// between two clicks without installing it again. The Answers object must live as long as dialogs
// can still appear.
void answerWith(Answers *answers)
{
    TlPrompt::setDialogHandler([answers](QDialog *dialog) {
        if (auto *input = qobject_cast<QInputDialog *>(dialog)) {
            // Recorded before the answer is filled in below, so the last part is what the designer
            // proposed and not what the test replies.
            answers->seen << dialog->windowTitle() + QLatin1Char('|') + input->labelText() +
                                 QLatin1Char('|') + input->textValue();
            // isNull and not isEmpty: only a string that was not set cancels the dialog.
            if (answers->text.isNull())
                return int(QDialog::Rejected);
            input->setTextValue(answers->text);
            return int(QDialog::Accepted);
        }
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            QStringList buttons;
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            // Sorting makes the record independent of the order in which the box returns its
            // buttons, so "Ja/Nein" can be compared literally.
            buttons.sort();
            answers->seen << dialog->windowTitle() + QLatin1Char('|') + box->text() + QLatin1Char('|') +
                                 buttons.join(QLatin1Char('/')) + QLatin1Char('|') +
                                 (box->defaultButton() ? box->defaultButton()->text() : QString());
            return int(answers->button);
        }
        // The start dialog is neither an input dialog nor a message box, so its title is what
        // identifies it.
        if (dialog->windowTitle() == QStringLiteral("Formular auswählen"))
            return answers->startChoice;
        // Dialogs of other kinds are cancelled, which keeps a test from waiting for a user.
        return int(QDialog::Rejected);
    });
}

// A designer whose start dialog was closed without a choice: the blank sheet.
std::unique_ptr<FormDesignerDialog> newDesigner(const QString &formType = QStringLiteral("Rechnung"))
{
    auto designer = std::make_unique<FormDesignerDialog>();
    // Work that was posted during construction runs here. Left in the queue, it would run later,
    // in the middle of the test that uses the designer.
    QCoreApplication::processEvents();
    // The type is set before the sheet is cleared and survives the clearing: with "Mahnung" the
    // later name proposal is "Mahnung_Standard".
    designer->formType->setCurrentText(formType);
    newBlankSheet(designer.get());
    // Forgets what was shown while setting up. Several tests compare the whole list of prompts or
    // its first entry and would otherwise see these.
    TlPrompt::clearShown();
    return designer;
}

// The blank designer plus the sample layout of 15 elements. Tests count from there: one click on
// the free text button gives 16, a second one 17.
std::unique_ptr<FormDesignerDialog> sampleDesigner(const QString &formType = QStringLiteral("Rechnung"))
{
    auto designer = newDesigner(formType);
    buildSampleLayout(designer.get());
    return designer;
}

// Path of a template by its full file name, including ".json". The path is only composed; the file
// need not exist, so this also serves for files a test is about to write or expects to appear.
QString stored(const QString &name)
{
    return QDir(templatesFolder()).filePath(name);
}

// A file that cannot be opened gives an empty array, the same as an empty file. Comparing with
// known content therefore fails for a file that is gone.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content. The file is closed when `file` goes out of scope, so the bytes are
// written out before the designer reads them. A failing QVERIFY leaves only this helper: the test
// is marked as failed, but its caller runs on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Indented JSON, the default of toJson. Rows that need compact JSON or a text that is not quite a
// template write their bytes by hand.
QByteArray templateBytes(const QJsonObject &root)
{
    return QJsonDocument(root).toJson();
}

// Smallest useful template entry, with position and width in millimetres. The role doubles as the
// text, so a test can recognise an element by either. Font, colour and line thickness are left
// out, which makes the loader fall back on its own values.
QJsonObject item(const QString &role, double x, double y)
{
    return QJsonObject{{"role", role}, {"text", role}, {"x_mm", x}, {"y_mm", y}, {"width_mm", 60}};
}

// The name list is complete before the first removal, so deleting does not disturb the loop. Only
// files are listed; subfolders stay.
void clearTemplates()
{
    QDir folder(templatesFolder());
    for (const QString &name : folder.entryList(QDir::Files))
        folder.remove(name);
}

// Reads through a fresh settings object, so the value comes from the store and not from an object
// the test still holds. An unset key gives an empty string.
QString setting(const QString &key)
{
    return TlProfileSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis")).value(key).toString();
}

// Renders each page at 420 x 594 pixels. An A4 page is 210 x 297 mm, so one millimetre is 2
// pixels, a scale samplePdf uses to find the heading. A file that does not load has no pages and
// gives an empty list.
QList<QImage> renderPdf(const QString &path)
{
    QPdfDocument document;
    document.load(path);
    QList<QImage> pages;
    for (int page = 0; page < document.pageCount(); ++page)
        pages << document.render(page, QSize(420, 594)).convertToFormat(QImage::Format_RGB32);
    return pages;
}

// setSelected adds to the current selection, so the scene has to be cleared first. The element
// panel then shows exactly this element.
void selectOnly(FormDesignerDialog *designer, TlLayout::Element *element)
{
    designer->scene->clearSelection();
    element->setSelected(true);
}

// Counts pixels with a grey value below 200 on a scale where white is 255. White paper and very
// light edges of smoothed glyphs do not count, so a blank page gives exactly 0.
int darkPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 200)
                ++count;
    return count;
}

} // namespace

// Qt Test calls the private slots by name: a slot ending in "_data" supplies the rows for the slot
// without that ending, and init is no test but runs before each test and each row.
class TestDesignerFiles : public QObject
{
    Q_OBJECT

private slots:
    // Makes tests and rows independent of their order. Without the empty folder, a template left
    // by an earlier row would raise a replace question or show up in listTemplateFiles.
    void init()
    {
        TlTest::resetPrompts();
        clearTemplates();
    }

    void nameRule_data();
    void nameRule();
    void proposalFollowsFileOrFormType();
    void replaceQuestion();
    void savingAnOpenedTemplate();
    void standardTemplate_data();
    void standardTemplate();
    void standardTemplateSavesFirst();
    void openTemplate();
    void openRefusals();
    void openAsksAboutChangesFirst();
    void importTemplate_data();
    void importTemplate();
    void importRefusalsAndReplace();
    void builtInInvoiceTemplate();
    void samplePdf();
    void samplePdfColumnHeads_data();
    void samplePdfColumnHeads();
    void saveAsksWhenTheFileChangedOnDisk();
    void longTextOpensAsCutPreview();
    void manyElementsStayResponsive();
};

// An empty `file` marks a name that must be refused with `warning`. Letters are not limited to
// ASCII, as the umlaut and Cyrillic rows show, while the dot is refused as well, so neither an
// extension nor "../" can be typed.
void TestDesignerFiles::nameRule_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("warning");
    const QString allowed = QStringLiteral("Erlaubt sind Buchstaben, Zahlen, Leerzeichen, _ und -.");
    QTest::newRow("blank and digits") << "Angebot 2026"
                                      << "Angebot 2026.json" << QString();
    QTest::newRow("trimmed") << "  Mahnung_2-Stufe  "
                             << "Mahnung_2-Stufe.json" << QString();
    QTest::newRow("umlauts") << "Größe Übersicht"
                             << "Größe Übersicht.json" << QString();
    QTest::newRow("other script") << "Счёт 7"
                                  << "Счёт 7.json" << QString();
    QTest::newRow("dot") << "a.b" << QString() << allowed;
    QTest::newRow("slash") << "../Vorlage" << QString() << allowed;
    QTest::newRow("backslash") << "x\\y" << QString() << allowed;
    // Trimming comes before the check of the characters: three blanks become an empty name and get
    // the message for a missing name, not the one about allowed characters.
    QTest::newRow("blanks only") << "   " << QString() << QStringLiteral("Bitte einen Namen eingeben.");
}

// Saves the sample under the given name. A refused name must leave no trace: no file, still
// modified, title with the star. An accepted one becomes the designer's current file and clears
// the mark.
void TestDesignerFiles::nameRule()
{
    QFETCH(QString, answer);
    QFETCH(QString, file);
    QFETCH(QString, warning);
    auto designer = sampleDesigner();
    updateDesignerTitle(designer.get());
    Answers answers{answer};
    answerWith(&answers);
    // `true` asks for a name even when the sheet already has a file; with `false` the prompt
    // appears only while there is none.
    QCOMPARE(saveFormTemplate(designer.get(), true), !file.isEmpty());
    if (file.isEmpty()) {
        QCOMPARE(TlTest::shownPrompts().last(), QStringLiteral("warning|Vorlagenname|") + warning);
        QVERIFY(listTemplateFiles().isEmpty());
        QVERIFY(designer->modified);
        QCOMPARE(designer->windowTitle(), kDesigner + " *");
        return;
    }
    QCOMPARE(listTemplateFiles(), QStringList{file});
    QCOMPARE(designer->templatePath, stored(file));
    QVERIFY(!designer->modified);
    QCOMPARE(designer->windowTitle(), kDesigner + " - " + file);
    // What was written is the sheet: 15 elements, version 3, the form type.
    const QJsonObject root = QJsonDocument::fromJson(bytesOf(stored(file))).object();
    QCOMPARE(root.value("version").toInt(), 3);
    QCOMPARE(root.value("document_type").toString(), QStringLiteral("Rechnung"));
    QCOMPARE(root.value("items").toArray().size(), 15);
}

// The proposed name is the form type plus "_Standard" as long as the sheet has no file, and
// afterwards the file's name without its extension, here "Erinnerung" for Erinnerung.json.
void TestDesignerFiles::proposalFollowsFileOrFormType()
{
    auto designer = newDesigner(QStringLiteral("Mahnung"));
    Answers answers; // cancelled
    answerWith(&answers);
    QVERIFY(!saveFormTemplate(designer.get(), false));
    QCOMPARE(answers.seen, QStringList{"Vorlage speichern|Name der Formularvorlage:|Mahnung_Standard"});
    // Cancelling is no error. It ends the save silently, unlike an empty name, which brings a
    // warning.
    QVERIFY(TlTest::shownPrompts().filter(QStringLiteral("warning")).isEmpty());

    answers.text = QStringLiteral("Erinnerung");
    QVERIFY(saveFormTemplate(designer.get(), false));
    answers.seen.clear();
    // Assigning a default QString makes the answer null again, so the next prompt is cancelled and
    // merely shows its proposal.
    answers.text = QString();
    QVERIFY(!saveFormTemplate(designer.get(), true));
    QCOMPARE(answers.seen, QStringList{"Vorlage speichern|Name der Formularvorlage:|Erinnerung"});
}

// Two designers save under the same name. The first file has 15 elements and the second sheet just
// one, so the item count at the end tells which of them is on disk.
void TestDesignerFiles::replaceQuestion()
{
    auto first = sampleDesigner();
    Answers answers{QStringLiteral("Gemeinsam")};
    answerWith(&answers);
    QVERIFY(saveFormTemplate(first.get(), true));
    const QByteArray original = bytesOf(stored("Gemeinsam.json"));

    auto second = newDesigner();
    second->freeTextButton->click();
    answers.seen.clear();
    answers.button = QMessageBox::No;
    QVERIFY(!saveFormTemplate(second.get(), true));
    // The name prompt is recorded first and the question after it, hence last(). The default
    // button is "Nein", so pressing Enter keeps the existing file.
    QCOMPARE(answers.seen.last(),
             QStringLiteral(
                 "Vorlage ersetzen|Diese Vorlage existiert bereits. Möchtest du sie ersetzen?|Ja/Nein|Nein"));
    QCOMPARE(bytesOf(stored("Gemeinsam.json")), original);
    // Declining must not tie the second designer to the file either; otherwise its next plain save
    // would go there without the name prompt.
    QVERIFY(second->templatePath.isEmpty());
    QVERIFY(second->modified);
    QCOMPARE(second->windowTitle(), kDesigner + " *");

    answers.button = QMessageBox::Yes;
    QVERIFY(saveFormTemplate(second.get(), true));
    const QJsonArray items =
        QJsonDocument::fromJson(bytesOf(stored("Gemeinsam.json"))).object().value("items").toArray();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().toObject().value("role").toString(), QStringLiteral("custom"));
}

// Follows one file through three saves with 15, 16 and 17 elements. The count read back from disk
// proves that each save really wrote the current sheet.
void TestDesignerFiles::savingAnOpenedTemplate()
{
    auto designer = sampleDesigner();
    Answers answers{QStringLiteral("Offen")};
    answerWith(&answers);
    QVERIFY(saveFormTemplate(designer.get(), true));
    designer->freeTextButton->click();
    QCOMPARE(designer->windowTitle(), kDesigner + " - Offen.json *");

    // "Speichern" writes to the current file without asking.
    answers.seen.clear();
    designer->saveButton->click();
    QVERIFY(answers.seen.isEmpty());
    QVERIFY(!designer->modified);
    QCOMPARE(QJsonDocument::fromJson(bytesOf(stored("Offen.json"))).object().value("items").toArray().size(),
             16);

    // "Speichern unter ..." under its own name asks for the name only.
    designer->freeTextButton->click();
    designer->saveAsButton->click();
    // Exactly one entry: the list was cleared before the plain save, which added nothing, and no
    // replace question follows the name, because the target is the file the designer already
    // holds.
    QCOMPARE(answers.seen, QStringList{"Vorlage speichern|Name der Formularvorlage:|Offen"});
    QCOMPARE(QJsonDocument::fromJson(bytesOf(stored("Offen.json"))).object().value("items").toArray().size(),
             17);
}

void TestDesignerFiles::standardTemplate_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("key");
    QTest::newRow("Angebot") << "Angebot"
                             << "Templates/standardOffer";
    QTest::newRow("Rechnung") << "Rechnung"
                              << "Templates/standardInvoice";
    QTest::newRow("Mahnung") << "Mahnung"
                             << "Templates/standardReminder";
}

// Makes a freshly saved template the standard one for its form type. Each type has a settings key
// of its own, so the three rows do not overwrite one another.
void TestDesignerFiles::standardTemplate()
{
    QFETCH(QString, type);
    QFETCH(QString, key);
    auto designer = sampleDesigner(type);
    Answers answers{type + QStringLiteral(" Haus")};
    answerWith(&answers);
    QVERIFY(saveFormTemplate(designer.get(), true));
    TlTest::resetPrompts();
    // Installed again after the reset, so that a dialog opened by the next click would still be
    // recorded and the check for an empty list means something.
    answerWith(&answers);
    answers.seen.clear();
    // Unchanged with a file: stored at once, nothing saved again.
    designer->standardButton->click();
    QVERIFY(answers.seen.isEmpty());
    // The setting holds the bare file name; standardTemplatePath joins it with the template
    // folder.
    QCOMPARE(setting(key), type + QStringLiteral(" Haus.json"));
    QCOMPARE(standardTemplatePath(type), stored(type + QStringLiteral(" Haus.json")));
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{"information|Standardvorlage|Für " + type + " gespeichert: " + type + " Haus.json"});
}

// A standard template has to exist as a file, so an unsaved sheet is saved first. The test goes
// through the three cases: cancelled name, new name, and changed sheet with a known file.
void TestDesignerFiles::standardTemplateSavesFirst()
{
    const QString key = QStringLiteral("Templates/standardInvoice");
    // A known old value, so the cancelled attempt can be shown to leave the setting alone and not
    // clear it.
    TlProfileSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"))
        .setValue(key, QStringLiteral("alt.json"));
    auto designer = sampleDesigner();
    Answers answers; // the name prompt is cancelled
    answerWith(&answers);
    setAsStandardTemplate(designer.get());
    QCOMPARE(answers.seen.size(), 1);
    QCOMPARE(setting(key), QStringLiteral("alt.json"));
    QVERIFY(listTemplateFiles().isEmpty());

    answers.text = QStringLiteral("Neu");
    setAsStandardTemplate(designer.get());
    QCOMPARE(setting(key), QStringLiteral("Neu.json"));
    QVERIFY(QFileInfo::exists(stored("Neu.json")));

    // A changed sheet with a file is saved into that file first, without a name prompt.
    designer->freeTextButton->click();
    answers.seen.clear();
    setAsStandardTemplate(designer.get());
    QVERIFY(answers.seen.isEmpty());
    QVERIFY(!designer->modified);
    QCOMPARE(QJsonDocument::fromJson(bytesOf(stored("Neu.json"))).object().value("items").toArray().size(),
             16);
}

// Opens a template with unusual values and checks how each one arrives on the sheet, then opens a
// second one that relies on defaults. Both files name the right format; the page entry "A5" does
// not stop the first from opening.
void TestDesignerFiles::openTemplate()
{
    // The second entry lies 5 mm left of the sheet and is moved to x = 0 on opening, while its y
    // of 296 mm is kept. The third has no thickness, so 1.0 mm comes from its role.
    QJsonArray items{item("heading", 30, 40), item("company_name", -5, 296), item("rule_thick", 20, 100)};
    // An entry without a role is skipped and the rest still opens: four entries give three
    // elements.
    items.append(QJsonObject{{"text", "ohne Rolle"}});
    writeBytes(
        stored("Eigene.json"),
        templateBytes(
            {{"format", "TolvanisFormular"},
             {"page", "A5"},
             {"document_type", "Mahnung"},
             {"margins", QJsonObject{{"left_mm", 25}, {"right_mm", 12}, {"top_mm", 30}, {"bottom_mm", 8}}},
             {"layout_aids", QJsonObject{{"fold_marks", false}, {"address_window", true}}},
             {"items", items}}));
    writeBytes(stored("Andere.json"),
               templateBytes({{"format", "TolvanisFormular"}, {"items", QJsonArray{}}}));

    auto designer = sampleDesigner();
    Answers answers{QStringLiteral("Eigene.json")};
    answerWith(&answers);
    designer->openButton->click();
    // The choice starts at Andere.json, the first name in alphabetical order. The single entry
    // also shows that the untouched sample is replaced without a question about changes.
    QCOMPARE(answers.seen, QStringList{"Vorlage öffnen|Gespeicherte Vorlage:|Andere.json"});
    const QList<TlLayout::Element *> elements = sheetElements(designer->scene);
    QCOMPARE(elements.size(), 3);
    QCOMPARE(elements.at(1)->role, QStringLiteral("company_name"));
    // Scene positions are in sheet units; dividing by the units per millimetre brings them back to
    // the values in the file.
    QCOMPARE(elements.at(1)->pos() / kSheetUnitsPerMm, QPointF(0, 296));
    QCOMPARE(elements.at(2)->line_thickness_mm, 1.0);
    // The file stores margins in millimetres and the boxes show centimetres: 25 becomes 2.5, and
    // the 8 at the bottom becomes 0.8.
    QCOMPARE(designer->marginLeft->value(), 2.5);
    QCOMPARE(designer->marginBottom->value(), 0.8);
    QVERIFY(!designer->showFoldMarks->isChecked());
    QCOMPARE(designer->formType->currentText(), QStringLiteral("Mahnung"));
    // The form type came from the file: the heading keeps its own text.
    QCOMPARE(elements.first()->text, QStringLiteral("heading"));
    QCOMPARE(designer->templatePath, stored("Eigene.json"));
    QVERIFY(!designer->modified);
    QCOMPARE(designer->windowTitle(), kDesigner + " - Eigene.json");
    QVERIFY(TlTest::shownPrompts().filter(QStringLiteral("warning")).isEmpty());
    // The opened elements are hooked up like placed ones: moved with the mouse, they mark the sheet.
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setButton(Qt::LeftButton);
    designer->scene->sendEvent(elements.first(), &press);
    elements.first()->moveBy(15, 0);
    QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
    release.setButton(Qt::LeftButton);
    designer->scene->sendEvent(elements.first(), &release);
    QVERIFY(designer->modified);
    QCOMPARE(designer->windowTitle(), kDesigner + " - Eigene.json *");
    // Puts the changed sheet aside. With changes pending, the next open would ask about them
    // first.
    newBlankSheet(designer.get());

    // An empty items array opens an empty sheet with the file's page settings.
    answers.text = QStringLiteral("Andere.json");
    designer->openButton->click();
    QVERIFY(sheetElements(designer->scene).isEmpty());
    // Andere.json has no margins, layout aids or form type, so defaults apply: 2.0 cm, fold marks
    // on, "Angebot". Nothing of the 2.5 cm, the hidden marks or "Mahnung" from the first file may
    // remain.
    QCOMPARE(designer->marginLeft->value(), 2.0);
    QVERIFY(designer->showFoldMarks->isChecked());
    QCOMPARE(designer->formType->currentText(), QStringLiteral("Angebot"));
    QCOMPARE(designer->windowTitle(), kDesigner + " - Andere.json");
}

// Three ways to get no template: an empty folder, a file that is not a template, and one without a
// usable element. Only the last one clears the sheet.
void TestDesignerFiles::openRefusals()
{
    auto designer = newDesigner();
    Answers answers{QStringLiteral("Kaputt.json")};
    answerWith(&answers);
    designer->openButton->click();
    QCOMPARE(
        TlTest::shownPrompts(),
        QStringList{"information|Vorlagen|Es ist noch keine Vorlage gespeichert. Du kannst eine vorhandene "
                    "JSON-Datei über „JSON importieren“ übernehmen."});
    QVERIFY(answers.seen.isEmpty());

    // The format name is compared with its case, so the lower-case spelling is refused. The empty
    // items array is not the reason, since openTemplate opens one.
    writeBytes(stored("Kaputt.json"), QByteArray("{\"format\": \"tolvanisformular\", \"items\": []}"));
    // One entry with an empty role and one that is a number: the file passes as a template, but no
    // element can be made of it. An array with no entries at all opens without this warning.
    writeBytes(stored("Leer.json"), templateBytes({{"format", "TolvanisFormular"},
                                                   {"items", QJsonArray{QJsonObject{{"role", ""}}, 5}}}));
    buildSampleLayout(designer.get());
    TlTest::resetPrompts();
    answerWith(&answers);
    designer->openButton->click();
    QCOMPARE(TlTest::shownPrompts().last(), QStringLiteral("warning|Vorlage|Keine gültige Formularvorlage."));
    QCOMPARE(sheetElements(designer->scene).size(), 15);
    QVERIFY(designer->templatePath.isEmpty());

    // Accepted, but nothing readable: the sheet is reset to the blank one.
    answers.text = QStringLiteral("Leer.json");
    designer->openButton->click();
    QCOMPARE(TlTest::shownPrompts().last(),
             QStringLiteral("warning|Vorlage|Die Vorlage enthält keine lesbaren Elemente."));
    QVERIFY(sheetElements(designer->scene).isEmpty());
    QCOMPARE(designer->windowTitle(), kDesigner + " - Leeres Blatt");

    // Cancelling the choice leaves the sheet alone.
    buildSampleLayout(designer.get());
    answers.text = QString();
    designer->openButton->click();
    QCOMPARE(sheetElements(designer->scene).size(), 15);
}

// The question about unsaved changes comes before the list of templates. Cancelling it therefore
// leaves a single record and all 16 elements; discarding goes on to the list and loads the one
// element of Da.json.
void TestDesignerFiles::openAsksAboutChangesFirst()
{
    writeBytes(stored("Da.json"), templateBytes({{"format", "TolvanisFormular"},
                                                 {"items", QJsonArray{item("custom", 20, 20)}}}));
    auto designer = sampleDesigner();
    designer->freeTextButton->click();
    Answers answers{QStringLiteral("Da.json"), QMessageBox::Cancel};
    answerWith(&answers);
    designer->openButton->click();
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY(answers.seen.first().startsWith(QStringLiteral("Nicht gespeicherte Änderungen|")));
    QCOMPARE(sheetElements(designer->scene).size(), 16);

    answers.button = QMessageBox::Discard;
    designer->openButton->click();
    QCOMPARE(sheetElements(designer->scene).size(), 1);

    // The start choice "open" goes the same way.
    auto started = newDesigner();
    answers.startChoice = 1;
    chooseDesignerStart(started.get());
    QCOMPARE(sheetElements(started->scene).size(), 1);
    QCOMPARE(started->templatePath, stored("Da.json"));
}

// Each row gives the bytes of a file, its name outside the folder and the name it must be stored
// under. The content is copied, not parsed and written anew, so even the compact row must arrive
// byte for byte.
void TestDesignerFiles::importTemplate_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QString>("storedName");
    const QByteArray version2 = templateBytes({{"format", "TolvanisFormular"},
                                               {"version", 2},
                                               {"page", "A4"},
                                               {"items", QJsonArray{item("sender", 10, 10)}}});
    QTest::newRow("version 2") << version2 << "Fremd Vorlage.json"
                               << "Fremd Vorlage.json";
    QTest::newRow("A5, compact") << QByteArray(
                                        "{\"format\":\"TolvanisFormular\",\"page\":\"A5\",\"items\":[1]}")
                                 << "Fremd Vorlage.json"
                                 << "Fremd Vorlage.json";
    // "Vorlage öffnen" lists .json files only: any other name is stored with that extension.
    QTest::newRow("x.txt") << version2 << "x.txt"
                           << "x.json";
    // Only the last extension is replaced: "Vorlage.alt.txt" keeps its ".alt". Dots are thus
    // possible in imported names, though the name prompt refuses them.
    QTest::newRow("two dots") << version2 << "Vorlage.alt.txt"
                              << "Vorlage.alt.json";
    QTest::newRow("no extension") << version2 << "Vorlage"
                                  << "Vorlage.json";
    QTest::newRow("capital extension") << version2 << "Gross.JSON"
                                       << "Gross.json";
    // A hidden file would not be listed either.
    QTest::newRow("hidden") << version2 << ".versteckt.json"
                            << "versteckt.json";
}

// Imports a file from the home folder through the button. An import only adds the file to the
// template folder; it does not open it, so the sheet keeps its 15 elements and has no file.
void TestDesignerFiles::importTemplate()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, sourceName);
    QFETCH(QString, storedName);
    const QString source = QDir(QDir::homePath()).filePath(sourceName);
    writeBytes(source, bytes);
    auto designer = sampleDesigner();
    // The file dialog takes its answer from this queue and not from the handler of answerWith, so
    // the path must be queued before the click.
    TlPrompt::queueAnswer(source);
    designer->importButton->click();
    QCOMPARE(TlPrompt::shown().first().kind, QStringLiteral("openFile"));
    QCOMPARE(TlPrompt::shown().first().title, QStringLiteral("Vorhandene Formularvorlage importieren"));
    QCOMPARE(TlPrompt::shown().first().text, QDir::homePath());
    QCOMPARE(TlPrompt::shown().first().options, QStringList{"JSON-Vorlagen (*.json)"});
    QCOMPARE(
        TlTest::shownPrompts().last(),
        QStringLiteral(
            "information|Import|Vorlage wurde übernommen. Du kannst sie nun über 'Vorlage öffnen' laden."));
    QCOMPARE(bytesOf(stored(storedName)), bytes);
    QCOMPARE(listTemplateFiles(), QStringList{storedName});
    // The sheet stays as it was.
    QCOMPARE(sheetElements(designer->scene).size(), 15);
    QVERIFY(designer->templatePath.isEmpty());
}

void TestDesignerFiles::importRefusalsAndReplace()
{
    const QString source = QDir(QDir::homePath()).filePath(QStringLiteral("Import.json"));
    // Import is stricter than opening: a template with an empty items array is refused here, while
    // openTemplate loads one as an empty sheet.
    writeBytes(source, templateBytes({{"format", "TolvanisFormular"}, {"items", QJsonArray{}}}));
    auto designer = newDesigner();
    TlPrompt::queueAnswer(source);
    importFormTemplate(designer.get());
    QCOMPARE(TlTest::shownPrompts().last(), QStringLiteral("warning|Import|Keine gültige Tolvanis-Vorlage."));
    QVERIFY(listTemplateFiles().isEmpty());

    TlPrompt::queueAnswer(QDir(QDir::homePath()).filePath(QStringLiteral("fehlt.json")));
    importFormTemplate(designer.get());
    // Only kind and title are compared for the file that does not exist; the wording of the
    // message is left open.
    QCOMPARE(TlPrompt::shown().last().kind, QStringLiteral("warning"));
    QCOMPARE(TlPrompt::shown().last().title, QStringLiteral("Import"));

    const QByteArray newer =
        templateBytes({{"format", "TolvanisFormular"}, {"items", QJsonArray{item("footer", 1, 2)}}});
    writeBytes(source, newer);
    // Not a template at all, but the name is taken, and that alone brings up the question. The odd
    // content makes it easy to see whether the file was replaced.
    writeBytes(stored("Import.json"), "alt");
    Answers answers{QString(), QMessageBox::No};
    answerWith(&answers);
    TlPrompt::queueAnswer(source);
    importFormTemplate(designer.get());
    QCOMPARE(answers.seen,
             QStringList{"Import|Die Vorlage existiert bereits. Möchtest du sie ersetzen?|Ja/Nein|Nein"});
    QCOMPARE(bytesOf(stored("Import.json")), QByteArray("alt"));

    answers.button = QMessageBox::Yes;
    TlPrompt::queueAnswer(source);
    importFormTemplate(designer.get());
    QCOMPARE(bytesOf(stored("Import.json")), newer);

    // A name of nothing but an extension leaves no name to store it under.
    const QString nameless = QDir(QDir::homePath()).filePath(QStringLiteral(".json"));
    writeBytes(nameless, newer);
    TlPrompt::queueAnswer(nameless);
    importFormTemplate(designer.get());
    QCOMPARE(
        TlTest::shownPrompts().last(),
        QStringLiteral("warning|Import|Die Datei hat keinen Namen, unter dem die Vorlage abgelegt werden "
                       "kann."));
    QCOMPARE(listTemplateFiles(), QStringList{"Import.json"});
}

// Runs the menu entry that writes the built-in invoice, checks the written JSON, and loads it with
// the loader used for printing. A second run must find the file and leave it as it is.
void TestDesignerFiles::builtInInvoiceTemplate()
{
    QMainWindow window;
    installFormsMenu(&window);
    QAction *entry = nullptr;
    for (QAction *action : window.menuBar()->actions())
        if (action->text() == QLatin1String("Formulare"))
            entry = action->menu()->actions().at(1);
    QVERIFY(entry);
    QCOMPARE(entry->text(), QStringLiteral("Rechnungsvorlage V23 anlegen ..."));
    entry->trigger();

    const QString path = stored(QString::fromLatin1(kStandardInvoiceTemplateName));
    QCOMPARE(path, stored(QStringLiteral("Rechnung_Standard_V23.json")));
    QVERIFY(TlTest::shownPrompts().last().startsWith(
        "information|Rechnungsvorlage angelegt|Die separate DIN-A4-Designvorlage wurde gespeichert:\n" +
        path));
    const QByteArray written = bytesOf(path);
    const QJsonObject root = QJsonDocument::fromJson(written).object();
    // The built-in template has version 2 and no margins, whereas sheets saved by the designer
    // have version 3.
    QCOMPARE(root.value("version").toInt(), 2);
    QCOMPARE(root.value("document_type").toString(), QStringLiteral("Rechnung"));
    QVERIFY(!root.contains("margins"));
    const QJsonArray items = root.value("items").toArray();
    QCOMPARE(items.size(), 18);
    const QJsonObject greeting = items.at(6).toObject();
    QCOMPARE(greeting.size(), 10);
    QCOMPARE(greeting.value("text").toString(),
             QStringLiteral("Sehr geehrte Damen und Herren,\n\nvielen Dank für Ihren Auftrag. Wir berechnen "
                            "folgende Leistungen:"));
    QCOMPARE(greeting.value("font_pt").toDouble(), 9.5);
    QCOMPARE(items.at(15).toObject().value("role").toString(), QStringLiteral("sum_gross"));
    QCOMPARE(items.at(15).toObject().value("x_mm").toDouble(), 125.0);
    QCOMPARE(items.at(17).toObject().value("color").toString(), QStringLiteral("#263b52"));
    // The print loader takes it as it is.
    QList<TemplateElement> elements;
    QString error;
    QVERIFY2(loadTemplateElements(path, elements, error), qPrintable(error));
    QCOMPARE(elements.size(), 18);

    // A second run writes nothing.
    TlTest::resetPrompts();
    // Finding the file already there counts as success: the function returns true and shows a
    // notice, and the bytes stay the same.
    QVERIFY(writeStandardInvoiceTemplate(&window));
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{"information|Rechnungsvorlage|Die Vorlage existiert bereits und wurde nicht "
                         "überschrieben.\n" +
                         path});
    QCOMPARE(bytesOf(path), written);
}

// Previews a blank sheet without guides, the same with guides, and the sample layout. The PDF is
// found through the recorded URL that would have been opened, and its pages are judged by counting
// dark pixels.
void TestDesignerFiles::samplePdf()
{
    auto designer = newDesigner();
    // Guides would be drawn into the PDF, and the check for 0 dark pixels on a blank sheet would
    // fail.
    designer->guidesInPdf->setChecked(false);
    previewFormSample(designer.get());
    QCOMPARE(TlDesktop::openedUrls().size(), 1);
    const QString blank = TlDesktop::openedUrls().last().toLocalFile();
    const QFileInfo info(blank);
    QCOMPARE(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    QVERIFY(info.fileName().startsWith(QStringLiteral("Tolvanis_Formularvorschau_")));
    QVERIFY(info.fileName().endsWith(QStringLiteral(".pdf")));
    QCOMPARE(info.fileName().size(), QStringLiteral("Tolvanis_Formularvorschau_.pdf").size() + 36);
    QList<QImage> pages = renderPdf(blank);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(darkPixels(pages.first()), 0);

    designer->guidesInPdf->setChecked(true);
    previewFormSample(designer.get());
    const QString guides = TlDesktop::openedUrls().last().toLocalFile();
    // Each preview gets a file name of its own, so a viewer that still has the first PDF open does
    // not get in the way of the second.
    QVERIFY(guides != blank);
    pages = renderPdf(guides);
    QVERIFY(darkPixels(pages.first()) > 0);

    // The sample layout is drawn; the selected element is selected again afterwards.
    buildSampleLayout(designer.get());
    designer->guidesInPdf->setChecked(false);
    TlLayout::Element *heading = nullptr;
    for (TlLayout::Element *element : sheetElements(designer->scene))
        if (element->role == QLatin1String("heading"))
            heading = element;
    // The test selects the heading beforehand to see that previewing gives the selection back to
    // the user.
    heading->setSelected(true);
    previewFormSample(designer.get());
    QVERIFY(heading->isSelected());
    const QImage page = renderPdf(TlDesktop::openedUrls().last().toLocalFile()).first();
    // "RECHNUNG" at 25 mm / 112 mm, 16 pt bold.
    const QRect headingArea(int(25 * 2), int(112 * 2), int(60 * 2), int(12 * 2));
    QVERIFY(darkPixels(page.copy(headingArea)) > 20);
    QVERIFY(TlTest::shownPrompts().filter(QStringLiteral("warning")).isEmpty());
}

void TestDesignerFiles::samplePdfColumnHeads_data()
{
    QTest::addColumn<double>("width");
    // Templates saved from the sample so far have a position column of 10 mm, narrower than its head.
    QTest::newRow("sample column") << 0.0;
    QTest::newRow("column of 10 mm") << 10.0;
}

// Previews the table with the sample's own position column and with one of 10 mm, and compares the
// heights of words in the PDF. If the head broke into two lines, the numbers would slip down
// against their rows.
void TestDesignerFiles::samplePdfColumnHeads()
{
    QFETCH(double, width);
    auto designer = newDesigner();
    buildSampleLayout(designer.get());
    designer->guidesInPdf->setChecked(false);
    TlLayout::Element *position = nullptr;
    for (TlLayout::Element *element : sheetElements(designer->scene))
        if (element->role == QLatin1String("col_position"))
            position = element;
    QVERIFY(position);
    // 0 means to keep the width of the sample layout.
    if (width > 0) {
        position->width_mm = width;
        // Setting the field does not change what is drawn; the element's graphics items have to be
        // built again for the new width.
        createElementItems(position);
    }
    previewFormSample(designer.get());
    const QList<TlTest::PdfWord> words = TlTest::pdfWords(TlDesktop::openedUrls().last().toLocalFile(), 1);
    // The head stays whole on its line, so that each number stands beside its row.
    auto top = [&words](const QString &text) {
        for (const TlTest::PdfWord &word : words)
            if (word.text == text && word.mm.top() > 130)
                return word.mm.top();
        return -1.0;
    };
    QVERIFY(top(QStringLiteral("Pos.")) > 0);
    QVERIFY(top(QStringLiteral("Beispielartikel")) > 0);
    // A missing "1" cannot pass: the article name is known to be below 130 mm, so -1 would make
    // the difference more than 130 and not under 0.2.
    QVERIFY2(qAbs(top(QStringLiteral("1")) - top(QStringLiteral("Beispielartikel"))) < 0.2,
             qPrintable(QStringLiteral("%1 / %2")
                            .arg(top(QStringLiteral("1")))
                            .arg(top(QStringLiteral("Beispielartikel")))));
}

// The designer must notice that its file was changed by someone else since it last read or wrote
// it, and ask before replacing it. The answer "Nein" keeps both sides: the foreign bytes on disk
// and the unsaved sheet here.
void TestDesignerFiles::saveAsksWhenTheFileChangedOnDisk()
{
    const QString changedText = QStringLiteral(
        "Vorlage ersetzen|Die Vorlage wurde seit dem Öffnen außerhalb dieses Fensters geändert. "
        "Möchtest du sie trotzdem ersetzen?|Ja/Nein|Nein");
    const QByteArray other =
        templateBytes({{"format", "TolvanisFormular"}, {"items", QJsonArray{item("footer", 1, 2)}}});
    const QString path = stored("Geteilt.json");
    writeBytes(
        path, templateBytes({{"format", "TolvanisFormular"}, {"items", QJsonArray{item("custom", 20, 20)}}}));

    // Opened here, then saved by a second window with the same size.
    auto designer = newDesigner();
    Answers answers{QStringLiteral("Geteilt.json"), QMessageBox::No};
    answerWith(&answers);
    designer->openButton->click();
    QCOMPARE(designer->templatePath, path);
    // "custom" and "rule_x" have six letters each, so the file keeps its length and a check of the
    // size alone would miss the change.
    const QByteArray sameSize = QByteArray(bytesOf(path)).replace("custom", "rule_x");
    writeBytes(path, sameSize);
    designer->freeTextButton->click();
    answers.seen.clear();
    designer->saveButton->click();
    QCOMPARE(answers.seen, QStringList{changedText});
    QCOMPARE(bytesOf(path), sameSize);
    QVERIFY(designer->modified);
    QCOMPARE(designer->windowTitle(), kDesigner + " - Geteilt.json *");
    // "Speichern unter ..." under the same name asks the same.
    answers.text = QStringLiteral("Geteilt");
    answers.seen.clear();
    designer->saveAsButton->click();
    QCOMPARE(answers.seen.last(), changedText);
    QCOMPARE(bytesOf(path), sameSize);

    answers.button = QMessageBox::Yes;
    answers.seen.clear();
    designer->saveButton->click();
    QCOMPARE(answers.seen, QStringList{changedText});
    QVERIFY(!designer->modified);
    // The element from the file plus the free text added before the refused save. Replacing writes
    // the designer's sheet and merges nothing from the other version.
    QCOMPARE(QJsonDocument::fromJson(bytesOf(path)).object().value("items").toArray().size(), 2);

    // After its own save the file is the designer's again; a change written since is caught too.
    answers.seen.clear();
    designer->freeTextButton->click();
    designer->saveButton->click();
    QVERIFY(answers.seen.isEmpty());
    writeBytes(path, other);
    answers.button = QMessageBox::No;
    designer->freeTextButton->click();
    designer->saveButton->click();
    QCOMPARE(answers.seen, QStringList{changedText});
    QCOMPARE(bytesOf(path), other);

    // A file removed meanwhile is simply written again: nobody's work is lost.
    QVERIFY(QFile::remove(path));
    answers.seen.clear();
    designer->saveButton->click();
    QVERIFY(answers.seen.isEmpty());
    // One opened element and three clicks on free text. The third was refused while the foreign
    // file was there and is written now, together with the others.
    QCOMPARE(QJsonDocument::fromJson(bytesOf(path)).object().value("items").toArray().size(), 4);
}

// The element keeps the full text while the sheet and the panel work with a shortened copy. The
// danger is that the copy finds its way back into the element, so the test types into the panel,
// moves the element, saves, and compares the file with the full text.
void TestDesignerFiles::longTextOpensAsCutPreview()
{
    // One unbroken text of a million characters: laid out whole it froze the window for minutes.
    const QString text = QString(1000000, QLatin1Char('x'));
    QJsonObject longItem = item("custom", 20, 20);
    longItem["text"] = text;
    writeBytes(stored("Lang.json"), templateBytes({{"format", "TolvanisFormular"},
                                                   {"items", QJsonArray{longItem, item("sender", 20, 60)}}}));
    auto designer = newDesigner();
    designer->show();
    QVERIFY(QTest::qWaitForWindowExposed(designer.get()));
    Answers answers{QStringLiteral("Lang.json"), QMessageBox::Yes};
    answerWith(&answers);
    designer->openButton->click();
    TlLayout::Element *element = sheetElements(designer->scene).first();
    selectOnly(designer.get(), element);
    QCoreApplication::processEvents();

    QCOMPARE(element->text, text);
    const QString shown = element->textItem->toPlainText();
    // The extra character is the ellipsis that marks the cut.
    QCOMPARE(shown.size(), kSheetTextPreviewChars + 1);
    QVERIFY(shown.endsWith(QStringLiteral("x\u2026")));
    // The panel shows the same cut text and takes no edits, so none can drop the rest.
    QCOMPARE(designer->textEdit->toPlainText(), shown);
    QVERIFY(designer->textEdit->isReadOnly());
    QTest::keyClicks(designer->textEdit, QStringLiteral("abc"));
    QCOMPARE(element->text, text);
    // Selecting the element fills the panel, and the keys go to a read-only field; neither may
    // count as a change.
    QVERIFY(!designer->modified);
    // A short text is editable again.
    selectOnly(designer.get(), sheetElements(designer->scene).last());
    QVERIFY(!designer->textEdit->isReadOnly());

    // Moved and saved: the file holds the whole text.
    selectOnly(designer.get(), element);
    // Moves the element through the panel's position box. This is a real change, so the save that
    // follows writes the element out again.
    designer->xBox->setValue(30);
    designer->saveButton->click();
    const QJsonArray items =
        QJsonDocument::fromJson(bytesOf(stored("Lang.json"))).object().value("items").toArray();
    QCOMPARE(items.first().toObject().value("text").toString(), text);
    QCOMPARE(items.first().toObject().value("x_mm").toDouble(), 30.0);
    QVERIFY(TlTest::shownPrompts().filter(QStringLiteral("warning")).isEmpty());
}

// Loads 10000 elements and counts how often the selection change is signalled. The test measures
// no time; it makes sure that work which follows the selection runs once per action and not 10000
// times.
void TestDesignerFiles::manyElementsStayResponsive()
{
    QJsonArray items;
    // Every third element, starting with the first, is a thin rule and the others are texts. The
    // remainders spread them over 190 x 280 mm, so they overlap heavily but all start on the
    // sheet.
    for (int i = 0; i < 10000; ++i)
        items.append(item(i % 3 ? QStringLiteral("custom") : QStringLiteral("rule_thin"), (i * 7) % 190,
                          (i * 13) % 280));
    writeBytes(stored("Viele.json"), templateBytes({{"format", "TolvanisFormular"}, {"items", items}}));
    auto designer = newDesigner();
    designer->show();
    QVERIFY(QTest::qWaitForWindowExposed(designer.get()));
    // The whole sheet must fit into the view, because the rubber band below is drawn between two
    // points of the viewport.
    designer->wholeSheetButton->click();
    Answers answers{QStringLiteral("Viele.json")};
    answerWith(&answers);
    designer->openButton->click();
    QCOMPARE(sheetElements(designer->scene).size(), 10000);
    QCoreApplication::processEvents();

    int selectionChanges = 0;
    connect(designer->scene, &QGraphicsScene::selectionChanged, this, [&] { ++selectionChanges; });
    QWidget *viewport = designer->sheetView->viewport();
    // Everything in the rubber band, then a click on one element, then a new blank sheet.
    const QPoint from = designer->sheetView->mapFromScene(QPointF(-20, -20));
    const QPoint to = designer->sheetView->mapFromScene(QPointF(650, 910));
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // Built by hand so that the event says the left button is held during the move, which the view
    // needs to widen the band.
    QMouseEvent drag(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &drag);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    QCOMPARE(designer->scene->selectedItems().size(), 10000);
    // Each selection change refreshes the panel: once for the whole band, not once per element.
    QCOMPARE(selectionChanges, 1);
    // The last text element, on top of all it overlaps.
    TlLayout::Element *clicked = sheetElements(designer->scene).at(9998);
    QTest::mouseClick(viewport, Qt::LeftButton, {},
                      designer->sheetView->mapFromScene(clicked->sceneBoundingRect().center()));
    QCOMPARE(designer->scene->selectedItems(), QList<QGraphicsItem *>{clicked});
    QCOMPARE(designer->selectionLabel->text(), QStringLiteral("Freier Text"));
    // Going from 10000 selected elements to one is again a single change.
    QCOMPARE(selectionChanges, 2);
    QCoreApplication::processEvents();
    // The click counted as a change: the blank sheet asks, and "Verwerfen" goes on.
    answers.button = QMessageBox::Discard;
    QPainterPath everything;
    everything.addRect(-50, -50, 750, 1000);
    designer->scene->setSelectionArea(everything);
    // Selecting everything again has raised the counter too, so the count for the blank sheet
    // starts from here.
    const int changesBeforeBlank = selectionChanges;
    designer->blankButton->click();
    QVERIFY(sheetElements(designer->scene).isEmpty());
    // Clearing a sheet with all elements selected refreshes the panel once, not per element.
    QCOMPARE(selectionChanges - changesBeforeBlank, 1);
    QCOMPARE(designer->selectionLabel->text(), QStringLiteral("Bitte ein Element auf dem Blatt markieren"));
}

// The class with Q_OBJECT is defined in this .cpp and not in a header, so the code moc generates
// for it has to be included after the class, as the last line does.
TL_TEST_MAIN(TestDesignerFiles)
#include "tst_designer_files.moc"
