#pragma once

// Offers as stored: the line record of the editor and the fixed-layout PDF, and the record that a
// template-driven offer PDF is drawn from.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

struct OfferLine
{
    QString sku;
    QString description; // may hold line breaks
    QString unit = QStringLiteral("ST");
    double quantity = 1.0;
    qint64 unit_price_cents = 0;
    qint32 discount_bp = 0;
    qint32 tax_bp = 1900;
    QString source = QStringLiteral("frei"); // "frei", "artikelstamm" or "datanorm_ungeprueft"
};

struct OfferPrintLine
{
    QString sku;
    QString description;
    QString unit;
    double quantity = 0.0;
    qint64 unit_price_cents = 0;
    qint64 net_cents = 0;
    qint32 discount_bp = 0;
    qint32 tax_bp = 0;
};

struct OfferHeader
{
    QString offer_number;
    QString offer_date;
    QString valid_until;
    QString status;
    QString notes;
    QString customer_name;
    QString customer_street;
    QString customer_zip;
    QString customer_city;
    QString document_title; // "Angebot" when read from an offer
    // Further optional texts; empty when read from an offer.
    QString extra1;
    QString extra2;
    QString extra3;
    QString extra4;
    QList<OfferPrintLine> lines;
};

// Reads one offer with its lines in position order; false with the driver's text (or "Angebot
// wurde nicht gefunden.") when that fails.
bool loadOfferHeader(QSqlDatabase db, qint64 offerId, OfferHeader *header, QString *error = nullptr);
