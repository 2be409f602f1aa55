// The clocks: winmm's millisecond clock and Sleep on the monotonic clock, replaceable by a test clock, and
// kernel32's processor time of the current thread.
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <cstdint>

#include "win32/kernel.h"
#include "win32/winmm.h"

namespace {
std::atomic<win32::hooks::ClockFn> g_clock{nullptr};
std::atomic<win32::hooks::SleepFn> g_sleep{nullptr};
}  // namespace

DWORD timeGetTime() {
    if (auto clock = g_clock.load()) return clock();
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    unsigned long long ms = static_cast<unsigned long long>(ts.tv_sec) * 1000ULL + ts.tv_nsec / 1000000;
    return static_cast<DWORD>(ms);  // Wraps at 2^32 like the original.
}

// Linux timers already have sub-millisecond resolution; the calls only report success.
MMRESULT timeBeginPeriod(UINT) { return TIMERR_NOERROR; }
MMRESULT timeEndPeriod(UINT) { return TIMERR_NOERROR; }

void Sleep(DWORD milliseconds) {
    if (auto sleep = g_sleep.load()) {
        sleep(milliseconds);
        return;
    }
    timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

// The pseudo-handle, which names whichever thread uses it.
HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }

static FILETIME ToFileTime(const timeval& time) {
    const std::uint64_t units = static_cast<std::uint64_t>(time.tv_sec) * 10000000u + time.tv_usec * 10u;
    return FILETIME{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
}

BOOL GetThreadTimes(HANDLE thread, LPFILETIME creation, LPFILETIME exit, LPFILETIME kernel, LPFILETIME user) {
    rusage usage;
    if (thread != GetCurrentThread() || getrusage(RUSAGE_THREAD, &usage) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (creation) *creation = FILETIME{0, 0};
    if (exit) *exit = FILETIME{0, 0};
    if (kernel) *kernel = ToFileTime(usage.ru_stime);
    if (user) *user = ToFileTime(usage.ru_utime);
    return TRUE;
}

namespace win32::hooks {
void SetClock(ClockFn clock, SleepFn sleep) {
    g_clock = clock;
    g_sleep = sleep;
}
}  // namespace win32::hooks
