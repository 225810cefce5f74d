#include "imports/country_codes.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <utility>

namespace {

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
