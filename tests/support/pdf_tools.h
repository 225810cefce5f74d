#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

// Reading written PDFs back through the poppler tools (pdfinfo, pdftotext).
namespace TlTest {

// Standard output of the tool, or "" when it did not finish within 30 seconds.
QString pdfTool(const QString &tool, const QStringList &args);
// A field of pdfinfo ("Title", "Pages", ...), trimmed; "" when missing.
QString pdfInfo(const QString &path, const QString &field);
int pdfPages(const QString &path);

// One word of the text layer with its box in millimetres from the sheet's top-left corner.
struct PdfWord
{
    QString text;
    QRectF mm;
};
QList<PdfWord> pdfWords(const QString &path, int page);

} // namespace TlTest
