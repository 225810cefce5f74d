#pragma once

// The read-only summary of one supplier's stored catalogue and the door to the further checks.

#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

struct DnCatalogCounts
{
    qint64 articles = 0;
    qint64 withMatchcode = 0;
    qint64 withExtraText = 0;
    qint64 withItemGroup = 0;
    qint64 withDiscountCode = 0;
    qint64 withoutRate = 0; // a code, but neither a manual nor a .rab rate for it
    qint64 manualRate = 0;
    qint64 rabRateOnly = 0;
    qint64 withoutPrice = 0;
    qint64 rabGroups = 0; // groups of the .rab file, used or not
};

// All article counts in one pass over the supplier's rows, then the .rab groups.
bool readDnCatalogCounts(QSqlDatabase db, int supplierId, DnCatalogCounts *counts, QString *error);

// The report shown in the check dialog, lines joined by line feeds.
QString dnCatalogCheckText(const DnCatalogCounts &counts, const QString &supplierText);

// Counts and report in one call; false with the driver's text.
bool dnCatalogCheckReport(QSqlDatabase db, int supplierId, const QString &supplierText, QString *report,
                          QString *error);
