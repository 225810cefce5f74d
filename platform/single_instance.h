#pragma once

#include <QPointer>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class QLocalServer;
class QWidget;
struct EditionNames;

// The shared window block, a format shared between processes: exactly 16 bytes, little-endian.
struct InstanceWindowBlock
{
    quint32 processId;
    quint32 reserved;
    quint64 windowHandle;
};
static_assert(sizeof(InstanceWindowBlock) == 16, "the shared block is 16 bytes");

// Makes sure only one instance per user and edition runs; a later instance brings the
// first one's window to the front and is not primary.
//
// On Linux the named objects live in the user's runtime folder: an flock'ed lock file named
// after the mutex name (the kernel drops the lock when the process dies), a 16-byte file
// mapped shared as the window block, and a local socket over which a later instance asks the
// first one to raise its window.
class SingleInstanceGuard
{
public:
    explicit SingleInstanceGuard(const EditionNames &names);
    // Test hook: uses the given folder instead of the user's runtime folder.
    SingleInstanceGuard(const EditionNames &names, const QString &folder);
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard &) = delete;
    SingleInstanceGuard &operator=(const SingleInstanceGuard &) = delete;

    bool isPrimary() const { return m_isPrimary; }
    // True when the check itself could not be made (not because another instance runs).
    bool failed() const { return !m_failure.isEmpty(); }
    QString failure() const { return m_failure; }

    // First instance: records the shown main window so later instances can raise it.
    void publishWindow(QWidget *window);

    // First instance: called after a later start's request was handled; active is false when
    // the window did not get the focus and was flashed instead.
    void setActivationObserver(std::function<void(bool active)> observer);

    // File names of the named objects inside the folder, without the "Local\" prefix.
    static QString lockFileName(const EditionNames &names);
    static QString blockFileName(const EditionNames &names);
    // The local socket: a short hashed name in the folder, or, where that path would pass the
    // system's limit for socket addresses, in a private folder of the user below /tmp.
    static QString socketPath(const EditionNames &names, const QString &folder);

private:
    void setUp(const EditionNames &names, const QString &folder);
    bool createBlock();
    bool listenForRequests();
    void activateFirstInstance();
    void acceptRequests();
    void raiseWindow();
    void releaseLock();

    bool m_isPrimary = false;
    QString m_failure;

    QString m_lockPath;
    QString m_blockPath;
    QString m_socketPath;
    int m_lockFd = -1;
    int m_blockFd = -1;
    InstanceWindowBlock *m_block = nullptr;
    quint64 m_publishedHandle = 0;
    QPointer<QWidget> m_window;
    std::unique_ptr<QLocalServer> m_server;
    std::function<void(bool)> m_observer;
};
