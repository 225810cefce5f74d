#pragma once

// What the template-driven offer and reminder PDFs share: an A4 sheet at 150 dpi without margins,
// drawn in millimetres from the sheet's top-left corner; fonts, text boxes, one template element,
// the window-envelope address block, fold marks and the page frame of the template offer PDF.

#include "output/template_elements.h"
#include "sales/offer_records.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;
class QPdfWriter;

inline constexpr int kTemplatePdfDpi = 150;
inline constexpr double kSheetWidthMm = 210;
inline constexpr double kSheetHeightMm = 297;
inline constexpr double kLogoMaxHeightMm = 36;

// Painter, writer and the device pixels per millimetre across (sx) and down (sy) the sheet.
struct TemplateCanvas
{
    QPainter *painter = nullptr;
    QPdfWriter *writer = nullptr;
    double sx = 1;
    double sy = 1;

    // A millimetre box as a device rectangle, each edge rounded half away from zero.
    QRect rectMm(double x, double y, double width, double height) const;
};

// Sets up the writer (A4, margins 0, 150 dpi) before a painter opens on it.
void setUpTemplateWriter(QPdfWriter &writer, const QString &title);
// The two scales of an open painter's device.
TemplateCanvas templateCanvas(QPainter *painter, QPdfWriter *writer);

// A font at a pixel size of resolution × points / 72 (rounded, at least 8), weight 700 or 400.
QFont pdfFont(const QString &family, double points, bool bold, int resolution = kTemplatePdfDpi);
// The element's colour, or the template text colour when it names none.
QColor elementColor(const QString &color);

// Draws a word-wrapped text into the box, cut at its edges; returns the height the text needs at
// the box's width in millimetres.
double drawTextBoxMm(const TemplateCanvas &canvas, const QString &text, double xMm, double yMm,
                     double widthMm, double points, bool bold, const QColor &color, double heightMm,
                     const QString &family);

// Where a logo path of a template points: a relative one inside the templates folder, an absolute
// one only when it is a local regular file; "" for URLs, network paths and anything not a file.
QString templateLogoPath(const QString &image);
// The logo picture, or a null image when there is none that loads.
QImage loadTemplateLogo(const QString &image);
// A logo ready to print: scaled to about 300 dpi of its printed size. failed when the file is
// there but does not load (too large, damaged).
struct TemplateLogo
{
    QImage image;
    double heightMm = 0;
    bool failed = false;
};
TemplateLogo printableTemplateLogo(const TemplateElement &element);
void drawTemplateLogo(const TemplateCanvas &canvas, const TemplateElement &element, const QImage &image,
                      double heightMm);
// Height of a logo drawn at the width, in proportion to the picture and capped at 36 mm.
double logoHeightMm(const QSize &pixels, double widthMm);
// The box of a text element: the element's width, cut at the sheet's right edge.
double elementBoxWidthMm(const TemplateElement &element);

// A logo element as its picture, any other element as its text in an 80 mm high box.
void drawTemplateElement(const TemplateCanvas &canvas, const TemplateElement &element, const QString &text);

// The recipient block of a window envelope (and the return line above it when not blank).
void drawAddressWindow(QPainter *painter, QPdfWriter *writer, const QString &name, const QString &street,
                       const QString &zipCity, const QString &returnLine);
// The two fold marks and the punch mark at the left edge.
void drawFoldMarks(QPainter *painter, QPdfWriter *writer);

// The heading moved to the left margin and no higher than below the address window.
TemplateElement placedHeading(const TemplateElement &heading);

// What the offer renderer hands to the frame of every page.
struct TemplatePageContext
{
    TemplateCanvas canvas;
    QList<TemplateElement> elements;
    const OfferHeader *header = nullptr;
    TemplateElement sender;
    TemplateElement logo;
    TemplateElement footer;
    double tableLeftMm = 18;
    double tableWidthMm = 174;
    double continuationTopMm = 49;
    double footerTopMm = 275;
    TemplateLogo logoImage; // the logo element's picture, loaded once for all pages
    bool logoPrepared = false;
};

// The three meta lines of an offer, dates as dd.MM.yyyy when they are ISO dates.
QString offerMetaText(const OfferHeader &header);
// "Angebot <number> – Fortsetzung".
QString offerContinuationTitle(const QString &offerNumber);
// True when any line is priced at 0 cents.
bool hasZeroPriceLine(const OfferHeader &header);

// Everything on an offer page but the table and the sums; the caller has started the page.
void drawTemplatePage(const TemplatePageContext &context, int pageNumber);
