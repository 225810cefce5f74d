#pragma once

// The positions table of the combined control PDF: where it sits (from the template's table
// element), the intro lines set above it, the wrapping of each line by a character count, and the
// chunks and pages that keep every chunk on one page with room for the summary.

#include "sales/invoice_records.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QPainter;

struct ControlTableGeometry
{
    double left = 20;     // L
    double top = 122;     // T, below the intro lines on page 1
    double width = 170;   // W
    double fontPt = 10;   // F, description cells
    double rowLine = 4.8; // R, one text line of a row
};

struct ControlIntroLine
{
    QString text;
    double y = 0;
    double height = 0;
    bool bold = false;
};

// The part of one invoice line drawn on one page.
struct ControlRowChunk
{
    int lineIndex = 0;
    QStringList textLines; // possibly none: a chunk of the discount alone
    bool first = false;
    bool last = false;
    bool discount = false;
    double height = 0;
};
using ControlPage = QList<ControlRowChunk>;

struct ControlTableLayout
{
    ControlTableGeometry geometry;
    QList<ControlIntroLine> introLines;
    QList<ControlPage> pages; // at least one; a page without chunks carries the summary alone
};

inline constexpr double kControlPageBottom = 254;
inline constexpr double kControlContinuationTop = 35;
inline constexpr double kControlRowGap = 0.5; // between two rows of a page
inline constexpr int kControlMaxPages = 1000;

// Height (mm) of a text word-wrapped into a box of that width in Arial at pixel size 3.
using IntroMeasure = std::function<double(const QString &text, double width, bool bold)>;
double measureIntroText(const QString &text, double width, bool bold);

// The wrapped text lines of one invoice line at the character limit of the geometry.
int controlCharacterLimit(const ControlTableGeometry &geometry);
QStringList controlTextLines(const InvoiceLine &line, int limit);

// Room the summary takes below the last row: the amounts, the payment terms when there are some,
// and the tax note or the small-business notice.
double controlSummaryRoom(bool smallBusiness, bool paymentTerms);

// Lays the table out before any file is opened. False with one of the three refusals.
bool layoutControlTable(const QJsonObject &form, const QList<InvoiceLine> &lines, const QString &introText,
                        bool introBold, bool smallBusiness, ControlTableLayout *layout, QString *error,
                        const IntroMeasure &measure = measureIntroText, bool paymentTerms = false);

// Draws the header row (or the summary caption) and the chunks of one page from y; returns the y
// below the last row.
double drawControlTable(QPainter *painter, const ControlTableGeometry &geometry,
                        const QList<InvoiceLine> &lines, const ControlPage &chunks, double y);
void drawRowSeparator(QPainter *painter, const ControlTableGeometry &geometry, double y);

// "1,000 Stk": German, thousands grouped, three decimals.
QString controlQuantityText(const InvoiceLine &line);
// "Rabatt: 10,00 %"
QString controlDiscountText(const InvoiceLine &line);
