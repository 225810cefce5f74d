#include "datanorm/dn_job_runner.h"

#include "core/db_util.h"
#include "core/prompt_busy.h"

#include <QEventLoop>
#include <QThread>
#include <QUuid>

#include <memory>

namespace {

void runThread(QThread *thread, bool loopOnlyWhileRunning)
{
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start(QThread::InheritPriority);
    // A job that ends before exec() still ends the loop: the quit arrives as a queued call.
    if (!loopOnlyWhileRunning || thread->isRunning())
        loop.exec();
    thread->wait();
}

} // namespace

int dnProgressPercent(qint64 done, qint64 total)
{
    if (total <= 0)
        return 100;
    const qint64 percent = done * 100 / total;
    return int(qMin<qint64>(percent, 99));
}

DnResult runDnJobWithProgress(QWidget *parent, const QString &windowTitle, const QString &label,
                              const DnJob &job)
{
    TlBusyRequest request;
    request.title = windowTitle;
    request.label = label;
    request.cancelText = QStringLiteral("Abbrechen");
    request.maximum = 100;
    // The window must stay while the job runs: closing it would free the window that owns the
    // job's options. A close or Escape asks for the cancel instead, and the window stays until the
    // job has rolled back.
    request.keepOpenOnCancel = true;
    std::unique_ptr<TlBusyWindow> window = TlPrompt::busyWindow(parent, request);
    TlBusyWindow *const shown = window.get();
    std::atomic_bool cancel{false};
    window->onCancel = [shown, &cancel] {
        cancel.store(true);
        shown->setLabel(QStringLiteral("Abbruch wird durchgefuehrt, Daten werden zurueckgesetzt …"));
    };

    DnResult result;
    // Only changed values are posted: a job reports far more often than the bar can move.
    std::atomic_int lastPosted{-1};
    QObject *const context = window->context();
    const DnProgressCallback progress = [shown, context, &lastPosted](qint64 done, qint64 total) {
        const int percent = dnProgressPercent(done, total);
        if (lastPosted.exchange(percent) == percent)
            return;
        // The window as context: a call still queued when it is gone is dropped.
        QMetaObject::invokeMethod(
            context, [shown, percent] { shown->setValue(percent); }, Qt::QueuedConnection);
    };
    std::unique_ptr<QThread> thread(QThread::create([&] { result = job(cancel, progress); }));
    runThread(thread.get(), false);
    thread.reset();
    window->onCancel = nullptr;
    window->setValue(100);
    window.reset();
    return result;
}

DnResult executeDnJob(QWidget *parent, const DnOptions &options, bool import)
{
    const QString title = import ? QStringLiteral("DATANORM-Import") : QStringLiteral("DATANORM-Vorschau");
    const QString label = import ? QStringLiteral("Lieferantenkatalog wird importiert …")
                                 : QStringLiteral("DATANORM-Datei wird analysiert …");
    return runDnJobWithProgress(
        parent, title, label,
        [&options, import](const std::atomic_bool &cancel, const DnProgressCallback &progress) {
            DnResult result = runDnImportJob(options, import, cancel, progress);
            // Only the preview decides whether the import is offered.
            if (!import)
                completeDnInvalidArticleCount(result, options, cancel, progress);
            return result;
        });
}

void runDnBusyJob(QWidget *parent, const QString &windowTitle, const QString &label,
                  const std::function<void()> &job)
{
    TlBusyRequest request;
    request.title = windowTitle;
    request.label = label;
    // No cancel: Escape and the close button do nothing until the job has ended.
    std::unique_ptr<TlBusyWindow> window = TlPrompt::busyWindow(parent, request);
    window->show();

    std::unique_ptr<QThread> thread(QThread::create(job));
    runThread(thread.get(), true);
    thread.reset();
    window.reset();
}

void runDnBusyJobOnDatabase(QWidget *parent, QSqlDatabase db, const QString &windowTitle,
                            const QString &label, const std::function<void(QSqlDatabase worker)> &job)
{
    const QString file = db.databaseName();
    if (file.isEmpty() || file == QLatin1String(":memory:")) {
        job(db);
        return;
    }
    runDnBusyJob(parent, windowTitle, label, [file, &job] {
        const QString name =
            QStringLiteral("dn_worker_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            QSqlDatabase worker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            worker.setDatabaseName(file);
            if (worker.open() &&
                runStatements(worker,
                              connectionPragmas() + QStringList{QStringLiteral("PRAGMA busy_timeout=15000")}))
                job(worker);
            worker.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
}
