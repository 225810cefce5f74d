#include "datanorm/dn_search_index.h"

#include "core/db_util.h"
#include "datanorm/dn_job_runner.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

const QString kNames = QStringLiteral("datanorm_search_names");
const QString kMatchcode = QStringLiteral("datanorm_search_matchcode");
const QString kExtra = QStringLiteral("datanorm_search_extra");
const QString kGroups = QStringLiteral("datanorm_search_groups");
const QString kPending = QStringLiteral("datanorm_search_pending");
const QString kState = QStringLiteral("datanorm_search_state");
const QStringList kIndexTables = {kNames, kMatchcode, kExtra, kGroups};
const QStringList kCentralTables = {QStringLiteral("central_item_groups"),
                                    QStringLiteral("central_supplier_item_groups")};

// Joins the texts of one table; a plain search text never contains it (dnIndexedSearchText), so
// no hit can run across two texts.
const QChar kSeparator(0x1f);

// The largest catalogue id the index has taken over.
const QString kTakenThrough = QStringLiteral("(SELECT taken_through FROM datanorm_search_state)");

// Notes a row the index has taken over, once. A plain insert that cannot conflict: a trigger's
// OR IGNORE would give way to the conflict clause of the statement that fired it.
QString noteRow(const QString &id)
{
    return QStringLiteral("INSERT INTO datanorm_search_pending(id) SELECT %1 WHERE %1<=%2 AND NOT "
                          "EXISTS(SELECT 1 FROM datanorm_search_pending WHERE id=%1);")
        .arg(id, kTakenThrough);
}

QString noteArticle(const QString &row)
{
    return QStringLiteral(
               "INSERT INTO datanorm_search_pending(id) SELECT c.id FROM datanorm_catalog c WHERE "
               "c.supplier_id=%1.supplier_id AND c.supplier_sku=%1.supplier_sku AND c.id<=%2 AND NOT "
               "EXISTS(SELECT 1 FROM datanorm_search_pending p WHERE p.id=c.id);")
        .arg(row, kTakenThrough);
}

QString noteGroup(const QString &code)
{
    return QStringLiteral(
               "INSERT INTO datanorm_search_pending(id) SELECT c.id FROM "
               "central_supplier_item_groups a JOIN datanorm_catalog c ON "
               "c.supplier_id=a.supplier_id AND c.supplier_sku=a.supplier_sku WHERE a.group_code=%1 "
               "AND c.id<=%2 AND NOT EXISTS(SELECT 1 FROM datanorm_search_pending p WHERE p.id=c.id);")
        .arg(code, kTakenThrough);
}

struct Trigger
{
    QString name;
    QString definition; // after "CREATE TRIGGER IF NOT EXISTS <name> "
};

// New rows need no trigger: SQLite gives a new row an id above every id in the table, so the rows
// above the last id taken over are the new ones (a row of a deleted id that comes back is noted
// by the deletion). An insert trigger would cost an import a good quarter of its time; a trigger
// whose condition fails costs next to nothing, so new rows and unchanged texts stop there.
QList<Trigger> catalogueTriggers()
{
    return {
        {QStringLiteral("dn_search_catalog_update"),
         QStringLiteral(
             "AFTER UPDATE OF id,supplier_id,supplier_sku,description,matchcode,description_extra,group_code "
             "ON datanorm_catalog WHEN (OLD.id<=%1 OR NEW.id<=%1) AND (NEW.id IS NOT OLD.id OR "
             "NEW.supplier_id "
             "IS NOT OLD.supplier_id OR NEW.supplier_sku IS NOT OLD.supplier_sku OR NEW.description IS NOT "
             "OLD.description OR NEW.matchcode IS NOT OLD.matchcode OR NEW.description_extra IS NOT "
             "OLD.description_extra OR NEW.group_code IS NOT OLD.group_code) BEGIN ")
                 .arg(kTakenThrough) +
             noteRow(QStringLiteral("OLD.id")) + noteRow(QStringLiteral("NEW.id")) + QStringLiteral(" END")},
        {QStringLiteral("dn_search_catalog_delete"),
         QStringLiteral("AFTER DELETE ON datanorm_catalog WHEN OLD.id<=%1 BEGIN ").arg(kTakenThrough) +
             noteRow(QStringLiteral("OLD.id")) + QStringLiteral(" END")},
    };
}

