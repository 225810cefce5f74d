#include "forms/designer_files.h"

#include "core/prompt.h"
#include "core/settings.h"
#include "forms/ui/designer_start.h"
#include "forms/ui/form_designer.h"
#include "forms/sheet_element.h"
#include "forms/ui/sheet_view.h"
#include "forms/template_format.h"
#include "output/template_store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QInputDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QUuid>

namespace {

const QString kTitle = QStringLiteral("DIN-A4-Formulardesigner");
const QString kColor = QStringLiteral("#263b52");

void showFileTitle(FormDesignerDialog *dialog)
{
    dialog->setWindowTitle(kTitle + QStringLiteral(" - ") + QFileInfo(dialog->templatePath).fileName());
}

FormTemplatePage designerPage(const FormDesignerDialog *dialog)
{
    FormTemplatePage page;
    page.leftMm = dialog->marginLeft->value() * 10;
    page.rightMm = dialog->marginRight->value() * 10;
    page.topMm = dialog->marginTop->value() * 10;
    page.bottomMm = dialog->marginBottom->value() * 10;
    page.foldMarks = dialog->showFoldMarks->isChecked();
    page.addressWindow = dialog->showAddressWindow->isChecked();
    page.documentType = dialog->formType->currentText();
    return page;
}

// The target of a save that names its file; empty when the user gave up or the name was refused.
QString askSaveTarget(FormDesignerDialog *dialog)
{
    const QString proposal = dialog->templatePath.isEmpty()
                                 ? dialog->formType->currentText() + QStringLiteral("_Standard")
                                 : QFileInfo(dialog->templatePath).completeBaseName();
    bool confirmed = false;
    const QString name = askTemplateName(dialog, QStringLiteral("Vorlage speichern"),
                                         QStringLiteral("Name der Formularvorlage:"), proposal, &confirmed);
    if (!confirmed)
        return QString();
    if (!isValidTemplateName(name)) {
        TlPrompt::warning(dialog, QStringLiteral("Vorlagenname"),
                          QStringLiteral("Erlaubt sind Buchstaben, Zahlen, Leerzeichen, _ und -."));
        return QString();
    }
    if (name.isEmpty()) {
        TlPrompt::warning(dialog, QStringLiteral("Vorlagenname"),
                          QStringLiteral("Bitte einen Namen eingeben."));
        return QString();
    }
    const QString target = storedFilePath(name + QStringLiteral(".json"));
    if (!target.isEmpty() && QFileInfo::exists(target) && target != dialog->templatePath &&
        askWithGermanButtons(dialog, QStringLiteral("Vorlage ersetzen"),
                             QStringLiteral("Diese Vorlage existiert bereits. Möchtest du sie ersetzen?"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return QString();
    return target;
}

// The template to open, chosen from the stored names; empty when there is none or the user gave up.
QString chooseStoredTemplate(FormDesignerDialog *dialog)
{
    const QStringList names = listTemplateFiles();
    if (names.isEmpty()) {
        TlPrompt::information(
            dialog, QStringLiteral("Vorlagen"),
            QStringLiteral("Es ist noch keine Vorlage gespeichert. Du kannst eine vorhandene "
                           "JSON-Datei über \u201eJSON importieren\u201c übernehmen."));
        return QString();
    }
    QInputDialog choice(dialog);
    choice.setWindowTitle(QStringLiteral("Vorlage öffnen"));
    choice.setLabelText(QStringLiteral("Gespeicherte Vorlage:"));
    choice.setComboBoxItems(names);
    choice.setComboBoxEditable(false);
    choice.setOkButtonText(QStringLiteral("Öffnen"));
    choice.setCancelButtonText(QStringLiteral("Abbrechen"));
    if (TlPrompt::execDialog(&choice) != QDialog::Accepted)
        return QString();
    const QString chosen = choice.textValue();
    return chosen.isEmpty() ? QString() : storedFilePath(chosen);
}

bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

struct BuiltInItem
{
    const char *role;
    double xMm;
    double yMm;
    double widthMm;
    double fontPt;
    bool bold;
    QStringList lines;
};

QList<BuiltInItem> builtInInvoiceItems()
{
    return {
        {"sender",
         16,
         13,
         155,
         11,
         true,
         {"FIRMENNAME", "Straße und Hausnummer | PLZ Ort", "Telefon | E-Mail"}},
        {"logo", 160, 13, 32, 10, false, {}},
        {"recipient",
         16,
         48,
         95,
         10,
         false,
         {"Rechnungsempfänger", "Vorname Nachname", "Straße Hausnummer", "PLZ Ort"}},
        {"heading", 129, 47, 62, 16, true, {"RECHNUNG"}},
        {"meta",
         117,
         60,
         74,
         8.5,
         false,
         {"Rechnungsnummer: RE-2026-000001", "Datum: TT.MM.JJJJ", "Fällig: TT.MM.JJJJ",
          "Leistungsdatum: TT.MM.JJJJ"}},
        {"custom", 16, 91, 170, 11, true, {"Rechnung für erbrachte Leistungen"}},
        {"custom",
         16,
         103,
         176,
         9.5,
         false,
         {"Sehr geehrte Damen und Herren,", "",
          "vielen Dank für Ihren Auftrag. Wir berechnen folgende Leistungen:"}},
        {"col_position", 16, 139, 12, 9, true, {"Pos.", "1", "2"}},
        {"col_description",
         31,
         139,
         82,
         9,
         true,
         {"Leistung / Artikel", "Beispielleistung 1", "Beispielleistung 2"}},
        {"col_quantity", 115, 139, 19, 9, true, {"Menge", "1,000", "2,000"}},
        {"col_unit", 134, 139, 17, 9, true, {"Einheit", "Stk", "Std"}},
        {"col_price", 153, 139, 23, 9, true, {"Einzelpreis", "100,00 €", "50,00 €"}},
        {"col_amount", 177, 139, 20, 9, true, {"Gesamt", "100,00 €", "100,00 €"}},
        {"sum_net", 130, 211, 65, 9, false, {"Leistungsbetrag: 200,00 €"}},
        {"sum_tax", 130, 219, 65, 8, false, {"USt.: je nach Steuerstatus"}},
        {"sum_gross", 125, 229, 70, 10, true, {"Rechnungsbetrag: 200,00 €"}},
        {"custom",
         16,
         241,
         178,
         8.5,
         false,
         {"Zahlungsbedingungen: Bitte innerhalb von 14 Tagen zahlen.",
          "Steuerhinweis: entsprechend der tatsächlichen Rechnung."}},
        {"footer",
         16,
         276,
         179,
         8,
         false,
         {"Bankverbindung: BANKNAME   |   Empfänger: KONTOINHABER",
          "IBAN: DE00 0000 0000 0000 0000 00   |   BIC: OPTIONAL"}},
    };
}

} // namespace

bool isValidTemplateName(const QString &name)
{
    for (const char32_t c : name.toUcs4()) {
        if (!QChar::isLetter(c) && !QChar::isDigit(c) && c != U' ' && c != U'-' && c != U'_')
            return false;
    }
    return true;
}

bool saveFormTemplate(FormDesignerDialog *dialog, bool askForName)
{
    if (templatesFolder().isEmpty()) {
        TlPrompt::warning(dialog, QStringLiteral("Speichern"),
                          QStringLiteral("Vorlagenverzeichnis konnte nicht angelegt werden."));
        return false;
    }
    const QString target =
        askForName || dialog->templatePath.isEmpty() ? askSaveTarget(dialog) : dialog->templatePath;
    if (target.isEmpty())
        return false;
    QString error;
    if (!writeFormTemplateFile(
            target, designerTemplateJson(designerPage(dialog), sheetElements(dialog->scene)), &error)) {
        TlPrompt::warning(dialog, QStringLiteral("Speichern"),
                          QStringLiteral("Die Vorlage konnte nicht gespeichert werden: ") + error);
        return false;
    }
    dialog->templatePath = target;
    dialog->modified = false;
    showFileTitle(dialog);
    return true;
}

void setAsStandardTemplate(FormDesignerDialog *dialog)
{
    if ((dialog->modified || dialog->templatePath.isEmpty()) && !saveFormTemplate(dialog, false))
        return;
    const QString type = dialog->formType->currentText();
    const QString fileName = QFileInfo(dialog->templatePath).fileName();
    TlProfileSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"))
        .setValue(standardTemplateKey(type), fileName);
    TlPrompt::information(dialog, QStringLiteral("Standardvorlage"),
                          QStringLiteral("Für ") + type + QStringLiteral(" gespeichert: ") + fileName);
}

void openFormTemplate(FormDesignerDialog *dialog)
{
    if (!askSaveChanges(dialog))
        return;
    const QString path = chooseStoredTemplate(dialog);
    if (path.isEmpty())
        return;
    DesignerTemplate read;
    QString title;
    QString error;
    switch (readDesignerTemplate(path, read, &title, &error)) {
    case DesignerReadResult::Refused:
        TlPrompt::warning(dialog, title, error);
        return;
    case DesignerReadResult::NoElements:
        newBlankSheet(dialog);
        TlPrompt::warning(dialog, title, error);
        return;
    case DesignerReadResult::Opened:
        break;
    }
    applyDesignerTemplate(dialog, read);
    dialog->templatePath = path;
    dialog->modified = false;
    showFileTitle(dialog);
    updatePropertyPanel(dialog);
}

void importFormTemplate(FormDesignerDialog *dialog)
{
    const QString title = QString::fromLatin1(kImportTitle);
    if (!askSaveChanges(dialog))
        return;
    const QString source =
        TlPrompt::openFileName(dialog, QStringLiteral("Vorhandene Formularvorlage importieren"),
                               QDir::homePath(), QStringLiteral("JSON-Vorlagen (*.json)"));
    if (source.isEmpty())
        return;
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        TlPrompt::warning(dialog, title, file.errorString());
        return;
    }
    QString error;
    // Never read a huge file whole; the check refuses it anyway.
    const QByteArray bytes = file.read(kTemplateDesignerMaxBytes + 1);
    file.close();
    if (!checkImportTemplateBytes(bytes, &error)) {
        TlPrompt::warning(dialog, title, error);
        return;
    }
    const QString target = storedFilePath(QFileInfo(source).fileName());
    if (target.isEmpty()) {
        TlPrompt::warning(dialog, title, QStringLiteral("Vorlagenverzeichnis ist nicht verfügbar."));
        return;
    }
    if (QFileInfo::exists(target) &&
        askWithGermanButtons(dialog, title,
                             QStringLiteral("Die Vorlage existiert bereits. Möchtest du sie ersetzen?"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    if (!writeWholeFile(target, bytes, &error)) {
        TlPrompt::warning(dialog, title, QStringLiteral("Konnte die Vorlage nicht importieren: ") + error);
        return;
    }
    TlPrompt::information(
        dialog, title,
        QStringLiteral("Vorlage wurde übernommen. Du kannst sie nun über 'Vorlage öffnen' laden."));
}

void previewFormSample(FormDesignerDialog *dialog)
{
    const QString path = QDir::tempPath() + QStringLiteral("/Tolvanis_Formularvorschau_") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".pdf");
    // No selection marks on paper.
    const QList<QGraphicsItem *> selected = dialog->scene->selectedItems();
    for (QGraphicsItem *item : selected)
        item->setSelected(false);
    bool painted = false;
    {
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(150);
        QPainter painter;
        if (painter.begin(&writer)) {
            const QRectF page(0, 0, writer.width(), writer.height());
            dialog->scene->render(&painter, page, QRectF(0, 0, kSheetWidthUnits, kSheetHeightUnits),
                                  Qt::IgnoreAspectRatio);
            if (dialog->guidesInPdf->isChecked()) {
                painter.scale(page.width() / kSheetWidthUnits, page.height() / kSheetHeightUnits);
                drawLayoutAids(&painter, dialog->marginLeft->value() * 10, dialog->marginRight->value() * 10,
                               dialog->marginTop->value() * 10, dialog->marginBottom->value() * 10,
                               dialog->showFoldMarks->isChecked(), dialog->showAddressWindow->isChecked());
            }
            painted = painter.end();
        }
    }
    for (QGraphicsItem *item : selected)
        item->setSelected(true);
    const QFileInfo written(path);
    if (!painted || !written.exists() || written.size() == 0) {
        QFile::remove(path);
        TlPrompt::warning(dialog, QStringLiteral("PDF-Vorschau"),
                          QStringLiteral("Die Vorschau konnte nicht erstellt werden."));
        return;
    }
    if (!TlDesktop::openLocalPath(path))
        TlPrompt::warning(dialog, QStringLiteral("PDF-Vorschau"),
                          QStringLiteral("Die Vorschau konnte nicht automatisch geöffnet werden.\nDatei: ") +
                              path);
}

bool writeStandardInvoiceTemplate(QWidget *parent)
{
    const QString folder = templatesFolder();
    if (folder.isEmpty()) {
        TlPrompt::warning(parent, QStringLiteral("Rechnungsvorlage"),
                          QStringLiteral("Das Vorlagenverzeichnis konnte nicht geöffnet werden."));
        return false;
    }
    const QString path = QDir(folder).filePath(QString::fromLatin1(kStandardInvoiceTemplateName));
    if (QFileInfo::exists(path)) {
        TlPrompt::information(
            parent, QStringLiteral("Rechnungsvorlage"),
            QStringLiteral("Die Vorlage existiert bereits und wurde nicht überschrieben.\n") +
                QDir::toNativeSeparators(path));
        return true;
    }
    QList<QJsonObject> items;
    for (const BuiltInItem &item : builtInInvoiceItems())
        items.append(elementToJson(QString::fromLatin1(item.role), item.lines.join(QLatin1Char('\n')),
                                   item.xMm, item.yMm, item.widthMm, item.fontPt, item.bold, kColor));
    QString error;
    if (!writeFormTemplateFile(path, standardTemplateJson(items), &error)) {
        TlPrompt::warning(parent, QStringLiteral("Rechnungsvorlage"),
                          QStringLiteral("Vorlage konnte nicht geschrieben werden: ") + error);
        return false;
    }
    TlPrompt::information(
        parent, QStringLiteral("Rechnungsvorlage angelegt"),
        QStringLiteral("Die separate DIN-A4-Designvorlage wurde gespeichert:\n") +
            QDir::toNativeSeparators(path) +
            QStringLiteral("\n\nÖffne nun Formulare > DIN-A4-Formulardesigner und wähle «Vorlage öffnen».\n\n"
                           "Wichtig: Diese Vorlage verändert noch NICHT die echte Rechnungs-PDF."));
    return true;
}
