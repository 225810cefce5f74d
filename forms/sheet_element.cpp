/*
 * Builds the elements of the designer sheet as graphics groups and holds the table of roles that
 * gives them labels and sample texts. An element's fields are the source for its drawing:
 * createElementItems turns them into one child item chosen by the role, and has to be called again
 * after a field changes. createSheetElement runs the whole path of constructing, setting fields,
 * drawing, adding to the scene and positioning. Sizes are kept in millimetres and multiplied by
 * kSheetUnitsPerMm when drawn. selectedElement and sheetElements find the groups again among the
 * items of a scene.
 */
#include "forms/sheet_element.h"

#include "output/template_elements.h"
#include "output/template_page.h"

#include <QFont>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace TlLayout {

// Starts with the sample text of its role but without a child item, so nothing is visible until
// createElementItems has run.
Element::Element(const QString &roleKey) : role(roleKey), text(sampleTextForRole(roleKey))
{
    setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable |
             QGraphicsItem::ItemSendsGeometryChanges);
    // One shared value for all elements: among equal values Qt stacks siblings in the order they
    // were added, and sheetElements relies on that.
    setZValue(3);
    // The group takes the clicks itself so the element moves as one piece.
    setHandlesChildEvents(true);
}

// The child pointers need no delete here. addToGroup made the items children of the group, and a
// QGraphicsItem deletes its children.
Element::~Element() = default;

// The base class finishes the move first, so the callback sees the final position. It runs on a
// plain click too, not just after a drag, and may be unset.
void Element::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsItemGroup::mouseReleaseEvent(event);
    if (changeCallback)
        changeCallback();
}

} // namespace TlLayout

