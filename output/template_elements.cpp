#include "output/template_elements.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

namespace {

QString textOr(const QJsonObject &object, const QString &key, const QString &fallback)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

double clampedNumber(const QJsonObject &object, const QString &key, double fallback, double low, double high)
{
    const QJsonValue value = object.value(key);
    return std::clamp(value.isDouble() ? value.toDouble() : fallback, low, high);
}

} // namespace

const QStringList &templatePrintRoles()
{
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Vorlage kann nicht geöffnet werden: ") + file.errorString();
        return false;
    }
    // Checked on the size before anything is read into memory.
    if (file.size() > kTemplateMaxBytes) {
        error = QStringLiteral("Vorlage ist ungewöhnlich groß.");
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    const QJsonObject root = document.object();
    if (parseError.error != QJsonParseError::NoError ||
        root.value(QStringLiteral("format")) != QJsonValue(QStringLiteral("TolvanisFormular")) ||
        root.value(QStringLiteral("page")) != QJsonValue(QStringLiteral("A4")) ||
        !root.value(QStringLiteral("items")).isArray()) {
        error = QStringLiteral("Das ist keine gültige A4-Vorlage aus dem Tolvanis-Formulardesigner.");
        return false;
    }

    elements.clear();
    const QStringList &roles = templatePrintRoles();
    const QJsonArray items = root.value(QStringLiteral("items")).toArray();
    for (const QJsonValue &item : items) {
        if (!item.isObject())
            continue;
        const QJsonObject object = item.toObject();
        TemplateElement element;
        element.role = textOr(object, QStringLiteral("role"), QString());
        if (!roles.contains(element.role))
            continue;
        element.text = textOr(object, QStringLiteral("text"), QString());
        element.image = textOr(object, QStringLiteral("image"), QString());
        element.fontFamily = textOr(object, QStringLiteral("font_family"), QStringLiteral("Arial"));
        element.color = textOr(object, QStringLiteral("color"), QString::fromLatin1(kTemplateTextColor));
        element.xMm = clampedNumber(object, QStringLiteral("x_mm"), 18, 0, 205);
        element.yMm = clampedNumber(object, QStringLiteral("y_mm"), 18, 0, 295);
        element.widthMm = clampedNumber(object, QStringLiteral("width_mm"), 80, 10, 200);
        element.fontPt = clampedNumber(object, QStringLiteral("font_pt"), 10, 6, 36);
        const QJsonValue bold = object.value(QStringLiteral("bold"));
        element.bold = bold.isBool() && bold.toBool();
        elements.append(element);
    }
    if (elements.isEmpty()) {
        error = QStringLiteral("In der Vorlage sind keine nutzbaren Elemente enthalten.");
        return false;
    }
    return true;
}
