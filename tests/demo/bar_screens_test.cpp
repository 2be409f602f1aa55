// The demo game's screens as a player reaches them in-process, through the button bar over a line of
// the first chapter: the save, load and configuration screens, the quick save and load, the message
// log and hiding the window; a right click that closes each screen and the gallery; the AUTO and SKIP
// buttons lit while their mode is on, and a press on a lit one that turns its mode off; the message log
// read downwards.
#include <filesystem>
#include <string>
#include <vector>

#include "demo/support/demo_play.h"
#include "engine/device/D3DDevice.h"
#include "engine/input/AppCommonInfo.h"
#include "novel/novel/NovelSystem.h"
#include "novel/state/ConfigDataManager.h"
#include "novel/state/GameVariables.h"

namespace {

using demo::DemoScreens;
using demo::Frame;
using demo::kHaruHead;
using demo::kRenHead;

// The bar's AUTO and SKIP buttons: their column and the mode each turns on.
struct ModeButton {
    int column;
    uint32_t mode;
};
constexpr ModeButton kModeButtons[] = {{3, CNovelSystem::kAuto}, {4, CNovelSystem::kSkip}};

// The save, load and configuration screens and the quick save, all reached through the button bar
// over Haru's line. On a page, slot k sits at (30 + 190 (k % 4), 45 + 170 (k / 4)): its 160 x 120
// thumbnail, then its 160 x 40 button below, whose number stands at its left and whose time stamp
// from x 40 on; BACK is at (720, 560), the question's YES at (330, 300) and NO at (420, 300).
TEST_F(DemoScreens, SaveLoadConfigurationAndQuickSaveThroughTheBar) {
    CUIWindowManager& windows = CNovelSystem::GetInstance()->GetWindowManager();
    const Frame haru = PlayToHarusLine();
    ASSERT_EQ(At(haru, 250, 185), kHaruHead);
    const char* const slot0 = "save/save_00000.sav";

    // SAVE opens the save screen in front of everything, the message window included.
    ClickBar(0);
    ASSERT_EQ(windows.DialogCount(), 1u);
    const Frame before = Settle();
    EXPECT_GT(At(haru, 22, 520) & 0xFF, 200u);  // the message window's light border
    EXPECT_LT(At(before, 22, 520) & 0xFF, 100u);
    EXPECT_EQ(BrightPixels(before, 30 + 40, 165, 120, 40), 0);

    // A click on an empty slot saves there at once; the slot then shows its thumbnail and its used
    // look with the time stamp, while the empty slot beside it stays as it was.
    ClickAt(110, 185);
    ASSERT_TRUE(std::filesystem::exists(slot0));
    const Frame saved = Read();
    EXPECT_NE(Block(saved, 30, 45, 160, 120), Block(before, 30, 45, 160, 120));
    EXPECT_GT(BrightPixels(saved, 30 + 40, 165, 120, 40), 0);
    EXPECT_EQ(Block(saved, 220, 45, 160, 160), Block(before, 220, 45, 160, 160));

    // On a used slot the screen asks first: NO keeps the file, YES overwrites it.
    const std::string first = Contents(slot0);
    CGameParameterManager::GetInstance()->SetParam(0, 12345);
    ClickAt(110, 185);
    ClickAt(444, 310);
    EXPECT_EQ(Contents(slot0), first);
    ClickAt(110, 185);
    ClickAt(354, 310);
    EXPECT_NE(Contents(slot0), first);
    ClickAt(744, 570);
    Steps(3);
    EXPECT_EQ(windows.DialogCount(), 0u);

    // The game goes on to Ren's line.
    dinput::hooks::InjectMouseMove(hwnd_, 400, 300);
    Steps(2);
    Click();
    const Frame ren = AtClickWait();
    EXPECT_EQ(At(ren, 560, 185), kRenHead);

    // LOAD: the saved slot shows the picture as it was saved (Haru alone, a fifth of the size) and
    // its time stamp; an empty slot takes no click; the saved slot brings Haru's line back.
    ClickBar(1);
    ASSERT_EQ(windows.DialogCount(), 1u);
    const Frame load = Settle();
    EXPECT_TRUE(Near(At(load, 30 + 50, 45 + 37), kHaruHead)) << std::hex << At(load, 30 + 50, 45 + 37);
    EXPECT_FALSE(Near(At(load, 30 + 112, 45 + 37), kRenHead));
    EXPECT_GT(BrightPixels(load, 30 + 40, 165, 120, 40), 0);
    EXPECT_EQ(BrightPixels(load, 220 + 40, 165, 120, 40), 0);
    ClickAt(300, 185);
    EXPECT_EQ(windows.DialogCount(), 1u);
    ClickAt(110, 185);
    EXPECT_EQ(windows.DialogCount(), 0u);
    dinput::hooks::InjectMouseMove(hwnd_, 400, 300);
    Steps(80);
    EXPECT_EQ(AtClickWait(), haru);

    // CONFIG: the music gauge changes what the mixer puts out. A few seconds are mixed first, so that
    // the voices and the chime are over and only the music plays.
    ClickBar(2);
    ASSERT_EQ(windows.DialogCount(), 1u);
    Mix(48000 * 4);
    CConfigDataManager& config = *CConfigDataManager::GetInstance();
    ClickAt(200 + 16 * 9 + 5, 127);  // the last cell: 100
    ASSERT_EQ(config.GetConfigValue(CFG_VOLUME_BGM), 100);
    Loudness();
    const double loud = Loudness();
    ClickAt(200 + 5, 127);  // the first cell: 10
    ASSERT_EQ(config.GetConfigValue(CFG_VOLUME_BGM), 10);
    Loudness();
    const double quiet = Loudness();
    EXPECT_GT(loud, 100.0);
    EXPECT_LT(quiet, loud * 0.5);
    // The first cell clicked while it alone is lit turns the music off: silent, and no cell lit.
    ClickAt(200 + 5, 127);
    ASSERT_EQ(config.GetConfigValue(CFG_VOLUME_BGM), 0);
    Loudness();
    EXPECT_LT(Loudness(), 1.0);
    const Frame off = Read();
    for (int k = 0; k < 10; ++k) EXPECT_FALSE(GaugeCellLit(off, 120, k)) << k;
    ClickAt(200 + 16 * 2 + 5, 127);
    EXPECT_TRUE(GaugeCellLit(Read(), 120, 2));
    EXPECT_FALSE(GaugeCellLit(Read(), 120, 3));

    // Each other value is written as it is clicked.
    struct Case {
        int x, y, index, value;
    };
    const Case cases[] = {
        {200 + 16 * 4 + 5, 87, CFG_MASTER_VOLUME, 50},  // gauge cell 5 of 10
        {200 + 5, 167, CFG_VOLUME_SE, 10},              // the first cell
        {200 + 5, 167, CFG_VOLUME_SE, 0},               // the first cell again, alone lit: off
        {200 + 16 * 2 + 5, 207, CFG_VOLUME_VOICE, 30},
        {200 - 10, 207, CFG_VOLUME_VOICE, 0},           // left of the first cell: off
        {200 + 24 * 3 + 7, 267, CFG_CHAR_DRAW_INTERVAL, 3},
        {200 + 7, 307, CFG_AUTOMODE_WAIT_FRAME, 0},
        {207, 387, CFG_ENABLE_FAST_SKIP, 1},  // the check box turns on
        {207, 387, CFG_ENABLE_FAST_SKIP, 0},  // and off again
    };
    for (const Case& c : cases) {
        ClickAt(c.x, c.y);
        EXPECT_EQ(config.GetConfigValue(c.index), c.value) << "value " << c.index << " at " << c.x << "," << c.y;
    }
    // FULL switches the window to full screen; it is switched back directly, since the cursor then
    // stands elsewhere on the larger screen.
    CAppCommonInfo* common = CUSSingleton<CAppCommonInfo>::GetInstance();
    // The message loop's idle turn carries out a requested change of display mode.
    ASSERT_TRUE(IsDeviceWindowed());
    ClickAt(327, 347);
    EXPECT_EQ(common->IsFullScreen(), 1u);
    app_->OnIdle();
    EXPECT_FALSE(IsDeviceWindowed());
    common->SetFullScreen(0);
    app_->OnIdle();
    EXPECT_TRUE(IsDeviceWindowed());
    Steps(2);
    ClickAt(744, 570);
    Steps(3);
    EXPECT_EQ(windows.DialogCount(), 0u);

    // Q.SAVE keeps Haru's line; after Ren's, Q.LOAD brings it back.
    dinput::hooks::InjectMouseMove(hwnd_, 400, 300);
    const Frame quick = Settle();
    ClickBar(5);
    Steps(10);
    EXPECT_TRUE(std::filesystem::exists("save/q.sav"));
    dinput::hooks::InjectMouseMove(hwnd_, 400, 300);
    Steps(2);
    Click();
    EXPECT_EQ(At(AtClickWait(), 560, 185), kRenHead);
    ClickBar(6);
    dinput::hooks::InjectMouseMove(hwnd_, 400, 300);
    Steps(80);
    EXPECT_EQ(AtClickWait(), quick);

    // LOG opens the message log over the chapter, the message window hidden; a turn of the wheel
    // down at the newest line closes it.
    ClickBar(7);
    dinput::hooks::InjectMouseMove(hwnd_, 400, 300);
    const Frame logged = Settle();
    EXPECT_LT(At(logged, 22, 520) & 0xFF, 100u);
    EXPECT_NE(logged, quick);
    Wheel(-1);
    EXPECT_EQ(Settle(), quick);

    // HIDE hides the message window and the bar, the scene left as it is, until a click.
    ClickBar(8);
    dinput::hooks::InjectMouseMove(hwnd_, 400, 300);
    const Frame hidden = Settle();
    EXPECT_LT(At(hidden, 22, 520) & 0xFF, 100u);
    EXPECT_EQ(BrightPixels(hidden, 180, 446, 594, 24), 0);
    EXPECT_EQ(At(hidden, 250, 185), kHaruHead);
    Click();
    EXPECT_EQ(Settle(), quick);
    EXPECT_EQ(At(Settle(), 250, 185), kHaruHead);  // the click brought the window back, the text stayed

    // Every screen built, with every function of the interface registered.
    const std::string log = Log();
    EXPECT_EQ(log.find("ERR"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
}

// A right click closes the load and configuration screens and the gallery over the title, and the
// save, load and configuration screens over a line of the first chapter, as their BACK does: the
// configuration screen stores the settings, and the line is not advanced. On the save screen's
// question a right click answers NO. (Escape cannot close them: no script function reads a key.)
TEST_F(DemoScreens, RightClickClosesEachScreenAsBackDoes) {
    CUIWindowManager& windows = CNovelSystem::GetInstance()->GetWindowManager();
    // The first chapter's picture counts as seen, so that the gallery shows it.
    CConfigDataManager::GetInstance()->GetCGShownFlags().SetShown("image\\cg\\umbrella.png");
    PassOpening();
    MoveTo({40, 40});
    const Frame title = Settle();
    const std::string stored = Contents("cfg.cfg");
    for (demo::Point screen : {demo::kTitleLoad, demo::kTitleConfig, demo::kTitleGallery}) {
        SCOPED_TRACE(screen.y);
        DemoGame::ClickAt(screen);
        // The button's pressed look, then the screen over the title.
        Steps(10);
        ASSERT_EQ(windows.DialogCount(), 2u);
        if (screen.y == demo::kTitleConfig.y) ClickAt(200 + 24 * 3 + 7, 267);  // the fastest text
        RightClick();
        EXPECT_EQ(windows.DialogCount(), 1u);
        MoveTo({40, 40});
        EXPECT_EQ(Settle(), title);
    }
    EXPECT_EQ(CConfigDataManager::GetInstance()->GetConfigValue(CFG_CHAR_DRAW_INTERVAL), 3);
    EXPECT_NE(Contents("cfg.cfg"), stored);

    // The gallery's picture over the whole screen: a right click brings the gallery back, as a left
    // click does.
    DemoGame::ClickAt(demo::kTitleGallery);
    MoveTo({40, 40});
    const Frame gallery = Settle();
    for (bool right : {false, true}) {
        SCOPED_TRACE(right ? "right click" : "left click");
        DemoGame::ClickAt(demo::kGalleryPicture[0]);
        ASSERT_TRUE(RunUntil([&] { return windows.DialogCount() == 0; }, "the gallery's picture"));
        MoveTo({40, 40});
        Settle();
        if (right)
            RightClick();
        else
            Click();
        ASSERT_TRUE(RunUntil([&] { return windows.DialogCount() == 1; }, "the gallery again"));
        MoveTo({40, 40});
        EXPECT_EQ(Settle(), gallery);
    }
    DemoGame::ClickAt(demo::kBack);
    ASSERT_TRUE(RunUntil([&] { return AtTitle(); }, "the title after the gallery"));

    StartNewGame();
    StopTheRain();
    Click();
    Click();
    const Frame haru = AtClickWait();
    for (int c : {0, 1, 2}) {  // SAVE, LOAD, CONFIG
        SCOPED_TRACE(c);
        ClickBar(c);
        ASSERT_EQ(windows.DialogCount(), 1u);
        RightClick();
        EXPECT_EQ(windows.DialogCount(), 0u);
        dinput::hooks::InjectMouseMove(hwnd_, 400, 300);
        EXPECT_EQ(Settle(), haru);
    }

    const char* const slot0 = "save/save_00000.sav";
    ClickBar(0);
    ClickAt(110, 185);  // saves in the empty slot
    ASSERT_TRUE(std::filesystem::exists(slot0));
    const std::string saved = Contents(slot0);
    const Frame page = Settle();
    ClickAt(110, 185);  // asks before overwriting
    ASSERT_NE(Settle(), page);
    RightClick();
    EXPECT_EQ(windows.DialogCount(), 1u);
    EXPECT_EQ(Settle(), page);
    EXPECT_EQ(Contents(slot0), saved);
    RightClick();
    EXPECT_EQ(windows.DialogCount(), 0u);
}

// AUTO and SKIP on the button bar keep their pressed look while their mode is on, under the cursor
// and away from it, and lose it when the mode ends: automatic mode (at its longest wait) at a click,
// skip mode (turned on at a choice, where it lasts) once an answer is chosen.
TEST_F(DemoScreens, BarButtonsShowTheModeThatIsOn) {
    CNovelSystem& novel = *CNovelSystem::GetInstance();
    CConfigDataManager::GetInstance()->SetConfigValue(CFG_AUTOMODE_WAIT_FRAME, 0);
    PlayToHarusLine();
    auto lit = [this](int c) { return BarButtonLit(c); };
    for (const ModeButton& c : kModeButtons) {
        SCOPED_TRACE(c.column);
        const int other = 7 - c.column;  // the other mode's button
        if (c.mode == CNovelSystem::kSkip) {
            ClickUpToChoice();
            Steps(40);
        }
        EXPECT_FALSE(lit(c.column));
        ClickBar(c.column);
        Steps(10);  // past the button's pressed look
        ASSERT_EQ(novel.GetMode(), c.mode);
        EXPECT_TRUE(lit(c.column)) << "under the cursor";
        MoveTo({400, 100});
        Steps(2);
        EXPECT_TRUE(lit(c.column));
        EXPECT_FALSE(lit(other));
        if (c.mode == CNovelSystem::kSkip)
            ClickAt(400, 174);
        else
            Click();
        Steps(60);
        EXPECT_EQ(novel.GetMode(), uint32_t(CNovelSystem::kNormal));
        EXPECT_FALSE(lit(c.column));
    }
}

// A press on a lit AUTO or SKIP button turns its mode off and the button goes dark; a press on the
// dark button turns the mode on again. AUTO is pressed over the first chapter's lines, each shown whole
// (at its longest wait), SKIP at the choice, where skip mode lasts until an answer is chosen.
TEST_F(DemoScreens, LitModeButtonTurnsItsModeOff) {
    CNovelSystem& novel = *CNovelSystem::GetInstance();
    CConfigDataManager::GetInstance()->SetConfigValue(CFG_AUTOMODE_WAIT_FRAME, 0);
    PlayToHarusLine();
    for (const ModeButton& c : kModeButtons) {
        SCOPED_TRACE(c.column);
        if (c.mode == CNovelSystem::kSkip) {
            ClickUpToChoice();
            Steps(40);
        }
        for (const uint32_t mode : {c.mode, uint32_t(CNovelSystem::kNormal), c.mode}) {
            // The bar takes clicks once the line is shown whole (or the choice is up).
            ASSERT_TRUE(RunUntil([&] { return novel.GetResumeCode() != CNovelSystem::kResumeRunning; },
                                 "the scene waiting for the player"));
            ClickBar(c.column);
            Steps(10);  // past the button's pressed look
            EXPECT_EQ(novel.GetMode(), mode);
            EXPECT_EQ(BarButtonLit(c.column), mode == c.mode);
        }
    }
}

// The message log reads downwards as a conversation does: the newest line at the bottom, older lines
// above it, and the wheel turned up brings older lines in at the top. At the first choice the log
// holds four lines (narration, Haru's, Ren's, Haru's question); the first and the last have no voice,
// so the voice buttons tell the rows apart. Row slot s (from the top) has its button at y 128 + 150 s.
TEST_F(DemoScreens, MessageLogReadsDownToTheNewestLine) {
    CNovelSystem& novel = *CNovelSystem::GetInstance();
    PlayToHarusLine();
    ClickUpToChoice();
    Steps(40);
    auto voiced = [this](const Frame& f) {
        std::vector<bool> rows;
        for (int s = 0; s < 3; ++s) rows.push_back(BrightPixels(f, 24, 128 + 150 * s, 40, 26) > 0);
        return rows;
    };
    // The voice each slot's button replays.
    auto voices = [this, &novel](const std::vector<int>& slots) {
        std::vector<std::string> out;
        for (int s : slots) {
            novel.StopVoice();
            ClickAt(44, 141 + 150 * s);
            out.push_back(novel.GetVoice().IsPlaying() ? novel.GetVoice().GetFileName() : "");
        }
        novel.StopVoice();
        return out;
    };
    Wheel(+1);
    MoveTo({400, 300});
    EXPECT_EQ(voiced(Settle()), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(voices({0, 1}), (std::vector<std::string>{"voice\\haru_001.ogg", "voice\\ren_001.ogg"}));
    Wheel(+1);
    MoveTo({400, 300});
    EXPECT_EQ(voiced(Settle()), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(voices({1, 2}), (std::vector<std::string>{"voice\\haru_001.ogg", "voice\\ren_001.ogg"}));
}

}  // namespace
