#include "imports/csv_partner_fields.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

struct FieldAliases
{
    const char16_t *name;
    QList<const char16_t *> aliases;
};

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

// German and English names, case-folded, of the EU and EFTA countries and the United Kingdom.
const QHash<QString, QString> &countryNames()
{
    static const QHash<QString, QString> names = [] {
        const QList<std::pair<const char16_t *, const char16_t *>> pairs = {
            {u"deutschland", u"DE"},
            {u"germany", u"DE"},
            {u"bundesrepublik deutschland", u"DE"},
            {u"österreich", u"AT"},
            {u"oesterreich", u"AT"},
            {u"austria", u"AT"},
            {u"schweiz", u"CH"},
            {u"switzerland", u"CH"},
            {u"belgien", u"BE"},
            {u"belgium", u"BE"},
            {u"bulgarien", u"BG"},
            {u"bulgaria", u"BG"},
            {u"dänemark", u"DK"},
            {u"daenemark", u"DK"},
            {u"denmark", u"DK"},
            {u"estland", u"EE"},
            {u"estonia", u"EE"},
            {u"finnland", u"FI"},
            {u"finland", u"FI"},
            {u"frankreich", u"FR"},
            {u"france", u"FR"},
            {u"griechenland", u"GR"},
            {u"greece", u"GR"},
            {u"irland", u"IE"},
            {u"ireland", u"IE"},
            {u"italien", u"IT"},
            {u"italy", u"IT"},
            {u"kroatien", u"HR"},
            {u"croatia", u"HR"},
            {u"lettland", u"LV"},
            {u"latvia", u"LV"},
            {u"litauen", u"LT"},
            {u"lithuania", u"LT"},
            {u"luxemburg", u"LU"},
            {u"luxembourg", u"LU"},
            {u"malta", u"MT"},
            {u"niederlande", u"NL"},
            {u"netherlands", u"NL"},
            {u"the netherlands", u"NL"},
            {u"holland", u"NL"},
            {u"polen", u"PL"},
            {u"poland", u"PL"},
            {u"portugal", u"PT"},
            {u"rumänien", u"RO"},
            {u"rumaenien", u"RO"},
            {u"romania", u"RO"},
            {u"schweden", u"SE"},
            {u"sweden", u"SE"},
            {u"slowakei", u"SK"},
            {u"slowakische republik", u"SK"},
            {u"slovakia", u"SK"},
            {u"slovak republic", u"SK"},
            {u"slowenien", u"SI"},
            {u"slovenia", u"SI"},
            {u"spanien", u"ES"},
            {u"spain", u"ES"},
            {u"tschechien", u"CZ"},
            {u"tschechische republik", u"CZ"},
            {u"czechia", u"CZ"},
            {u"czech republic", u"CZ"},
            {u"ungarn", u"HU"},
            {u"hungary", u"HU"},
            {u"zypern", u"CY"},
            {u"cyprus", u"CY"},
            {u"island", u"IS"},
            {u"iceland", u"IS"},
            {u"liechtenstein", u"LI"},
            {u"norwegen", u"NO"},
            {u"norway", u"NO"},
            {u"vereinigtes königreich", u"GB"},
            {u"vereinigtes koenigreich", u"GB"},
            {u"großbritannien", u"GB"},
            {u"grossbritannien", u"GB"},
            {u"united kingdom", u"GB"},
            {u"great britain", u"GB"},
            {u"uk", u"GB"},
        };
        QHash<QString, QString> map;
        for (const auto &[name, code] : pairs)
            map.insert(QString::fromUtf16(name).toCaseFolded(), QString::fromUtf16(code));
        return map;
    }();
    return names;
}

// ISO 3166-1 alpha-2: the assigned codes only.
const QSet<QString> &isoCountryCodes()
{
    static const QSet<QString> codes = [] {
        const QString all = QStringLiteral(
            "AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ "
            "BA BB BD BE BF BG BH BI BJ BL BM BN BO BQ BR BS BT BV BW BY BZ "
            "CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ "
            "DE DJ DK DM DO DZ EC EE EG EH ER ES ET FI FJ FK FM FO FR "
            "GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM HN HR HT HU "
            "ID IE IL IM IN IO IQ IR IS IT JE JM JO JP KE KG KH KI KM KN KP KR KW KY KZ "
            "LA LB LC LI LK LR LS LT LU LV LY "
            "MA MC MD ME MF MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ "
            "NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM PN PR PS PT PW PY QA "
            "RE RO RS RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR SS ST SV SX SY SZ "
            "TC TD TF TG TH TJ TK TL TM TN TO TR TT TV TW TZ UA UG UM US UY UZ "
            "VA VC VE VG VI VN VU WF WS YE YT ZA ZM ZW");
        QSet<QString> set;
        for (const QString &code : all.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            set.insert(code);
        return set;
    }();
    return codes;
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
    const int column = mapping.columns.value(field, -1);
    if (column < 0 || column >= record.size())
        return QString();
    return record.at(column).trimmed();
}

QString csvPartnerName(const CsvPartnerMapping &mapping, const QStringList &record)
{
    const QString name = csvMappedCellText(mapping, CsvField::Name, record);
    if (!name.isEmpty())
        return name;
    return (csvMappedCellText(mapping, CsvField::FirstName, record) + QLatin1Char(' ') +
            csvMappedCellText(mapping, CsvField::LastName, record))
        .simplified();
}

int csvImportRole(const CsvPartnerMapping &mapping, const QStringList &record)
{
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

QString countryCodeFromName(const QString &text, bool *recognised)
{
    const QString t = text.trimmed().toCaseFolded();
    if (recognised)
        *recognised = true;
    if (t.isEmpty())
        return QStringLiteral("DE");
    const auto named = countryNames().constFind(t.simplified());
    if (named != countryNames().cend())
        return named.value();
    if (t.size() == 2 && isoCountryCodes().contains(t.toUpper()))
        return t.toUpper();
    if (recognised)
        *recognised = false;
    return QStringLiteral("DE");
}
