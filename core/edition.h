#pragma once

#include <QString>

// The edition is fixed by a flag file beside the executable, read once per process.
bool isProfileEdition();

// Organisation and application names of the application object, by edition.
void setApplicationNames();

struct EditionNames
{
    QString organization;
    QString application;
    QString mutexName; // named single-instance lock, "Local\..." as on Windows
    QString blockName; // named shared window block
};

EditionNames editionNames(bool profileEdition);
inline EditionNames currentEditionNames()
{
    return editionNames(isProfileEdition());
}

// Test hook: decides the flag file's folder instead of the executable's folder.
bool isProfileEditionIn(const QString &folder);
