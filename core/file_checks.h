#pragma once

#include <QString>

// Files the user chooses are opened only when they are regular files. A named pipe, a device or
// a socket would block the program on opening or never come to an end when read, so they are
// refused before anything touches them.

// True when path may be handed to open(): a regular file (links followed), or something whose
// open fails at once with its own message – nothing at all, or a folder.
bool isReadableFileKind(const QString &path);

// The German refusal for a path that names a pipe, a device or a socket.
QString notRegularFileText(const QString &path);

// Both in one: false, with the refusal in *error, when path names a pipe, a device or a socket.
bool checkRegularFile(const QString &path, QString *error);
