/*
 * Reads a form template from JSON into a list of elements that the print code can use without
 * further checks of type or range. loadTemplateElements first tests the file as a whole and then
 * goes through its items, where the three templateItem functions replace unusable values by
 * defaults. Faults in the file's frame refuse it, while a faulty item is skipped or repaired on
 * its own.
 */
#include "output/template_elements.h"

#include "core/file_checks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

QString templateItemText(const QJsonObject &item, const QString &key, const QString &fallback)
{
    const QJsonValue value = item.value(key);
    return value.isString() ? value.toString() : fallback;
}

double templateItemNumber(const QJsonObject &item, const QString &key, const TemplateNumberRange &range)
{
    const QJsonValue value = item.value(key);
    // The type is checked before the range. For printX, 300 becomes 205, -4 becomes 0, and the
    // string "12" becomes the default 18, because a number in quotes is not converted.
    return std::clamp(value.isDouble() ? value.toDouble() : range.fallback, range.low, range.high);
}

bool templateItemBool(const QJsonObject &item, const QString &key, bool fallback)
{
    const QJsonValue value = item.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

const QStringList &templatePrintRoles()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const QStringList roles = {QStringLiteral("sender"),
                                      QStringLiteral("logo"),
                                      QStringLiteral("recipient"),
                                      QStringLiteral("heading"),
                                      QStringLiteral("meta"),
                                      QStringLiteral("positions"),
                                      QStringLiteral("totals"),
                                      QStringLiteral("footer"),
                                      QStringLiteral("custom"),
                                      QStringLiteral("col_position"),
                                      QStringLiteral("col_description"),
                                      QStringLiteral("col_quantity"),
                                      QStringLiteral("col_unit"),
                                      QStringLiteral("col_price"),
                                      QStringLiteral("col_amount"),
                                      QStringLiteral("sum_net"),
                                      QStringLiteral("sum_tax"),
                                      QStringLiteral("sum_gross")};
    return roles;
}

bool loadTemplateElements(const QString &path, QList<TemplateElement> &elements, QString &error)
{
    QByteArray bytes;
    QString reason;
    // The size limit applies while reading, before any JSON is parsed. The reason text is added
    // only where the file could not be opened.
    switch (readFileLimited(path, kTemplateMaxBytes, &bytes, &reason)) {
    case LimitedRead::Ok:
        break;
    case LimitedRead::NotRegular:
    case LimitedRead::CannotOpen:
        error = QStringLiteral("Vorlage kann nicht geöffnet werden: ") + reason;
        return false;
    case LimitedRead::TooLarge:
        error = QStringLiteral("Vorlage ist ungewöhnlich groß.");
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Taking the object before looking at the parse error is harmless: a document that failed to
    // parse gives an empty object. A missing key then gives an undefined value, which equals
    // neither marker and is no array, so the test below refuses it.
    const QJsonObject root = document.object();
    if (parseError.error != QJsonParseError::NoError || !document.isObject() ||
        root.value(QStringLiteral("format")) != QJsonValue(QString::fromLatin1(kTemplateFormatMarker)) ||
        root.value(QStringLiteral("page")) != QJsonValue(QString::fromLatin1(kTemplatePageA4)) ||
        !root.value(QStringLiteral("items")).isArray()) {
        error = QStringLiteral("Das ist keine gültige A4-Vorlage aus dem Tolvanis-Formulardesigner.");
        return false;
    }

    // Cleared only after the checks above, so a file refused by them leaves the caller's list as
    // it was. From here on the old content is gone, even when no item turns out usable.
    elements.clear();
    const QStringList &roles = templatePrintRoles();
    const QJsonArray items = root.value(QStringLiteral("items")).toArray();
    for (const QJsonValue &item : items) {
        if (!item.isObject())
            continue;
        const QJsonObject object = item.toObject();
        TemplateElement element;
        element.role = templateItemText(object, QStringLiteral("role"));
        // The comparison is exact, including case. An item without a role has an empty one and is
        // dropped here too. Items that share a role are all kept, in file order.
        if (!roles.contains(element.role))
            continue;
        element.text = templateItemText(object, QStringLiteral("text"));
        element.image = templateItemText(object, QStringLiteral("image"));
        element.fontFamily = templateItemText(object, QStringLiteral("font_family"), QStringLiteral("Arial"));
        element.color =
            templateItemText(object, QStringLiteral("color"), QString::fromLatin1(kTemplateTextColor));
        element.xMm = templateItemNumber(object, QStringLiteral("x_mm"), TemplateRanges::printX);
        element.yMm = templateItemNumber(object, QStringLiteral("y_mm"), TemplateRanges::printY);
        element.widthMm = templateItemNumber(object, QStringLiteral("width_mm"), TemplateRanges::width);
        element.fontPt = templateItemNumber(object, QStringLiteral("font_pt"), TemplateRanges::fontPt);
        element.bold = templateItemBool(object, QStringLiteral("bold"));
        elements.append(element);
    }
    if (elements.isEmpty()) {
        error = QStringLiteral("In der Vorlage sind keine nutzbaren Elemente enthalten.");
        return false;
    }
    return true;
}
