// Keyboard, mouse and joystick devices. Keyboard and mouse state is kept from the SDL events of the
// cooperative window (the message pump hands every event to the devices before it becomes a
// message), so injected events count exactly as real ones; joysticks read SDL's joystick state.
// Every kind latches presses until the next state read, so no press is lost between two reads; the
// keyboard latches the modifiers held at a key's press with it.
#include "devices.h"

#include <cstring>

#include "keymap.h"

namespace dinput {

namespace {

constexpr BYTE kModifiers[] = {DIK_LCONTROL, DIK_RCONTROL, DIK_LSHIFT, DIK_RSHIFT,
                               DIK_LMENU,    DIK_RMENU,    DIK_LWIN,   DIK_RWIN};

}  // namespace

// The constructor registers Observe with the message pump's event observers; stateSize_ is the
// only buffer size that SetDataFormat and GetDeviceState accept.
Device::Device(DWORD stateSize) : stateSize_(stateSize) { observer_ = win32::AddEventObserver(&Device::Observe, this); }

// Removing the observer first means the pump no longer calls Observe with this device once it is
// deleted.
Device::~Device() { win32::RemoveEventObserver(observer_); }

HRESULT Device::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // IUnknown is the only identifier answered; every other IID gets E_NOINTERFACE with the out
    // pointer set to null.
    if (!(riid == IID_IUnknown)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IUnknown*>(this);
    return S_OK;
}

ULONG Device::AddRef() { return ++refs_; }

// refs_ starts at 1, so the creator's reference is the first one, and the last Release deletes the
// device.
ULONG Device::Release() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT Device::SetDataFormat(LPCDIDATAFORMAT format) {
    std::lock_guard<std::mutex> lock(lock_);
    if (acquired_) return DIERR_ACQUIRED;
    // The format is judged only by dwDataSize matching the state size, for example 256 bytes for
    // the keyboard; nothing else in it is read.
    if (!format || format->dwDataSize != stateSize_) return DIERR_INVALIDPARAM;
    formatSet_ = true;
    return DI_OK;
}

HRESULT Device::SetCooperativeLevel(HWND hwnd, DWORD flags) {
    bool exclusive = flags & DISCL_EXCLUSIVE, nonExclusive = flags & DISCL_NONEXCLUSIVE;
    bool foreground = flags & DISCL_FOREGROUND, background = flags & DISCL_BACKGROUND;
    // Exactly one of each pair must be set: DISCL_NONEXCLUSIVE|DISCL_FOREGROUND passes, while both
    // or neither of a pair fails.
    if (exclusive == nonExclusive || foreground == background) return DIERR_INVALIDPARAM;
    SDL_Window* window = win32::SdlWindowOf(hwnd);
    // An HWND without an SDL window is rejected before the lock is taken, and the earlier settings
    // stay as they were.
    if (!window) return DIERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(lock_);
    coopFlags_ = flags;
    // Until this nonzero window ID is set, ForOurWindow matches nothing, so the device sees no
    // events.
    windowId_ = SDL_GetWindowID(window);
    return DI_OK;
}

// The base class accepts no property; Joystick overrides this for axis ranges.
HRESULT Device::SetProperty(REFGUID, LPCDIPROPHEADER) { return DIERR_INVALIDPARAM; }

HRESULT Device::Acquire() {
    std::lock_guard<std::mutex> lock(lock_);
    if (!formatSet_) return DIERR_INVALIDPARAM;
    if (acquired_) return DI_NOEFFECT;
    // A foreground device can only be acquired while its window has the focus.
    if ((coopFlags_ & DISCL_FOREGROUND) && !focused_) {
        // The window may have had the focus before this device watched its events.
        SDL_Window* focus = SDL_GetKeyboardFocus();
        focused_ = focus && SDL_GetWindowID(focus) == windowId_;
        if (!focused_) return DIERR_OTHERAPPHASPRIO;
    }
    acquired_ = true;
    // Clearing lost_ keeps an old loss from being reported after the device is acquired again.
    lost_ = false;
    OnAcquire();
    return DI_OK;
}

HRESULT Device::Unacquire() {
    std::lock_guard<std::mutex> lock(lock_);
    // Unacquire leaves lost_ alone, so the next read reports DIERR_NOTACQUIRED, not
    // DIERR_INPUTLOST.
    if (!acquired_) return DI_NOEFFECT;
    acquired_ = false;
    return DI_OK;
}

HRESULT Device::Poll() {
    std::lock_guard<std::mutex> lock(lock_);
    // Keyboard and mouse state is driven by events, so Poll has nothing to do beyond checking
    // acquisition.
    return acquired_ ? DI_NOEFFECT : DIERR_NOTACQUIRED;
}

HRESULT Device::GetDeviceState(DWORD size, LPVOID data) {
    std::lock_guard<std::mutex> lock(lock_);
    if (!acquired_) {
        // A loss is reported once: the first read after focus loss gets DIERR_INPUTLOST, and later
        // reads get DIERR_NOTACQUIRED.
        HRESULT why = lost_ ? DIERR_INPUTLOST : DIERR_NOTACQUIRED;
        lost_ = false;
        return why;
    }
    // The size is checked only after acquisition, so an unacquired device reports that state even
    // when the arguments are bad.
    if (!data || size != stateSize_) return DIERR_INVALIDPARAM;
    FillState(data);
    return DI_OK;
}

void Device::Observe(const SDL_Event& event, void* self) {
    Device* device = static_cast<Device*>(self);
    // Holding the device lock keeps an event from interleaving with an API call that holds the
    // same lock.
    std::lock_guard<std::mutex> lock(device->lock_);
    // Window events for the cooperative window stop here and never reach OnEvent.
    if (event.type == SDL_WINDOWEVENT && device->ForOurWindow(event.window.windowID)) {
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) device->focused_ = true;
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            device->focused_ = false;
            // Held input is dropped whenever the focus is lost; only an acquired foreground device
            // also loses its acquisition.
            device->OnFocusLost();
            if (device->acquired_ && (device->coopFlags_ & DISCL_FOREGROUND)) {
                device->acquired_ = false;
                device->lost_ = true;
            }
        }
        return;
    }
    device->OnEvent(event);
}

