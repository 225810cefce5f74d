/*
 * Turns typed discount rates into basis points and reads, replaces or stores them in
 * supplier_discount_groups. dnRefusedRateRow checks the typed rows without touching the database;
 * its list has the form replaceManualDiscountRates takes to swap a supplier's whole set, while
 * storeManualDiscountRate changes a single code. Both writers run in a transaction of their own
 * and tell one that did not begin (NotBegun) from a write that failed (Failed).
 */
#include "datanorm/dn_discount_rates.h"

#include "core/db_util.h"
#include "datanorm/dn_paged_query.h"

#include <QSet>
#include <QSqlQuery>

#include <cmath>

int dnRefusedRateRow(const QList<QPair<QString, QString>> &typed, QList<DnManualRate> *rates)
{
    rates->clear();
    // Codes are compared after trimming, so "A1" and " A1 " are duplicates; upper and lower case
    // count as different.
    QSet<QString> seen;
    for (int row = 0; row < typed.size(); ++row) {
        const QString code = typed.at(row).first.trimmed();
        const QString rateText = typed.at(row).second.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double rate = rateText.toDouble(&ok);
        // "nan" reads as a number but is none; it would pass both range checks.
        if (code.isEmpty() || seen.contains(code) || !ok || !std::isfinite(rate) || rate < 0 || rate > 100) {
            // All or nothing: a refused row also takes back the rates accepted before it.
            rates->clear();
            return row + 1;
        }
        seen.insert(code);
        // Percent becomes whole basis points: "12,5" is read as 12.5 and gives 1250, "7,125" gives
        // 712.5 and is rounded to 713.
        rates->append({code, qint64(std::round(rate * 100.0))});
    }
    return 0;
}

bool readManualDiscountRates(QSqlDatabase db, int supplierId, QList<DnManualRate> *rates, QString *error)
{
    QSqlQuery load(db);
    if (!runDnQuery(load,
                    QStringLiteral("SELECT discount_group,discount_bp FROM supplier_discount_groups WHERE "
                                   "supplier_id=? ORDER BY discount_group"),
                    {supplierId}, error))
        return false;
    while (load.next())
        rates->append({load.value(0).toString(), load.value(1).toLongLong()});
    return true;
}

DnWriteResult replaceManualDiscountRates(QSqlDatabase db, int supplierId, const QList<DnManualRate> &rates,
                                         QString *error)
{
    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        *error = transaction.errorText();
        return DnWriteResult::NotBegun;
    }
    QSqlQuery remove(db);
    bool ok = runDnQuery(remove, QStringLiteral("DELETE FROM supplier_discount_groups WHERE supplier_id=?"),
                         {supplierId}, error);
    QSqlQuery insert(db);
    if (ok)
        ok = prepareQuery(
            insert,
            QStringLiteral("INSERT INTO supplier_discount_groups(supplier_id,discount_group,discount_bp) "
                           "VALUES(?,?,?)"),
            error);
    // The statement is prepared once and bound anew for each rate. The first failure ends the loop
    // through ok, and the rollback below brings the deleted rates back.
    for (int i = 0; ok && i < rates.size(); ++i) {
        insert.bindValue(0, supplierId);
        insert.bindValue(1, rates.at(i).code);
        insert.bindValue(2, rates.at(i).rateBp);
        ok = execPrepared(insert, error);
    }
    if (!ok || !transaction.commit(error)) {
        transaction.rollback();
        return DnWriteResult::Failed;
    }
    return DnWriteResult::Written;
}

DnWriteResult storeManualDiscountRate(QSqlDatabase db, int supplierId, const QString &code, qint64 rateBp,
                                      QString *error)
{
    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        *error = transaction.errorText();
        return DnWriteResult::NotBegun;
    }
    QSqlQuery query(db);
    if (!runDnQuery(
            query,
            QStringLiteral("INSERT INTO supplier_discount_groups(supplier_id,discount_group,discount_bp) "
                           "VALUES(?,?,?) ON CONFLICT(supplier_id,discount_group) DO UPDATE SET "
                           "discount_bp=excluded.discount_bp"),
            {supplierId, code, rateBp}, error) ||
        !transaction.commit(error))
        return DnWriteResult::Failed;
    return DnWriteResult::Written;
}
