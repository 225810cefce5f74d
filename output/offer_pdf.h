#pragma once

// The offer PDF in its fixed layout, stored as "<offer number>.pdf" in the folder "Angebote".

#include "sales/offer_records.h"

#include <QList>
#include <QLocale>
#include <QMap>
#include <QString>
#include <QtGlobal>

class QWidget;

// "Angebot als PDF": draws the offer with amounts in the locale's numbers; every outcome is a box on
// parent.
void renderOfferPdf(QWidget *parent, const QString &connectionName, qint64 offerId, const QLocale &locale);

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
