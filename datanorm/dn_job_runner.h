#pragma once

// Long DATANORM work on a worker thread behind a window-modal progress dialog: the window keeps
// repainting in a local event loop, the user may cancel, and the result comes back when the
// thread has ended.

#include "datanorm/dn_import_job.h"

#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <functional>

class QWidget;

// A job of the runner: runs on the worker thread, reads the cancel flag where it can stop,
// reports (done, total) and never touches a widget.
using DnJob = std::function<DnResult(const std::atomic_bool &cancel, const DnProgressCallback &progress)>;

// done × 100 / total, at most 99 while running; 100 when the total is unknown.
int dnProgressPercent(qint64 done, qint64 total);

// Preview (import false) or import of the options' delivery; blocks while events keep running.
DnResult executeDnJob(QWidget *parent, const DnOptions &options, bool import);

// The runner itself with any job: the dialog has the given title and label, "Abbrechen" sets the
// cancel flag and the dialog stays until the job has returned.
DnResult runDnJobWithProgress(QWidget *parent, const QString &windowTitle, const QString &label,
                              const DnJob &job);

// A job that cannot be stopped and reports no progress, behind a busy dialog without cancel.
void runDnBusyJob(QWidget *parent, const QString &windowTitle, const QString &label,
                  const std::function<void()> &job);

// runDnBusyJob with a connection of its own to db's file for the job (the program's pragmas, a
// longer busy timeout); a database without a file runs the job on db itself, without the window.
void runDnBusyJobOnDatabase(QWidget *parent, QSqlDatabase db, const QString &windowTitle,
                            const QString &label, const std::function<void(QSqlDatabase worker)> &job);
