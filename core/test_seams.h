#pragma once

// The switches tests set in shipped code, in one place: each reaches a failure that a real run meets
// only by chance (a full disk, a shell that does not start, a tool that hangs). Shipped code only
// reads them; unset, each leaves the program as it ships. The subsystems turn these plain values
// into their own records.

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <functional>

namespace TestSeams {

// Every file written through core/file_write.h while acceptedBytes is 0 or more takes only that many
// bytes: the write that crosses the limit is short and the next one fails with errorNumber, as a
// full disk does. Atomic, because worker threads write files too.
struct FileWriteFault
{
    std::atomic<qint64> acceptedBytes{-1};
    std::atomic<int> errorNumber{ENOSPC};
};
extern FileWriteFault fileWriteFault;
// Sets both in the order a writer on another thread reads them. Negative acceptedBytes: off.
void setFileWriteFault(qint64 acceptedBytes, int errorNumber = ENOSPC);

// The invoice PDF (output/invoice_pdf.h) is drawn, then its file is dropped instead of stored.
extern bool invoicePdfWriteFault;

// The shell that runs the restore script (backup/backup_restore.h); empty: "/bin/sh".
extern QString restoreShellProgram;

// Runs instead of closing every window once the restore script has started
// (backup/ui/restore_quit.h), so a test process outlives it. Empty: windows close, the loop quits.
extern std::function<void()> restoreQuitAction;

// Time limits of a helper program's run in milliseconds; 0 keeps the program's own value.
struct ToolTimeLimits
{
    int startMs = 0;
    int finishMs = 0;
    int afterKillMs = 0; // how long a killed run is waited for

    // These values where set, else the program's own.
    ToolTimeLimits appliedTo(const ToolTimeLimits &own) const
    {
        return {startMs > 0 ? startMs : own.startMs, finishMs > 0 ? finishMs : own.finishMs,
                afterKillMs > 0 ? afterKillMs : own.afterKillMs};
    }
};
extern ToolTimeLimits mustangTimeLimits;    // einvoice/mustang_cli.h
extern ToolTimeLimits kositTimeLimits;      // einvoice/kosit_validator.h
extern ToolTimeLimits baufakturaTimeLimits; // the mdbtools runs of imports/baufaktura_reader.h

} // namespace TestSeams