namespace {

// Also the answer for unknown roles, both as label and as sample text.
const QString kFreeText = QStringLiteral("Freier Text");

// Order matters: paletteRoles keeps it, and the entries with an empty palette label stand at the
// end. The widths repeat the values of paletteWidthForRole, so a change to one has to be made in
// the other as well.
QList<FormRole> buildRoles()
{
    // A QString rather than a literal, because two plain literals cannot be joined with +.
    const QString n = QStringLiteral("\n");
    return {
        {"company_name", "Firmenname", "Firmenname", "Firmenname aus den Firmeneinstellungen", 85},
        {"company_address", "Firmenanschrift", "Firmenanschrift", "Straße und Hausnummer" + n + "PLZ und Ort",
         85},
        {"sender", "Absenderzeile", "Absender", "FIRMA | Straße 1 | 48143 Münster", 85},
        {"logo", "Firmenlogo", "Firmenlogo", kFreeText, 85},
        {"recipient", "Empfängeranschrift", "Empfängeranschrift",
         "Max Mustermann" + n + "Musterstraße 12" + n + "48143 Münster", 85},
        {"customer_name", "Kundenname", "Kundenname", "Kundenname", 85},
        {"heading", "Belegüberschrift", "Titel", "ANGEBOT", 85},
        {"invoice_number", "Rechnungsnummer", "Rechnungsnummer", "RE-2026-000001", 85},
        {"invoice_date", "Rechnungsdatum", "Rechnungsdatum", "18.11.2026", 85},
        {"due_date", "Fälligkeitsdatum", "Fälligkeitsdatum", "02.12.2026", 85},
        {"intro", "Rechnungsvortext", "Rechnungsvortext", "Rechnungsvortext", 85},
        {"positions", "Positionstabelle", "Positionstabelle (Platzhalter)",
         "Pos.  Beschreibung                         Menge   Einzelpreis    Gesamt" + n +
             "1      Beispielartikel                         2       25,00 €      50,00 €" + n +
             "2      Dienstleistung                          1       80,00 €      80,00 €",
         160},
        {"sum_net", "Leistungsbetrag", "Summe Netto", "Netto:    130,00 €", 85},
        {"sum_tax", "Umsatzsteuer", "Summe Umsatzsteuer", "USt. 19 %:    24,70 €", 85},
        {"sum_gross", "Rechnungsbetrag", "Summe Brutto", "Gesamtbetrag:    154,70 €", 85},
        {"outro", "Rechnungsnachtext", "Rechnungsnachtext", "Rechnungsnachtext", 85},
        {"bank", "Bankverbindung", "Bankverbindung",
         "Musterbank | Empfänger: Musterfirma" + n + "IBAN: DE•• •••• •••• •••• •••• •• | BIC: optional",
         175},
        {"tax_notice", "Steuerhinweis § 19 UStG", "Steuerhinweis § 19 UStG",
         "Hinweis gemäß § 19 UStG (nur bei passendem Steuerstatus)", 85},
        {"page_number", "Seitenzahl", "Seitenzahl", "Seite 1 von 1", 85},
        {"custom", "Freies Textfeld", kFreeText, kFreeText, 85},
        {"rule_thin", "Trennlinie dünn (0,25 mm)", "Dünne Trennlinie", kFreeText, 160},
        {"rule_medium", "Trennlinie normal (0,5 mm)", "Normale Trennlinie", kFreeText, 160},
        {"rule_thick", "Trennlinie dick (1,0 mm)", "Dicke Trennlinie", kFreeText, 160},
        {"rule_dashed", "Trennlinie gestrichelt", "Gestrichelte Trennlinie", kFreeText, 160},
        {"frame", "Rechteckrahmen", "Rechteckrahmen", kFreeText, 95},
        {"meta", "", "Belegdaten",
         "Angebots-Nr.: ANG-2026-000001" + n + "Datum: 07.11.2026" + n + "Gueltig bis: 07.12.2026", 0},
        {"col_position", "", "Spalte Positionsnummer", "Pos." + n + "1" + n + "2", 0},
        {"col_description", "", "Spalte Beschreibung",
         "Beschreibung" + n + "Beispielartikel" + n + "Dienstleistung", 0},
        {"col_quantity", "", "Spalte Menge", "Menge" + n + "2,000" + n + "1,000", 0},
        {"col_unit", "", "Spalte Einheit", "Einheit" + n + "Stk" + n + "Std", 0},
        {"col_price", "", "Spalte Einzelpreis", "Einzelpreis" + n + "25,00 €" + n + "80,00 €", 0},
        {"col_amount", "", "Spalte Gesamtpreis", "Gesamt" + n + "50,00 €" + n + "80,00 €", 0},
        {"totals", "", "Summen (Platzhalter)",
         "Netto:                  130,00 €" + n + "USt. 19 %:                24,70 €" + n +
             "Gesamtbetrag:        154,70 €",
         0},
        {"footer", "", "Fußzeile", "Telefon | E-Mail | Bankverbindung | Steuernummer", 0},
    };
}

// The pointer leads into the list held by formRoles, which is never changed after it is built, so
// it stays valid. Null means an unknown key, and callers have to provide a fallback.
const FormRole *findRole(const QString &role)
{
    for (const FormRole &entry : formRoles()) {
        if (entry.key == role)
            return &entry;
    }
    return nullptr;
}

// Never returns a null image, which createElementItems needs because it divides by the picture's
// height. The fill comes before the text since a new QImage has undefined contents.
QImage logoPlaceholder()
{
    QImage image(300, 95, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(QStringLiteral("#eef1f6")));
    QPainter painter(&image);
    painter.setPen(QColor(QStringLiteral("#6f7783")));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("LOGO"));
    return image;
}

// A group keeps the bounds its children had when they joined it; taking the child out and in again
// makes outline, rubber band and alignment see the element as it is drawn now.
void refitGroup(TlLayout::Element *element, QGraphicsItem *child)
{
    element->removeFromGroup(child);
    element->addToGroup(child);
}

} // namespace

// Built once on the first call and then shared; returning a reference keeps the pointers from
// findRole usable.
const QList<FormRole> &formRoles()
{
    static const QList<FormRole> roles = buildRoles();
    return roles;
}

QList<FormRole> paletteRoles()
{
    QList<FormRole> result;
    for (const FormRole &entry : formRoles()) {
        if (!entry.paletteLabel.isEmpty())
            result.append(entry);
    }
    return result;
}

bool isPrintRole(const QString &role)
{
    return templatePrintRoles().contains(role);
}

