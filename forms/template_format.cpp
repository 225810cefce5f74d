/*
 * Turns JSON form templates into checked values and back into files. The readers load a file under
 * a size limit, pass its bytes through one shared marker check and then differ in strictness: the
 * preview reader insists on an A4 page, the designer reader replaces unusable margins and colours
 * with defaults, and the import check looks at the container alone. The writers build items from
 * keys the designer reader looks up, and a last step turns the root into bytes on disk. A stamp of
 * size and hash, taken from the bytes read or written, lets a later save notice a changed file.
 */
#include "forms/template_format.h"

#include "core/file_checks.h"
#include "core/file_write.h"
#include "forms/form_roles.h"
#include "output/template_elements.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString kDesignerInvalid = QStringLiteral("Keine gültige Formularvorlage.");
const QString kImportInvalid = QStringLiteral("Keine gültige Tolvanis-Vorlage.");

// Makes the message outputs optional: a caller that passes null simply gets no text.
void setText(QString *target, const QString &value)
{
    if (target)
        *target = value;
}

// Parses the bytes and checks the marker; the root object or an empty one.
QJsonObject parseTemplateRoot(const QByteArray &bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Valid JSON whose top level is an array or a bare value is turned away here too, since the
    // callers look up keys in an object.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return QJsonObject();
    const QJsonObject root = document.object();
    // The comparison covers type as well as text, so a missing marker (undefined) or a numeric one
    // fails just like a wrong string.
    if (root.value(QStringLiteral("format")) != QJsonValue(QString::fromLatin1(kTemplateFormatMarker)))
        return QJsonObject();
    // An accepted root holds at least the marker key, so it cannot be empty. That is why the
    // callers can take isEmpty() as the sign of failure.
    return root;
}

// Reads one item key by key through the shared template helpers, handing each number its permitted
// range. The role has to be read before the line thickness, whose default depends on it.
FormElementValues designerValues(const QJsonObject &item)
{
    FormElementValues values;
    values.role = templateItemText(item, QStringLiteral("role"));
    values.text = templateItemText(item, QStringLiteral("text"));
    values.image = templateItemText(item, QStringLiteral("image"));
    values.xMm = templateItemNumber(item, QStringLiteral("x_mm"), TemplateRanges::designerX);
    values.yMm = templateItemNumber(item, QStringLiteral("y_mm"), TemplateRanges::designerY);
    values.widthMm = templateItemNumber(item, QStringLiteral("width_mm"), TemplateRanges::width);
    values.fontPt = templateItemNumber(item, QStringLiteral("font_pt"), TemplateRanges::fontPt);
    values.fontFamily = templateItemText(item, QStringLiteral("font_family"), QStringLiteral("Arial"));
    values.bold = templateItemBool(item, QStringLiteral("bold"));
    values.italic = templateItemBool(item, QStringLiteral("italic"));
    values.underline = templateItemBool(item, QStringLiteral("underline"));
    // Text that QColor cannot interpret gives an invalid colour, which is replaced by the standard
    // text colour, so the element does not carry an invalid colour on to the sheet or into a later
    // save.
    const QColor color(templateItemText(item, QStringLiteral("color")));
    values.color = color.isValid() ? color : QColor(QString::fromLatin1(kTemplateTextColor));
    // The range is put together on the spot because its default varies with the role, while the
    // two limits are the same for all roles.
    values.lineThicknessMm =
        templateItemNumber(item, QStringLiteral("line_thickness_mm"),
                           {defaultLineThickness(values.role), TemplateRanges::lineThicknessLow,
                            TemplateRanges::lineThicknessHigh});
    values.heightMm = templateItemNumber(item, QStringLiteral("height_mm"), TemplateRanges::frameHeight);
    return values;
}

// Takes JSON numbers only. A missing key and a number written as text, such as "25", both give the
// fallback; a real number is passed on as it stands.
double marginValue(const QJsonObject &margins, const QString &key, double fallback)
{
    const QJsonValue value = margins.value(key);
    return value.isDouble() ? value.toDouble() : fallback;
}

} // namespace

QJsonObject readFormTemplate(const QString &path, QString *error)
{
    return readFormTemplate(path, nullptr, error);
}

