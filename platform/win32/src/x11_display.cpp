// The X11 side of the window layer (x11_display.h).
#include "x11_display.h"

#include <iconv.h>
#include <poll.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "win32/codepage.h"
#include "win32/user.h"

namespace {

// The X display of an SDL window, or null when the window is not on X11; the X window too, when asked.
Display* X11DisplayOf(SDL_Window* window, Window* xWindow = nullptr) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    if (xWindow) *xWindow = info.info.x11.window;
    return info.info.x11.display;
}

// Where the right half (GR) of compound text takes its characters from: each set's designation, and how
// many bytes of an EUC-JP character it leaves out (EUC-JP marks the kana and JIS X 0212 by a first byte).
struct RightHalf {
    const char* designation;
    size_t marked;
};
constexpr RightHalf kLatin1{"\x1b-A", 0};            // ISO 8859-1, where compound text starts
constexpr RightHalf kJisX0208{"\x1b$)B", 0};         // kanji and kana
constexpr RightHalf kJisX0201Kana{"\x1b)I", 1};      // half-width kana (EUC-JP 0x8E, then the code)
constexpr RightHalf kJisX0212{"\x1b$)D", 1};         // supplementary kanji (EUC-JP 0x8F, then the code)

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

X11Title X11TitleOf(std::string_view utf8) {
    X11Title title{false, {}};
    const RightHalf* right = &kLatin1;
    auto put = [&](const RightHalf& set, std::string_view bytes) {
        if (right != &set) {
            title.bytes += set.designation;
            title.compound = true;
            right = &set;
        }
        title.bytes += bytes.substr(set.marked);
    };
    iconv_t toEuc = iconv_open("EUC-JP-MS", "UTF-8");
    while (!utf8.empty()) {
        const size_t length = Utf8Length(utf8);
        const std::string_view character = utf8.substr(0, std::max<size_t>(length, 1));
        utf8.remove_prefix(character.size());
        const unsigned char lead = static_cast<unsigned char>(character[0]);
        // Left half: ASCII, with the two controls a title may hold.
        if (length == 1 && (lead == '\t' || lead == '\n' || (lead >= 0x20 && lead < 0x7F))) {
            title.bytes += character;
            continue;
        }
        const char32_t latin1 = length == 2 ? DecodeUtf8(character) : 0;
        if (latin1 >= 0xA0) {
            put(kLatin1, std::string(1, static_cast<char>(latin1)));
            continue;
        }
        char euc[4];
        char* in = const_cast<char*>(character.data());
        char* out = euc;
        size_t inLeft = character.size(), outLeft = sizeof euc;
        if (length > 1 && toEuc != reinterpret_cast<iconv_t>(-1) &&
            iconv(toEuc, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1)) {
            const std::string_view bytes(euc, out - euc);
            const unsigned char first = static_cast<unsigned char>(euc[0]);
            if (bytes.size() == 2 && first == 0x8E) {
                put(kJisX0201Kana, bytes);
                continue;
            }
            if (bytes.size() == 3 && first == 0x8F) {
                put(kJisX0212, bytes);
                continue;
            }
            if (bytes.size() == 2 && first >= 0xA1) {
                put(kJisX0208, bytes);
                continue;
            }
        }
        if (toEuc != reinterpret_cast<iconv_t>(-1)) iconv(toEuc, nullptr, nullptr, nullptr, nullptr);
        title.bytes += '?';
    }
    if (toEuc != reinterpret_cast<iconv_t>(-1)) iconv_close(toEuc);
    return title;
}

void SetWindowTitle(SDL_Window* window, const char* utf8) {
    SDL_SetWindowTitle(window, utf8);
    Window xWindow = 0;
    Display* display = X11DisplayOf(window, &xWindow);
    if (!display) return;
    const X11Title title = X11TitleOf(utf8);
    XTextProperty property;
    property.value = reinterpret_cast<unsigned char*>(const_cast<char*>(title.bytes.data()));
    property.encoding = title.compound ? XInternAtom(display, "COMPOUND_TEXT", False) : XA_STRING;
    property.format = 8;
    property.nitems = title.bytes.size();
    XSetWMName(display, xWindow, &property);
    XFlush(display);
}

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
    Window xWindow = 0;
    Display* display = X11DisplayOf(window, &xWindow);
    if (!display || event.xproperty.window != xWindow ||
        event.xproperty.atom != XInternAtom(display, "_NET_WM_STATE", True))
        return FullScreenState::kUnchanged;
    const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    for (unsigned long atom : Property(display, event.xproperty.window, "_NET_WM_STATE", XA_ATOM))
        if (fullScreen != None && atom == fullScreen) return FullScreenState::kOn;
    return FullScreenState::kOff;
}

void LiftFixedSize(SDL_Window* window) {
    Window xWindow = 0;
    Display* display = X11DisplayOf(window, &xWindow);
    if (!display) return;
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    long given = 0;
    XGetWMNormalHints(display, xWindow, hints, &given);
    hints->flags &= ~(PMinSize | PMaxSize);
    XSetWMNormalHints(display, xWindow, hints);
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
