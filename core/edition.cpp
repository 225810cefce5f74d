/*
 * Picks the names of the running edition and sets them on the application object. isProfileEdition
 * keeps the answer of the flag file check, and editionNames turns it into one of two fixed sets.
 */
#include "core/edition.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

bool isProfileEditionIn(const QString &folder)
{
    // A folder of that name does not count, only a regular file.
    return QFileInfo(QDir(folder).filePath(QStringLiteral("lum-vennat.flag"))).isFile();
}

bool isProfileEdition()
{
    // applicationDirPath() needs the application object, so the first call has to come after its
    // creation.
    static const bool profile = isProfileEditionIn(QCoreApplication::applicationDirPath());
    return profile;
}

EditionNames editionNames(bool profileEdition)
{
    // The values follow the field order of EditionNames; swapping two would still compile.
    if (profileEdition) {
        return {QStringLiteral("Lumetta"), QStringLiteral("Vennat"),
                QStringLiteral("Local\\LUM_Vennat_V70_SingleInstance_Mutex"),
                QStringLiteral("Local\\LUM_Vennat_V70_SingleInstance_Window")};
    }
    return {QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"),
            QStringLiteral("Local\\LUM_Tolvanis_V15_SingleInstance_Mutex"),
            QStringLiteral("Local\\LUM_Tolvanis_V15_SingleInstance_Window")};
}

void setApplicationNames()
{
    const EditionNames names = currentEditionNames();
    QCoreApplication::setOrganizationName(names.organization);
    QCoreApplication::setApplicationName(names.application);
}
