/*
 * Builds the settings key and store location for a year's turnover and turns a euro amount into
 * cents, leaving edition names and rounding to the core helpers.
 */
#include "masterdata/turnover_entry.h"

#include "core/edition.h"
#include "core/settings.h"
#include "core/value_helpers.h"
#include "masterdata/store_locations.h"

QString turnoverSettingsKey(int year)
{
    return QStringLiteral("eInvoice/turnoverCents/%1").arg(year);
}

SettingsLocation turnoverStoreLocation(bool profileEdition)
{
    const EditionNames names = editionNames(profileEdition);
    return {names.organization, names.application};
}

qint64 eurosToCents(double euros)
{
    return hundredthsFromDecimal(euros);
}
