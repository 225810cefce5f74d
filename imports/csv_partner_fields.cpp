/*
 * Guesses which CSV column holds which partner field and reads records through that mapping.
 * autoMapCsvHeader yields a column list in the shape of CsvPartnerMapping::columns;
 * csvMappedCellText looks cells up in it, and the name and role functions build on that lookup. A
 * field is known throughout by its CsvField number, which is also its position in the column list.
 */
#include "imports/csv_partner_fields.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// Aliases may be written in any spelling, since autoMapCsvHeader normalises them like the header.
// "straße" and "strasse" then become the same set entry.
struct FieldAliases
{
    const char16_t *name;
    QList<const char16_t *> aliases;
};

// The entries must stand in the order of the CsvField numbers. An entry put in the middle without
// its number would shift the columns of the fields after it.
const QList<FieldAliases> &fields()
{
    static const QList<FieldAliases> list = {
        {u"Kundennummer", {u"kundennummer", u"kundennr", u"kdnr", u"customer_number"}},
        {u"Lieferantennummer", {u"lieferantennummer", u"lieferantennr", u"supplier_number"}},
        {u"Name / Firma", {u"name", u"firma", u"firmenname", u"namefirma", u"company", u"fullname"}},
        {u"Vorname", {u"vorname", u"firstname", u"name1"}},
        {u"Nachname", {u"nachname", u"lastname", u"name2"}},
        {u"Straße", {u"strasse", u"straße", u"anschrift", u"street"}},
        {u"PLZ", {u"plz", u"postleitzahl", u"zip", u"postalcode"}},
        {u"Ort", {u"ort", u"stadt", u"city"}},
        {u"Land", {u"land", u"country"}},
        {u"Telefon", {u"telefon", u"phone", u"tel"}},
        {u"E-Mail", {u"email", u"emailadresse", u"mail"}},
        {u"Internet", {u"internet", u"website", u"web"}},
        {u"USt-ID", {u"ustid", u"ustidnr", u"vatid"}},
        {u"IBAN", {u"iban"}},
        {u"BIC", {u"bic", u"swift"}},
        {u"Typ", {u"typ", u"rolle", u"art", u"type"}},
    };
    return list;
}

} // namespace

QStringList csvPartnerFieldNames()
{
    QStringList names;
    for (const FieldAliases &field : fields())
        names << QString::fromUtf16(field.name);
    return names;
}

QString normalizeCsvHeader(const QString &text)
{
    // The pattern knows lower case only, so case folding has to come first, and "ß" must be
    // replaced before the removal would drop it. "USt-ID Nr." becomes "ustidnr" and "Straße"
    // becomes "strasse".
    static const QRegularExpression outside(QStringLiteral("[^a-z0-9äöü]+"));
    QString normalized = text.trimmed().toCaseFolded();
    normalized.replace(QStringLiteral("ß"), QStringLiteral("ss"));
    normalized.remove(outside);
    return normalized;
}

QList<int> autoMapCsvHeader(const QStringList &header)
{
    QStringList normalizedHeader;
    for (const QString &cell : header)
        normalizedHeader << normalizeCsvHeader(cell);
    QList<int> columns;
    for (const FieldAliases &field : fields()) {
        QSet<QString> aliases;
        for (const char16_t *alias : field.aliases)
            aliases.insert(normalizeCsvHeader(QString::fromUtf16(alias)));
        // The leftmost match wins: with the headers "Stadt" and "Ort" the city comes from column
        // 0.
        int chosen = -1;
        for (int column = 0; column < normalizedHeader.size(); ++column) {
            // A header of only punctuation normalises to nothing and must not match anything.
            if (!normalizedHeader.at(column).isEmpty() && aliases.contains(normalizedHeader.at(column))) {
                chosen = column;
                break;
            }
        }
        columns << chosen;
    }
    return columns;
}

QString csvMappedCellText(const CsvPartnerMapping &mapping, int field, const QStringList &record)
{
    // The default of -1 also covers a column list that is too short for this field.
    const int column = mapping.columns.value(field, -1);
    if (column < 0 || column >= record.size())
        return QString();
    return record.at(column).trimmed();
}

QString csvPartnerName(const CsvPartnerMapping &mapping, const QStringList &record)
{
    // A filled full name wins and the two parts are then ignored. Otherwise simplified() removes
    // the stray blank when one part is missing: "" and "Meyer" give "Meyer".
    const QString name = csvMappedCellText(mapping, CsvField::Name, record);
    if (!name.isEmpty())
        return name;
    return (csvMappedCellText(mapping, CsvField::FirstName, record) + QLatin1Char(' ') +
            csvMappedCellText(mapping, CsvField::LastName, record))
        .simplified();
}

int csvImportRole(const CsvPartnerMapping &mapping, const QStringList &record)
{
    // Looks for parts of the text, so "Stammkunde" counts as a customer. The test for both roles
    // must come first, because "Kunde/Lieferant" would otherwise end as supplier only. "privat"
    // has to be the whole text.
    const QString t = csvMappedCellText(mapping, CsvField::Type, record).toCaseFolded();
    const auto has = [&t](const char *part) { return t.contains(QLatin1String(part)); };
    if (t == QLatin1String("beides") || t == QLatin1String("kunde+lieferant") ||
        (has("kunde") && has("lieferant")))
        return CsvRole::Both;
    if (has("lieferant") || has("subunternehmer"))
        return CsvRole::Supplier;
    if (has("kunde") || t == QLatin1String("privat"))
        return CsvRole::Customer;
    return mapping.defaultRole;
}

// Values other than the two single roles read as "Beides", 0 included.
QString csvRoleText(int role)
{
    if (role == CsvRole::Customer)
        return QStringLiteral("Kunde");
    if (role == CsvRole::Supplier)
        return QStringLiteral("Lieferant");
    return QStringLiteral("Beides");
}

bool csvNameMapped(const CsvPartnerMapping &mapping)
{
    return mapping.columns.value(CsvField::Name, -1) >= 0 ||
           (mapping.columns.value(CsvField::FirstName, -1) >= 0 &&
            mapping.columns.value(CsvField::LastName, -1) >= 0);
}
