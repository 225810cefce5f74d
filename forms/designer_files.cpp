/*
 * Supplies the file side of the form templates: which names are allowed, what an imported file is
 * called, and the creation of a ready-made invoice template. writeStandardInvoiceTemplate turns
 * the built-in element list into JSON and writes it to the templates folder unless a file of that
 * name is there. It reports each outcome to the user itself, so its caller needs only the result.
 */
#include "forms/designer_files.h"

#include "core/file_write.h"
#include "core/prompt.h"
#include "forms/template_format.h"
#include "output/template_store.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kColor = QStringLiteral("#263b52");

// One element of the built-in template, with position and width in millimetres and the font size
// in points. The lines are joined with line breaks later; an empty list gives an element without
// text, as for the logo, and an empty string gives a blank line.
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

// The "col_" elements form one sample table: they share y 139 and each holds a caption and two
// rows, so a row added to one must be added to all. No column reaches into the next: 115 + 19 =
// 134, where the unit starts. The sample sums fit the rows, 1 x 100,00 plus 2 x 50,00 making
// 200,00.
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
    // Goes by whole code points, since a letter stored as a surrogate pair would fail if its
    // halves were tested singly. Dots and slashes are refused, so a name can hold neither an
    // extension nor a folder. An empty name passes.
    for (const char32_t c : name.toUcs4()) {
        if (!QChar::isLetter(c) && !QChar::isDigit(c) && c != U' ' && c != U'-' && c != U'_')
            return false;
    }
    return true;
}

QString importedTemplateName(const QString &sourcePath)
{
    const QFileInfo source(sourcePath);
    const QString suffix = QStringLiteral(".json");
    QString base = source.fileName();
    // The suffix is cut in any case and added again in lower case: "Brief.JSON" becomes
    // "Brief.json". Otherwise only the last extension goes, so "a.b.txt" becomes "a.b.json".
    if (base.endsWith(suffix, Qt::CaseInsensitive))
        base.chop(suffix.size());
    else
        base = source.completeBaseName();
    // Runs after the suffix is cut, so "..x.json" gives "x.json", while ".json" has nothing left
    // and gives an empty name.
    while (base.startsWith(QLatin1Char('.')))
        base.remove(0, 1);
    return base.isEmpty() ? QString() : base + suffix;
}

bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    return writeFileWhole(path, bytes, error);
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
    // An existing file counts as success and is left alone, which keeps changes the user has saved
    // under this name.
    if (QFileInfo::exists(path)) {
        TlPrompt::information(
            parent, QStringLiteral("Rechnungsvorlage"),
            QStringLiteral("Die Vorlage existiert bereits und wurde nicht überschrieben.\n") +
                QDir::toNativeSeparators(path));
        return true;
    }
    QList<QJsonObject> items;
    // The elements reach the file in the order of the built-in list, all in the same colour.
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
