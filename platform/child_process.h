#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs a helper program with an argument list (never through a shell) and bounded waits.
// Blocking: callers on the GUI thread run it on a worker thread.

struct ChildProcessLimits
{
    int startMs = 10000;
    int finishMs = 120000;
    int killWaitMs = 30000; // after a time-out: how long to wait for the killed process
};

struct ChildProcessResult
{
    enum Outcome {
        Finished,   // ended by itself with a normal exit; see exitCode
        NotStarted, // not found, not executable, or not started within the limit
        TimedOut,   // still running at the limit; it was killed
        Crashed
    };
    Outcome outcome = NotStarted;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    QString errorString; // the process object's own description when it did not start

    bool succeeded() const { return outcome == Finished && exitCode == 0; }
};

ChildProcessResult runChildProcess(const QString &program, const QStringList &arguments,
                                   const ChildProcessLimits &limits = ChildProcessLimits());
