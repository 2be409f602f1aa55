// Test helper: asks the X window whose title equals the last argument (ASCII, or UTF-8 as in "エラー")
// to close (WM_DELETE_WINDOW), as a window manager's close button does; with --full-screen, asks the
// window manager to make it full screen (_NET_WM_STATE_FULLSCREEN), as a desktop's full-screen key does.
// Exits 1 when no such window exists.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

// Whether the window's UTF-8 title (_NET_WM_NAME, as SDL sets it beside WM_NAME) equals title.
static bool HasUtf8Title(Display* d, Window w, const char* title) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* name = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &name) != Success)
        return false;
    bool match = name && format == 8 && std::strlen(title) == count && std::memcmp(name, title, count) == 0;
    if (name) XFree(name);
    return match;
}

static Window Find(Display* d, Window w, const char* title) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        bool match = std::strcmp(name, title) == 0;
        XFree(name);
        if (match) return w;
    }
    if (HasUtf8Title(d, w, title)) return w;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) found = Find(d, children[i], title);
        if (children) XFree(children);
    }
    return found;
}

int main(int argc, char** argv) {
    const bool fullScreen = argc == 3 && std::strcmp(argv[1], "--full-screen") == 0;
    if (argc != 2 && !fullScreen) {
        std::fprintf(stderr, "usage: xclose [--full-screen] TITLE\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 2;
    Window w = Find(d, DefaultRootWindow(d), argv[argc - 1]);
    if (!w) return 1;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.format = 32;
    if (fullScreen) {
        // Sent to the root window, where the window manager listens: toggle (2) the full-screen state, from
        // a pager or tool (source 2).
        e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
        e.xclient.data.l[0] = 2;
        e.xclient.data.l[1] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False));
        e.xclient.data.l[3] = 2;
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else {
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &e);
    }
    XFlush(d);
    XCloseDisplay(d);
    return 0;
}
