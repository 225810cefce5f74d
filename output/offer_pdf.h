#pragma once

// The offer PDF in its fixed layout, stored as "<offer number>.pdf" in the folder "Angebote".

#include "output/offer_page_layout.h"
#include "sales/offer_records.h"

#include <QList>
#include <QLocale>
#include <QMap>
#include <QString>
#include <QtGlobal>

class QWidget;

// One stored line with its printed position number.
struct OfferPdfRow
{
    int position = 0;
    OfferLine line;
};

struct OfferLineAmounts
{
    qint64 list = 0; // price × quantity, before the line discount
    qint64 net = 0;
    qint64 discount = 0;
    qint64 vat = 0;
};

struct OfferPdfTotals
{
    qint64 net = 0;
    qint64 discount = 0;
    qint64 vat = 0;
    QMap<int, qint64> vatByRate; // every rate that occurs, 0 % included; sums of the line VATs
    bool unconfirmedPrice = false;
    qint64 gross() const { return net + vat; }
};

// The texts around the table, each already filled and stripped; empty ones are left out.
struct OfferPdfTexts
{
    QString intro;
    QString outro;
    QString notes;
};

OfferLineAmounts offerLineAmounts(const OfferLine &line);
// True for a catalogue line whose selling price is still 0,00 €.
bool isUnconfirmedOfferLine(const OfferLine &line);
// The offer's content as one HTML document, every inserted text escaped; fills the totals.
QString buildOfferHtml(const QList<OfferPdfRow> &rows, const OfferPdfTexts &texts, const QLocale &locale,
                       OfferPdfTotals *totals);
// Drops the lines that are the heading "Hinweise zur Umsetzung und Angebotsannahme" (any case, with
// "*" and "#" marks), then leading empty lines; the result is trimmed.
QString stripAcceptanceHeading(const QString &text);
// The PDF path of an offer in a folder: the number with "/" and "\" made "-" plus the suffix;
// "" when that gives no file name inside the folder.
QString offerPdfPath(const QString &folder, const QString &offerNumber, const QString &suffix);
// The offer's PDF path in the documents folder "Angebote", which it creates; "" once the user was
// told why there is none (folder not made, or the number gives no file name there).
QString offerPdfTargetPath(QWidget *parent, const QString &offerNumber, const QString &suffix);

// An offer as its fixed-layout PDF reads it.
struct OfferPdfContent
{
    OfferLetterhead letterhead; // the offer's own fields; the company's are read when it is drawn
    QString notes;
    qint64 partnerId = 0;
    QList<OfferPdfRow> rows;
    bool unconfirmed = false; // a catalogue line still at 0,00 €: the window asks before drawing
};

// The steps of "Angebot als PDF"; the window asks between them (renderOfferPdf,
// output/ui/pdf_actions.h). Each failure is a box on parent.
//
// Reads the offer and its lines; an offer without lines is refused.
bool readOfferPdfContent(QWidget *parent, const QString &connectionName, qint64 offerId,
                         OfferPdfContent *content);
// Draws the offer into path with amounts in the locale's numbers; true when the file is there.
bool writeOfferPdf(QWidget *parent, const QString &connectionName, const OfferPdfContent &content,
                   const QString &path, const QLocale &locale);
