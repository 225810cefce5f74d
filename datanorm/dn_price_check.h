#pragma once

// The price check of one stored article: its price data, the rate that would apply (manual before
// .rab) and a model purchase price. Nothing is released and nothing is written to the database.

#include <QLocale>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

class QDateTime;

struct DnPriceCheck
{
    QString sku;
    QString description;
    QString unit;
    QVariant priceCents; // null: no price value
    QString priceGroup;
    QString discountGroup;
    QString sourceFile;
    QString rawRecord;
    QVariant manualBp; // null: no manual rate for the code
    QVariant rabBp;    // null: no .rab rate for the code

    // The manual rate, else the .rab rate, else null.
    QVariant effectiveBp() const;
    // The model purchase price in cents; null when there is no price, it is negative, or no usable rate.
    QVariant modelCents() const;
};

// Reads the article; found is false (and the result true) when the supplier has no such number.
bool readDnPriceCheck(QSqlDatabase db, int supplierId, const QString &sku, DnPriceCheck *check, bool *found,
                      QString *error);

// "nicht hinterlegt" for a null rate, else "32,50 %".
QString formatDiscountRate(const QVariant &rateBp, const QLocale &locale);

// The report shown in the dialog and saved as the report file, lines joined by line feeds.
QString dnPriceCheckText(const DnPriceCheck &check, const QString &supplierText);

// Reads and writes the report of one article; false with the driver's text or, found false, no row.
bool dnPriceCheckReport(QSqlDatabase db, int supplierId, const QString &supplierText, const QString &sku,
                        QString *report, bool *found, QString *error);

// The report folder's file name of a report for the number as entered.
QString priceCheckReportFileName(const QString &sku, const QDateTime &when);
