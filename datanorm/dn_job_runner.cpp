#include "datanorm/dn_job_runner.h"

#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QThread>

#include <memory>

namespace {

// The dialog must stay while the job runs: closing it would free the window that owns the
// job's options. A close or Escape asks for the cancel instead (where there is one).
class KeepOpen : public QObject
{
public:
    KeepOpen(QProgressDialog *dialog, bool cancellable) : m_dialog(dialog), m_cancellable(cancellable)
    {
        dialog->installEventFilter(this);
    }
    ~KeepOpen() override { m_dialog->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_dialog)
            return false;
        const bool escape =
            event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
        if (event->type() != QEvent::Close && !escape)
            return false;
        event->ignore();
        if (m_cancellable)
            Q_EMIT m_dialog->canceled();
        return true;
    }

private:
    QProgressDialog *m_dialog;
    bool m_cancellable;
};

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
    QProgressDialog dialog(label, QStringLiteral("Abbrechen"), 0, 100, parent);
    dialog.setWindowTitle(windowTitle);
    dialog.setMinimumDuration(0);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setValue(0);

    // QProgressDialog's own cancel() hides the dialog: it must stay until the job has rolled back.
    QObject::disconnect(&dialog, SIGNAL(canceled()), &dialog, SLOT(cancel()));
    std::atomic_bool cancel{false};
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&dialog, &cancel] {
        cancel.store(true);
        dialog.setLabelText(QStringLiteral("Abbruch wird durchgefuehrt, Daten werden zurueckgesetzt …"));
    });

    DnResult result;
    // Only changed values are posted: a job reports far more often than the bar can move.
    std::atomic_int lastPosted{-1};
    const DnProgressCallback progress = [&dialog, &lastPosted](qint64 done, qint64 total) {
        const int percent = dnProgressPercent(done, total);
        if (lastPosted.exchange(percent) == percent)
            return;
        // The dialog as context: a call still queued when it is gone is dropped.
        QMetaObject::invokeMethod(
            &dialog, [&dialog, percent] { dialog.setValue(percent); }, Qt::QueuedConnection);
    };
    std::unique_ptr<QThread> thread(QThread::create([&] { result = job(cancel, progress); }));
    {
        KeepOpen keepOpen(&dialog, true);
        runThread(thread.get(), false);
    }
    thread.reset();
    dialog.setValue(100);
    dialog.close();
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
    QProgressDialog dialog(label, QString(), 0, 0, parent);
    dialog.setCancelButton(nullptr);
    dialog.setWindowTitle(windowTitle);
    dialog.setMinimumDuration(0);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.show();

    std::unique_ptr<QThread> thread(QThread::create(job));
    {
        KeepOpen keepOpen(&dialog, false);
        runThread(thread.get(), true);
    }
    thread.reset();
    dialog.close();
}
