#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

// True for a code of the ISO 3166-1 alpha-2 list as the EN 16931 code list holds it ("DE", "AT";
// also "XI" for Northern Ireland). Exact: upper case, no blanks.
bool isKnownCountryCode(const QString &code);

// The ISO 3166-1 alpha-2 code of a country as typed in a partner or company record: a code in any
// letter case ("de", "AT") or a common German or English name ("Deutschland", "Österreich",
// "Schweiz", "Germany"). Empty when the text names no known country.
QString countryCodeFromText(const QString &text);

// The seller's country from the company data's "Land": empty stands for Germany, the field's
// placeholder; a text that names no known country is handed back trimmed, so a check can name it.
QString companyCountryCode(const QString &countryText);

// A German postcode: five digits.
bool isGermanPostcode(const QString &zip);

// The buyer's country as issuing keeps it: the partner's country as a code (an unknown text stays as
// typed, so the export can name it); without a partner, or when the partner has no country, DE for
// a German postcode and empty otherwise. False with the driver's text when the read fails.
bool invoiceBuyerCountry(QSqlDatabase db, qint64 partnerId, const QString &customerZip, QString *country,
                         QString *error = nullptr);
