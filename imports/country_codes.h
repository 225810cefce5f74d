#pragma once

#include <QString>

// The country of an imported partner address, read through the program's one country table.

// The ISO 3166 code for a country name or code as countryCodeFromText reads it. An empty text is "DE";
// a text the table does not know is "DE" too, with *recognised false so that the caller can say so.
QString countryCodeFromName(const QString &text, bool *recognised = nullptr);
