#pragma once

#include <QString>

// Files the user chooses are opened only when they are regular files. A named pipe, a device or
// a socket would block the program on opening or never come to an end when read, so they are
// refused before anything touches them.

// True when path may be opened for reading: it names a regular file (links followed), or nothing
// at all, so that the caller's own open reports the missing file as before.
bool isReadableFileKind(const QString &path);

// The German refusal for a path that names something other than a regular file.
QString notRegularFileText(const QString &path);

// Both in one: false, with the refusal in *error, when path names no regular file.
bool checkRegularFile(const QString &path, QString *error);
