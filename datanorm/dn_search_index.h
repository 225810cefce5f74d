#pragma once

// Substring search over the DATANORM catalogue without reading the whole catalogue for every
// keystroke: each searchable text sits in an FTS5 trigram table of its own (article number and
// description, matchcode, long text, item groups). The index names the rows that hold every three
// characters of the text; a search over several texts is the union of their tables, and the
// search's own LIKE conditions, applied to those rows only, decide: the hits are exactly those of
// the plain statement.
//
// The index is kept in step in two parts. Triggers on the catalogue and on the central item group
// tables note the rows taken over before whose texts changed or that were deleted
// (datanorm_search_pending); rows above the last id taken over (datanorm_search_state) are new.
// The index takes both over in one statement per table later (syncDnSearchIndex): writing the FTS
// tables row by row from triggers would flush their pending terms at every statement and make an
// import several times slower. Noted and new rows are always candidates and are checked against
// the catalogue, so a search is exact before they are taken over. Rows get their ids from SQLite
// (the program never chooses one), so a new row always lies above every id taken over or reuses
// the id of a noted deletion.

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

class QWidget;

// The texts one search covers; each includes the ones before it.
enum class DnSearchTexts {
    NumberAndDescription, // wholesaler browser
    WithMatchcode,        // central item groups
    WithLongText,         // item picker
    WithGroups,           // supplier catalogue browser: plus the file's goods group, central code and name
};

// True when the trimmed text can be looked up through the index: at least three characters, and
// neither a LIKE wildcard nor the separator the index joins texts with. Shorter texts and wildcard
// patterns scan as before (3.40 counts bytes for the trigram minimum, so "rö" would find nothing).
bool dnIndexedSearchText(const QString &text);

// The MATCH expression for a trigram table (tokenize='trigram', detail=none) whose rows hold
// every three characters of the start of the text: a superset of the rows that contain it, which
// the caller's LIKE narrows down. Empty for a text shorter than three characters.
QString dnTrigramQuery(const QString &text);

// True when the index exists and every trigger that keeps it in step is in place on this database.
bool dnSearchIndexUsable(QSqlDatabase db);

// The candidates subquery for a plain text ("SELECT ... AS id ..."): every catalogue row whose
// covered texts contain the text, plus every row noted or new since the index last took changes over.
// Appends its bound values to values. The caller checks the candidates against the catalogue.
QString dnSearchCandidates(DnSearchTexts texts, const QString &text, QVariantList *values);

// Creates the index and its triggers where missing (every existing row then counts as new). False
// with the driver's text; the searches then scan.
bool createDnSearchIndex(QSqlDatabase db, QString *error = nullptr);
// Takes the noted and the new rows over into the index in one transaction; nothing to do is success.
bool syncDnSearchIndex(QSqlDatabase db, QString *error = nullptr);
// Rows noted or new and not yet taken over.
qint64 dnSearchPendingRows(QSqlDatabase db);

// The index is usable and has taken every change over.
bool dnSearchIndexCurrent(QSqlDatabase db);

// Both of the above as a browser's or the picker's opening does: when anything is to do, it runs
// on a worker connection behind a busy window over parent. Failures leave the searches correct,
// only slower.
void ensureDnSearchIndex(QSqlDatabase db, QWidget *parent = nullptr);
