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

class QTextDocument;

// Splits every paragraph of a paged document that runs over a page break into two blocks at the
// break. Printing draws, on each page, also the last line above the page's top once more (out of
// sight, but in the text layer, so search and copy find it twice); a block that ends at the break
// is left out whole. The halves lose the margin between them.
void splitParagraphsAtPageBreaks(QTextDocument &document);
