// Termination signals (SIGTERM, SIGINT, SIGHUP) kept in one record for the process while its video runs:
// the window layer turns each into a close request, a start-up box ends on one, and a start that fails
// ends as the one that came, whenever it came.
#include <signal.h>

#include <atomic>
#include <iterator>

#include <SDL2/SDL.h>

#include "win32/user.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the handler on whichever thread takes the signal: lock-free, so safe there.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> g_first{0};  // the first termination signal caught; 0: none
std::atomic<int> g_count{0};  // how many were caught
int g_passedOn = 0;           // how many NewTerminationSignal has answered for

// What each signal's action was before ours went in.
struct sigaction g_before[std::size(kSignals)];

void OnTerminationSignal(int signal) {
    int none = 0;
    g_first.compare_exchange_strong(none, signal);
    g_count.fetch_add(1);
}

bool OursIn(int signal) {
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
           current.sa_handler == OnTerminationSignal;
}

}  // namespace

namespace win32 {

void CatchTerminationSignals() {
    if (SDL_GetHintBoolean(SDL_HINT_NO_SIGNAL_HANDLERS, SDL_FALSE)) return;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction current {};
        if (sigaction(kSignals[i], nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
            current.sa_handler != SIG_DFL)
            continue;
        struct sigaction ours {};
        ours.sa_handler = OnTerminationSignal;
        ours.sa_flags = SA_RESTART;
        sigemptyset(&ours.sa_mask);
        g_before[i] = current;
        sigaction(kSignals[i], &ours, nullptr);
    }
}

void LeaveTerminationSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i)
        if (OursIn(kSignals[i])) sigaction(kSignals[i], &g_before[i], nullptr);
}

int CaughtTerminationSignal() { return g_first.load(); }

bool NewTerminationSignal() {
    const int count = g_count.load();
    if (count == g_passedOn) return false;
    g_passedOn = count;
    return true;
}

void EndAsCaughtSignal() {
    // The actions go back first: a signal from here on ends the process by itself, and one that came
    // before is in the record.
    LeaveTerminationSignals();
    if (const int caught = CaughtTerminationSignal()) {
        signal(caught, SIG_DFL);
        raise(caught);
    }
}

}  // namespace win32
