#pragma once

#include <QString>

// Country names and codes of partner addresses, shared by the partner imports.

// The ISO 3166 code for a country name or code. German and English names of the EU and EFTA countries
// and of the United Kingdom are known, and any real two-letter code is taken as it is. An empty text
// is "DE"; anything else is "DE" too, with *recognised false so that the caller can say so.
QString countryCodeFromName(const QString &text, bool *recognised = nullptr);
