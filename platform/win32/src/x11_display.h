// The X11 side of the window layer: a look at the display connection without reading it, the window
// manager's full-screen state of a window, the display connection breaking, and window titles in the
// forms X defines (declared in win32/user.h). Kept apart from the window code because Xlib's header
// defines names (Bool, Status, None) that clash with ours.
#pragma once
#include <string>
#include <string_view>

#include <SDL2/SDL.h>

struct SDL_SysWMmsg;

namespace win32 {

// False only when the window is on an X11 display with no event in Xlib's queue and nothing waiting
// on the connection; true otherwise (no window, another video driver). Reads nothing and sends nothing:
// Xlib's flush would read the connection too.
bool DisplayMayHaveEvents(SDL_Window* window);

// What an X event that SDL passed on says of the window manager's full-screen state of the window: that
// the window is in it now (kOn), that it is not (kOff), or nothing (kUnchanged: another event or window).
enum class FullScreenState { kUnchanged, kOn, kOff };
FullScreenState WindowManagerFullScreen(SDL_Window* window, const SDL_SysWMmsg& message);

// Has SDL take in every event of the window's display that the server sent before now (a round trip, then
// SDL's pass over the events): what SDL knows of the window, its frame's extents among it, is then current.
void CatchUpWithDisplay(SDL_Window* window);

// Takes away the fixed size that SDL gives a window it may not resize, so that the window manager sizes
// the window as its state asks (a full-screen window covers the screen). SDL_SetWindowSize fixes it again.
void LiftFixedSize(SDL_Window* window);

// Whether the display name is a local X display (":N", ":N.S", "unix:N") on whose socket no X server
// listens: gone, or never there. A server that resets between clients still listens.
bool LocalDisplayGone(std::string_view name);

// Passes a line to the program's receiver (SetWindowReport), which says it in its own words (a start-up
// box); on stderr when the program has none.
void Report(const std::string& line);

// Says on stderr, and to the program's receiver, when a display connection breaks. Called as SDL's video
// starts (starting true: SDL is about to open its connection) and once it has (false). Xlib ends the
// process when a connection of SDL's breaks before there is a window (below): the line comes first.
void CatchBrokenConnections(bool starting);

// Keeps the process when the connection of the window's display breaks (Xlib would end it): lost is
// called once, and every later Xlib call on the connection does nothing. Keeps it too when another
// program destroys the window, which Xlib's handler of failed requests would end on: the window is then
// gone (WindowGone).
void WatchDisplay(SDL_Window* window, void (*lost)());

// Whether another program destroyed the window (a watched one): seen in a failed request on it, or in
// the X event of its end that SDL passed on (NoteDestroyedWindow).
bool WindowGone(SDL_Window* window);
void NoteDestroyedWindow(const SDL_SysWMmsg& message);
// SDL_DestroyWindow, unless the window is gone already (it is then marked so, and left to the process's
// end): SDL first hides a window, and on X waits for the server to report it unmapped, which never comes
// for a window the server no longer has. The server is asked, a round trip, and held for other programs'
// requests until SDL is done, so that the window cannot go between the question and SDL's calls.
void DestroyWindowUnlessGone(SDL_Window* window);
// Says on stderr, and to the program's receiver, that another program destroyed the game's window.
void ReportWindowGone();

}  // namespace win32