// The supplier browser also searches an article's central group code and name.
QList<Trigger> groupTriggers()
{
    return {
        {QStringLiteral("dn_search_assignment_insert"),
         QStringLiteral("AFTER INSERT ON central_supplier_item_groups BEGIN ") +
             noteArticle(QStringLiteral("NEW")) + QStringLiteral(" END")},
        {QStringLiteral("dn_search_assignment_update"),
         QStringLiteral("AFTER UPDATE ON central_supplier_item_groups BEGIN ") +
             noteArticle(QStringLiteral("OLD")) + noteArticle(QStringLiteral("NEW")) +
             QStringLiteral(" END")},
        {QStringLiteral("dn_search_assignment_delete"),
         QStringLiteral("AFTER DELETE ON central_supplier_item_groups BEGIN ") +
             noteArticle(QStringLiteral("OLD")) + QStringLiteral(" END")},
        {QStringLiteral("dn_search_group_insert"),
         QStringLiteral("AFTER INSERT ON central_item_groups BEGIN ") +
             noteGroup(QStringLiteral("NEW.code")) + QStringLiteral(" END")},
        {QStringLiteral("dn_search_group_update"),
         QStringLiteral("AFTER UPDATE ON central_item_groups BEGIN ") +
             noteGroup(QStringLiteral("OLD.code")) + noteGroup(QStringLiteral("NEW.code")) +
             QStringLiteral(" END")},
        {QStringLiteral("dn_search_group_delete"),
         QStringLiteral("AFTER DELETE ON central_item_groups BEGIN ") +
             noteGroup(QStringLiteral("OLD.code")) + QStringLiteral(" END")},
    };
}

bool schemaNames(QSqlDatabase db, QSet<QString> *names, QString *error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','trigger')"))) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    while (query.next())
        names->insert(query.value(0).toString());
    return true;
}

bool containsAll(const QSet<QString> &names, const QList<Trigger> &triggers)
{
    for (const Trigger &trigger : triggers)
        if (!names.contains(trigger.name))
            return false;
    return true;
}

bool hasCentralTables(const QSet<QString> &names)
{
    return names.contains(kCentralTables.at(0)) && names.contains(kCentralTables.at(1));
}

bool createTriggers(QSqlDatabase db, const QList<Trigger> &triggers, QString *error)
{
    QStringList statements;
    for (const Trigger &trigger : triggers)
        statements << QStringLiteral("CREATE TRIGGER IF NOT EXISTS ") + trigger.name + QLatin1Char(' ') +
                          trigger.definition;
    return runStatements(db, statements, error);
}

bool execBound(QSqlDatabase db, const QString &sql, const QVariantList &values, QString *error)
{
    QSqlQuery query(db);
    if (!prepareQuery(query, sql, error))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return execPrepared(query, error);
}

bool scalarValue(QSqlDatabase db, const QString &sql, qint64 *value, QString *error)
{
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    *value = query.value(0).toLongLong();
    return true;
}

} // namespace

bool dnIndexedSearchText(const QString &searchText)
{
    const QString text = searchText.trimmed();
    if (text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('_')) || text.contains(kSeparator))
        return false;
    // Characters, not UTF-16 units or bytes.
    return text.toUcs4().size() >= 3;
}

bool dnSearchIndexUsable(QSqlDatabase db)
{
    QSet<QString> names;
    if (!db.isOpen() || !schemaNames(db, &names, nullptr))
        return false;
    for (const QString &table : kIndexTables + QStringList{kPending, kState})
        if (!names.contains(table))
            return false;
    if (!containsAll(names, catalogueTriggers()))
        return false;
    // Central groups made without their triggers would leave the group texts behind.
    const bool central = names.contains(kCentralTables.at(0)) || names.contains(kCentralTables.at(1));
    if (central && !(hasCentralTables(names) && containsAll(names, groupTriggers())))
        return false;
    qint64 states = 0;
    return scalarValue(db, QStringLiteral("SELECT count(*) FROM datanorm_search_state"), &states, nullptr) &&
           states == 1;
}

