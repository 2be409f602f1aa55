// The X11 side of the window layer: a look at the display connection without reading it, and whether a
// window manager is there to make windows full screen. Kept apart from the window code because Xlib's
// header defines names (Bool, Status, None) that clash with ours.
#include "x11_display.h"

#include <poll.h>

#include <vector>

#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>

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

}  // namespace win32
