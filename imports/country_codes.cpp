/*
 * Wraps countryCodeFromText for imports, so that a row gets a usable country code even when its
 * text is empty or unknown.
 */
#include "imports/country_codes.h"

#include "core/country_table.h"

QString countryCodeFromName(const QString &text, bool *recognised)
{
    // Set before the early returns, so the flag is written on each path.
    if (recognised)
        *recognised = true;
    if (text.trimmed().isEmpty())
        return QStringLiteral("DE");
    const QString code = countryCodeFromText(text);
    if (!code.isEmpty())
        return code;
    if (recognised)
        *recognised = false;
    return QStringLiteral("DE");
}
