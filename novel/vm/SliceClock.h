// How long one run of scenario code or of a script may go on before the frame gets control back, and
// the check such a run makes as it goes: its time is up, or the player asked to close the game.
#pragma once
#include <windows.h>

class CSliceClock {
public:
    // One frame's slice of scenario code: past this it gives the frame back and goes on in the next
    // frame, so that slow instructions never make the game stop answering (scripts have their own,
    // shorter slice).
    static constexpr DWORD kSliceMs = 1000;
    // How often a run looks for a close request (looking pumps the window system).
    static constexpr DWORD kCloseCheckMs = 50;

    // Why a run should stop (ShouldStop returns these very pointers).
    static constexpr const char* kRanTooLong = "it ran too long";
    static constexpr const char* kClosing = "the game is closing";

    explicit CSliceClock(DWORD limitMs = kSliceMs) : start_(timeGetTime()), lastCheck_(start_), limit_(limitMs) {}

    // Null while the run may go on; else why it should stop: kRanTooLong, or kClosing (a close request
    // or a quit waits in the message queue, where it stays for the frame).
    const char* ShouldStop() {
        const DWORD now = timeGetTime();
        if (now - start_ >= limit_) return kRanTooLong;
        if (now - lastCheck_ < kCloseCheckMs) return nullptr;
        lastCheck_ = now;
        MSG msg;
        if (PeekMessageA(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE) &&
            (msg.message == WM_CLOSE || msg.message == WM_QUIT))
            return kClosing;
        return nullptr;
    }
    // Milliseconds since the clock started.
    DWORD Elapsed() const { return timeGetTime() - start_; }

private:
    DWORD start_;
    DWORD lastCheck_;
    DWORD limit_;
};
