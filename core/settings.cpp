/*
 * Decides where user settings and data files live, depending on the edition. The profile edition
 * gets organisation names of its own and the per-user data folder, while the other edition keeps
 * the given names and first looks for a source tree above the executable. The functions that take
 * profileEdition as an argument do the work, and their shorter counterparts pass in the running
 * edition.
 */
#include "core/settings.h"

#include "core/edition.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

TlProfileSettings::TlProfileSettings(const QString &organization, const QString &application)
    : QSettings(settingsOrganization(organization), application)
{
    if (isProfileEdition())
        setFallbacksEnabled(false);
}

TlProfileSettings::TlProfileSettings() : QSettings()
{
    // The organisation is not mapped here, as it comes from the application object; only the
    // fallbacks are switched off.
    if (isProfileEdition())
        setFallbacksEnabled(false);
}

TlProfileSettings::~TlProfileSettings() = default;

QString settingsOrganizationFor(const QString &organization, bool profileEdition)
{
    if (!profileEdition)
        return organization;
    // All organisations but one map to the same name, so their stores differ only by application
    // name.
    return QStringLiteral("Lumetta Vennat ") + (organization == QLatin1String("Tolvanis")
                                                    ? QStringLiteral("Programm")
                                                    : QStringLiteral("Formulare"));
}

QString settingsOrganization(const QString &organization)
{
    return settingsOrganizationFor(organization, isProfileEdition());
}

QString dataRootFolderFrom(const QString &startFolder, bool profileEdition)
{
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (profileEdition)
        return appData;
    QDir dir(startFolder);
    // Checks the start folder and up to six parents. From /p/build/bin, with CMakeLists.txt and
    // src in /p, levels 0 and 1 fail and level 2 returns /p.
    for (int level = 0; level < 7; ++level) {
        if (QFileInfo::exists(dir.filePath(QStringLiteral("CMakeLists.txt"))) &&
            QFileInfo(dir.filePath(QStringLiteral("src"))).isDir())
            return dir.absolutePath();
        if (level < 6 && !dir.cdUp())
            break;
    }
    return appData;
}

QString dataRootFolder()
{
    return dataRootFolderFrom(QCoreApplication::applicationDirPath(), isProfileEdition());
}

QString documentsPath(const QString &relativePath)
{
    return QDir(dataRootFolder()).filePath(relativePath);
}
