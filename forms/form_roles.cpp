/*
 * Keeps the table of element roles for invoice forms and answers questions about a role: its
 * label, sample text, width and line thickness. buildRoles fills the table once, formRoles hands
 * out that single list, and the label and sample lookups search it through findRole. Line checks,
 * thickness and palette width go by the role key alone, and isPrintRole asks the separate list of
 * print roles instead.
 */
#include "forms/form_roles.h"

#include "output/template_elements.h"

namespace {

// Label and sample text for unknown roles as well as for several table entries, so getting this
// text back does not prove that a role is unknown.
const QString kFreeText = QStringLiteral("Freier Text");

// The order here is the order paletteRoles returns. An entry with an empty second value has no
// place in the palette and carries the width 0. The sample amounts belong together: 50,00 + 80,00
// = 130,00 net, 19 % of that is 24,70, and the sum is 154,70, so a change to one sample affects
// the others.
QList<FormRole> buildRoles()
{
    // A QString and not a plain literal, since two literals cannot be joined with +.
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

// Compares the key exactly, including case. The pointer goes into the static list of formRoles and
// stays valid after the call; it is null for an unknown role.
const FormRole *findRole(const QString &role)
{
    for (const FormRole &entry : formRoles()) {
        if (entry.key == role)
            return &entry;
    }
    return nullptr;
}

} // namespace

const QList<FormRole> &formRoles()
{
    // Built on the first call and unchanged afterwards, so references and pointers into it may be
    // kept. The table uses kFreeText, so the first call must not come from another file's static
    // initialiser.
    static const QList<FormRole> roles = buildRoles();
    return roles;
}

// Returns copies of the entries that have a palette label, in table order. Roles such as meta,
// totals or the col_ columns are left out but are still found by roleLabel and sampleTextForRole.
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

// Goes by the prefix, so a new role whose key starts with "rule_" counts as a line without a
// change here.
bool isLineRole(const QString &role)
{
    return role.startsWith(QLatin1String("rule_")) || role == QLatin1String("frame");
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

double defaultLineThickness(const QString &role)
{
    // Millimetres, matching the thickness named in the palette labels. The medium and dashed
    // rules, the frame and any other role get 0.5.
    if (role == QLatin1String("rule_thin"))
        return 0.25;
    if (role == QLatin1String("rule_thick"))
        return 1.0;
    return 0.5;
}

// Repeats the widths of the role table without reading it, so a change in one place does not reach
// the other. Roles with width 0 in the table, and unknown ones, get 85 here.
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
