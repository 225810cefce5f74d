#pragma once

// Two read-only looks at a supplier's stored catalogue before any purchase price could be trusted:
// articles per stored unit with the share that carries an item group, and per unit a few articles
// with the raw price fields of their A record.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QtGlobal>

struct DnUnitCount
{
    QString unit; // trimmed; "(leer)" for the empty ones
    qint64 articles = 0;
    bool missing = false; // names no unit
};

// The 250 units with the most articles, then by name; false with the driver's text.
bool readDnUnitCounts(QSqlDatabase db, int supplierId, QList<DnUnitCount> *units, QString *error);

// All articles and those with an item group code; false with the driver's text.
bool readDnGroupShare(QSqlDatabase db, int supplierId, qint64 *articles, qint64 *grouped, QString *error);

// The articles of the legacy per-supplier group assignments; false when that table is missing or
// cannot be read.
bool readDnEarlierGroupCount(QSqlDatabase db, int supplierId, qint64 *articles);

struct DnPriceBasisArticle
{
    QString sku;
    QString description;
    QString unit;
    QString rawPrice;
    QVariant priceCents; // null: the price was not readable
    QString rawRecord;
};

// Of the first 250 units in ascending order the first five articles each by number; false with
// the driver's text.
bool readDnPriceBasisSample(QSqlDatabase db, int supplierId, QList<DnPriceBasisArticle> *articles,
                            QString *error);
