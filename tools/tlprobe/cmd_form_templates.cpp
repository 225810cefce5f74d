/*
 * Registers three commands that run the form template code from the command line: one lists a
 * template through a chosen reader, one loads it and writes it back, and one renders the sheet to
 * an image. Each command is a static registrar whose lambda returns 0 on success or the result of
 * Probe::fail. Apart from the strict and import modes, a template enters through
 * readDesignerTemplate, which fills a DesignerTemplate. Its elements are then either printed or
 * placed in a graphics scene, while its page settings travel separately and have to be passed on
 * by hand.
 */
#include "tools/tlprobe/probe.h"

#include "forms/template_format.h"
#include "forms/ui/sheet_element.h"
#include "forms/ui/sheet_view.h"

#include <QGraphicsScene>
#include <QJsonArray>

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("ja") : QStringLiteral("nein");
}

int readStrict(const QString &path)
{
    QString error;
    const QJsonObject root = readFormTemplate(path, &error);
    // An empty root object is the failure signal here, so the text in error is all the caller gets
    // to see.
    if (root.isEmpty())
        return Probe::fail(error);
    // toArray() gives an empty array when "items" is absent or not an array, so such a template
    // ends with "0 Elemente" instead of an error. In the same way an absent number prints as 0 and
    // an absent role as empty text.
    const QJsonArray items = root.value(QStringLiteral("items")).toArray();
    for (const QJsonValue &item : items) {
        const QJsonObject object = item.toObject();
        Probe::print(QStringLiteral("%1 x=%2 y=%3 breite=%4")
                         .arg(object.value(QStringLiteral("role")).toString())
                         .arg(object.value(QStringLiteral("x_mm")).toDouble())
                         .arg(object.value(QStringLiteral("y_mm")).toDouble())
                         .arg(object.value(QStringLiteral("width_mm")).toDouble()));
    }
    Probe::print(QStringLiteral("%1 Elemente").arg(items.size()));
    return 0;
}

int readDesigner(const QString &path)
{
    DesignerTemplate result;
    QString title;
    QString error;
    // Every result other than Opened ends the command with the error text. The title has to be
    // received but is not part of the output.
    if (readDesignerTemplate(path, result, &title, &error) != DesignerReadResult::Opened)
        return Probe::fail(error);
    for (const FormElementValues &values : result.elements)
        Probe::print(QStringLiteral("%1 x=%2 y=%3 breite=%4 pt=%5 linie=%6 hoehe=%7 farbe=%8")
                         .arg(values.role)
                         .arg(values.xMm)
                         .arg(values.yMm)
                         .arg(values.widthMm)
                         .arg(values.fontPt)
                         .arg(values.lineThicknessMm)
                         .arg(values.heightMm)
                         .arg(values.color.name()));
    const FormTemplatePage &page = result.page;
    // The last arg() call takes three strings at once and fills %6, %7 and %8 in a single pass, so
    // a percent sign followed by a digit in the document type is printed as it stands and not
    // taken for a placeholder.
    Probe::print(QStringLiteral("%1 Elemente; Ränder %2/%3/%4/%5 mm; Falzmarken %6; Adressfenster %7; Art %8")
                     .arg(result.elements.size())
                     .arg(page.leftMm)
                     .arg(page.rightMm)
                     .arg(page.topMm)
                     .arg(page.bottomMm)
                     .arg(yesNo(page.foldMarks), yesNo(page.addressWindow), page.documentType));
    return 0;
}

} // namespace

// The mode must be the second argument and is compared with case, so "Strict" falls through to the
// usage text, as does any other number of arguments.
static Probe::Registrar templateRead(
    QStringLiteral("template-read"),
    QStringLiteral("template-read FILE strict|designer|import  read a form template as the preview page, the "
                   "designer or the import does: the elements with their geometry, then the page settings"),
    [](const QStringList &args) {
        if (args.size() == 2 && args.at(1) == QLatin1String("strict"))
            return readStrict(args.first());
        if (args.size() == 2 && args.at(1) == QLatin1String("designer"))
            return readDesigner(args.first());
        if (args.size() == 2 && args.at(1) == QLatin1String("import")) {
            QString error;
            // The import mode only gives a verdict: it prints one sentence on success and lists no
            // elements.
            if (!checkImportTemplate(args.first(), &error))
                return Probe::fail(error);
            Probe::print(QStringLiteral("Vorlage kann importiert werden."));
            return 0;
        }
        return Probe::fail(QStringLiteral("Aufruf: template-read DATEI strict|designer|import"));
    });

static Probe::Registrar templateRoundtrip(
    QStringLiteral("template-roundtrip"),
    QStringLiteral("template-roundtrip IN OUT  open a form template as the designer does and save it again"),
    [](const QStringList &args) {
        if (args.size() != 2)
            return Probe::fail(QStringLiteral("Aufruf: template-roundtrip EIN AUS"));
        DesignerTemplate read;
        QString title;
        QString error;
        if (readDesignerTemplate(args.first(), read, &title, &error) != DesignerReadResult::Opened)
            return Probe::fail(error);
        // A graphics scene deletes the items it holds when it is destroyed, so it has to stay
        // alive until the JSON has been built from the element pointers.
        QGraphicsScene scene(0, 0, kSheetWidthUnits, kSheetHeightUnits);
        const QList<TlLayout::Element *> elements = placeTemplateElements(&scene, read.elements);
        // The elements are written from the placed scene items, not from the values that were
        // read, so differences between IN and OUT show what placing and saving do to them. The
        // page settings come straight from the read template.
        if (!writeFormTemplateFile(args.at(1), designerTemplateJson(read.page, elements), &error))
            return Probe::fail(error);
        Probe::print(QStringLiteral("%1 Elemente gespeichert in %2").arg(elements.size()).arg(args.at(1)));
        return 0;
    });

static Probe::Registrar sheetPng(
    QStringLiteral("sheet-png"),
    QStringLiteral(
        "sheet-png OUT.png [TEMPLATE]  draw the designer sheet with its layout aids, with the elements "
        "of a template when one is given"),
    [](const QStringList &args) {
        if (args.isEmpty() || args.size() > 2)
            return Probe::fail(QStringLiteral("Aufruf: sheet-png AUS.png [VORLAGE]"));
        // The scene is declared before the view so that it is destroyed after it; the view refers
        // to the scene for its whole life.
        QGraphicsScene scene(0, 0, kSheetWidthUnits, kSheetHeightUnits);
        TlFormDropView view(&scene);
        if (args.size() == 2) {
            DesignerTemplate read;
            QString title;
            QString error;
            if (readDesignerTemplate(args.at(1), read, &title, &error) != DesignerReadResult::Opened)
                return Probe::fail(error);
            placeTemplateElements(&scene, read.elements);
            // Margins and layout aids belong to the view and not to the scene, so placing the
            // elements does not bring them along. Without these assignments the template's
            // elements would be drawn on a sheet with the view's own defaults, which is what a
            // call without a template shows.
            view.marginLeftMm = read.page.leftMm;
            view.marginRightMm = read.page.rightMm;
            view.marginTopMm = read.page.topMm;
            view.marginBottomMm = read.page.bottomMm;
            view.showFoldMarks = read.page.foldMarks;
            view.showAddressWindow = read.page.addressWindow;
        }
        // The format is fixed to PNG, so the suffix of the output name does not choose it.
        if (!view.paintSheetImage().save(args.first(), "PNG"))
            return Probe::fail(QStringLiteral("Das Bild konnte nicht geschrieben werden: ") + args.first());
        Probe::print(args.first());
        return 0;
    });
