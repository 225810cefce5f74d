/*
 * Defines the test switches with their initial values and the setter for the write fault.
 */
#include "core/test_seams.h"

namespace TestSeams {

FileWriteFault fileWriteFault;
bool invoicePdfWriteFault = false;
QString restoreShellProgram;
std::function<void()> restoreQuitAction;
ToolTimeLimits mustangTimeLimits;
ToolTimeLimits kositTimeLimits;
ToolTimeLimits baufakturaTimeLimits;

void setFileWriteFault(qint64 acceptedBytes, int errorNumber)
{
    // The error number goes first, so a writer that sees the new limit also finds its error.
    fileWriteFault.errorNumber.store(errorNumber);
    fileWriteFault.acceptedBytes.store(acceptedBytes);
}

} // namespace TestSeams
