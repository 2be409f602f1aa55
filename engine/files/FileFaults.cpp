// The thread's file-fault teller and the default: a line of log.txt.
#include "engine/files/FileFaults.h"

#include <cstdarg>

namespace {
thread_local IFileFaultTeller* t_teller = nullptr;
}  // namespace

CFileFaultScope::CFileFaultScope(IFileFaultTeller* teller) : previous_(t_teller) { t_teller = teller; }

CFileFaultScope::~CFileFaultScope() { t_teller = previous_; }

void TellFileFault(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string fault = FormatText(format, args);
    va_end(args);
    if (t_teller)
        t_teller->TellFileFault(fault);
    else
        CUSSingleton<CUSLogManager>::GetInstance()->Write("%s\n", fault.c_str());
}
