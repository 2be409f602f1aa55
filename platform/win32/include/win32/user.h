// user32 stand-in: window classes and windows over SDL2, the message queue with WM_* messages made
// from SDL events, cursor and system metrics. Message boxes are drawn by the GDI stand-in (win32/gdi.h).
#pragma once
#include <string>
#include <string_view>

#include "win32/types.h"

union SDL_Event;
struct SDL_Window;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

// Messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ACTIVATEAPP 0x001C
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MOUSEWHEEL 0x020A
#define WM_USER 0x0400
#define WHEEL_DELTA 120
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// Window styles.
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_OVERLAPPEDWINDOW 0x00CF0000u
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CW_USEDEFAULT ((int)0x80000000)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_RESTORE 9
#define HWND_TOP ((HWND)0)
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_SHOWWINDOW 0x0040

// System metrics.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYCAPTION 4
#define SM_CXFIXEDFRAME 7
#define SM_CYFIXEDFRAME 8

// Resources, brushes.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define WHITE_BRUSH 0
#define BLACK_BRUSH 4

// Message boxes.
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_YESNO 0x00000004u
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION 0x00000040u
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

// Virtual-key codes carried by WM_KEYDOWN.
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_F1 0x70

ATOM RegisterClassExA(const WNDCLASSEXA* wc);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int cmdShow);
BOOL UpdateWindow(HWND hwnd);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LONG SetWindowLongA(HWND hwnd, int index, LONG value);
LONG GetWindowLongA(HWND hwnd, int index);
BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
int GetWindowTextA(HWND hwnd, LPSTR buffer, int size);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
BOOL GetClientRect(HWND hwnd, LPRECT rect);
BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags);
HWND GetForegroundWindow();
int GetSystemMetrics(int index);

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove);
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
BOOL WaitMessage();
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(int x, int y);
BOOL ScreenToClient(HWND hwnd, LPPOINT point);
BOOL ClientToScreen(HWND hwnd, LPPOINT point);
int ShowCursor(BOOL show);

HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HGDIOBJ GetStockObject(int object);

namespace win32 {
// Posted to a window that the program made full screen itself (SDL's full screen, as a full-screen Direct3D
// device makes it) when the window manager takes it out of full screen (a desktop's full-screen key): the
// program is to leave full screen, as at its own request. Windows has no such message, nothing but the
// program ending its full screen there: the number is one of the system's that Windows leaves unused.
constexpr UINT kMessageFullScreenLeft = 0x03FF;
// Starts SDL video on the display the environment names (SDL_VIDEODRIVER, else DISPLAY or
// WAYLAND_DISPLAY), once for the process; false when there is none or it cannot be opened, saying why to
// the program's receiver (SetWindowReport), else on stderr. Never falls back to a driver that shows nothing.
bool StartVideo();
// Termination signals (SIGTERM, SIGINT, SIGHUP) in one record for the process. StartVideo catches them
// where their action is the default one (where SDL would catch SIGTERM and SIGINT, leaving them alone as
// SDL_HINT_NO_SIGNAL_HANDLERS asks), and so does the making of a window: from then on each is kept, and
// the window layer's pump turns each into a close request of every window. LeaveTerminationSignals puts
// the actions back as they were (the record stays); a program that shut its video down calls it.
void CatchTerminationSignals();
void LeaveTerminationSignals();
// The first termination signal caught, 0 when none was.
int CaughtTerminationSignal();
// Whether a termination signal was caught since the last call said so.
bool NewTerminationSignal();
// Ends the process as the termination signal it caught, so that whoever started it can tell which (128 +
// its number); when none was caught, returns with the signals' actions put back, so that one that comes
// later ends the process as itself. For a program ending after its start failed, whenever the signal came.
void EndAsCaughtSignal();
// Whether a window would show nowhere: SDL's dummy or off-screen driver, no display named at all, or the
// display gone.
bool HeadlessVideo();
// The SDL window behind a window handle (null for a handle that is not a live window, for a window that
// another program destroyed, and for every window once the display is gone).
SDL_Window* SdlWindowOf(HWND hwnd);
// The window handle of an SDL window id, or null.
HWND WindowFromSdlId(unsigned int windowId);
// Observers see every SDL event the message pump takes, before it becomes a message (DirectInput
// reads the wheel and keys this way). Returns an id for RemoveEventObserver.
using EventObserver = void (*)(const SDL_Event& event, void* user);
int AddEventObserver(EventObserver observer, void* user);
void RemoveEventObserver(int id);
// Pumps SDL events into the message queue without taking a message.
void PumpEvents();
// Whether the window system moves and sizes a window that SDL makes full screen: false on an X display
// with no window manager that supports full-screen windows (a bare X server), true otherwise.
bool WindowManagerMakesFullScreen(SDL_Window* window);
// Where a picture of width x height shows in an area of areaWidth x areaHeight: scaled by the largest
// factor at which it fits whole, centred, with bars on the sides it leaves. A window that the window
// manager gives another size than its own shows its client area so, and its mouse is mapped back.
RECT FitPicture(int width, int height, int areaWidth, int areaHeight);
// Whether the display connection broke while the program ran (the X server ended, as at log-out): every
// window was then asked to close, and nothing touches the display again.
bool DisplayLost();
// Receives each line the window layer says on stderr when the display or a window is taken away from the
// program (it then closes, or cannot start), so that the program can keep it in its own log. Called on
// the thread that found it out, maybe inside an Xlib call where the process ends right after: the
// receiver writes the line down at once and calls nothing of the window layer. Null (the default) for none.
using WindowReport = void (*)(const char* line);
void SetWindowReport(WindowReport report);
// A window title as X11's WM_NAME holds it, in the forms every window manager reads: its Latin-1 bytes
// (type STRING) when it has no other characters, else COMPOUND_TEXT, where ASCII stays as it is and
// Latin-1 and Japanese (JIS X 0208, half-width kana, JIS X 0212) follow the escape that names their set.
// A character none of these holds becomes '?'.
struct X11Title {
    bool compound;  // COMPOUND_TEXT, else STRING
    std::string bytes;
};
X11Title X11TitleOf(std::string_view utf8);
// Sets an SDL window's title: in UTF-8 (_NET_WM_NAME on X11), and on X11 WM_NAME as above too, where SDL
// would leave the UTF-8 bytes labelled as Latin-1.
void SetWindowTitle(SDL_Window* window, const char* utf8);
}  // namespace win32