// Goes by the prefix, so a new "rule_" key is drawn as a line without a change here. The frame
// counts as well because it shares pen and thickness, although it is a rectangle.
bool isLineRole(const QString &role)
{
    return role.startsWith(QLatin1String("rule_")) || role == QLatin1String("frame");
}

// Accepts null, so the result of selectedElement can be passed in directly.
bool isLineRole(const TlLayout::Element *element)
{
    return element && isLineRole(element->role);
}

QString roleLabel(const QString &role)
{
    const FormRole *entry = findRole(role);
    return entry ? entry->panelLabel : kFreeText;
}

QString sampleTextForRole(const QString &role)
{
    const FormRole *entry = findRole(role);
    return entry ? entry->sampleText : kFreeText;
}

// The medium and dashed rules and the frame share 0.5 mm. Roles that are not lines get it too, but
// their drawing does not use it.
double defaultLineThickness(const QString &role)
{
    if (role == QLatin1String("rule_thin"))
        return 0.25;
    if (role == QLatin1String("rule_thick"))
        return 1.0;
    return 0.5;
}

// Answers for every key, including unknown ones and roles whose table width is 0: "col_unit" gives
// 85 here.
double paletteWidthForRole(const QString &role)
{
    if (role == QLatin1String("positions"))
        return 160;
    if (role == QLatin1String("bank"))
        return 175;
    if (role.startsWith(QLatin1String("rule_")))
        return 160;
    if (role == QLatin1String("frame"))
        return 95;
    return 85;
}

