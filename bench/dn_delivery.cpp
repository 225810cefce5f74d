/*
 * Produces reproducible test deliveries in which an article is computed from its index and the
 * spec alone, with no random numbers and no stored list. Other code can therefore ask
 * dnGeneratedArticle for the values of an article without reading the files back. writeDnDelivery
 * walks the indexes once, sends each record through writeLine, which encodes it, and holds back
 * only the key of the current long text. Files are flushed and closed explicitly so that late
 * write errors are still reported.
 */
#include "bench/dn_delivery.h"

#include "platform/codepage850.h"

#include <QDir>
#include <QFile>

namespace {

// The 16 names and 10 details must match the divisors in dnGeneratedArticle. Entries must not
// contain a semicolon, which separates the fields of a record and would shift those after it.
const char *const kItems[] = {
    "Kupferrohr",         "Pressfitting Bogen", "Kugelhahn",         "Thermostatkopf",
    "Heizkörperventil",   "Muffe verzinkt",     "Abflussrohr HT",    "Schukosteckdose",
    "Installationskabel", "Außenwandleuchte",   "Rohrschelle",       "Flachdichtung",
    "Spülkasten",         "Waschtischarmatur",  "Sicherungsautomat", "Übergangsstück"};
const char *const kDetails[] = {"15 mm",       "18 x 1,0 mm", "½\" Messing", "¾\" IG/AG",     "DN 50",
                                "NYM-J 3x1,5", "weiß",        "chrom",       "für Stahlrohr", "grün/gelb"};
const char *const kUnits[] = {"Stk", "m", "Pak", "Rol", "Stk", "Stk"};

QString header(const QString &title)
{
    return QStringLiteral("V 010125Großhandel Mustermann GmbH & Co. KG  Düsseldorf   %1   04EUR").arg(title);
}

// Compares bytes, not characters, since an umlaut takes two bytes in UTF-8. QFile buffers its
// writes, so success here does not yet mean that the data has reached the disk.
bool writeLine(QFile &file, const QString &line, int codePage, QString *error)
{
    QByteArray bytes = encodeDnText(line, codePage);
    bytes.append("\r\n");
    if (file.write(bytes) != bytes.size()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// Replaces an existing file but does not create the folder, which must be there already.
bool openFile(QFile &file, const QString &path, QString *error)
{
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool closeFile(QFile &file, QString *error)
{
    // close returns no result, so the buffer is flushed first; a full disk would otherwise go
    // unnoticed.
    if (!file.flush()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.close();
    return true;
}

} // namespace

// Values other than 1 and 2 fall through to UTF-8.
QByteArray encodeDnText(const QString &text, int codePage)
{
    if (codePage == 1)
        return text.toLatin1();
    if (codePage == 2)
        return TlCodePage850::encode(text);
    return text.toUtf8();
}

// Example with the default spec and index 35: number 0100035, item 35 % 16 = 3 and detail 35 / 16
// = 2, so a Thermostatkopf in ½" Messing, unit Stk, price 95 + 277165 % 250000 = 27260, groups
// RG36 and PG4, text key LT35, matchcode THERMOSTAT2. Name and detail together repeat after 160
// articles.
DnGeneratedArticle dnGeneratedArticle(const DnDeliverySpec &spec, qint64 index)
{
    DnGeneratedArticle a;
    a.sku = spec.skuPrefix + QStringLiteral("%1").arg(100000 + index, 7, 10, QLatin1Char('0'));
    const int item = int(index % 16);
    const int detail = int((index / 16) % 10);
    a.description = QString::fromUtf8(kItems[item]) + QLatin1Char(' ') + QString::fromUtf8(kDetails[detail]);
    a.shortText2 = QStringLiteral("Serie %1").arg(index % 97);
    a.unit = QString::fromLatin1(kUnits[index % 6]);
    // 7919 shares no factor with 250000, so 250000 consecutive articles get different prices, from
    // 95 to 250094 before the offset.
    a.priceCents = 95 + (index * 7919) % 250000 + spec.priceOffsetCents;
    // With 40 listed and 5 unrated groups the codes run from RG01 to RG45, and RG41 to RG45 have
    // no line in the discount file.
    const int codes = spec.discountGroups + spec.unratedGroups;
    if (codes > 0)
        a.discountGroup = QStringLiteral("RG%1").arg(index % codes + 1, 2, 10, QLatin1Char('0'));
    a.priceGroup = QStringLiteral("PG%1").arg(item + 1);
    if (spec.longTextEvery > 0 && index % spec.longTextEvery == 0) {
        // With a text on every 3rd article and 2 articles per text, the indexes 0 and 3 share LT0,
        // and 6 and 9 share LT1. qMax keeps a setting of 0 from dividing by zero.
        const qint64 withText = index / spec.longTextEvery;
        a.textKey = spec.skuPrefix + QStringLiteral("LT%1").arg(withText / qMax(1, spec.articlesPerText));
    }
    // Cut before upper-casing, which turns ß into SS, so Außenwandleuchte yields 11 letters before
    // the digit.
    a.matchcode = QString::fromUtf8(kItems[item]).left(10).toUpper() + QString::number(detail);
    // Counting from index + 1 keeps the first article valid unless every one is to be invalid:
    // 5000 hits the indexes 4999 and 9999. Just the record text gets the bad price; priceCents
    // keeps the number.
    a.invalid = spec.invalidEvery > 0 && (index + 1) % spec.invalidEvery == 0;
    const QString price = a.invalid ? QStringLiteral("12,5x") : QString::number(a.priceCents);
    // A;N;article;text flag;short text 1;short text 2;price flag;price unit;unit;price;
    // discount group;price group;text key
    a.articleRecord =
        QStringLiteral("A;N;%1;00;%2;%3;1;0;%4;%5;%6;%7;%8")
            .arg(a.sku, a.description, a.shortText2, a.unit, price, a.discountGroup, a.priceGroup, a.textKey);
    return a;
}

// Keep the number of lines even: writeDnDelivery puts them into T records in pairs and would drop
// a single last line.
QStringList dnGeneratedLongTextLines(const QString &textKey)
{
    return {QStringLiteral("Ausführung nach DIN EN, geprüfte Qualität (%1).").arg(textKey),
            QStringLiteral("Für Trinkwasser- und Heizungsinstallationen geeignet."),
            QStringLiteral("Lieferung ab Lager, Maße in mm."),
            QStringLiteral("Hinweis: Montageanleitung beachten.")};
}

QString dnGeneratedLongText(const QString &textKey)
{
    return dnGeneratedLongTextLines(textKey).join(QLatin1Char('\n'));
}

bool writeDnDelivery(const QString &folder, const QString &baseName, const DnDeliverySpec &spec,
                     DnDeliveryFiles *files, QString *error)
{
    const QDir dir(folder);
    *files = DnDeliveryFiles();
    files->articleFile = dir.filePath(baseName + QStringLiteral(".001"));
    QFile article;
    if (!openFile(article, files->articleFile, error) ||
        !writeLine(article, header(QStringLiteral("Artikel")), spec.codePage, error))
        return false;

    QFile longText;
    if (spec.longTextEvery > 0) {
        files->longTextFile = dir.filePath(baseName + QStringLiteral(".010"));
        if (!openFile(longText, files->longTextFile, error) ||
            !writeLine(longText, header(QStringLiteral("Langtexte")), spec.codePage, error))
            return false;
    }

    // Articles sharing a text follow one another, so remembering one key is enough to write its T
    // records once, after the last link to it.
    QString pendingKey;
    auto writeTexts = [&](const QString &key) {
        const QStringList lines = dnGeneratedLongTextLines(key);
        // Four lines give the records 1 and 2, numbered by i / 2 + 1 for i = 0 and 2.
        for (int i = 0; i + 1 < lines.size(); i += 2) {
            if (!writeLine(longText,
                           QStringLiteral("T;N;%1;%2;1;;%3;;;%4")
                               .arg(key)
                               .arg(i / 2 + 1)
                               .arg(lines.at(i), lines.at(i + 1)),
                           spec.codePage, error))
                return false;
        }
        return true;
    };

    for (qint64 i = 0; i < spec.articles; ++i) {
        const DnGeneratedArticle a = dnGeneratedArticle(spec, i);
        if (!writeLine(article, a.articleRecord, spec.codePage, error))
            return false;
        if (spec.matchcodes && !writeLine(article, QStringLiteral("B;N;%1;%2;;;;").arg(a.sku, a.matchcode),
                                          spec.codePage, error))
            return false;
        // A key exists only when longTextEvery is above 0, the same condition that opened
        // longText, so the writes below have an open file.
        if (a.textKey.isEmpty())
            continue;
        if (!pendingKey.isEmpty() && pendingKey != a.textKey && !writeTexts(pendingKey))
            return false;
        pendingKey = a.textKey;
        if (!writeLine(longText, QStringLiteral("A;A;%1;00;;;;;;;;;%2").arg(a.sku, a.textKey), spec.codePage,
                       error))
            return false;
    }
    // No later key follows to trigger the last text, so it is written here. A delivery without
    // articles has no pending key and ends up with headers alone.
    if (!pendingKey.isEmpty() && !writeTexts(pendingKey))
        return false;
    if (!closeFile(article, error) || (longText.isOpen() && !closeFile(longText, error)))
        return false;

    if (spec.discountGroups > 0) {
        files->discountFile = dir.filePath(baseName + QStringLiteral(".rab"));
        QFile discount;
        if (!openFile(discount, files->discountFile, error) ||
            !writeLine(discount, header(QStringLiteral("Rabatte")), spec.codePage, error))
            return false;
        // Starts at 1 like the codes in dnGeneratedArticle. The value stays between 500 and 6250:
        // group 1 gets 750, group 23 gets 6250 and group 24 drops back to 500.
        for (int g = 1; g <= spec.discountGroups; ++g) {
            const QString line = QStringLiteral("R;N;RG%1;1;%2;Rabattgruppe %3 - Sanitär")
                                     .arg(g, 2, 10, QLatin1Char('0'))
                                     .arg((g * 250) % 6000 + 500)
                                     .arg(g);
            if (!writeLine(discount, line, spec.codePage, error))
                return false;
        }
        if (!closeFile(discount, error))
            return false;
    }
    return true;
}
