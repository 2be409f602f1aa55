// The X11 side of the window layer (x11_display.h).
#include "x11_display.h"

#include <poll.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "win32/user.h"

namespace {

// The X display of an SDL window, or null when the window is not on X11.
Display* X11DisplayOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

// The values of a window's property of the given type (32-bit items); empty when it has none.
std::vector<unsigned long> Property(Display* display, Window window, const char* name, Atom type) {
    std::vector<unsigned long> values;
    Atom property = XInternAtom(display, name, True);
    Atom actualType;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (property != None &&
        XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format, &count, &after,
                           &data) == Success &&
        actualType == type && format == 32 && data) {
        const unsigned long* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data) XFree(data);
    return values;
}

bool IsChildOf(Display* display, Window parent, Window child) {
    Window root, parentOut, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i) found = children[i] == child;
    if (children) XFree(children);
    return found;
}

std::atomic<void (*)()> g_lost{nullptr};

// Xlib calls this when a display connection breaks, and then the display's exit handler, which would end
// the process: this one says so and lets the program end in order.
int OnConnectionBroken(Display* display) {
    std::fprintf(stderr, "The display %s went away: the game closes as if its window were closed.\n",
                 DisplayString(display));
    if (void (*lost)() = g_lost.exchange(nullptr)) lost();
    return 0;
}

// Returning leaves the process running and the connection dead: Xlib's later calls on it do nothing.
void KeepProcess(Display*, void*) {}

}  // namespace

namespace win32 {

bool WindowManagerMakesFullScreen(SDL_Window* window) {
    Display* display = X11DisplayOf(window);
    if (!display) return true;
    const Window root = DefaultRootWindow(display);
    // A window manager names a window of its own on the root window; one that has ended may leave the
    // name behind, but its window is gone from the root's children.
    std::vector<unsigned long> check = Property(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.empty() || !IsChildOf(display, root, check[0])) return false;
    Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    for (unsigned long atom : Property(display, root, "_NET_SUPPORTED", XA_ATOM))
        if (fullScreen != None && atom == fullScreen) return true;
    return false;
}

bool DisplayMayHaveEvents(SDL_Window* window) {
    Display* display = X11DisplayOf(window);
    if (!display) return true;
    // Replies that SDL waited for may have brought events along into Xlib's queue.
    if (XEventsQueued(display, QueuedAlready) > 0) return true;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    return poll(&connection, 1, 0) != 0;
}

FullScreenState WindowManagerFullScreen(SDL_Window* window, const SDL_SysWMmsg& message) {
    if (message.subsystem != SDL_SYSWM_X11 || message.msg.x11.event.type != PropertyNotify)
        return FullScreenState::kUnchanged;
    const XEvent& event = message.msg.x11.event;
    Display* display = X11DisplayOf(window);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!display || !SDL_GetWindowWMInfo(window, &info) ||
        event.xproperty.window != info.info.x11.window ||
        event.xproperty.atom != XInternAtom(display, "_NET_WM_STATE", True))
        return FullScreenState::kUnchanged;
    const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    for (unsigned long atom : Property(display, event.xproperty.window, "_NET_WM_STATE", XA_ATOM))
        if (fullScreen != None && atom == fullScreen) return FullScreenState::kOn;
    return FullScreenState::kOff;
}

void LiftFixedSize(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    Display* display = X11DisplayOf(window);
    if (!display || !SDL_GetWindowWMInfo(window, &info)) return;
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    long given = 0;
    XGetWMNormalHints(display, info.info.x11.window, hints, &given);
    hints->flags &= ~(PMinSize | PMaxSize);
    XSetWMNormalHints(display, info.info.x11.window, hints);
    XFree(hints);
    XFlush(display);
}

void WatchDisplay(SDL_Window* window, void (*lost)()) {
    Display* display = X11DisplayOf(window);
    if (!display) return;
    g_lost = lost;
    XSetIOErrorHandler(OnConnectionBroken);
    XSetIOErrorExitHandler(display, KeepProcess, nullptr);
}

}  // namespace win32
