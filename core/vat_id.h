#pragma once

#include <QString>

// The one stored form of a VAT identification number: upper case, every white space removed
// (no-break and narrow spaces too), so "de 287 654 321" is stored, printed and written as DE287654321.
QString normalizedVatId(const QString &vatId);

// True when a VAT id may start with these two letters: a code of the country table or "EL", the
// prefix Greece uses.
bool isVatIdPrefix(const QString &prefix);
