#pragma once

#include <QEventLoop>
#include <QThread>

#include <functional>
#include <memory>

namespace Probe {

// Runs a job on a thread of its own while this thread waits in a local event loop, as the program's
// pages do, so the probe exercises the same thread rules.
inline void runOnWorker(std::function<void()> job)
{
    std::unique_ptr<QThread> thread(QThread::create(std::move(job)));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
}

} // namespace Probe