QString dnTrigramQuery(const QString &text)
{
    // Three characters of the text at a time as terms, all required: the index hands out the rows
    // holding all of them (folded to lower case) without reading a row's text, and the caller's
    // LIKE decides. (A phrase of them is not possible with detail=none.) A term costs reading its
    // list of rows, which for a common one (an ending such as "ten" or "ung") is long, so the terms
    // cover the start of the text side by side, where words differ most: at most three of them,
    // covering up to nine characters.
    const QList<uint> characters = text.trimmed().toUcs4();
    if (characters.size() < 3)
        return QString();
    QList<qsizetype> starts;
    for (qsizetype i = 0; i + 3 <= characters.size() && starts.size() < 3; i += 3)
        starts << i;
    if (starts.last() + 3 < qMin<qsizetype>(characters.size(), 9))
        starts << qMin<qsizetype>(characters.size(), 9) - 3;
    QStringList terms;
    for (const qsizetype start : std::as_const(starts)) {
        QString term =
            QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData() + start), 3);
        terms << QLatin1Char('"') + term.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    }
    terms.removeDuplicates();
    return terms.join(QLatin1Char(' '));
}

QString dnSearchCandidates(DnSearchTexts texts, const QString &text, QVariantList *values)
{
    QStringList tables = {kNames};
    if (texts >= DnSearchTexts::WithMatchcode)
        tables << kMatchcode;
    if (texts >= DnSearchTexts::WithLongText)
        tables << kExtra;
    if (texts >= DnSearchTexts::WithGroups)
        tables << kGroups;
    const QString query = dnTrigramQuery(text);
    if (query.isEmpty()) // not a text for the index: every row is a candidate
        return QStringLiteral("SELECT id FROM datanorm_catalog");
    QStringList parts;
    for (const QString &table : tables) {
        parts << QStringLiteral("SELECT rowid AS id FROM %1 WHERE %1 MATCH ?").arg(table);
        values->append(query);
    }
    parts << QStringLiteral("SELECT id FROM datanorm_search_pending")
          << QStringLiteral("SELECT id FROM datanorm_catalog WHERE id>") + kTakenThrough;
    return parts.join(QStringLiteral(" UNION "));
}

bool createDnSearchIndex(QSqlDatabase db, QString *error)
{
    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        if (error)
            *error = transaction.errorText();
        return false;
    }
    QSet<QString> names;
    if (!schemaNames(db, &names, error))
        return false;
    bool fresh = !names.contains(kPending) || !names.contains(kState);
    for (const QString &table : kIndexTables)
        fresh = fresh || !names.contains(table);
    qint64 states = 0;
    if (!fresh &&
        (!scalarValue(db, QStringLiteral("SELECT count(*) FROM datanorm_search_state"), &states, error) ||
         states != 1))
        fresh = true;

    QStringList statements;
    if (fresh) {
        // A half-present index is made anew: its contents are unknown. Every catalogue row then
        // lies above the taken-over id 0.
        for (const QString &table : kIndexTables + QStringList{kPending, kState})
            statements << QStringLiteral("DROP TABLE IF EXISTS ") + table;
        // Triggers of an earlier shape go too (new rows were once noted by an insert trigger).
        for (const Trigger &trigger : catalogueTriggers() + groupTriggers())
            statements << QStringLiteral("DROP TRIGGER IF EXISTS ") + trigger.name;
        statements << QStringLiteral("DROP TRIGGER IF EXISTS dn_search_catalog_insert");
        for (const QString &table : kIndexTables) {
            statements << QStringLiteral("CREATE VIRTUAL TABLE ") + table +
                              QStringLiteral(" USING fts5(t, tokenize='trigram', detail=none, columnsize=0)");
            // Terms of a large take-over stay in memory longer: fewer, larger segments to search.
            statements << QStringLiteral("INSERT INTO %1(%1,rank) VALUES('hashsize',67108864)").arg(table);
        }
        statements << QStringLiteral("CREATE TABLE datanorm_search_pending(id INTEGER PRIMARY KEY)")
                   << QStringLiteral("CREATE TABLE datanorm_search_state(taken_through INTEGER NOT NULL)")
                   << QStringLiteral("INSERT INTO datanorm_search_state(taken_through) VALUES(0)");
    }
    if (!runStatements(db, statements, error) || !createTriggers(db, catalogueTriggers(), error))
        return false;
    if (hasCentralTables(names) && (fresh || !containsAll(names, groupTriggers()))) {
        if (!createTriggers(db, groupTriggers(), error))
            return false;
        // Assignments made before the triggers existed.
        if (!fresh &&
            !runStatements(
                db,
                {QStringLiteral("INSERT OR IGNORE INTO datanorm_search_pending(id) SELECT c.id FROM "
                                "central_supplier_item_groups a JOIN datanorm_catalog c ON "
                                "c.supplier_id=a.supplier_id AND c.supplier_sku=a.supplier_sku WHERE "
                                "c.id<=") +
                 kTakenThrough},
                error))
            return false;
    }
    return transaction.commit(error);
}

