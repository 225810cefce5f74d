#pragma once

// Line breaking shared by the PDF layouts: at word boundaries, and inside a word only when it is
// wider than a line, so that no character of a long word is cut off.

#include <QFont>
#include <QString>
#include <QStringList>

class QPaintDevice;

// The lines of a text at a width in device pixels; "\n" starts a new line, an empty part gives an
// empty line. At least one line.
QStringList pdfTextLines(const QString &text, const QFont &font, QPaintDevice *device, qreal width);
// The same lines joined by "\n", ready for a box drawn with word wrap. With keepAmounts an amount
// and its " €" stay on one line.
QString pdfWrappedText(const QString &text, const QFont &font, QPaintDevice *device, qreal width,
                       bool keepAmounts = false);

// The width of the text's widest line when nothing wraps, measured as pdfWrappedText measures.
qreal pdfTextWidth(const QString &text, const QFont &font, QPaintDevice *device, bool keepAmounts = false);

// Whether every word of the text fits the width, so that wrapping breaks no word.
bool pdfWordsFit(const QString &text, const QFont &font, QPaintDevice *device, qreal width);

// How small a text set smaller to stay whole on its line may get: an amount or a word that must not
// break (a unit, a column head), and the invoice's heads and quantities.
inline constexpr qreal kWholeTextMinimumPoints = 4;
inline constexpr qreal kLabelMinimumPoints = 7;

// The font at the largest size, from its own down to minimumPoints in steps of stepPoints, at which
// the text fits the width on one line; at minimumPoints when none does. A font set in pixels is
// counted in the points of the device's resolution; no device measures on the screen.
QFont pdfFontToFit(const QFont &font, const QString &text, QPaintDevice *device, qreal width,
                   qreal minimumPoints, qreal stepPoints = 0.5);

// "Seite <page> von <pageCount>", the page mark of printouts that count their pages.
QString pageOfPagesText(int page, int pageCount);

class QPainter;
class QRectF;
class QTextDocument;

// For a document printed in slices that begin at these document y: splits the first paragraph that
// a slice start cuts into two blocks there (see below). True when one was split; lay out and ask
// again until false.
bool splitParagraphAtSliceStart(QTextDocument &document, const QList<double> &starts);
// Draws the slice of the document (document coordinates; the painter is translated already). The
// layout draws every line touching its clip, so the clip is narrowed: the line starting at the
// slice's end and the one ending at its top stay on their own pages.
void drawDocumentSlice(QPainter *painter, QTextDocument &document, const QRectF &slice);

// The pages a paged document's layout fills: up to its lowest block, also where the layout reports
// a smaller size. At least one.
int documentPageCount(QTextDocument &document);

// Splits every paragraph of a paged document that runs over a page break into two blocks at the
// break. Printing draws, on each page, also the last line above the page's top once more (out of
// sight, but in the text layer, so search and copy find it twice); a block that ends at the break
// is left out whole. The halves lose the margin between them.
void splitParagraphsAtPageBreaks(QTextDocument &document);
