#pragma once

// The two read-only catalogue browsers: the wholesaler look-up over one supplier's articles and
// the supplier catalogue with rates and a provisional purchase price; their statements, rows and
// the details of one article.

#include "datanorm/dn_paged_query.h"
#include "datanorm/dn_price_rules.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// Count and pages over one supplier's articles whose number or description contains the text.
// indexed: the catalogue's search index may be used (dnSearchIndexUsable); the rows are the same.
// A row: number, description, extra text, group, unit, raw price, price group, discount group
// and import time, in the look-up's column order.
DnPagedQuery wholesalerCatalogQuery(int supplierId, const QString &searchText, bool indexed = false);

// Count and pages over the supplier's articles matching the text in seven columns. The text goes
// into LIKE as typed: "%" and "_" work as wildcards here. indexed: the catalogue's search index
// may be used (dnSearchIndexUsable); the rows are the same. dnSupplierArticle reads a row.
DnPagedQuery supplierCatalogQuery(int supplierId, const QString &searchText, bool indexed = false);

struct DnSupplierArticle
{
    QString sku;
    QString matchcode;
    QString description;
    QString extraText;
    QString group; // the central group's name, its code, or the catalogue's group
    QString unit;
    QVariant priceCents; // null: no price
    QString rawPrice;
    QString priceGroup;
    QString discountGroup;
    QVariant rateBp; // manual before .rab; null: none
    QString importedAt;
    QString rawRecord;
    QString rateSource; // "Manuell", "DATANORM.RAB" or empty
};

// A row of supplierCatalogQuery.
DnSupplierArticle dnSupplierArticle(const QVariantList &row);

// "–" for an article without a price, else the German money text.
QString dnPriceText(const QVariant &priceCents);

struct DnArticleDetails
{
    QString sku;
    QString matchcode;
    QString description;
    QString extraText;
    QString group;
    QString unit;
    QString rawPrice;
    QVariant priceCents;
    QString priceGroup;
    QString discountGroup;
    QString sourceFile;
    QString importedAt;
};

// One stored article of the supplier; false with the driver's text, or with an empty text when
// the supplier has no such article.
bool readDnArticleDetails(QSqlDatabase db, int supplierId, const QString &sku, DnArticleDetails *details,
                          QString *error);
