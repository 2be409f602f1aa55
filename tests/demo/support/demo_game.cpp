// The demo game run in-process for the demo tests: set-up in a private copy of the game folder,
// frames, input, waits with a stuck check, and reference frames.
#include "demo/support/demo_game.h"

#include <d3d9/testhooks.h>
#include <dinput.h>
#include <dinput_hooks.h>
#include <stb_image_write.h>
#include <stdlib.h>
#include <unistd.h>
#include <win32/winmm.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/device/D3DDevice.h"
#include "novel/novel/NovelSystem.h"
#include "novel/scenes/SceneDialogs.h"
#include "novel/scenes/SceneManager.h"
#include "puppet/Ut.h"
#include "settings_tool/AppSetting.h"

namespace demo {
namespace {

// The settable clock read by TestClock and moved only by TestSleep and Launch, so game time
// advances only as far as the game itself sleeps.
DWORD g_now = 0;
DWORD TestClock() { return g_now; }
// A zero-length sleep still adds 1 ms, so a loop that sleeps 0 while waiting for the clock to move
// still moves it; Sleep(0) at 40 leaves 41.
void TestSleep(DWORD ms) { g_now += ms ? ms : 1; }

std::string HashText(const Frame& f) {
    // FNV-1a over the pixel words, as 16 hex digits.
    unsigned long long h = 1469598103934665603ull;
    // Each word is hashed low byte first, four bytes per pixel; for frames from Read the top byte
    // is always zero, so only colour changes the hash.
    for (DWORD p : f)
        for (int b = 0; b < 4; ++b) h = (h ^ ((p >> (8 * b)) & 0xFF)) * 1099511628211ull;
    // Sixteen hex digits and the terminating NUL.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", h);
    return text;
}

void WritePng(const std::filesystem::path& path, const Frame& f) {
    // Each 0x00RRGGBB word becomes three bytes in R, G, B order; the picture is written as 800 x
    // 600, so the frame must hold 480000 words.
    std::vector<unsigned char> rgb(f.size() * 3);
    for (size_t i = 0; i < f.size(); ++i) {
        rgb[3 * i] = f[i] >> 16 & 0xFF;
        rgb[3 * i + 1] = f[i] >> 8 & 0xFF;
        rgb[3 * i + 2] = f[i] & 0xFF;
    }
    stbi_write_png(path.c_str(), 800, 600, 3, rgb.data(), 800 * 3);
}

}  // namespace

void DemoGame::StartGame() {
    namespace fs = std::filesystem;
    // Kept so EndGame can leave the temporary folder before removing it.
    previous_ = fs::current_path();
    // mkdtemp replaces the six X's in place and creates the folder, so pattern then holds its
    // path.
    std::string pattern = (fs::temp_directory_path() / "demo_game_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    fs::copy(MARLOWE_GAME_DIR, folder_, fs::copy_options::recursive);
    // Saves, log and settings in the copied folder are removed, so every test starts without them.
    for (const char* leftover : {"save", "log.txt", "cfg.cfg"}) fs::remove_all(folder_ / leftover);
    // Later steps open "data.arc" and "save" by relative path, so the copy becomes the working
    // folder before PrepareFolder and Launch run.
    fs::current_path(folder_);
    fs::create_directory("save");
    // Runs after the copy and before Launch, so a subclass's bad data is in place when the game
    // starts.
    PrepareFolder();
    Launch();
}

void DemoGame::Launch() {
    // Each game starts its clock at 0: the game seeds its random numbers (the rain) from it.
    g_now = 0;
    win32::hooks::SetClock(TestClock, TestSleep);
    // Settings are loaded on every launch, a RestartGame one included.
    GetAppSetting().Load();
    // Both flags are cleared so a restarted game is stepped and shut down again.
    quit_ = false;
    terminated_ = false;
    app_ = std::make_unique<CMainApp>();
    app_->SetCreateInfo(nullptr, "", SW_SHOWNORMAL, CMainApp::kTitle, "DemoGameTest");
    // On failure the assertion returns from Launch, before hwnd_ is set or focus is given.
    ASSERT_TRUE(app_->Initialize());
    hwnd_ = app_->GetWindow()->GetHandle();
    // The window gets focus before any mouse or key event is injected.
    dinput::hooks::InjectFocus(hwnd_, true);
    MoveTo({400, 300});
}

void DemoGame::EndGame() {
    // Nothing to end when StartGame stopped before Launch made app_.
    if (!app_) return;
    ShutDown();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
}

// The working folder stays the game's copy here, so `between` can change files by relative path.
void DemoGame::RestartGame(const std::function<void()>& between) {
    ShutDown();
    between();
    Launch();
}

int DemoGame::TakeOutOfTheArchive(const std::string& name) {
    // Opened for reading and writing so matches are patched in place.
    std::fstream arc("data.arc", std::ios::in | std::ios::out | std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(arc), {}};
    int changed = 0;
    // Searches the unchanged copy, resuming one byte past each hit, so overlapping matches count
    // too; a match of a 5-letter name at offset 100 gets 'x' at offset 104.
    for (size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at + 1), ++changed) {
        // Reading to the end left the stream's error bits set; without clear the seek and put
        // would do nothing.
        arc.clear();
        arc.seekp(static_cast<std::streamoff>(at + name.size() - 1));
        arc.put('x');
    }
    return changed;
}

void DemoGame::ShutDown() {
    // As the program's message loop ends: the window's destruction releases the devices, then the
    // shutdown.
    if (!quit_) {
        // Frames then run until Step sees WM_QUIT and sets quit_.
        app_->Quit();
        while (Step()) {
        }
    }
    // Skipped when the test has already called Terminate, so it runs once per game.
    if (!terminated_) app_->Terminate();
    app_.reset();
    // The hooked and Puppet clocks are reset so nothing after this game reads a stale time.
    win32::hooks::SetClock(nullptr, nullptr);
    puppet::UtSystem::setUserTimeMSec(0);
}

void DemoGame::Terminate() {
    ASSERT_TRUE(quit_) << "the game's message loop is still running";
    app_->Terminate();
    terminated_ = true;
}

bool DemoGame::Step() {
    // Once WM_QUIT has been seen no more frames run.
    if (quit_) return false;
    // The Puppet characters move on the same settable clock (their own clock is the process's).
    puppet::UtSystem::setUserTimeMSec(int64_t{g_now} + 1);
    MSG msg;
    // Every pending message, injected input included, is dispatched before this step's frame.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quit_ = true;
            // Returns before Frame: the frame of the quitting step never runs.
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    app_->Frame();
    return true;
}

void DemoGame::Steps(int n) {
    // Stops at the first step that finds the game quit.
    for (int i = 0; i < n; ++i) ASSERT_TRUE(Step());
}

void DemoGame::MoveTo(Point p) {
    dinput::hooks::InjectMouseMove(hwnd_, p.x, p.y);
    // One frame so the move is delivered before any button.
    Step();
}

void DemoGame::Click() {
    dinput::hooks::InjectMouseButton(hwnd_, 0, true);
    Step();
    dinput::hooks::InjectMouseButton(hwnd_, 0, false);
    Step();
}

void DemoGame::ClickAt(Point p) {
    MoveTo(p);
    // Two frames after the move before the button is pressed.
    Steps(2);
    Click();
}

void DemoGame::RightClick() {
    dinput::hooks::InjectMouseButton(hwnd_, 1, true);
    Step();
    dinput::hooks::InjectMouseButton(hwnd_, 1, false);
    Step();
}

void DemoGame::Wheel(int notches) {
    dinput::hooks::InjectWheel(hwnd_, notches);
    Step();
    // Two frames for the wheel notch to take effect.
    Step();
}

void DemoGame::Key(BYTE dik) {
    dinput::hooks::InjectKey(hwnd_, dik, true);
    Step();
    dinput::hooks::InjectKey(hwnd_, dik, false);
    Step();
}

Frame DemoGame::Read() const {
    Frame pixels;
    UINT w = 0, h = 0;
    d3d9test::ReadPresentedFrame(GetD3DDevice(), pixels, w, h);
    // The top byte is cleared so frames compare on colour alone.
    for (DWORD& p : pixels) p &= 0xFFFFFF;
    return pixels;
}

int DemoGame::BrightPixels(const Frame& f, int x, int y, int w, int h) {
    int n = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) {
            const DWORD p = At(f, i, j);
            // Each bright pixel adds the comparison's 1.
            n += (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) > 200 && (p & 0xFF) > 200;
        }
    return n;
}

