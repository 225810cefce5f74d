/*
 * Turns the country text of an address into a two-letter code and tells whether a code is known. A
 * lookup first tries the text as a code and only then as a name, so the code set takes precedence
 * over the name table. Both tables are built on first use and then only read. Text that matches
 * neither gives an empty string.
 */
#include "core/country_table.h"

#include <QHash>
#include <QSet>

#include <utility>

namespace {

// Built once by the lambda, on the first call; C++ guarantees that this initialisation runs only
// once even with several threads. Callers get a reference to the shared set.
const QSet<QString> &knownCodes()
{
    static const QSet<QString> codes = [] {
        // Entries must be in capitals, because lookups compare exactly. Besides ISO 3166-1 codes
        // the list holds 1A and XI. It has neither EL nor UK, which the name table maps to GR and
        // GB.
        static const char *const list[] = {
            "1A", "AD", "AE", "AF", "AG", "AI", "AL", "AM", "AO", "AQ", "AR", "AS", "AT", "AU", "AW", "AX",
            "AZ", "BA", "BB", "BD", "BE", "BF", "BG", "BH", "BI", "BJ", "BL", "BM", "BN", "BO", "BQ", "BR",
            "BS", "BT", "BV", "BW", "BY", "BZ", "CA", "CC", "CD", "CF", "CG", "CH", "CI", "CK", "CL", "CM",
            "CN", "CO", "CR", "CU", "CV", "CW", "CX", "CY", "CZ", "DE", "DJ", "DK", "DM", "DO", "DZ", "EC",
            "EE", "EG", "EH", "ER", "ES", "ET", "FI", "FJ", "FK", "FM", "FO", "FR", "GA", "GB", "GD", "GE",
            "GF", "GG", "GH", "GI", "GL", "GM", "GN", "GP", "GQ", "GR", "GS", "GT", "GU", "GW", "GY", "HK",
            "HM", "HN", "HR", "HT", "HU", "ID", "IE", "IL", "IM", "IN", "IO", "IQ", "IR", "IS", "IT", "JE",
            "JM", "JO", "JP", "KE", "KG", "KH", "KI", "KM", "KN", "KP", "KR", "KW", "KY", "KZ", "LA", "LB",
            "LC", "LI", "LK", "LR", "LS", "LT", "LU", "LV", "LY", "MA", "MC", "MD", "ME", "MF", "MG", "MH",
            "MK", "ML", "MM", "MN", "MO", "MP", "MQ", "MR", "MS", "MT", "MU", "MV", "MW", "MX", "MY", "MZ",
            "NA", "NC", "NE", "NF", "NG", "NI", "NL", "NO", "NP", "NR", "NU", "NZ", "OM", "PA", "PE", "PF",
            "PG", "PH", "PK", "PL", "PM", "PN", "PR", "PS", "PT", "PW", "PY", "QA", "RE", "RO", "RS", "RU",
            "RW", "SA", "SB", "SC", "SD", "SE", "SG", "SH", "SI", "SJ", "SK", "SL", "SM", "SN", "SO", "SR",
            "SS", "ST", "SV", "SX", "SY", "SZ", "TC", "TD", "TF", "TG", "TH", "TJ", "TK", "TL", "TM", "TN",
            "TO", "TR", "TT", "TV", "TW", "TZ", "UA", "UG", "UM", "US", "UY", "UZ", "VA", "VC", "VE", "VG",
            "VI", "VN", "VU", "WF", "WS", "XI", "YE", "YT", "ZA", "ZM", "ZW"};
        QSet<QString> set;
        for (const char *code : list)
            set.insert(QString::fromLatin1(code));
        return set;
    }();
    return codes;
}

// Names and short forms as people write them in an address; keys case-folded with single blanks.
const QHash<QString, QString> &countryNames()
{
    static const QHash<QString, QString> names = [] {
        // Each code here must also be in knownCodes(), since the result of a name lookup is
        // returned without a check. A two-letter key that is itself a known code would never be
        // reached. Names with umlauts are listed in the ae, oe, ue spelling too, because case
        // folding does not join the two.
        static const std::pair<const char *, const char *> list[] = {
            {"deutschland", "DE"},
            {"bundesrepublik deutschland", "DE"},
            {"brd", "DE"},
            {"germany", "DE"},
            {"d", "DE"},
            {"österreich", "AT"},
            {"oesterreich", "AT"},
            {"austria", "AT"},
            {"a", "AT"},
            {"schweiz", "CH"},
            {"switzerland", "CH"},
            {"suisse", "CH"},
            {"liechtenstein", "LI"},
            {"frankreich", "FR"},
            {"france", "FR"},
            {"italien", "IT"},
            {"italy", "IT"},
            {"italia", "IT"},
            {"spanien", "ES"},
            {"spain", "ES"},
            {"portugal", "PT"},
            {"niederlande", "NL"},
            {"holland", "NL"},
            {"netherlands", "NL"},
            {"the netherlands", "NL"},
            {"belgien", "BE"},
            {"belgium", "BE"},
            {"luxemburg", "LU"},
            {"luxembourg", "LU"},
            {"dänemark", "DK"},
            {"daenemark", "DK"},
            {"denmark", "DK"},
            {"schweden", "SE"},
            {"sweden", "SE"},
            {"norwegen", "NO"},
            {"norway", "NO"},
            {"finnland", "FI"},
            {"finland", "FI"},
            {"island", "IS"},
            {"iceland", "IS"},
            {"irland", "IE"},
            {"ireland", "IE"},
            {"polen", "PL"},
            {"poland", "PL"},
            {"tschechien", "CZ"},
            {"tschechische republik", "CZ"},
            {"czech republic", "CZ"},
            {"czechia", "CZ"},
            {"slowakei", "SK"},
            {"slowakische republik", "SK"},
            {"slovakia", "SK"},
            {"slovak republic", "SK"},
            {"ungarn", "HU"},
            {"hungary", "HU"},
            {"slowenien", "SI"},
            {"slovenia", "SI"},
            {"kroatien", "HR"},
            {"croatia", "HR"},
            {"rumänien", "RO"},
            {"rumaenien", "RO"},
            {"romania", "RO"},
            {"bulgarien", "BG"},
            {"bulgaria", "BG"},
            {"griechenland", "GR"},
            {"greece", "GR"},
            {"el", "GR"},
            {"zypern", "CY"},
            {"cyprus", "CY"},
            {"malta", "MT"},
            {"estland", "EE"},
            {"estonia", "EE"},
            {"lettland", "LV"},
            {"latvia", "LV"},
            {"litauen", "LT"},
            {"lithuania", "LT"},
            {"vereinigtes königreich", "GB"},
            {"vereinigtes koenigreich", "GB"},
            {"großbritannien", "GB"},
            {"grossbritannien", "GB"},
            {"united kingdom", "GB"},
            {"great britain", "GB"},
            {"uk", "GB"},
            {"vereinigte staaten", "US"},
            {"usa", "US"},
            {"united states", "US"},
            {"kanada", "CA"},
            {"canada", "CA"},
            {"türkei", "TR"},
            {"tuerkei", "TR"},
            {"turkey", "TR"},
            {"serbien", "RS"},
            {"serbia", "RS"},
            {"bosnien und herzegowina", "BA"},
            {"ukraine", "UA"},
            {"monaco", "MC"},
            {"san marino", "SM"},
            {"andorra", "AD"},
            {"china", "CN"},
            {"japan", "JP"},
        };
        QHash<QString, QString> hash;
        // Keys are folded by the same function as the text looked up, so both sides agree for
        // umlauts and ß as well. A key listed twice would take the later code.
        for (const auto &[name, code] : list)
            hash.insert(QString::fromUtf8(name).toCaseFolded(), QString::fromLatin1(code));
        return hash;
    }();
    return names;
}

} // namespace

// Compares exactly: DE is known, while de, DE with a blank, and an empty text are not. Input from
// users goes through countryCodeFromText() instead.
bool isKnownCountryCode(const QString &code)
{
    return knownCodes().contains(code);
}

// Accepts a code or a name in any case and spacing. Both de and Deutschland give DE; el is no
// known code and reaches GR through the names.
QString countryCodeFromText(const QString &text)
{
    // Trims the ends and reduces inner white space to single blanks, the form of the name keys, so
    // that a doubled blank in Czech Republic still finds CZ.
    const QString simple = text.simplified();
    if (simple.isEmpty())
        return QString();
    const QString upper = simple.toUpper();
    // Returns the capital form, so callers get the same spelling whatever was typed.
    if (isKnownCountryCode(upper))
        return upper;
    // A missing key yields a default QString, so an unknown country looks the same to the caller
    // as an empty input.
    return countryNames().value(simple.toCaseFolded());
}
