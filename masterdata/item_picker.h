#pragma once

// Picking own items and catalogue articles for document lines, and storing a line as an own item.

#include "datanorm/dn_paged_query.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

class QWidget;

struct ArticlePick
{
    QString sku;
    QString description;
    QString unit;
    QString sourceTag;   // "artikelstamm" or "datanorm_ungeprueft"
    QString sourceLabel; // "Eigener Stamm" or the supplier's name
    qint64 netCents = 0;
    qint32 taxBp = 1900;
};

// Positions of the picker's source choice.
enum class ArticleSource { All = 0, OwnItems = 1, Catalogue = 2 };

struct ArticleSearchResult
{
    QList<ArticlePick> hits;
    bool moreHits = false;
    QString status;     // the picker's status line
    QString errorTitle; // set when a statement failed
    QString error;
};

// Hits per page and per source.
constexpr int kArticlePageSize = 100;

// One page (from 0) of hits: own items first, then catalogue articles. False when a statement failed;
// then the hits are empty and errorTitle/error/status say why. A text shorter than two characters
// (trimmed) finds nothing and is no failure. catalogueKeys, kept by the picker between its pages,
// lets the catalogue part start after the last article of the page before instead of skipping rows;
// ownItemKeys does the same for the own items.
bool findArticles(QSqlDatabase db, const QString &text, ArticleSource source, int page,
                  ArticleSearchResult *result, DnPageKeys *catalogueKeys = nullptr,
                  DnPageKeys *ownItemKeys = nullptr);

// "EIG-" and the first twelve characters of a new UUID in capitals.
QString newOwnItemNumber();

// Stores the line as a new own item; an empty item number gets a new "EIG-" number. On success pick's
// sku is the stored number and its sourceTag "artikelstamm"; on failure a warning was shown and pick
// is unchanged.
bool saveLineAsOwnItem(QWidget *parent, QSqlDatabase db, ArticlePick &pick);
