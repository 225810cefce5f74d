#pragma once

// The statements of a paged list: one count and the pages, over the same conditions and the same
// bound values, so the hit count always describes the pages. A page starts after the sort key of
// the row that ended the page before it instead of skipping rows by OFFSET, so the last page of a
// million rows costs what the first does.

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

class QSqlQuery;
class QWidget;

struct DnSortKey
{
    QString expression; // e.g. "c.supplier_sku"
    QString collation;  // e.g. "NOCASE"; empty for the column's own
};

struct DnPagedQuery
{
    QString select;        // "SELECT a,b,c": the row the caller reads; the key columns follow it
    QString from;          // " FROM ... WHERE ...": joins and every condition
    QString countFrom;     // the same rows for the count with fewer joins; empty: from
    QVariantList values;   // bound to both, in order
    QList<DnSortKey> keys; // the list's order, unique together
    // Compare the keys as one row value: lets SQLite walk an index over the same columns that has
    // no collation of its own. Otherwise the first key takes the range and the second breaks ties.
    bool rowValueKeys = false;
    // For a search through the catalogue's search index: the same joins as from, for the rows of
    // the catalogue ids bound as one JSON array ("... WHERE c.id IN (SELECT value FROM
    // json_each(?))"). The hits' ids are then read once and every page by id: a page of a search
    // with many hits does not read the index and the hits again.
    QString byIdFrom;

    QString countSql() const;
    // The statement of a page from the start, with "LIMIT ?" last.
    QString firstPageSql() const;
    // After the key values of a row (bound after values), with "LIMIT ?" last.
    QString keyedPageSql() const;
    // The last rows of the list in list order, with "LIMIT ?" last.
    QString lastRowsSql() const;
    // Skips rows, with "LIMIT ? OFFSET ?" last.
    QString offsetPageSql() const;
};

// Prepares the statement, binds the values in order and runs it; false with the driver's text.
bool runDnQuery(QSqlQuery &query, const QString &sql, const QVariantList &values, QString *error);

// Prepares and runs the count; false with the driver's text. prepared, when given, tells a
// statement that could not be prepared from one that failed to run.
bool runDnCount(QSqlDatabase db, const DnPagedQuery &paged, qint64 *total, QString *error,
                bool *prepared = nullptr);

// Where the pages of one list start. A page is reached by the key of the row before it when the
// page before it was read with the same conditions, from the end when it is the last page of a
// total counted with them, and by skipping rows otherwise (after the text changed without a new
// count). The rows are the same either way while the catalogue does not change.
class DnPageKeys
{
public:
    // Forgets every page start (a new search).
    void clear();
    // The hit count of paged's conditions.
    void noteTotal(const DnPagedQuery &paged, qint64 total);
    // runDnCount and noteTotal; where paged reads by id and the hits are not too many, their ids
    // are read in list order and kept instead, and the pages read by them.
    bool countHits(QSqlDatabase db, const DnPagedQuery &paged, qint64 *total, QString *error,
                   bool *prepared = nullptr);
    // Prepares and runs page `page` of pageSize rows, reading at most limit rows (pageSize, or one
    // more to see whether more follow). The page's own columns come first, then the keys.
    bool runPage(QSqlQuery &query, const DnPagedQuery &paged, qint64 page, qint64 pageSize, qint64 limit,
                 QString *error);
    // Call with the query on each row shown of the page just run (the last one counts).
    void keepRow(const QSqlQuery &query);
    // After the rows of the page were read: where the next page starts. A page shorter than
    // pageSize ends the list, so every later page is empty.
    void endPage(qint64 page, qint64 rowsShown, qint64 pageSize);
    // runPage, keepRow and endPage for a page shown whole: its rows with the page's own columns,
    // the keys left off.
    bool readPage(QSqlDatabase db, const DnPagedQuery &paged, qint64 page, qint64 pageSize,
                  QList<QVariantList> *rows, QString *error);

    // How the last page was reached (for tests and the benchmark).
    enum class Access { First, Keyed, FromEnd, Offset, ById };
    Access lastAccess() const { return m_access; }

private:
    struct Start
    {
        QVariantList after; // key of the row before the page
        bool ended = false; // the list ended before this page
    };
    void useConditions(const DnPagedQuery &paged);

    QString m_conditions;
    qint64 m_total = -1;
    QList<qint64> m_hits; // in list order, when the pages read by id
    bool m_byId = false;
    QHash<qint64, Start> m_starts; // page (from 1) -> where it starts
    QVariantList m_lastKey;
    int m_keyCount = 0;
    int m_keyColumn = -1;
    Access m_access = Access::First;
};

// Both catalogue browsers list a supplier's articles by number without regard to case; this index
// hands them a page in that order instead of sorting the whole catalogue for every page. Made when
// missing, together with the kept supplier counts and the catalogue's search index, on a worker
// behind a busy window over parent; a database that cannot take them now (locked, read-only) is
// browsed without them.
void ensureDnBrowseIndex(QSqlDatabase db, QWidget *parent = nullptr);