Keyboard::Keyboard() : Device(sizeof keys_) {}

void Keyboard::FillState(void* data) {
    BYTE* state = static_cast<BYTE*>(data);
    // The held keys are copied, then latched presses are ORed in. A key pressed and released
    // between two reads reads 0x80 once, then 0 on the next read.
    std::memcpy(state, keys_, sizeof keys_);
    pressed_.TakeInto(state);
}

void Keyboard::OnEvent(const SDL_Event& event) {
    if ((event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) || !ForOurWindow(event.key.windowID)) return;
    BYTE dik = DikOfScancode(event.key.keysym.scancode);
    // A scancode with no DIK code (0) is ignored.
    if (!dik) return;
    // Held keys are tracked even while the device is not acquired, so the state is right at the
    // moment of acquisition.
    keys_[dik] = event.type == SDL_KEYDOWN ? 0x80 : 0;
    // The window system's repeats of a held key are no new press: a key released after a repeat, before
    // the next read, reads as up there.
    if (event.type != SDL_KEYDOWN || event.key.repeat) return;
    pressed_.Note(dik);
    // A modifier down when a key is pressed reads down with that key at the next read, even when it is
    // let go before it: a combination tapped quickly (the modifier read down, then the key pressed and
    // both released within a frame) still reads as the combination.
    for (BYTE modifier : kModifiers)
        if (keys_[modifier]) pressed_.Note(modifier);
}

void Keyboard::OnFocusLost() {
    std::memset(keys_, 0, sizeof keys_);
    pressed_.Clear();
}

