#pragma once

// Central item groups: one list of groups for the articles of every supplier catalogue and for the
// own items. They never touch a catalogue row or a price; they live in tables of their own.

#include "datanorm/dn_paged_query.h"
#include "datanorm/dn_write_result.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

#include <optional>

class QWidget;

// Creates the three central tables and their two indexes when missing; the driver's text on failure.
bool createCentralItemGroupTables(QSqlDatabase db, QString *error);

// Readies the tables and takes over the groups of the two legacy per-supplier tables once per
// database. False after its message box was shown.
bool prepareCentralItemGroups(QSqlDatabase db, QWidget *parent);

// The table that records the finished take-over of the legacy groups.
QString centralItemGroupMigrationTable();

struct DnCentralGroup
{
    QString code;
    QString name;
    qint64 supplierArticles = 0; // assigned catalogue articles
    qint64 ownItems = 0;         // assigned own items
};

// Every central group by code with its numbers of assignments; false with the driver's text.
bool listCentralItemGroups(QSqlDatabase db, QList<DnCentralGroup> *groups, QString *error);

// A new group, a new name for one, and the deletion of a group nothing is assigned to; false with
// the driver's text (an existing code among others).
bool addCentralItemGroup(QSqlDatabase db, const QString &code, const QString &name, QString *error);
bool renameCentralItemGroup(QSqlDatabase db, const QString &code, const QString &name, QString *error);
// deleted is false when the group is still assigned (or gone).
bool deleteUnusedCentralItemGroup(QSqlDatabase db, const QString &code, bool *deleted, QString *error);

// What the groups dialog searches: own items or catalogue articles (of every supplier or of one),
// those of one group, those whose number or texts contain the text, or both.
struct DnCentralGroupSearch
{
    bool own = false;
    std::optional<int> supplierId; // catalogue articles of this supplier only; none: of every one
    QString group;                 // only articles of this group; empty: any
    QString text;                  // trimmed; from two characters on, "%" and "_" act as wildcards
};

struct DnCentralGroupArticle
{
    bool own = false;
    int supplierId = 0; // 0 for an own item
    QString origin;     // the supplier's name, "Lieferant" without a partner row, "Eigener Artikel"
    QString sku;
    QString matchcode; // empty for an own item
    QString description;
    QString unit;
    QString group; // the group's name, its code when the group row is missing, empty unassigned
};

// The number of hits of a search, noted in keys for the catalogue's pages; false with the
// driver's text, prepared telling a statement that could not be prepared from one that failed.
bool countCentralGroupArticles(QSqlDatabase db, const DnCentralGroupSearch &search, DnPageKeys &keys,
                               qint64 *total, bool *prepared, QString *error);

// Page `page` of pageSize hits, ordered by number. Own items page by LIMIT/OFFSET, catalogue
// articles by key, and a plain text takes the catalogue's candidates from its search index when
// that is usable. False with the driver's text.
bool readCentralGroupArticles(QSqlDatabase db, const DnCentralGroupSearch &search, DnPageKeys &keys,
                              qint64 page, qint64 pageSize, QList<DnCentralGroupArticle> *articles,
                              QString *error);

// Assigns the articles to the group, or with an empty group releases them from theirs, all in one
// transaction. An article already in a group moves; an own item whose number left the items and
// an article without a group to release change nothing.
DnWriteResult assignCentralItemGroup(QSqlDatabase db, const QList<DnCentralGroupArticle> &articles,
                                     const QString &group, QString *error);
