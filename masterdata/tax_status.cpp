/*
 * Looks up which tax kind the stored periods give for one date and supplies the fixed
 * small-business notice. The lookup succeeds with an empty kind when the table or a matching
 * period is missing, and fails when more than one period matches or the stored kind is unknown.
 */
#include "masterdata/tax_status.h"

#include <QSqlError>
#include <QSqlQuery>

bool companyTaxKindAt(QSqlDatabase db, const QDate &date, QString *kind, QString *error)
{
    if (kind)
        kind->clear();
    if (error)
        error->clear();
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!db.isValid() || !db.isOpen() || !date.isValid())
        return fail(QStringLiteral("Datenbank oder Stichtag ungueltig."));

    QSqlQuery exists(db);
    if (!exists.exec(QStringLiteral(
            "SELECT 1 FROM sqlite_master WHERE type='table' AND name='tl_company_tax_periods_v11'")))
        return fail(exists.lastError().text());
    if (!exists.next())
        return true;

    QSqlQuery query(db);
    // A failed prepare keeps the driver's reason; exec() would only report a parameter mismatch.
    if (!query.prepare(QStringLiteral("SELECT tax_kind FROM tl_company_tax_periods_v11 "
                                      "WHERE valid_from<=? AND COALESCE(valid_until,'9999-12-31')>=?")))
        return fail(query.lastError().text());
    // Bound twice because first and last day both count: a period ending 2023-12-31 still covers
    // that date.
    const QString iso = date.toString(Qt::ISODate);
    query.addBindValue(iso);
    query.addBindValue(iso);
    if (!query.exec())
        return fail(query.lastError().text());
    if (!query.next())
        return true;
    // Read before the following next(), which moves the query on; a second row there means
    // overlapping periods.
    const QString found = query.value(0).toString();
    if (query.next() || (found != QLatin1String("small") && found != QLatin1String("regular")))
        return fail(QStringLiteral("Steuerzeitraeume sind uneindeutig oder ungueltig."));
    if (kind)
        *kind = found;
    return true;
}

QString smallBusinessNotice()
{
    return QStringLiteral("Steuerfreier Umsatz gemäß § 19 UStG (Kleinunternehmerregelung). "
                          "Es wird keine Umsatzsteuer ausgewiesen.");
}