// Accepts a file when three things hold: the format marker, the A4 page and an items array. The
// array may be empty here, which the import check does not allow. Failure shows as an empty
// object, with the reason in error.
QJsonObject readFormTemplate(const QString &path, QByteArray *bytes, QString *error)
{
    QByteArray content;
    QString reason;
    // Content is used after Ok alone. A file that is not regular keeps the reason given by the
    // read, while the other two failures get wording of their own.
    switch (readFileLimited(path, kTemplateMaxBytes, &content, &reason)) {
    case LimitedRead::Ok:
        break;
    case LimitedRead::NotRegular:
        setText(error, reason);
        return QJsonObject();
    case LimitedRead::CannotOpen:
        setText(error, QStringLiteral("Vorlage konnte nicht gelesen werden."));
        return QJsonObject();
    case LimitedRead::TooLarge:
        setText(error, QStringLiteral("Vorlage ist ungewöhnlich groß."));
        return QJsonObject();
    }
    const QJsonObject root = parseTemplateRoot(content);
    if (root.isEmpty() ||
        root.value(QStringLiteral("page")) != QJsonValue(QString::fromLatin1(kTemplatePageA4)) ||
        !root.value(QStringLiteral("items")).isArray()) {
        setText(error, QStringLiteral("Die Datei ist keine gültige DIN-A4-Formularvorlage."));
        return QJsonObject();
    }
    // Handed out after the checks have passed, so a refused file leaves the caller's buffer as it
    // was.
    if (bytes)
        *bytes = content;
    return root;
}

// Walks the items in file order and stops at the first match, so with duplicate roles the earlier
// item wins. An entry that is not an object becomes an empty one and is passed over.
QJsonObject findElementByRole(const QJsonObject &formTemplate, const QString &role)
{
    const QJsonArray items = formTemplate.value(QStringLiteral("items")).toArray();
    for (const QJsonValue &item : items) {
        const QJsonObject object = item.toObject();
        const QJsonValue value = object.value(QStringLiteral("role"));
        // The type test matters when searching for an empty role: toString() also gives an empty
        // string for a missing or numeric role, which would then count as a match.
        if (value.isString() && value.toString() == role)
            return object;
    }
    return QJsonObject();
}

// Parses into a local template and assigns result as the last step, so result keeps its old
// content unless Opened is returned. The page key is not examined here, unlike in
// readFormTemplate.
DesignerReadResult readDesignerTemplate(const QString &path, DesignerTemplate &result, QString *title,
                                        QString *error)
{
    QByteArray bytes;
    QString reason;
    const LimitedRead read = readFileLimited(path, kTemplateDesignerMaxBytes, &bytes, &reason);
    // Trouble reaching the file is titled differently from trouble with its content, and the
    // message comes from the read itself.
    if (read == LimitedRead::NotRegular || read == LimitedRead::CannotOpen) {
        setText(title, QStringLiteral("Öffnen"));
        setText(error, reason);
        return DesignerReadResult::Refused;
    }
    // Set once for the content failures that follow; it therefore stays filled on success too, and
    // the return value alone tells whether there is something to report.
    setText(title, QStringLiteral("Vorlage"));
    // A huge or garbage file is never read into memory.
    if (read == LimitedRead::TooLarge) {
        setText(error, kDesignerInvalid);
        return DesignerReadResult::Refused;
    }
    const QJsonObject root = parseTemplateRoot(bytes);
    if (root.isEmpty() || !root.value(QStringLiteral("items")).isArray()) {
        setText(error, kDesignerInvalid);
        return DesignerReadResult::Refused;
    }

    DesignerTemplate parsed;
    // Taken from the raw bytes and not from the parsed values, because templateFileChangedSince
    // later hashes the file as it lies on disk.
    parsed.stamp = templateStampOf(bytes);
    const QJsonArray items = root.value(QStringLiteral("items")).toArray();
    for (const QJsonValue &item : items) {
        // Unusable entries are skipped one at a time, so one bad item does not keep the others
        // from opening.
        if (!item.isObject())
            continue;
        const FormElementValues values = designerValues(item.toObject());
        if (values.role.isEmpty())
            continue;
        parsed.elements.append(values);
    }
    // An empty array is a legitimate blank sheet and opens with no elements. An array such as [5,
    // "x"] has entries but yields none, and is reported as NoElements.
    if (!items.isEmpty() && parsed.elements.isEmpty()) {
        setText(error, QStringLiteral("Die Vorlage enthält keine lesbaren Elemente."));
        return DesignerReadResult::NoElements;
    }

    // A missing margins object becomes an empty one, so the fallbacks apply side by side:
    // {"left_mm": 25} gives 25 left, 20 right, 15 top and 15 bottom. Files from
    // standardTemplateJson have no margins and take all four fallbacks.
    const QJsonObject margins = root.value(QStringLiteral("margins")).toObject();
    parsed.page.leftMm = marginValue(margins, QStringLiteral("left_mm"), 20);
    parsed.page.rightMm = marginValue(margins, QStringLiteral("right_mm"), 20);
    parsed.page.topMm = marginValue(margins, QStringLiteral("top_mm"), 15);
    parsed.page.bottomMm = marginValue(margins, QStringLiteral("bottom_mm"), 15);
    const QJsonObject aids = root.value(QStringLiteral("layout_aids")).toObject();
    parsed.page.foldMarks = templateItemBool(aids, QStringLiteral("fold_marks"), true);
    parsed.page.addressWindow = templateItemBool(aids, QStringLiteral("address_window"), true);
    parsed.page.documentType =
        templateItemText(root, QStringLiteral("document_type"), QStringLiteral("Angebot"));
    result = parsed;
    return DesignerReadResult::Opened;
}

