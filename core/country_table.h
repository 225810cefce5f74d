#pragma once

#include <QString>

// The one country table of the program: the ISO 3166-1 alpha-2 codes as the EN 16931 code list holds
// them ("XI" for Northern Ireland and "1A" for Kosovo included) and the names and short forms people
// type in an address. Partner editor, issuing, the e-invoice writers and the partner imports all ask
// it, so a country gets the same code on every road.

// True for a code of the list. Exact: upper case, no blanks.
bool isKnownCountryCode(const QString &code);

// The code of a country as typed: a code in any letter case ("de", "AT"), the forms "UK" (GB) and
// "EL" (GR) that people use, or a German or English name or short form ("Deutschland", "Österreich",
// "A", "USA", "Türkei"). Empty when the text names no known country, and for an empty text.
QString countryCodeFromText(const QString &text);
