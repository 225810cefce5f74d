#pragma once

// The read-only discount checks of one supplier's stored catalogue: the control page of rates and
// price bases, 200 rows a page, and the check details: articles whose discount code finds no
// rate, the unknown codes, and a price sample with a model purchase price.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QtGlobal>

// The first of the tables the control page reads that the database lacks; empty when all are there.
QString dnMissingDiscountCheckTable(QSqlDatabase db);

struct DnDiscountCheckFilter
{
    int supplierId = 0;
    QString text;              // into LIKE as typed: "%" and "_" are wildcards here
    bool problemsOnly = false; // only rows without a usable rate
};

struct DnDiscountCheckCounts
{
    qint64 rows = 0;
    qint64 withoutRate = 0;
    qint64 manualRate = 0;
    qint64 rabRateOnly = 0;
};

struct DnDiscountCheckRow
{
    QString sku;
    QString description;
    QString rawPrice;
    QString priceGroup;
    QString discountGroup;
    QVariant rateBp;    // manual before .rab; null: none
    QString rateSource; // "Manuell", "DATANORM.RAB" or empty
    bool basisConfirmed = false;
    QString status; // the check's verdict on the row
};

// The counts over every row of the filter; false with the driver's text.
bool readDnDiscountCheckCounts(QSqlDatabase db, const DnDiscountCheckFilter &filter,
                               DnDiscountCheckCounts *counts, QString *error);

// The 200 rows from offset on, by number; false with the driver's text.
bool readDnDiscountCheckPage(QSqlDatabase db, const DnDiscountCheckFilter &filter, qint64 offset,
                             QList<DnDiscountCheckRow> *rows, QString *error);

struct DnMissingRateArticle
{
    QString sku;
    QString description;
    QString discountGroup;
    QString priceGroup;
    QVariant priceCents; // null: no price
    QString unit;
};

struct DnUnknownDiscountCode
{
    QString code;
    qint64 articles = 0;
    QString hint;
};

struct DnPriceSampleRow
{
    QString sku;
    QVariant priceCents; // null: no price
    QString unit;
    QString discountGroup;
    QVariant rateBp;     // null: no rate for the code
    QVariant modelCents; // the model purchase price (dnNetPurchaseCents); invalid when none
    bool basisPlausible = false;
};

// Articles with a discount code (blanks only are none) that neither a manual nor a .rab rate
// covers, by code and number, at most 10000; false with the driver's text.
bool readDnMissingRateArticles(QSqlDatabase db, int supplierId, QList<DnMissingRateArticle> *articles,
                               QString *error);

// Those articles' codes, the most frequent first; false with the driver's text.
bool readDnUnknownDiscountCodes(QSqlDatabase db, int supplierId, QList<DnUnknownDiscountCode> *codes,
                                QString *error);

// The first 150 articles by number with their rate and model price; false with the driver's text.
bool readDnPriceSample(QSqlDatabase db, int supplierId, QList<DnPriceSampleRow> *rows, QString *error);