bool checkImportTemplate(const QString &path, QString *error)
{
    QByteArray bytes;
    QString reason;
    switch (readFileLimited(path, kTemplateDesignerMaxBytes, &bytes, &reason)) {
    case LimitedRead::Ok:
        return checkImportTemplateBytes(bytes, error);
    case LimitedRead::NotRegular:
    case LimitedRead::CannotOpen:
        setText(error, reason);
        return false;
    case LimitedRead::TooLarge:
        setText(error, kImportInvalid);
        return false;
    }
    // Reached when the read result matches none of the cases; an unknown outcome counts as
    // refused.
    return false;
}

// Checks the container and not the single items: marker present and at least one entry. An array
// holding nothing but unusable entries passes here and is reported as NoElements when the designer
// opens it.
bool checkImportTemplateBytes(const QByteArray &bytes, QString *error)
{
    // Repeated for callers that did their own reading. The import dialog reads up to one byte past
    // the limit, so a larger file arrives as 8388609 bytes against a limit of 8388608 and is
    // refused here.
    if (bytes.size() > kTemplateDesignerMaxBytes) {
        setText(error, kImportInvalid);
        return false;
    }
    const QJsonObject root = parseTemplateRoot(bytes);
    const QJsonValue items = root.value(QStringLiteral("items"));
    if (root.isEmpty() || !items.isArray() || items.toArray().isEmpty()) {
        setText(error, kImportInvalid);
        return false;
    }
    return true;
}

QJsonObject serializeElement(const FormElementValues &values)
{
    // The keys are the ones designerValues reads, so a key changed here must be changed there as
    // well. The colour is written as #rrggbb, which drops any transparency.
    return QJsonObject{
        {QStringLiteral("role"), values.role},
        {QStringLiteral("text"), values.text},
        {QStringLiteral("image"), values.image},
        {QStringLiteral("x_mm"), values.xMm},
        {QStringLiteral("y_mm"), values.yMm},
        {QStringLiteral("width_mm"), values.widthMm},
        {QStringLiteral("font_pt"), values.fontPt},
        {QStringLiteral("font_family"), values.fontFamily},
        {QStringLiteral("bold"), values.bold},
        {QStringLiteral("italic"), values.italic},
        {QStringLiteral("underline"), values.underline},
        {QStringLiteral("color"), values.color.name(QColor::HexRgb)},
        {QStringLiteral("line_thickness_mm"), values.lineThicknessMm},
        {QStringLiteral("height_mm"), values.heightMm},
    };
}