// Creates the child on the first call and updates the same item on later ones, so it can be
// repeated after any change of a field. The role has to stay the same in between, because a child
// made by another branch is not removed.
void createElementItems(TlLayout::Element *element)
{
    if (!element)
        return;
    const double u = kSheetUnitsPerMm;
    if (isLineRole(element->role)) {
        QPen pen(element->color);
        // 0.5 mm becomes 1.5 units. The lower limit keeps the width above zero, which Qt would
        // draw as a one-pixel line at any zoom.
        pen.setWidthF(std::max(element->line_thickness_mm * u, 0.1));
        // Flat ends make the line exactly as long as its width; Qt's default square cap would add
        // half the pen width at both ends.
        pen.setCapStyle(Qt::FlatCap);
        if (element->role == QLatin1String("rule_dashed"))
            pen.setStyle(Qt::DashLine);
        // At least 5 mm, or 15 units, are drawn so that the element can still be grabbed. width_mm
        // itself is not changed, so the field can be smaller than what is shown.
        const double width = std::max(element->width_mm, 5.0) * u;
        if (element->role == QLatin1String("frame")) {
            if (!element->rectItem) {
                element->rectItem = new QGraphicsRectItem;
                element->addToGroup(element->rectItem);
            }
            element->rectItem->setPen(pen);
            element->rectItem->setBrush(Qt::NoBrush);
            // The frame is the one role whose height_mm affects the drawing. Half of the pen width
            // lies outside this rectangle.
            element->rectItem->setRect(0, 0, width, std::max(element->height_mm, 5.0) * u);
            refitGroup(element, element->rectItem);
        } else {
            if (!element->lineItem) {
                element->lineItem = new QGraphicsLineItem;
                element->addToGroup(element->lineItem);
            }
            element->lineItem->setPen(pen);
            // Runs along the top edge of the element, so its y position is the middle of the
            // line's thickness.
            element->lineItem->setLine(0, 0, width, 0);
            refitGroup(element, element->lineItem);
        }
        return;
    }
    if (element->role == QLatin1String("logo")) {
        // Same path rule as the print renderer: local files only, relative ones in the templates folder.
        QImage picture = loadTemplateLogo(element->image);
        if (picture.isNull())
            picture = logoPlaceholder();
        // Converts to whole pixels with a minimum of 30, which is 10 mm on the sheet; 85 mm gives
        // 255.
        const int width = std::max(30, static_cast<int>(element->width_mm * u));
        if (!element->pictureItem) {
            element->pictureItem = new QGraphicsPixmapItem;
            element->pictureItem->setTransformationMode(Qt::SmoothTransformation);
            element->addToGroup(element->pictureItem);
        }
        // A picture many times taller than wide would become gigabytes at the element's width; no
        // logo is shown taller than the sheet.
        const bool tallerThanSheet = double(picture.height()) * width > kSheetHeightUnits * picture.width();
        // Worked example: a picture of 100 x 2000 at a width of 255 would be 5100 high, so it is
        // limited to a height of 891 and a width of 100 * 891 / 2000 = 44. The minimum of 1 keeps
        // extremely narrow pictures from losing their width. As the size is already in proportion,
        // the scaling can ignore the aspect ratio.
        const QSize sheetHigh(std::max(1, int(picture.width() * kSheetHeightUnits / picture.height())),
                              int(kSheetHeightUnits));
        // Scales the freshly loaded picture each time, never the pixmap shown before, so repeated
        // resizing does not blur it further.
        element->pictureItem->setPixmap(QPixmap::fromImage(
            tallerThanSheet ? picture.scaled(sheetHigh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            : picture.scaledToWidth(width, Qt::SmoothTransformation)));
        refitGroup(element, element->pictureItem);
        return;
    }
    // Every remaining role ends here, unknown ones included, and is shown as text.
    if (!element->textItem) {
        element->textItem = new QGraphicsTextItem;
        element->addToGroup(element->textItem);
    }
    QFont font(element->font_family);
    // font_pt must be above zero; Qt rejects other sizes and keeps the font's previous one.
    font.setPointSizeF(element->font_pt);
    font.setWeight(element->bold ? QFont::Bold : QFont::Normal);
    font.setItalic(element->italic);
    font.setUnderline(element->underline);
    element->textItem->setFont(font);
    element->textItem->setDefaultTextColor(element->color);
    // Plain text, so characters that look like markup appear as typed.
    element->textItem->setPlainText(element->text);
    // Sets the wrapping width, at least 10 mm. The height follows from the wrapped text; height_mm
    // has no influence.
    element->textItem->setTextWidth(std::max(element->width_mm * u, 30.0));
    // Has to come after font, text and width, since each of them can change the bounds the group
    // takes over.
    refitGroup(element, element->textItem);
}

// Qt gives selected items in no particular order, so with several elements selected the result can
// be any of them. Items that are not elements are skipped.
TlLayout::Element *selectedElement(const QGraphicsScene *scene)
{
    if (!scene)
        return nullptr;
    const QList<QGraphicsItem *> items = scene->selectedItems();
    for (QGraphicsItem *item : items) {
        if (auto *element = dynamic_cast<TlLayout::Element *>(item))
            return element;
    }
    return nullptr;
}

// With a scene the element belongs to that scene; without one the caller owns it. Fields that are
// not parameters, such as height_mm and color, keep their defaults.
TlLayout::Element *createSheetElement(QGraphicsScene *scene, const QString &role, double xMm, double yMm,
                                      double widthMm, double fontPt, bool bold)
{
    auto *element = new TlLayout::Element(role);
    element->width_mm = widthMm;
    element->font_pt = fontPt;
    element->bold = bold;
    // Must be set before the drawing call below, which reads it for the pen.
    element->line_thickness_mm = defaultLineThickness(role);
    createElementItems(element);
    if (scene)
        scene->addItem(element);
    // 20 mm becomes 60 units. The children sit at the group's origin, so this point is the upper
    // left corner of the element.
    element->setPos(xMm * kSheetUnitsPerMm, yMm * kSheetUnitsPerMm);
    return element;
}

QList<TlLayout::Element *> sheetElements(const QGraphicsScene *scene)
{
    QList<TlLayout::Element *> result;
    if (!scene)
        return result;
    // The scene also lists the children inside the groups and any other items; the cast keeps just
    // the elements. Ascending order means from bottom to top.
    const QList<QGraphicsItem *> items = scene->items(Qt::AscendingOrder);
    for (QGraphicsItem *item : items) {
        if (auto *element = dynamic_cast<TlLayout::Element *>(item))
            result.append(element);
    }
    return result;
}
