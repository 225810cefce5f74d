#pragma once

#include <QByteArray>
#include <QString>

// Files the user chooses are opened only when they are regular files. A named pipe, a device or
// a socket would block the program on opening or never come to an end when read, so they are
// refused before anything touches them.

// True when path may be handed to open(): a regular file (links followed), or something whose
// open fails at once with its own message – nothing at all, or a folder.
bool isReadableFileKind(const QString &path);

// True for an existing regular file (links followed): what a list of files to read may offer.
bool isRegularFile(const QString &path);

// The German refusal for a path that names a pipe, a device or a socket.
QString notRegularFileText(const QString &path);

// Both in one: false, with the refusal in *error, when path names a pipe, a device or a socket.
bool checkRegularFile(const QString &path, QString *error);

// How a bounded read ended.
enum class LimitedRead {
    Ok,
    NotRegular, // a pipe, a device or a socket: refused before it is opened
    CannotOpen, // also a read error
    TooLarge,   // more than the limit, by its size or by what the read brought
};

// Reads the whole file into bytes when it holds at most maxBytes. Only a regular file is opened, and
// the read stops one byte past the limit: a device or a /proc file tells no size. reason: the
// refusal of a file that is no regular file, or the system's text when it cannot be opened or read.
LimitedRead readFileLimited(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *reason);
