#pragma once

#include <QByteArray>
#include <QString>

// Plain fixture files for tests that build folders by hand.
namespace TlTest {

// Writes the bytes, creating the folders above; a failed write fails the calling test.
void writeFile(const QString &path, const QByteArray &bytes);
// The file's bytes, or empty when it cannot be read.
QByteArray readFile(const QString &path);

} // namespace TlTest
