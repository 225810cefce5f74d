#pragma once

#include <QSettings>
#include <QString>

// User settings outside the database. In the second edition the organisation is
// mapped to an edition-specific one and fallbacks are off.
class TlProfileSettings : public QSettings
{
public:
    TlProfileSettings(const QString &organization, const QString &application);
    // The application store: the application object's own names.
    TlProfileSettings();
    ~TlProfileSettings() override;
};

QString settingsOrganization(const QString &organization);
QString settingsOrganizationFor(const QString &organization, bool profileEdition);

// Folder under which documents, templates and reports live.
QString dataRootFolder();
// The search itself, starting in a given folder (the executable's folder in the program).
QString dataRootFolderFrom(const QString &startFolder, bool profileEdition);
QString documentsPath(const QString &relativePath);