// Writes the shorter item: italic, underline, line thickness and height are left out, so
// designerValues has to supply their defaults. The colour goes in as given, without a check.
QJsonObject elementToJson(const QString &role, const QString &text, double xMm, double yMm, double widthMm,
                          double fontPt, bool bold, const QString &color)
{
    return QJsonObject{
        {QStringLiteral("role"), role},       {QStringLiteral("text"), text},
        {QStringLiteral("image"), QString()}, {QStringLiteral("x_mm"), xMm},
        {QStringLiteral("y_mm"), yMm},        {QStringLiteral("width_mm"), widthMm},
        {QStringLiteral("font_pt"), fontPt},  {QStringLiteral("font_family"), QStringLiteral("Arial")},
        {QStringLiteral("bold"), bold},       {QStringLiteral("color"), color},
    };
}

QJsonObject designerTemplateJson(const FormTemplatePage &page, const QList<FormElementValues> &elements)
{
    // Keeps the order of the list, which decides the element findElementByRole returns for a
    // duplicate role. An empty list still writes an array, as the readers require.
    QJsonArray items;
    for (const FormElementValues &element : elements)
        items.append(serializeElement(element));
    return QJsonObject{
        {QStringLiteral("format"), QString::fromLatin1(kTemplateFormatMarker)},
        {QStringLiteral("version"), 3},
        {QStringLiteral("page"), QString::fromLatin1(kTemplatePageA4)},
        {QStringLiteral("document_type"), page.documentType},
        {QStringLiteral("margins"), QJsonObject{{QStringLiteral("left_mm"), page.leftMm},
                                                {QStringLiteral("right_mm"), page.rightMm},
                                                {QStringLiteral("top_mm"), page.topMm},
                                                {QStringLiteral("bottom_mm"), page.bottomMm}}},
        {QStringLiteral("layout_aids"), QJsonObject{{QStringLiteral("fold_marks"), page.foldMarks},
                                                    {QStringLiteral("address_window"), page.addressWindow}}},
        {QStringLiteral("items"), items},
    };
}

// Builds the root for ready-made items. The document type is fixed, and margins and layout aids
// are absent, so a reader applies its own defaults for them.
QJsonObject standardTemplateJson(const QList<QJsonObject> &items)
{
    QJsonArray array;
    for (const QJsonObject &item : items)
        array.append(item);
    return QJsonObject{
        {QStringLiteral("format"), QString::fromLatin1(kTemplateFormatMarker)},
        {QStringLiteral("version"), 2},
        {QStringLiteral("page"), QString::fromLatin1(kTemplatePageA4)},
        {QStringLiteral("document_type"), QStringLiteral("Rechnung")},
        {QStringLiteral("items"), array},
    };
}

bool writeFormTemplateFile(const QString &path, const QJsonObject &root, QString *error, QByteArray *written)
{
    QString reason;
    // Serialized once, so the bytes handed back are the very ones given to the write and a stamp
    // made from them fits the file.
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    if (!writeFileWhole(path, bytes, &reason)) {
        setText(error, reason);
        return false;
    }
    if (written)
        *written = bytes;
    return true;
}

TemplateFileStamp templateStampOf(const QByteArray &bytes)
{
    // The values follow the field order of the struct: size first, then hash.
    return {bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)};
}

// Goes from cheap to costly: first the stamp and existence, then file type and size, and the
// content is hashed only when the sizes agree.
bool templateFileChangedSince(const QString &path, const TemplateFileStamp &stamp)
{
    const QFileInfo info(path);
    if (stamp.size < 0 || !info.exists())
        return false;
    // Another size needs no reading; a pipe or device put in its place is never opened.
    if (!info.isFile() || info.size() != stamp.size)
        return true;
    // A file that cannot be opened cannot be compared, so it counts as changed and the caller gets
    // to ask before replacing it.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    // Reading one byte past the stamped size catches a file that grew after the size test. With a
    // stamp of 100 bytes and a file now at 120, 101 bytes are hashed and the result differs; the
    // read stays bounded either way.
    return templateStampOf(file.read(stamp.size + 1)).sha256 != stamp.sha256;
}
