#pragma once

#include "core/country_table.h"

#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

// The seller's country from the company data's "Land": empty stands for Germany, the field's
// placeholder; a text that names no known country is handed back trimmed, so a check can name it.
QString companyCountryCode(const QString &countryText);

// A German postcode: five digits.
bool isGermanPostcode(const QString &zip);

// The buyer's country as issuing keeps it: the ISO code of the partner's "Land (ISO)" as the country
// table reads it; when the partner has no country, or the draft has no partner, DE for a German
// postcode. Empty when that gives no code, and then *problem names the partner and the field.
// False with the driver's text when the read fails.
bool invoiceBuyerCountry(QSqlDatabase db, qint64 partnerId, const QString &customerZip, QString *country,
                         QString *error = nullptr, QString *problem = nullptr);
