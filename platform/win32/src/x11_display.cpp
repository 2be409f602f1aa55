// The X11 side of the window layer (x11_display.h).
#include "x11_display.h"

#include <iconv.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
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

std::atomic<win32::WindowReport> g_report{nullptr};

// Says a line on stderr and passes it to the program's receiver.
void Say(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    if (win32::WindowReport report = g_report) report((line + "\n").c_str());
}

// Whether something listens on the Unix socket of that name (in the abstract namespace when abstract).
bool Listens(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() + 2 > sizeof address.sun_path) return true;
    std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    const bool refused = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 &&
                         (errno == ECONNREFUSED || errno == ENOENT);
    close(fd);
    return !refused;
}

// The display of the program's windows, whose connection breaking the program outlives, and what it
// calls then.
std::atomic<Display*> g_kept{nullptr};
std::atomic<void (*)()> g_lost{nullptr};
// While SDL's video starts; and the handler of broken connections that was there before ours.
std::atomic<bool> g_videoStarting{false};
XIOErrorHandler g_otherBroken = nullptr;

// Xlib calls this when a display connection breaks, and then the display's exit handler. On the display
// of the program's windows that handler keeps the process: this one says so and lets the program end in
// order. Any other connection of SDL's has Xlib's own exit handler, which ends the process with status 1
// as this returns (or as the termination signal that came first): before there is a window (SDL starting,
// or started with no window yet) there is nothing of the game's to keep, and once there is one, the other
// connection SDL keeps seldom notices first. This says so first, so that the end is not a silent one.
// Another library's connection (a dialog toolkit's) goes to the handler it had.
int OnConnectionBroken(Display* display) {
    const std::string name = DisplayString(display);
    if (display == g_kept.load()) {
        Say("The display " + name + " went away: the game closes as if its window were closed.");
        if (void (*lost)() = g_lost.exchange(nullptr)) lost();
    } else if (g_kept.load()) {
        Say("The display " + name + " went away: the game ends at once.");
    } else if (g_videoStarting || SDL_WasInit(SDL_INIT_VIDEO)) {
        Say("The display " + name + " went away before the game's window opened: the game cannot start.");
        // Xlib ends the process with status 1 next, unless a termination signal came first: it ends as that.
        win32::EndAsCaughtSignal();
    } else if (g_otherBroken) {
        return g_otherBroken(display);
    }
    return 0;
}

// Returning leaves the process running and the connection dead: Xlib's later calls on it do nothing.
void KeepProcess(Display*, void*) {}

// Puts OnConnectionBroken in place (once more, should another library have put its own since), keeping
// what was there before.
void CatchBroken() {
    if (XIOErrorHandler previous = XSetIOErrorHandler(OnConnectionBroken); previous != OnConnectionBroken)
        g_otherBroken = previous;
}

// The program's X windows, and whether another program has destroyed each.
struct WatchedWindow {
    Window id;
    bool gone;
};
std::mutex g_windowLock;
std::vector<WatchedWindow> g_windows;
XErrorHandler g_otherErrors = nullptr;

// Marks the program's window gone; false when the id is none of the program's windows.
bool MarkGone(XID id) {
    std::lock_guard<std::mutex> lock(g_windowLock);
    for (WatchedWindow& window : g_windows)
        if (window.id == id) {
            window.gone = true;
            return true;
        }
    return false;
}

bool AnyGone() {
    std::lock_guard<std::mutex> lock(g_windowLock);
    for (const WatchedWindow& window : g_windows)
        if (window.gone) return true;
    return false;
}

// Xlib calls this for each error the server reports. A request on one of the program's windows after
// another program destroyed it fails as naming no window or drawable: the window is marked gone, to be
// closed, and the error passes (Xlib's own handler would end the process). So does such a failure on any
// other id once a window is gone: SDL asks for a gone window's parent and goes on with what the failed
// question left unset (taking in a move of the window, for one). Every other error goes to the handler
// that was there before.
int OnRequestFailed(Display* display, XErrorEvent* error) {
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) &&
        (MarkGone(error->resourceid) || AnyGone()))
        return 0;
    return g_otherErrors ? g_otherErrors(display, error) : 0;
}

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

void CatchUpWithDisplay(SDL_Window* window) {
    Display* display = X11DisplayOf(window);
    if (!display) return;
    XSync(display, False);
    SDL_PumpEvents();
}

void CatchBrokenConnections(bool starting) {
    g_videoStarting = starting;
    CatchBroken();
}

void SetWindowReport(WindowReport report) { g_report = report; }

void Report(const std::string& line) {
    if (WindowReport report = g_report)
        report((line + "\n").c_str());
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

bool LocalDisplayGone(std::string_view name) {
    if (name.starts_with("unix:")) name.remove_prefix(4);
    if (!name.starts_with(':')) return false;
    name.remove_prefix(1);
    const std::string_view number = name.substr(0, name.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) return false;
    const std::string socket = "/tmp/.X11-unix/X" + std::string(number);
    return !Listens(socket, true) && !Listens(socket, false);
}

void WatchDisplay(SDL_Window* window, void (*lost)()) {
    Window xWindow = 0;
    Display* display = X11DisplayOf(window, &xWindow);
    if (!display) return;
    g_lost = lost;
    CatchBroken();
    XSetIOErrorExitHandler(display, KeepProcess, nullptr);
    g_kept = display;
    {
        std::lock_guard<std::mutex> lock(g_windowLock);
        g_windows.push_back({xWindow, false});
    }
    // SDL puts its own handler back as its video shuts down, and in again as it starts.
    if (XErrorHandler previous = XSetErrorHandler(OnRequestFailed); previous != OnRequestFailed)
        g_otherErrors = previous;
}

bool WindowGone(SDL_Window* window) {
    Window xWindow = 0;
    if (!X11DisplayOf(window, &xWindow)) return false;
    std::lock_guard<std::mutex> lock(g_windowLock);
    for (const WatchedWindow& watched : g_windows)
        if (watched.id == xWindow) return watched.gone;
    return false;
}

void DestroyWindowUnlessGone(SDL_Window* window) {
    Window xWindow = 0;
    Display* display = X11DisplayOf(window, &xWindow);
    if (!display) {
        SDL_DestroyWindow(window);
        return;
    }
    // Under the grab no other program's request runs: the window found here is the window SDL destroys.
    XGrabServer(display);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, xWindow, &attributes))
        SDL_DestroyWindow(window);
    else
        MarkGone(xWindow);
    XUngrabServer(display);
    XFlush(display);
}

void NoteDestroyedWindow(const SDL_SysWMmsg& message) {
    if (message.subsystem == SDL_SYSWM_X11 && message.msg.x11.event.type == DestroyNotify)
        MarkGone(message.msg.x11.event.xdestroywindow.window);
}

void ReportWindowGone() {
    Say("The game's window was destroyed by another program: the game closes as if it were closed.");
}

}  // namespace win32
