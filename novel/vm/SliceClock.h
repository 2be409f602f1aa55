// How long one run of scenario code may go on before the frame gets control back, and the check for a
// close request that such a run, or a script's, makes as it goes.
#pragma once
#include <windows.h>

// Looks for a close request at most every kCloseCheckMs: looking pumps the window system.
class CCloseCheck {
public:
    static constexpr DWORD kCloseCheckMs = 50;

    explicit CCloseCheck(DWORD now = timeGetTime()) : lastCheck_(now) {}
    // True when a close request or a quit waits in the message queue (where it stays for the frame);
    // now is the clock's time.
    bool Requested(DWORD now) {
        if (now - lastCheck_ < kCloseCheckMs) return false;
        lastCheck_ = now;
        MSG msg;
        return PeekMessageA(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE) &&
               (msg.message == WM_CLOSE || msg.message == WM_QUIT);
    }
    // Whether a close request waits: looked for as Requested does (at once when lookNow), the last look's
    // answer holding between looks.
    bool Waits(DWORD now, bool lookNow = false) {
        if (lookNow) lastCheck_ = now - kCloseCheckMs;
        if (now - lastCheck_ >= kCloseCheckMs) waits_ = Requested(now);
        return waits_;
    }

private:
    DWORD lastCheck_;
    bool waits_ = false;
};

class CSliceClock {
public:
    // One frame's slice of scenario code: past this it gives the frame back and goes on in the next
    // frame, so that slow instructions never make the game stop answering.
    static constexpr DWORD kSliceMs = 1000;

    explicit CSliceClock(DWORD limitMs = kSliceMs) : start_(timeGetTime()), limit_(limitMs), close_(start_) {}

    // True once the slice is over or the player asked to close the game.
    bool ShouldStop() {
        const DWORD now = timeGetTime();
        return now - start_ >= limit_ || close_.Requested(now);
    }

private:
    DWORD start_;
    DWORD limit_;
    CCloseCheck close_;
};
