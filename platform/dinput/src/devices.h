// The device objects behind IDirectInputDevice8A: a common base that follows the cooperative
// window's SDL events (focus decides acquisition), and the keyboard, mouse and joystick kinds.
#pragma once
#include <SDL2/SDL.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <dinput.h>
#include <mutex>

namespace dinput {

// Keys or buttons (N of them) noted since the last read of a device's state. A read shows a key down while
// it is held and also when it was noted (pressed, or held as a modifier at another key's press) since the
// previous read, so a tap that begins and ends between two reads (shorter than a frame) reaches the game once. Lock-free: the joystick notes presses from inside
// SDL's joystick update.
template <size_t N>
class PressLatch {
public:
    void Note(size_t index) {
        if (index < N) words_[index / 64].fetch_or(uint64_t{1} << (index % 64));
    }
    // Sets the down bit of every noted press in state (N bytes) and forgets them.
    void TakeInto(BYTE* state) {
        for (size_t w = 0; w < kWords; ++w)
            for (uint64_t bits = words_[w].exchange(0); bits; bits &= bits - 1)
                state[w * 64 + static_cast<size_t>(__builtin_ctzll(bits))] |= 0x80;
    }
    void Clear() {
        for (auto& word : words_) word.store(0);
    }

private:
    static constexpr size_t kWords = (N + 63) / 64;
    std::atomic<uint64_t> words_[kWords] = {};
};

class Device : public IDirectInputDevice8A {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT SetDataFormat(LPCDIDATAFORMAT format) override;
    HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) override;
    HRESULT SetProperty(REFGUID property, LPCDIPROPHEADER header) override;
    HRESULT Acquire() override;
    HRESULT Unacquire() override;
    HRESULT Poll() override;
    HRESULT GetDeviceState(DWORD size, LPVOID data) override;

protected:
    explicit Device(DWORD stateSize);
    virtual ~Device();

    // With the lock held: reset what accumulates between polls, fill the state, take an event.
    virtual void OnAcquire() {}
    virtual void FillState(void* data) = 0;
    virtual void OnEvent(const SDL_Event&) {}
    // Input the window no longer sees once it loses the focus (held keys, buttons) is dropped.
    virtual void OnFocusLost() {}

    // True when the event belongs to the cooperative window.
    bool ForOurWindow(Uint32 windowId) const { return windowId_ != 0 && windowId == windowId_; }
    bool acquired_ = false;
    std::mutex lock_;

private:
    static void Observe(const SDL_Event& event, void* self);

    std::atomic<ULONG> refs_{1};
    const DWORD stateSize_;
    bool formatSet_ = false;
    DWORD coopFlags_ = 0;
    Uint32 windowId_ = 0;
    bool focused_ = true;  // A shown window starts in the foreground; focus events keep this current.
    bool lost_ = false;    // Acquisition was taken away; the next state read reports it once.
    int observer_ = 0;
};

class Keyboard final : public Device {
public:
    Keyboard();

private:
    void FillState(void* data) override;
    void OnEvent(const SDL_Event& event) override;
    void OnFocusLost() override;

    BYTE keys_[256] = {};
    PressLatch<256> pressed_;
};

class Mouse final : public Device {
public:
    Mouse();

private:
    void OnAcquire() override;
    void FillState(void* data) override;
    void OnEvent(const SDL_Event& event) override;
    void OnFocusLost() override;

    LONG dx_ = 0, dy_ = 0, wheel_ = 0;
    BYTE buttons_[4] = {};
    PressLatch<4> pressed_;
};

class Joystick final : public Device {
public:
    // Opens SDL joystick device index; IsOpen tells whether that worked.
    explicit Joystick(int deviceIndex);
    bool IsOpen() const { return joystick_ != nullptr; }
    HRESULT SetProperty(REFGUID property, LPCDIPROPHEADER header) override;
    HRESULT Poll() override;

private:
    ~Joystick() override;
    void OnAcquire() override { pressed_.Clear(); }
    void FillState(void* data) override;
    // SDL's event watch: runs as SDL_JoystickUpdate reports each button change, so a press released
    // again within the same update is still noted.
    static int WatchButtons(void* self, SDL_Event* event);

    SDL_Joystick* joystick_ = nullptr;
    SDL_JoystickID instance_ = -1;
    PressLatch<32> pressed_;
    LONG rangeMin_[6];
    LONG rangeMax_[6];
};

}  // namespace dinput
