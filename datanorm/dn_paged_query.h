#pragma once

// The two statements of a paged list: one count and one page, over the same conditions and the
// same bound values, so the hit count always describes the pages.

#include <QString>
#include <QVariantList>

class QSqlDatabase;
class QSqlQuery;

struct DnPagedQuery
{
    QString countSql;
    QString pageSql;     // ends in "LIMIT ? OFFSET ?"
    QVariantList values; // bound to both, in order; the page adds limit and offset
};

// Prepares and runs the count; false with the driver's text.
bool runDnCount(QSqlQuery &query, const DnPagedQuery &paged, qint64 *total, QString *error);
// Prepares and runs one page of limit rows from offset; false with the driver's text.
bool runDnPage(QSqlQuery &query, const DnPagedQuery &paged, qint64 limit, qint64 offset, QString *error);

// Both catalogue browsers list a supplier's articles by number without regard to case; this index
// hands them a page in that order instead of sorting the whole catalogue for every page. Made when
// missing; a database that cannot take it now (locked, read-only) is browsed without it.
void ensureDnBrowseIndex(QSqlDatabase db);
