#pragma once

#include <QString>

namespace TlTest {

// A small tmpfs mounted over a folder for the disk-full cases; needs root, unmounted on destruction.
class SmallDisk
{
public:
    SmallDisk() = default;
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    ~SmallDisk();

    // False with the reason in why when the mount is refused (tests skip then).
    bool mount(const QString &folder, qint64 size, QString *why);
    // Fills the disk, then gives back about `free` bytes.
    bool leaveFree(qint64 free);
    qint64 freeBytes() const;
    // The file leaveFree() fills the disk with, for tests that list the folder.
    static QString fillerName();

private:
    QString m_folder;
    bool m_mounted = false;
};

} // namespace TlTest
