#pragma once

// The print loader of form templates: the elements that the template-driven offer and reminder PDFs
// draw, with every position and size forced into a range the page can hold.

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

// The roles the print renderers draw, in their listed order; every other role is dropped.
const QStringList &templatePrintRoles();

// Reads a form-template file into elements, in file order. False with one German text when the
// file cannot be read, is too large, is no A4 template of the designer or holds no usable element.
// A refused file leaves elements untouched; error changes only on failure.
bool loadTemplateElements(const QString &path, QList<TemplateElement> &elements, QString &error);
