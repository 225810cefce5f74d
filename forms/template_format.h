#pragma once

// Form template files: the designer's writer (layout version 3), the writer of the built-in invoice
// template (version 2), the strict reader of the preview page, the designer's open and the import
// check. The print loader of the document output reads the same files with the shared rules of
// output/template_elements.h.

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

// Largest file the designer opens or imports; larger ones are refused before they are read.
inline constexpr qint64 kTemplateDesignerMaxBytes = 8 * 1024 * 1024;

// Values of one sheet element as the designer reads them from a file, clamped.
struct FormElementValues
{
    QString role;
    QString text;
    QString image;
    double xMm = 18;
    double yMm = 18;
    double widthMm = 80;
    double fontPt = 10;
    QString fontFamily = QStringLiteral("Arial");
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color = QColor(QStringLiteral("#263b52"));
    double lineThicknessMm = 0.5;
    double heightMm = 25;
};

// Page settings of a template; the defaults are those of a file that has none.
struct FormTemplatePage
{
    double leftMm = 20;
    double rightMm = 20;
    double topMm = 15;
    double bottomMm = 15;
    bool foldMarks = true;
    bool addressWindow = true;
    QString documentType = QStringLiteral("Angebot");
};

// A template file as the designer last read or wrote it, so that a save can tell whether someone
// else (a second program window on the same data folder) has written the file since.
struct TemplateFileStamp
{
    qint64 size = -1; // -1: no file known
    QByteArray sha256;
};

TemplateFileStamp templateStampOf(const QByteArray &bytes);
// True when the file at path is no longer the stamped one: other size or other bytes, or something
// that is not a regular file. A file that is gone, or an empty stamp, counts as unchanged: writing
// then loses nobody's work.
bool templateFileChangedSince(const QString &path, const TemplateFileStamp &stamp);

struct DesignerTemplate
{
    FormTemplatePage page;
    QList<FormElementValues> elements;
    TemplateFileStamp stamp; // of the bytes parsed
};

enum class DesignerReadResult {
    Opened,     // elements and page settings to apply
    Refused,    // the sheet stays as it was
    NoElements, // items were there but none was usable: the designer resets to a blank sheet
};

// The strict reader: the whole root object, or an empty one with a German message.
QJsonObject readFormTemplate(const QString &path, QString *error);
// The same, also handing back the bytes it parsed, so a caller can certify exactly what it read.
QJsonObject readFormTemplate(const QString &path, QByteArray *bytes, QString *error);
// The first item whose role equals role exactly; an empty object when none does.
QJsonObject findElementByRole(const QJsonObject &formTemplate, const QString &role);

// The designer's open as a pure parse. On failure title and error hold the warning box's texts.
DesignerReadResult readDesignerTemplate(const QString &path, DesignerTemplate &result, QString *title,
                                        QString *error);
// The import check; the caller copies the file unchanged when it passes. The box title is "Import".
bool checkImportTemplate(const QString &path, QString *error);
// The same check on bytes already read, so the bytes checked are the bytes copied.
bool checkImportTemplateBytes(const QByteArray &bytes, QString *error);
inline constexpr const char *kImportTitle = "Import";

// One item of version 3 with all 14 keys.
QJsonObject serializeElement(const FormElementValues &values);
// One item of version 2 with its 10 keys.
QJsonObject elementToJson(const QString &role, const QString &text, double xMm, double yMm, double widthMm,
                          double fontPt, bool bold, const QString &color);
// The root of a version 3 file.
QJsonObject designerTemplateJson(const FormTemplatePage &page, const QList<FormElementValues> &elements);
// The root of a version 2 file.
QJsonObject standardTemplateJson(const QList<QJsonObject> &items);
// Writes the root indented through a save file; the target changes only when the commit succeeds.
// written, when given, receives the bytes that went to disk.
bool writeFormTemplateFile(const QString &path, const QJsonObject &root, QString *error,
                           QByteArray *written = nullptr);
