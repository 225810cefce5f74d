#pragma once

#include <QString>
#include <QtGlobal>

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
class SingleInstanceGuard
{
public:
    explicit SingleInstanceGuard(const EditionNames &names);
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard &) = delete;
    SingleInstanceGuard &operator=(const SingleInstanceGuard &) = delete;

    bool isPrimary() const { return m_isPrimary; }
    // True when the check itself could not be made (not because another instance runs).
    bool failed() const { return !m_failure.isEmpty(); }
    QString failure() const { return m_failure; }

    // First instance: records the shown main window so later instances can raise it.
    void publishWindow(QWidget *window);

private:
    bool m_isPrimary = false;
    QString m_failure;
};
