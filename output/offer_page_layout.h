#pragma once

// Pages of the fixed-layout offer PDF: the offer's HTML laid out as one continuous document
// 165 mm wide, cut into page slices at text-line tops, with the letterhead on page 1 and the footer
// with the bank line and page number on every page. Positions are millimetres from the page corner.

#include "masterdata/bank_accounts.h"

#include <QList>
#include <QString>

class QPaintDevice;
class QTextDocument;

struct OfferLetterhead
{
    QString companyName;
    QString companyStreet;
    QString companyPostalCode;
    QString companyCity;
    QString companyPhone;
    QString companyEmail;
    QString customerName;
    QString customerStreet;
    QString customerPostalCode;
    QString customerCity;
    QString offerNumber;
    QString offerDate;  // ISO, shown as dd.MM.yyyy
    QString validUntil; // ISO, shown as dd.MM.yyyy
    QString status;
    QString taxNumber;
    QString vatId;
};

struct OfferPdfPages
{
    QString path;
    QString title;
    QString html;
    OfferLetterhead letterhead;
    SellerBankDetails bank;
};

// Body top and capacity of page 1 and of the pages after it, in millimetres.
inline constexpr double kOfferFirstBodyTopMm = 121;
inline constexpr double kOfferFirstBodyMm = 142;
inline constexpr double kOfferNextBodyTopMm = 24;
inline constexpr double kOfferNextBodyMm = 239;

// Paints every page and writes the file whole at the path. False when the painter could not start; saved
// tells whether the finished file replaced the target.
bool paintOfferPdfPages(const OfferPdfPages &pages, bool *saved);

// Where the slice starting at document y offset ends. capacity and height (the document's laid-out
// height) in pixels, mmY pixels per millimetre; lineTops are the tops of all text lines, blockTops
// of all blocks, in document y. A rest that fits within half a millimetre over the capacity stays
// on the page instead of leaving an almost empty one.
double offerPageBreak(double offset, double capacity, double height, double mmY,
                      const QList<double> &lineTops, const QList<double> &blockTops);

// The offer HTML as one continuous document 165 mm wide, measured on the device it is painted on.
void layOutOfferDocument(QTextDocument &document, QPaintDevice *device, const QString &html);
// Document y where each page's slice ends, the last one the document's height.
QList<double> offerSliceEnds(QTextDocument &document, double mmY);

// The tops of every laid-out text line (table cells included) and of every block, in document y.
void offerDocumentTops(QTextDocument &document, QList<double> *lineTops, QList<double> *blockTops);

// "BANKVERBINDUNG  <bank>   Empfänger: <holder>   IBAN: <iban>   BIC: <bic>", built even when empty.
QString offerBankText(const SellerBankDetails &bank);