qint64 dnSearchPendingRows(QSqlDatabase db)
{
    qint64 rows = 0;
    if (!scalarValue(
            db,
            QStringLiteral("SELECT (SELECT count(*) FROM datanorm_search_pending)+(SELECT count(*) FROM "
                           "datanorm_catalog WHERE id>") +
                kTakenThrough + QLatin1Char(')'),
            &rows, nullptr))
        return 0;
    return rows;
}

bool syncDnSearchIndex(QSqlDatabase db, QString *error)
{
    if (dnSearchPendingRows(db) == 0)
        return true;
    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        if (error)
            *error = transaction.errorText();
        return false;
    }
    QSet<QString> names;
    qint64 takenThrough = 0;
    qint64 last = 0;
    if (!schemaNames(db, &names, error) ||
        !scalarValue(db, QStringLiteral("SELECT taken_through FROM datanorm_search_state"), &takenThrough,
                     error) ||
        !scalarValue(db, QStringLiteral("SELECT COALESCE(max(id),0) FROM datanorm_catalog"), &last, error))
        return false;
    // Noted rows (changed or deleted) and every row above the last id taken over.
    const QString rows = QStringLiteral(" FROM datanorm_catalog c");
    const QString which = QStringLiteral(" (c.id IN (SELECT id FROM datanorm_search_pending) OR c.id>?)");
    for (const QString &table : kIndexTables) {
        if (!execBound(db,
                       QStringLiteral("DELETE FROM ") + table +
                           QStringLiteral(" WHERE rowid IN (SELECT id FROM datanorm_search_pending)"),
                       {}, error))
            return false;
    }
    // Empty texts find nothing and are left out.
    const QStringList inserts = {
        QStringLiteral("INSERT INTO datanorm_search_names(rowid,t) SELECT c.id,c.supplier_sku||char(31)||"
                       "c.description") +
            rows + QStringLiteral(" WHERE") + which,
        QStringLiteral("INSERT INTO datanorm_search_matchcode(rowid,t) SELECT c.id,c.matchcode") + rows +
            QStringLiteral(" WHERE c.matchcode<>'' AND") + which,
        QStringLiteral("INSERT INTO datanorm_search_extra(rowid,t) SELECT c.id,c.description_extra") + rows +
            QStringLiteral(" WHERE c.description_extra<>'' AND") + which,
        hasCentralTables(names)
            ? QStringLiteral(
                  "INSERT INTO datanorm_search_groups(rowid,t) SELECT c.id,c.group_code||char(31)||"
                  "COALESCE(a.group_code,'')||char(31)||COALESCE(g.name,'')") +
                  rows +
                  QStringLiteral(
                      " LEFT JOIN central_supplier_item_groups a ON a.supplier_id=c.supplier_id AND "
                      "a.supplier_sku=c.supplier_sku LEFT JOIN central_item_groups g ON "
                      "g.code=a.group_code WHERE (c.group_code<>'' OR a.group_code IS NOT NULL) AND") +
                  which
            : QStringLiteral(
                  "INSERT INTO datanorm_search_groups(rowid,t) SELECT c.id,c.group_code||char(31)||"
                  "char(31)") +
                  rows + QStringLiteral(" WHERE c.group_code<>'' AND") + which,
    };
    for (const QString &insert : inserts)
        if (!execBound(db, insert, {takenThrough}, error))
            return false;
    if (!execBound(db, QStringLiteral("DELETE FROM datanorm_search_pending"), {}, error) ||
        !execBound(db, QStringLiteral("UPDATE datanorm_search_state SET taken_through=?"), {last}, error))
        return false;
    return transaction.commit(error);
}

bool dnSearchIndexCurrent(QSqlDatabase db)
{
    return dnSearchIndexUsable(db) && dnSearchPendingRows(db) == 0;
}

void ensureDnSearchIndex(QSqlDatabase db, QWidget *parent)
{
    if (!db.isOpen() || dnSearchIndexCurrent(db))
        return;
    // However few rows wait: the window keeps painting while a worker takes them over.
    runDnBusyJobOnDatabase(parent, db, QStringLiteral("DATANORM-Katalog"),
                           QStringLiteral("Das Suchverzeichnis des DATANORM-Katalogs wird aktualisiert …"),
                           [](QSqlDatabase worker) {
                               if (dnSearchIndexUsable(worker) || createDnSearchIndex(worker))
                                   syncDnSearchIndex(worker);
                           });
}
