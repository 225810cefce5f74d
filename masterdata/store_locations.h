#pragma once

#include <QString>

// Where a group of settings lives, as organisation and application name of the store.
struct SettingsLocation
{
    QString organization;
    QString application;
    bool operator==(const SettingsLocation &) const = default;
};

// The yearly turnover lives in the application store: the application object's own names,
// the profile store in the working edition and a store of its own in the second edition.
SettingsLocation turnoverStoreLocation(bool profileEdition);

// The document texts live in the profile store ("Tolvanis"/"Tolvanis", organisation mapped by edition).
SettingsLocation documentTextsStoreLocation(bool profileEdition);
