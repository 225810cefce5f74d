/*
 * Stores the company's tax periods in one SQLite table and reads them back, either as dates or as
 * ready display cells. Both loaders go through the same query, so they share its order by start
 * date. Dates are kept as ISO text, whose alphabetical order equals date order, and the SQL
 * comparisons rely on that. Adding a period creates the table if needed, looks for an overlap and
 * inserts, all inside one transaction, while loading leaves the schema alone.
 */
#include "masterdata/tax_periods.h"

#include "core/db_util.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// Stands in for a missing end date; the overlap query repeats the same text in its COALESCE, so
// both must change together.
const QString openEnd = QStringLiteral("9999-12-31");

// Raw column texts, kept apart from TaxPeriod so that the list can tell an empty end from one that
// is not a date.
struct StoredTaxPeriod
{
    QString validFrom;
    QString validUntil;
    QString taxKind;
};

// The periods' texts as stored, by start date.
bool readStoredTaxPeriods(QSqlDatabase db, QList<StoredTaxPeriod> *periods, QString *error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral(
            "SELECT valid_from,valid_until,tax_kind FROM tl_company_tax_periods_v11 ORDER BY valid_from"))) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    while (query.next())
        periods->append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
    return true;
}

// Text that does not parse gives an invalid QDate, whose toString is empty; 2024-03-01 becomes
// 01.03.2024.
QString germanDate(const QString &iso)
{
    return QDate::fromString(iso, Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

bool taxPeriodTableExists(QSqlDatabase db, bool *exists, QString *error)
{
    QSqlQuery query(db);
    if (!prepareQuery(query, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"),
                      error))
        return false;
    query.addBindValue(QStringLiteral("tl_company_tax_periods_v11"));
    if (!execPrepared(query, error))
        return false;
    *exists = query.next();
    return true;
}

bool createTaxPeriodTable(QSqlDatabase db, QString *error)
{
    return runStatements(db,
                         {QStringLiteral("CREATE TABLE IF NOT EXISTS tl_company_tax_periods_v11 ("
                                         "id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                         "valid_from TEXT NOT NULL,"
                                         "valid_until TEXT NULL,"
                                         "tax_kind TEXT NOT NULL CHECK(tax_kind IN ('regular','small')),"
                                         "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,"
                                         "CHECK(valid_until IS NULL OR valid_until >= valid_from),"
                                         "UNIQUE(valid_from))")},
                         error);
}

bool loadTaxPeriods(QSqlDatabase db, QList<TaxPeriod> *periods, QString *error)
{
    periods->clear();
    bool exists = false;
    if (!taxPeriodTableExists(db, &exists, error))
        return false;
    if (!exists)
        return true;
    QList<StoredTaxPeriod> stored;
    if (!readStoredTaxPeriods(db, &stored, error))
        return false;
    for (const StoredTaxPeriod &text : stored) {
        TaxPeriod period;
        period.validFrom = QDate::fromString(text.validFrom, Qt::ISODate);
        // An open end is empty text, which parses to the null date that TaxPeriod uses for it.
        period.validUntil = QDate::fromString(text.validUntil, Qt::ISODate);
        period.taxKind = text.taxKind;
        periods->append(period);
    }
    return true;
}

bool loadTaxPeriodListRows(QSqlDatabase db, QList<QStringList> *rows, QString *error)
{
    rows->clear();
    QList<StoredTaxPeriod> stored;
    if (!readStoredTaxPeriods(db, &stored, error))
        return false;
    for (const StoredTaxPeriod &period : stored)
        rows->append({germanDate(period.validFrom),
                      period.validUntil.isEmpty() ? QStringLiteral("offen") : germanDate(period.validUntil),
                      period.taxKind == QLatin1String("small")
                          ? QStringLiteral("Kleinunternehmer (§ 19 UStG)")
                          : QStringLiteral("Regelbesteuerung")});
    return true;
}

bool addTaxPeriod(QSqlDatabase db, const TaxPeriod &period, QString *error, bool *refused)
{
    if (refused)
        *refused = false;
    auto refuse = [&](const QString &text) {
        if (refused)
            *refused = true;
        if (error)
            *error = text;
        return false;
    };
    if (!db.isValid() || !db.isOpen())
        return refuse(QStringLiteral("Die Datenbank ist nicht geöffnet."));
    const QString start = period.validFrom.toString(Qt::ISODate);
    const QString end = period.validUntil.isValid() ? period.validUntil.toString(Qt::ISODate) : QString();
    // ISO texts compare like dates, and an equal start and end passes as a one-day period. An
    // invalid start date yields empty text and is refused here too.
    if (start.isEmpty() || (!end.isEmpty() && end < start))
        return refuse(QStringLiteral("Das Enddatum liegt vor dem Beginn."));

    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        if (error)
            *error = transaction.errorText();
        return false;
    }
    if (!createTaxPeriodTable(db, error))
        return false;

    // Two periods overlap when each starts no later than the other ends, with both end days
    // included. With 2023-01-01 to 2023-12-31 stored, an open period from 2023-12-31 counts 1 and
    // is refused, while one from 2024-01-01 counts 0.
    QSqlQuery overlap(db);
    if (!prepareQuery(overlap,
                      QStringLiteral("SELECT COUNT(*) FROM tl_company_tax_periods_v11 "
                                     "WHERE valid_from <= ? AND COALESCE(valid_until,'9999-12-31') >= ?"),
                      error))
        return false;
    overlap.addBindValue(end.isEmpty() ? openEnd : end);
    overlap.addBindValue(start);
    if (!execPrepared(overlap, error))
        return false;
    if (!overlap.next()) {
        if (error)
            *error = overlap.lastError().text();
        return false;
    }
    if (overlap.value(0).toLongLong() != 0)
        return refuse(QStringLiteral("Dieser Zeitraum überschneidet sich mit einem vorhandenen Eintrag. Es "
                                     "wurde nichts gespeichert."));
    // Ends the count query so that it is no longer active during the insert and commit.
    overlap.finish();

    QSqlQuery insert(db);
    if (!prepareQuery(
            insert,
            QStringLiteral(
                "INSERT INTO tl_company_tax_periods_v11(valid_from,valid_until,tax_kind) VALUES (?,?,?)"),
            error))
        return false;
    insert.addBindValue(start);
    // Binds a typed NULL for an open end; an empty string would fail the table's CHECK against
    // valid_from.
    insert.addBindValue(end.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(end));
    insert.addBindValue(period.taxKind);
    // An unknown tax kind is caught by the table's CHECK, so it surfaces as a database error and
    // not as a refusal.
    if (!execPrepared(insert, error))
        return false;
    return transaction.commit(error);
}