Frame DemoGame::Settle(int n) {
    Frame last = Read();
    int still = 0;
    // Still for longer than a pressed button shows its look before it acts.
    for (int i = 0; i < n && still < 10; ++i) {
        // If the game quits, the last frame read is returned.
        if (!Step()) break;
        Frame now = Read();
        still = now == last ? still + 1 : 0;
        last = std::move(now);
    }
    return last;
}

bool DemoGame::RunUntil(const std::function<bool()>& condition, const char* what, DWORD seconds) {
    const DWORD start = g_now;
    while (!condition()) {
        // Measured in game time: with 10 seconds, it fails once g_now is more than 10000 ms past
        // start.
        if (g_now - start > seconds * 1000) {
            ADD_FAILURE() << "stuck: " << what << " did not come within " << seconds << " s of game time";
            return false;
        }
        if (!Step()) {
            ADD_FAILURE() << "the game ended while waiting for " << what;
            return false;
        }
    }
    return true;
}

std::string DemoGame::Scenario() { return CNovelSystem::GetInstance()->GetScenarioName(); }

void DemoGame::StopTheRain() {
    CASRendererDirManager& directions = CNovelSystem::GetInstance()->GetDirections();
    // Direction slot 0 is stopped only after it has become active.
    ASSERT_TRUE(RunUntil([&] { return directions.IsResidentActive(0); }, "the rain"));
    directions.StopResidentDirection(0);
    // One frame for the stop to show.
    Step();
}

