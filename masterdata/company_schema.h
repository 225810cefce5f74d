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

// The checks of the values before they are stored: no control character in any field, a well-formed
// VAT id. On refusal *key names the field, *title and *text the box.
bool checkCompanyProfileValues(const QList<std::pair<QString, QString>> &values, QString *key, QString *title,
                               QString *text);

// checkCompanyProfileValues, then upserts the given pairs (values trimmed, the VAT id in its normal
// form) in one transaction. On failure errorTitle tells which step failed: the check's title, "Speichern"
// when the transaction could not begin, else "Speichern fehlgeschlagen".
bool writeCompanyProfileValues(QSqlDatabase db, const QList<std::pair<QString, QString>> &values,
                               QString *errorTitle, QString *error);
