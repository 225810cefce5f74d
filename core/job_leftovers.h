#pragma once

#include <QString>
#include <QStringList>

// What a job builds under a temporary name (a backup folder "….unfertig", a report "….partial") is
// held by it for as long as it runs. A job that is killed loses its hold with its process, so the
// next run of that job can tell its own leftovers from the work of a run that is still going.
class TlJobHold
{
public:
    // Takes the hold on an existing file or folder; isHeld() is false when that fails, also when
    // another run holds it.
    explicit TlJobHold(const QString &path);
    ~TlJobHold();
    TlJobHold(const TlJobHold &) = delete;
    TlJobHold &operator=(const TlJobHold &) = delete;

    bool isHeld() const { return m_fd >= 0; }
    void release();

private:
    int m_fd = -1;
};

// True for the name of a file or folder the program is still building or was killed building: a
// temporary file of the write function (core/file_write.h), "….unfertig" and "….partial".
bool isProgramWorkName(const QString &fileName);

// Removes the files and folders in folder whose names match nameFilters (wildcards as QDir takes
// them) and that no running job holds. Returns how many were removed.
int removeAbandonedJobFiles(const QString &folder, const QStringList &nameFilters);
