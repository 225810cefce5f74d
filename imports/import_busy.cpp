#include "imports/import_busy.h"

#include "core/prompt_busy.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <memory>

bool runBusy(QWidget *parent, const QString &text, int limitMs,
             const std::function<void(const std::atomic_bool &stop)> &work)
{
    std::atomic_bool stop = false;
    std::unique_ptr<QThread> thread(QThread::create([&work, &stop] { work(stop); }));

    TlBusyRequest request;
    request.title = QStringLiteral("Bitte warten");
    request.label = text;
    // Short reads never flash a window.
    request.minimumDurationMs = 400;
    // Keeps the plain progress window's close; input is held by the loop below anyway.
    request.userClosable = true;
    const std::unique_ptr<TlBusyWindow> busy = TlPrompt::busyWindow(parent, request);

    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&stop, &timedOut] {
        timedOut = true;
        stop = true;
    });
    thread->start();
    if (limitMs > 0)
        limit.start(limitMs);
    // Only the thread's end quits the loop (its queued signal arrives even when the work was quicker
    // than this line); input waits, since the work holds references into this frame.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    return !timedOut;
}
