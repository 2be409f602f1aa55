// The game started without what it needs (a save folder it can make, a display it can open, its data
// archive whole, its set-up scripts), as its own process on a copy of the game folder (whose name is
// Japanese): it names what is missing on stderr (where the message box goes without a display; the box's
// one line when there is no display) and in a fresh "log.txt" (with the display's details), and leaves at
// once with status 1. A save folder that cannot be made is named with the
// system's reason.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the game in folder with exactly the given environment, through a command that ends by starting the
// game when one is given; its status (-1: still running after a minute, then killed). Its stdout and
// stderr go to out.
int RunGame(const fs::path& folder, std::vector<std::string> env, const fs::path& out,
            std::vector<std::string> command = {}) {
    if (command.empty()) command.push_back((folder / "Marlowe").string());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (std::string& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -2;
    int status = 0;
    for (int i = 0; i < 600; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

TEST(StartUpFailure, NamesWhatIsMissingAndLeavesWithStatusOne) {
    const fs::path scratch = fs::temp_directory_path() / ("start_up_failure_" + std::to_string(::getpid()));
    const fs::path game = scratch / "ゲーム";
    const char* const kDummy = "SDL_VIDEODRIVER=dummy";
    struct Case {
        const char* name;
        std::function<void()> spoil;  // what is taken from the game folder
        const char* display;          // the display's environment entry ("": no display at all)
        std::string said;             // UTF-8, on stderr and in log.txt
        std::string reason = {};      // the same, when the box's words come with the system's reason
        std::string logged = {};      // in log.txt only, beside the box's words, which are stderr's one line
    };
    const std::string kNoWindow = "ゲームのウィンドウを開けません。";
    const Case cases[] = {
        {"no display", [] {}, "", kNoWindow, {}, "No display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
        // An X display with no server behind it: never an invisible game on an off-screen driver, and not
        // tried again and again as one that turns the game away for a moment.
        {"display that cannot be opened", [] {}, "DISPLAY=:65000", kNoWindow, {},
         "Cannot open the display (DISPLAY=:65000, WAYLAND_DISPLAY=): no X server listens on it"},
        {"no data archive", [&] { fs::remove(game / "data.arc"); }, kDummy, "「data.arc」が見つかりません"},
        {"data archive cut short",
         [&] { fs::resize_file(game / "data.arc", fs::file_size(game / "data.arc") / 2); }, kDummy,
         "「data.arc」が壊れています"},
        {"data archive of another kind",
         [&] { std::ofstream(game / "data.arc", std::ios::binary | std::ios::trunc) << "not an archive at all"; },
         kDummy, "「data.arc」が壊れています"},
        {"no set-up script folder", [&] { fs::remove_all(game / "AS"); }, kDummy, "「AS\\InitSystem.as」が見つかりません"},
        {"no novel set-up script", [&] { fs::remove(game / "AS" / "InitNovel.as"); }, kDummy,
         "「AS\\InitNovel.as」が見つかりません"},
        {"data archive that is a folder",
         [&] {
             fs::remove(game / "data.arc");
             fs::create_directory(game / "data.arc");
         },
         kDummy, "「data.arc」が壊れています"},
        {"a file where the save folder goes",
         [&] {
             fs::remove_all(game / "save");
             std::ofstream(game / "save") << "not a folder";
         },
         kDummy, "セーブフォルダの生成に失敗しました。",
         "The save folder " + (game / "save").string() + " cannot be made: a file or folder of that name is in the way"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        fs::copy(MARLOWE_GAME_DIR, game, fs::copy_options::recursive);
        c.spoil();
        std::ofstream(game / "log.txt") << "a line of the last run\n";
        std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + scratch.string(), "HOME=" + scratch.string(),
                                        "SDL_AUDIODRIVER=dummy"};
        if (*c.display) env.push_back(c.display);
        EXPECT_EQ(RunGame(game, env, game / "out.txt"), 1);
        const std::string out = ReadAll(game / "out.txt");
        for (const std::string& said : {c.said, c.reason}) {
            EXPECT_NE(out.find(said), std::string::npos) << out;
            EXPECT_NE(ReadAll(game / "log.txt").find(said), std::string::npos);
        }
        if (!c.logged.empty()) {
            EXPECT_EQ(1, std::count(out.begin(), out.end(), '\n')) << out;
            EXPECT_NE(ReadAll(game / "log.txt").find(c.logged), std::string::npos) << ReadAll(game / "log.txt");
        }
        EXPECT_EQ(ReadAll(game / "log.txt").find("the last run"), std::string::npos);
    }
    fs::remove_all(scratch);
}

// A game folder the player cannot write: the box's words, and on stderr the folder and the reason. A user
// gets a folder without write permission; root, whom permissions do not stop, a read-only mount of it in
// a mount namespace of the game's own.
TEST(StartUpFailure, ReadOnlyGameFolderIsNamedWithTheReason) {
    const fs::path scratch = fs::temp_directory_path() / ("read_only_game_" + std::to_string(::getpid()));
    const fs::path game = scratch / "ゲーム";
    fs::create_directories(scratch);
    fs::copy(MARLOWE_GAME_DIR, game, fs::copy_options::recursive);
    fs::remove_all(game / "save");
    fs::remove(game / "log.txt");
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + scratch.string(), "HOME=" + scratch.string(),
                                          "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=dummy",
                                          "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    std::vector<std::string> command;
    std::string reason;
    if (::geteuid() != 0) {
        fs::permissions(game, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        reason = "permission denied";
    } else if (RunGame(scratch, env, scratch / "unshare.txt", {"/usr/bin/unshare", "-m", "/bin/true"}) == 0) {
        command = {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                   "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$0/Marlowe\"",
                   game.string()};
        reason = "the file system is read-only";
    } else {
        fs::remove_all(scratch);
        GTEST_SKIP() << "root cannot make a read-only folder here (no mount namespace)";
    }
    EXPECT_EQ(RunGame(game, env, scratch / "out.txt", command), 1);
    const std::string out = ReadAll(scratch / "out.txt");
    EXPECT_NE(out.find("セーブフォルダの生成に失敗しました。"), std::string::npos) << out;
    EXPECT_NE(out.find("The save folder " + (game / "save").string() + " cannot be made: " + reason),
              std::string::npos)
        << out;
    EXPECT_FALSE(fs::exists(game / "save"));
    fs::permissions(game, fs::perms::owner_write, fs::perm_options::add);
    fs::remove_all(scratch);
}

}  // namespace
