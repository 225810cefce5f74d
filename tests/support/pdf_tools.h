#pragma once

#include <QHash>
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
// The words of every page, in the order pdftotext reads them.
QList<QList<PdfWord>> pdfPageWords(const QString &path);

// Where words may stand on a page: pages from first to last (0: to the end), a box in millimetres.
struct PdfZone
{
    int firstPage = 1;
    int lastPage = 0;
    QRectF mm;
};

// What a printout was made from and where its words belong.
struct TextLayerCheck
{
    // The source's words, each as often as the source holds it. A word of more than 60 characters
    // may be broken over lines and pages, any word after one of its hyphens; the fragments are joined
    // before counting. Every other word must stand whole. Words of the text layer that are not listed (heads,
    // titles, letterhead, footer, page numbers, the continuation mark "(F.)") are not counted.
    QStringList expected;
    QList<PdfZone> zones;   // every word inside one of them; none given: not checked
    double tolerance = 0.3; // millimetres two boxes may share, and a box may stand out of its zone
};

// What is wrong with the text layer: a source word missing or doubled, two words over each other,
// a word outside every zone. Empty when the layer is right.
QStringList textLayerFindings(const QList<QList<PdfWord>> &pages, const TextLayerCheck &check);

} // namespace TlTest
