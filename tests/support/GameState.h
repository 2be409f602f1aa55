// Game flags, parameters and configuration values put in a known state, for tests and fuzz targets that
// run scenario code; and the game's window manager given its save registration back after a test's own.
#pragma once

namespace testsupport {

// `count` flags and parameters, configuration indexes 0-8 registered as 0, character interval table {2},
// automatic wait table {0}.
void ResetGameState(int count = 16);

// A window manager made by a test takes the "WindowManager" save registration over and drops it when it
// goes. Held beside it (declared before it), this gives the game's manager the registration back.
struct GameWindowManagerRegistration {
    ~GameWindowManagerRegistration();
};

}  // namespace testsupport