// The scene stack belongs to this game; the novel system, a process-wide singleton, may still name the
// last game's scenario until this game loads one.
bool DemoGame::AtTitle() {
    // Both are needed: the title dialog on top of the scene stack, and the title scenario loaded.
    return dynamic_cast<CSceneUIDialog*>(CSceneManager::GetInstance()->GetStack().GetTop()) &&
           Scenario() == "scenario\\title.bin";
}

void DemoGame::PassOpening() {
    // Five frames of the opening before the click.
    Steps(5);
    Click();
    ASSERT_TRUE(RunUntil([&] { return AtTitle(); }, "the title screen"));
    Settle();
}

void DemoGame::StartNewGame() {
    ClickAt(kTitleNewGame);
    ASSERT_TRUE(RunUntil([] { return Scenario() == "scenario\\ch1.bin"; }, "the first chapter"));
}

void DemoGame::ExpectReference(const std::string& name, const Frame& frame) {
    const std::filesystem::path dir = MARLOWE_DEMO_REFERENCES;
    const std::string hash = HashText(frame);
    std::ifstream in(dir / (name + ".hash"));
    std::string expected;
    // A missing or empty hash file makes the reference from this frame and passes.
    if (!(in >> expected)) {
        std::filesystem::create_directories(dir);
        std::ofstream(dir / (name + ".hash")) << hash << "\n";
        WritePng(dir / (name + ".png"), frame);
        std::printf("made the reference frame %s (%s); look at %s.png and commit both\n", name.c_str(), hash.c_str(),
                    name.c_str());
        return;
    }
    if (hash != expected) {
        // The mismatching frame's picture goes under the build folder, leaving the reference
        // untouched.
        const std::filesystem::path got = std::filesystem::path(MARLOWE_BINARY_DIR) / "demo_frames" / (name + ".png");
        std::filesystem::create_directories(got.parent_path());
        WritePng(got, frame);
        ADD_FAILURE() << "frame " << name << " is " << hash << ", its reference " << expected << "; the frame is in "
                      << got << ", the reference in " << (dir / (name + ".png"));
    }
}

std::string DemoGame::Log() const {
    std::ifstream in(folder_ / "log.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace demo
