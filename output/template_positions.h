#pragma once

// The positions table of the template offer PDF: the header band, the row heights and the rows, in
// column mode (each column placed by its "col_" element) or in the default layout of fixed fractions
// of the table width.

#include "output/row_split.h"
#include "output/template_page.h"

#include <QStringList>

// Set up once by the renderer; y values are millimetres from the sheet's top.
struct TemplateTableContext
{
    TemplateCanvas canvas;
    bool columnMode = false;
    double tableLeftMm = 18;
    double tableRightMm = 192;
    double tableWidthMm = 174;
    TemplateElement colPosition;
    TemplateElement colDescription;
    TemplateElement colQuantity;
    TemplateElement colUnit;
    TemplateElement colPrice;
    TemplateElement colAmount;
};

// The description cell's text: the description, then "Art.: <sku>" and "Rabatt: <n,nn> %" lines.
QString positionDescriptionText(const OfferPrintLine &line);
// Price × quantity before the discount, in cents.
qint64 positionListCents(const OfferPrintLine &line);
// The quantity with three decimals in German notation.
QString positionQuantityText(double quantity);
// The point size the default layout's quantity cell is drawn at: 7.7 shrunk in steps of 0.3 while
// above 6.5 and wider than the box less 3 pixels.
double quantityCellPoints(const TemplateCanvas &canvas, const QString &text, int boxWidthPx);

void drawPositionsHeader(const TemplateTableContext &table, double yMm);
// The row height in millimetres; sets the painter's font.
double offerRowHeight(const TemplateTableContext &table, const OfferPrintLine &line);
void drawPositionRow(const TemplateTableContext &table, const OfferPrintLine &line, int number, double yMm,
                     double heightMm);

// A row taller than a page's room goes over pages in chunks: its description's lines as drawn, and
// how the lines split between bottomMm and the top of a continued page's rows.
QStringList positionDescriptionLines(const TemplateTableContext &table, const OfferPrintLine &line);
RowSplitMetrics positionRowSplit(const TemplateTableContext &table, const OfferPrintLine &line,
                                 double bottomMm, double freshTopMm);
// One chunk: the first draws everything but the description's later lines, a later one its number
// with "(F.)" and its lines; the last the discount of the default layout.
void drawPositionRowChunk(const TemplateTableContext &table, const OfferPrintLine &line, int number,
                          double yMm, double heightMm, const QString &description, bool first, bool last);

// Pieces of the header band and of a column-mode row, drawn at the given y.
void drawColumnHeading(const TemplateTableContext &table, const TemplateElement &column, const QString &label,
                       bool rightAlign, double yMm);
// whole: each line of the text stays on one line, set smaller when it is wider than the column.
void drawColumnCell(const TemplateTableContext &table, const TemplateElement &column, const QString &text,
                    bool rightAlign, double yMm, double heightMm, bool whole = false);
void drawHeaderLabel(const TemplateTableContext &table, double left, double width, const QString &label,
                     Qt::Alignment alignment, double yMm);