Mouse::Mouse() : Device(sizeof(DIMOUSESTATE)) {}

// Motion is only summed while acquired, so this drops deltas left from an earlier acquisition that
// were never read.
void Mouse::OnAcquire() { dx_ = dy_ = wheel_ = 0; }

void Mouse::FillState(void* data) {
    // The deltas are those since the last read, and then they are zeroed: motion events with xrel
    // 3 and -1 read as lX 2, and the next read gives 0.
    DIMOUSESTATE state{dx_, dy_, wheel_, {}};
    std::memcpy(state.rgbButtons, buttons_, sizeof buttons_);
    pressed_.TakeInto(state.rgbButtons);
    std::memcpy(data, &state, sizeof state);
    dx_ = dy_ = wheel_ = 0;
}

void Mouse::OnEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEMOTION:
            // Motion and wheel count only while acquired, but buttons are tracked always so their
            // held state stays correct.
            if (!ForOurWindow(event.motion.windowID) || !acquired_) return;
            dx_ += event.motion.xrel;
            dy_ += event.motion.yrel;
            break;
        case SDL_MOUSEWHEEL: {
            if (!ForOurWindow(event.wheel.windowID) || !acquired_) return;
            int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            // A flipped wheel is negated, and each notch counts WHEEL_DELTA (120), so two notches
            // away from the user read as lZ 240.
            wheel_ += notches * WHEEL_DELTA;
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (!ForOurWindow(event.button.windowID)) return;
            int index = -1;
            switch (event.button.button) {
                case SDL_BUTTON_LEFT: index = 0; break;
                case SDL_BUTTON_RIGHT: index = 1; break;
                case SDL_BUTTON_MIDDLE: index = 2; break;
                case SDL_BUTTON_X1: index = 3; break;
                // Buttons past X1 are ignored; the index matches rgbButtons and the numbering the
                // hooks use.
                default: return;
            }
            buttons_[index] = event.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
            // Only a press is latched; a release shows through buttons_ alone.
            if (event.type == SDL_MOUSEBUTTONDOWN) pressed_.Note(static_cast<size_t>(index));
            break;
        }
        default: break;
    }
}

void Mouse::OnFocusLost() {
    std::memset(buttons_, 0, sizeof buttons_);
    pressed_.Clear();
}

