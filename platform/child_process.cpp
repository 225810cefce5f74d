#include "platform/child_process.h"

#include <QProcess>

ChildProcessResult runChildProcess(const QString &program, const QStringList &arguments,
                                   const ChildProcessLimits &limits)
{
    ChildProcessResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // Nothing is ever written to the helper; a closed input keeps it from waiting for a keyboard.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(limits.startMs)) {
        result.errorString = process.errorString();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(limits.killWaitMs);
        }
        return result;
    }
    // waitForFinished() is false for a process that has already ended, which is no time-out.
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(limits.finishMs) &&
        process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(limits.killWaitMs);
        result.outcome = ChildProcessResult::TimedOut;
        result.standardOutput = process.readAllStandardOutput();
        result.standardError = process.readAllStandardError();
        return result;
    }
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    if (process.exitStatus() == QProcess::CrashExit) {
        result.outcome = ChildProcessResult::Crashed;
        return result;
    }
    result.outcome = ChildProcessResult::Finished;
    result.exitCode = process.exitCode();
    return result;
}
