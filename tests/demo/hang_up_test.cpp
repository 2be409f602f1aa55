// The player's session ending under the game (the terminal it was started from closed, the desktop
// left) sends it a hang-up: the game ends in order, as a close request ends it, and "cfg.cfg" keeps the
// lines read and the pictures seen since the game started.
#include <signal.h>
#include <stdlib.h>

#include <csignal>
#include <optional>
#include <string>

#include "demo/support/demo_game.h"
#include "novel/state/ConfigDataManager.h"

namespace {

class HangUp : public demo::DemoGame {
protected:
    // The game window is made with the program's signal handling: test programs otherwise leave signals
    // to end them, and the game catches the hang-up only where SDL would catch SIGTERM.
    void SetUp() override {
        const char* kLeaveSignals = "SDL_NO_SIGNAL_HANDLERS";
        const char* value = std::getenv(kLeaveSignals);
        const std::optional<std::string> saved = value ? std::optional<std::string>(value) : std::nullopt;
        unsetenv(kLeaveSignals);
        DemoGame::SetUp();
        if (saved) setenv(kLeaveSignals, saved->c_str(), 1);
    }
    void TearDown() override {
        DemoGame::TearDown();
        win32::LeaveTerminationSignals();
    }
};

TEST_F(HangUp, EndsTheGameInOrderKeepingTheLinesReadAndThePicturesSeen) {
    CConfigDataManager& config = *CConfigDataManager::GetInstance();
    PassOpening();
    StartNewGame();
    Settle();
    // The first two lines read (each shown whole, then clicked past), and a picture seen since
    // "cfg.cfg" was last written.
    for (int line = 0; line < 2; ++line) {
        Click();
        Settle();
    }
    config.GetCGShownFlags().SetShown("image\\cg\\umbrella.png");
    ASSERT_TRUE(config.GetReadedFlags().IsMessageReaded("scenario\\ch1.bin", 1));

    std::raise(SIGHUP);
    int frames = 0;
    while (Step() && frames < 60) ++frames;
    ASSERT_TRUE(quit_) << "the hang-up did not end the game";
    Terminate();

    config.GetReadedFlags().Clear();
    config.GetCGShownFlags().Clear();
    CConfigDataManager::LoadConfigFile();
    for (uint32_t line : {0u, 1u})
        EXPECT_TRUE(config.GetReadedFlags().IsMessageReaded("scenario\\ch1.bin", line)) << line;
    EXPECT_FALSE(config.GetReadedFlags().IsMessageReaded("scenario\\ch1.bin", 2));
    EXPECT_TRUE(config.GetCGShownFlags().IsShown("image\\cg\\umbrella.png"));
}

}  // namespace