Joystick::Joystick(int deviceIndex) : Device(sizeof(DIJOYSTATE)) {
    // DirectInput's default axis range.
    for (int i = 0; i < 6; ++i) {
        rangeMin_[i] = 0;
        rangeMax_[i] = 65535;
    }
    // SDL counts subsystem initialisations, so a failed open quits once here to balance it; a
    // successful one is balanced by the destructor.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0) {
        joystick_ = SDL_JoystickOpen(deviceIndex);
        if (!joystick_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    // After a failed open, joystick_ stays null: IsOpen reports false, no watch is added, and the
    // destructor does nothing.
    if (!joystick_) return;
    instance_ = SDL_JoystickInstanceID(joystick_);
    SDL_AddEventWatch(&Joystick::WatchButtons, this);
}

Joystick::~Joystick() {
    if (!joystick_) return;
    // The watch is removed before the close, so WatchButtons is never called for a destroyed
    // joystick.
    SDL_DelEventWatch(&Joystick::WatchButtons, this);
    SDL_JoystickClose(joystick_);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

HRESULT Joystick::SetProperty(REFGUID property, LPCDIPROPHEADER header) {
    // The property is compared by address, so only a reference to the DIPROP_RANGE object itself
    // matches.
    if (&property != &DIPROP_RANGE || !header || header->dwSize != sizeof(DIPROPRANGE) ||
        header->dwHeaderSize != sizeof(DIPROPHEADER))
        return DIERR_INVALIDPARAM;
    const DIPROPRANGE* range = reinterpret_cast<const DIPROPRANGE*>(header);
    if (range->lMin >= range->lMax) return DIERR_INVALIDPARAM;
    int first = 0, last = 5;
    if (header->dwHow == DIPH_BYOFFSET) {
        // Axis offsets are 4 bytes apart from lX up to DIJOFS_RZ; offset 8 selects index 2, lZ.
        if (header->dwObj % 4 != 0 || header->dwObj > DIJOFS_RZ) return DIERR_INVALIDPARAM;
        first = last = static_cast<int>(header->dwObj / 4);
    } else if (header->dwHow != DIPH_DEVICE || header->dwObj != 0) {
        return DIERR_INVALIDPARAM;
    }
    // FillState reads the ranges under the same lock.
    std::lock_guard<std::mutex> lock(lock_);
    for (int i = first; i <= last; ++i) {
        rangeMin_[i] = range->lMin;
        rangeMax_[i] = range->lMax;
    }
    return DI_OK;
}

int Joystick::WatchButtons(void* self, SDL_Event* event) {
    auto* joystick = static_cast<Joystick*>(self);
    // No lock is taken here; the latch is atomic, and only button presses from this joystick's
    // instance are noted.
    if (event->type == SDL_JOYBUTTONDOWN && event->jbutton.which == joystick->instance_)
        joystick->pressed_.Note(event->jbutton.button);
    return 0;
}

HRESULT Joystick::Poll() {
    HRESULT hr = Device::Poll();
    if (hr == DIERR_NOTACQUIRED) return hr;
    // SDL_JoystickUpdate refreshes the state FillState reads and, through WatchButtons, latches
    // the presses seen in that update.
    SDL_JoystickUpdate();
    return DI_OK;
}

void Joystick::FillState(void* data) {
    DIJOYSTATE state{};
    LONG* axes[6] = {&state.lX, &state.lY, &state.lZ, &state.lRx, &state.lRy, &state.lRz};
    int axisCount = SDL_JoystickNumAxes(joystick_);
    for (int i = 0; i < 6; ++i) {
        // SDL gives -32768..32767; map it linearly onto the axis range.
        long long raw = i < axisCount ? SDL_JoystickGetAxis(joystick_, i) : 0;
        long long span = static_cast<long long>(rangeMax_[i]) - rangeMin_[i];
        *axes[i] = static_cast<LONG>(rangeMin_[i] + ((raw + 32768) * span + 32767) / 65535);
    }
    for (int i = 0; i < 4; ++i) {
        state.rgdwPOV[i] = 0xFFFFFFFFu;  // Centred.
        if (i >= SDL_JoystickNumHats(joystick_)) continue;
        static const struct {
            Uint8 hat;
            DWORD hundredths;
        } kDirections[] = {{SDL_HAT_UP, 0},         {SDL_HAT_RIGHTUP, 4500},   {SDL_HAT_RIGHT, 9000},
                           {SDL_HAT_RIGHTDOWN, 13500}, {SDL_HAT_DOWN, 18000},  {SDL_HAT_LEFTDOWN, 22500},
                           {SDL_HAT_LEFT, 27000},   {SDL_HAT_LEFTUP, 31500}};
        Uint8 hat = SDL_JoystickGetHat(joystick_, i);
        // The angle is in hundredths of a degree clockwise from up, so SDL_HAT_RIGHT gives 9000; a
        // centred hat matches no entry and keeps 0xFFFFFFFF.
        for (auto& d : kDirections)
            if (d.hat == hat) state.rgdwPOV[i] = d.hundredths;
    }
    int buttons = SDL_JoystickNumButtons(joystick_);
    // Only the first 32 buttons are read.
    for (int i = 0; i < 32 && i < buttons; ++i) state.rgbButtons[i] = SDL_JoystickGetButton(joystick_, i) ? 0x80 : 0;
    pressed_.TakeInto(state.rgbButtons);
    std::memcpy(data, &state, sizeof state);
}

}  // namespace dinput
