#pragma once

// The print loader of form templates: the elements that the template-driven offer and reminder PDFs
// draw, with every position and size forced into a range the page can hold.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

struct TemplateElement
{
    QString role;
    QString text;
    QString image; // path of the logo picture
    QString color; // the loader always fills it; "#263b52" when the file has none
    QString fontFamily = QStringLiteral("Arial");
    double xMm = 18;
    double yMm = 18;
    double widthMm = 80;
    double fontPt = 10;
    bool bold = false;
};

// Default text colour of template elements.
inline constexpr const char *kTemplateTextColor = "#263b52";
// Largest template file the loader reads.
inline constexpr qint64 kTemplateMaxBytes = 1048576;

// Marker and page size every reader of a form template requires.
inline constexpr const char *kTemplateFormatMarker = "TolvanisFormular";
inline constexpr const char *kTemplatePageA4 = "A4";

// Default and range of a number in a template item; readers clamp to it.
struct TemplateNumberRange
{
    double fallback;
    double low;
    double high;
};

// The ranges of the print loader and of the designer. The print loader keeps elements a little
// away from the right and bottom edges; the designer takes the whole sheet.
namespace TemplateRanges {
inline constexpr TemplateNumberRange printX{18, 0, 205};
inline constexpr TemplateNumberRange printY{18, 0, 295};
inline constexpr TemplateNumberRange designerX{18, 0, 210};
inline constexpr TemplateNumberRange designerY{18, 0, 297};
inline constexpr TemplateNumberRange width{80, 10, 200};
inline constexpr TemplateNumberRange fontPt{10, 6, 36};
inline constexpr TemplateNumberRange frameHeight{25, 5, 260};
inline constexpr double lineThicknessLow = 0.1;
inline constexpr double lineThicknessHigh = 5;
} // namespace TemplateRanges

// Item values as every reader takes them: a missing key or one of another JSON type gives the default.
QString templateItemText(const QJsonObject &item, const QString &key, const QString &fallback = QString());
double templateItemNumber(const QJsonObject &item, const QString &key, const TemplateNumberRange &range);
bool templateItemBool(const QJsonObject &item, const QString &key, bool fallback = false);

// The roles the print renderers draw, in their listed order; every other role is dropped.
const QStringList &templatePrintRoles();

// Reads a form-template file into elements, in file order. False with one German text when the
// file cannot be read, is too large, is no A4 template of the designer or holds no usable element.
// A refused file leaves elements untouched; error changes only on failure.
bool loadTemplateElements(const QString &path, QList<TemplateElement> &elements, QString &error);
