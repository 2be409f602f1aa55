// The game where it cannot go on: its data.arc written over in place while it runs (as `cp` writes a new
// build's archive), and a first scene that cannot be read. Each time the player is told in a message box,
// the game ends in order with "cfg.cfg" written, and the log names the one cause: never a file the
// author made, never a loop back to the start.
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "demo/support/demo_play.h"

namespace {

using demo::DemoPlay;

// What the log says from the line that starts with `first` on, up to the shutdown's lines (each device
// released, and the empty lines between them), which must be all that follows.
std::string LogFrom(const std::string& log, const std::string& first) {
    const size_t at = log.find(first);
    if (at == std::string::npos) return "no line starts with " + first + ":\n" + log;
    const size_t end = log.find("Release DirectXGraphics Device\n", at);
    std::istringstream rest(log.substr(std::min(end, log.size())));
    for (std::string line; std::getline(rest, line);)
        if (!line.empty() && line.rfind("Release ", 0) != 0) return "a line after the shutdown began: " + line;
    return log.substr(at, end - at);
}

class GameCannotGoOn : public DemoPlay {
protected:
    // Clicks on until the game ends by itself, then the program's shutdown.
    void PlayUntilTheGameEnds() {
        int frame = 0;
        while (Step() && frame < 3600)
            if (++frame % 20 == 0) Click();
        ASSERT_TRUE(quit_) << "the game did not end:\n" << Log();
        Terminate();
    }
    void ExpectEndedInOrder() {
        EXPECT_TRUE(app_->Failed());
        EXPECT_TRUE(std::filesystem::exists("cfg.cfg"));
    }
};

// The player at a line of the first chapter when the build writes data.arc over in place, at the same size,
// only its time moved: the game reads on from what it holds until its next read of the archive, then says
// once why it cannot go on, and ends.
TEST_F(GameCannotGoOn, AnArchiveWrittenOverInPlaceEndsTheGameWithABox) {
    StartFirstChapter();
    Click();
    Settle();
    {
        std::ifstream in("data.arc", std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        in.close();
        std::ofstream("data.arc", std::ios::binary | std::ios::trunc) << bytes;
        const std::time_t later = std::time(nullptr) + 60;
        const utimbuf times{later, later};
        ASSERT_EQ(::utime("data.arc", &times), 0);
    }
    PlayUntilTheGameEnds();
    ExpectEndedInOrder();
    EXPECT_EQ(LogFrom(Log(), "Archive data.arc was changed"),
              "Archive data.arc was changed on the disk while the game runs; nothing more is read from it: start the "
              "game again to play the new one\n"
              "The game cannot go on: データファイル「data.arc」がゲームの実行中に書き換えられました。ゲームをもう一度"
              "起動してください。\n")
        << Log();
}

// The title's scenario gone from the archive: after the opening movie the game's start cannot be played,
// and going back to it would meet the same fault. One line names the scene record and the file.
class StartCannotBeRead : public GameCannotGoOn {
protected:
    void PrepareFolder() override { ASSERT_EQ(TakeOutOfTheArchive("scenario\\title.bin"), 2); }
};

TEST_F(StartCannotBeRead, EndsTheGameWithABoxNeverALoop) {
    PlayUntilTheGameEnds();
    ExpectEndedInOrder();
    EXPECT_EQ(LogFrom(Log(), "CSceneManager :: "),
              "CSceneManager :: scene record in [bin\\Scene.bin] at 152 (Scene.vns:29): "
              "ファイル[scenario\\title.bin]の読み込みに失敗; the game's start cannot be played, and the game ends\n"
              "The game cannot go on: シナリオ「scenario\\title.bin」が読み込めないため、ゲームを始められません。\n")
        << Log();
}

}  // namespace
