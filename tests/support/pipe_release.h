#pragma once

// For tests that hand the program a named pipe: should the code under test open it after all,
// the pipe's other end is opened, so the test fails instead of hanging. A writer's non-blocking
// open succeeds only while a reader has the pipe open, so a reader is seen however slow it is.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

namespace TlTest {

// Makes a named pipe at path; false when the system refuses.
inline bool makePipe(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

class PipeRelease
{
public:
    explicit PipeRelease(const QString &fifo)
        : m_watch(std::async(std::launch::async, [this, name = QFile::encodeName(fifo)] {
              std::unique_lock lock(m_mutex);
              do {
                  const int writer = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
                  if (writer >= 0) {
                      m_fired = true;
                      ::close(writer);
                  }
              } while (!m_stop.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_done; }));
          }))
    {
    }
    ~PipeRelease() { release(); }
    PipeRelease(const PipeRelease &) = delete;
    PipeRelease &operator=(const PipeRelease &) = delete;

    // False when the pipe had to be released, that is when something opened it.
    bool release()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_stop.notify_all();
        if (m_watch.valid())
            m_watch.wait();
        return !m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_done = false;
    bool m_fired = false;
    std::future<void> m_watch;
};

} // namespace TlTest
