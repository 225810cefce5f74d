#pragma once

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>

#include <utility>

// Creates tl_company_profile and tl_company_bank_accounts if they are missing.
bool ensureCompanySchema(QSqlDatabase db, QString *error);

// One field of the company profile page, in page order.
struct CompanyProfileField
{
    QString tab;
    QString label;
    QString key;
    QString placeholder;
};

const QList<CompanyProfileField> &companyProfileFields();

// Every stored key/value pair of tl_company_profile (untrimmed).
bool loadCompanyProfileValues(QSqlDatabase db, QMap<QString, QString> *values, QString *error);

// Upserts the given pairs (values trimmed) in one transaction. On failure errorTitle tells
// which step failed: "Speichern" when the transaction could not begin, else "Speichern fehlgeschlagen".
bool writeCompanyProfileValues(QSqlDatabase db, const QList<std::pair<QString, QString>> &values,
                               QString *errorTitle, QString *error);
