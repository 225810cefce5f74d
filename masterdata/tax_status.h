#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

// The one source of the small-business rule.
//
// The company's tax kind at a date: "regular", "small", or empty when no period covers the date
// (which counts as regular). Returns false when the database or the date is unusable or the stored
// periods are ambiguous; callers then refuse their action and show the error text.
bool companyTaxKindAt(QSqlDatabase db, const QDate &date, QString *kind = nullptr, QString *error = nullptr);

// The fixed notice printed on small-business documents and stored in their snapshot.
QString smallBusinessNotice();
