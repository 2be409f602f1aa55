// The thread's file-fault teller and the default: a line of log.txt.
#include "engine/files/FileFaults.h"

#include <cstdarg>

#include "engine/files/USFileArchiveSystem.h"

namespace {
thread_local IFileFaultTeller* t_teller = nullptr;
}  // namespace

CFileFaultScope::CFileFaultScope(IFileFaultTeller* teller) : previous_(t_teller) { t_teller = teller; }

CFileFaultScope::~CFileFaultScope() { t_teller = previous_; }

void TellFileFault(const char* format, ...) {
    // Once an archive has changed under the game, a file that cannot be read is the archive's doing, which
    // the log has named: the file is not blamed.
    if (USFileArchiveSystem::GetInstance()->HasChangedArchive()) return;
    va_list args;
    va_start(args, format);
    const std::string fault = FormatText(format, args);
    va_end(args);
    if (t_teller)
        t_teller->TellFileFault(fault);
    else
        CUSSingleton<CUSLogManager>::GetInstance()->Write("%s\n", fault.c_str());
}
