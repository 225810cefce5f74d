/*
 * Reads and writes document texts in the profile settings store. Each access opens its own
 * settings object and puts the group in front of the key, so "Offer/intro" becomes
 * "DocumentTexts/Offer/intro".
 */
#include "masterdata/document_texts.h"

#include "core/settings.h"
#include "core/value_helpers.h"
#include "masterdata/store_locations.h"

namespace {

const QString storeName = QStringLiteral("Tolvanis");
const QString group = QStringLiteral("DocumentTexts/");

} // namespace

QString readDocumentText(const QString &key)
{
    TlProfileSettings settings(storeName, storeName);
    return settings.value(group + key).toString();
}

bool saveDocumentTexts(const QString &key, const QString &text)
{
    TlProfileSettings settings(storeName, storeName);
    settings.setValue(group + key, text);
    // Without sync the write could still be pending, and status would not yet show that it failed.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString documentTextWithPlaceholders(const QString &key, const QMap<QString, QString> &values)
{
    return applyPlaceholders(readDocumentText(key), values);
}

SettingsLocation documentTextsStoreLocation(bool profileEdition)
{
    return {settingsOrganizationFor(storeName, profileEdition), storeName};
}
