// Saves that go wrong in the demo game played in-process: save files cut short or damaged at the start
// or inside a record, never loaded in part and kept on disk; a save that cannot be written and a quick
// load with no quick save, which say so on the screen; a quick save whose chapter the game no longer has.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demo/support/demo_play.h"
#include "novel/novel/NovelSystem.h"
#include "novel/state/SaveDataManager.h"
#include "support/SaveRecords.h"

namespace {

using demo::DemoScreens;
using demo::Frame;
using demo::kHaruHead;

// Save slots whose files were cut short or damaged at the start show as empty on the load screen and
// take no click; each is logged and kept as it was, and a good save beside them still loads.
TEST_F(DemoScreens, DamagedSavesShowAsEmptySlotsAndStayOnDisk) {
    CUIWindowManager& windows = CNovelSystem::GetInstance()->GetWindowManager();
    const Frame haru = PlayToHarusLine();
    const char* const slots[] = {"save/save_00000.sav", "save/save_00001.sav", "save/save_00002.sav"};
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(CSaveDataManager::SaveToFile(GetSavePath(k).c_str()));
    // Slot 0 cut in half; slot 1 with its first bytes overwritten.
    std::filesystem::resize_file(slots[0], std::filesystem::file_size(slots[0]) / 2);
    {
        std::fstream damaged(slots[1], std::ios::in | std::ios::out | std::ios::binary);
        damaged << std::string(16, '\xA5');
    }
    const std::string kept[] = {Contents(slots[0]), Contents(slots[1])};
    dinput::hooks::InjectMouseMove(hwnd_, 400, 300);
    Steps(2);
    Click();
    AtClickWait();

    ClickBar(1);
    ASSERT_EQ(windows.DialogCount(), 1u);
    const Frame load = Settle();
    EXPECT_EQ(BrightPixels(load, 30 + 40, 165, 120, 40), 0);
    EXPECT_EQ(BrightPixels(load, 220 + 40, 165, 120, 40), 0);
    EXPECT_GT(BrightPixels(load, 410 + 40, 165, 120, 40), 0);
    for (int x : {110, 300}) {
        ClickAt(x, 185);
        EXPECT_EQ(windows.DialogCount(), 1u) << x;
    }
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(Contents(slots[k]), kept[k]) << slots[k];
        EXPECT_NE(Log().find(std::string("save_0000") + char('0' + k) + ".sav cannot be read"), std::string::npos)
            << Log();
    }
    ClickAt(490, 185);
    EXPECT_EQ(windows.DialogCount(), 0u);
    dinput::hooks::InjectMouseMove(hwnd_, 400, 300);
    Steps(80);
    EXPECT_EQ(AtClickWait(), haru);
}

// Save files whose container reads whole but one of whose records is cut short or damaged inside are
// never loaded in part: whatever record fails, their slot shows as empty, a load keeps every saved
// object as it was and draws the same frame, the file stays as it was, and the log says why. On the
// load screen such a slot shows as empty and takes no click; a load asked for all the same fades out
// and back in to the same line.
TEST_F(DemoScreens, SavesDamagedInsideARecordAreNeverLoadedHalf) {
    CNovelSystem& novel = *CNovelSystem::GetInstance();
    CUIWindowManager& windows = novel.GetWindowManager();
    const Frame haru = PlayToHarusLine();
    ASSERT_TRUE(CSaveDataManager::SaveToFile(GetSavePath(0).c_str()));
    const std::string good = Contents("save/save_00000.sav");
    dinput::hooks::InjectMouseMove(hwnd_, 400, 300);
    Steps(2);
    Click();
    const Frame ren = AtClickWait();
    const std::string state = GameState();

    // Every record of the save, cut to half its length or by its last byte.
    const struct {
        const char* what;
        void (*damage)(std::string&);
    } damages[] = {
        {"cut to half", [](std::string& r) { r.resize(r.size() / 2); }},
        {"last byte gone", [](std::string& r) { r.pop_back(); }},
    };
    std::vector<std::string> records;
    for (const testsupport::SaveRecord& r : testsupport::SaveRecords(good)) records.push_back(r.name);
    for (const char* kind : {"NovelSystem", "WindowManager", "SceneManager", "Log", "GameFlags", "GameParameter", "BGM",
                             "LoopSE", "SE", "SnapImage"})
        EXPECT_NE(std::find(records.begin(), records.end(), kind), records.end()) << kind;
    for (const std::string& record : records) {
        for (const auto& d : damages) {
            SCOPED_TRACE(record + ", " + d.what);
            const std::string bad = testsupport::WithRecord(good, record, d.damage);
            ASSERT_NE(bad, good);
            { std::ofstream("save/save_00001.sav", std::ios::binary) << bad; }
            CSaveDataInfoNode node;
            CSaveDataManager::ReadSlotInfo(node, 1);
            EXPECT_FALSE(node.exists);
            EXPECT_FALSE(CSaveDataManager::LoadFromFile(GetSavePath(1).c_str()));
            EXPECT_TRUE(GameState() == state);
            Step();
            EXPECT_TRUE(Read() == ren);
            EXPECT_EQ(Contents("save/save_00001.sav"), bad);
        }
    }
    EXPECT_NE(Log().find("save_00001.sav (" ), std::string::npos) << Log();
    EXPECT_NE(Log().find("save_00001.sav cannot be read (a record is damaged"), std::string::npos) << Log();

    // On the load screen: slot 1 holds the save with the novel system's record cut.
    const std::string bad = testsupport::WithRecord(good, "NovelSystem", [](std::string& r) { r.resize(r.size() / 2); });
    { std::ofstream("save/save_00001.sav", std::ios::binary) << bad; }
    ClickBar(1);
    ASSERT_EQ(windows.DialogCount(), 1u);
    const Frame load = Settle();
    EXPECT_GT(BrightPixels(load, 30 + 40, 165, 120, 40), 0);  // slot 0, the good save, with its time stamp
    EXPECT_EQ(BrightPixels(load, 220 + 40, 165, 120, 40), 0);
    ClickAt(300, 185);
    EXPECT_EQ(windows.DialogCount(), 1u);
    EXPECT_TRUE(GameState() == state);
    // Asked for all the same, the load fades out and back in to the same line.
    ClickAt(740, 570);  // BACK
    ASSERT_EQ(windows.DialogCount(), 0u);
    novel.SetLoadPath(GetSavePath(1).c_str());
    novel.SetPendingCommand(CNovelSystem::kRequestLoad);
    dinput::hooks::InjectMouseMove(hwnd_, 400, 300);
    Steps(80);
    EXPECT_EQ(AtClickWait(), ren);
    EXPECT_TRUE(GameState() == state);
    EXPECT_EQ(Contents("save/save_00001.sav"), bad);
    // The good save beside it still loads.
    ClickBar(1);
    ClickAt(110, 185);
    dinput::hooks::InjectMouseMove(hwnd_, 400, 300);
    Steps(80);
    EXPECT_EQ(AtClickWait(), haru);
}

// A save that cannot be written, and a quick load with no quick save, say so on the screen for two
// seconds: above the button bar's Q.SAVE and Q.LOAD, and at the top of the save screen, whose slot
// stays empty; the game goes on as it was. The save folder cannot be written here because a file
// stands in its place (a folder without write permission stops no test that runs as root).
TEST_F(DemoScreens, FailedSavesAndQuickLoadSaySoOnTheScreen) {
    CUIWindowManager& windows = CNovelSystem::GetInstance()->GetWindowManager();
    PlayToHarusLine();
    // Runs the notice's two seconds out, the cursor away from the buttons, and returns the still frame.
    const auto settled = [this] {
        MoveTo({400, 300});
        Steps(130);
        return Settle();
    };
    const Frame haru = settled();
    const std::string state = GameState();
    EXPECT_FALSE(NoticeAt(haru, kBarNotice));

    ClickBar(6);  // Q.LOAD, no quick save yet
    EXPECT_TRUE(NoticeAt(Read(), kBarNotice));
    EXPECT_EQ(settled(), haru);
    EXPECT_TRUE(GameState() == state);

    std::filesystem::remove_all("save");
    { std::ofstream("save") << "not a folder"; }
    ClickBar(5);  // Q.SAVE
    EXPECT_TRUE(NoticeAt(Read(), kBarNotice));
    EXPECT_NE(Log().find("Failed to save save\\q.sav"), std::string::npos) << Log();
    EXPECT_EQ(settled(), haru);

    ClickBar(0);  // SAVE, then the first slot
    ASSERT_EQ(windows.DialogCount(), 1u);
    const Frame screen = settled();
    EXPECT_FALSE(NoticeAt(screen, kScreenNotice));
    ClickAt(110, 185);
    EXPECT_TRUE(NoticeAt(Read(), kScreenNotice));
    EXPECT_EQ(settled(), screen);
    ClickAt(744, 570);  // BACK
    Steps(3);
    ASSERT_EQ(windows.DialogCount(), 0u);

    // With the folder back, Q.SAVE saves and Q.LOAD loads without a word.
    std::filesystem::remove("save");
    std::filesystem::create_directory("save");
    ClickBar(5);
    EXPECT_FALSE(NoticeAt(Read(), kBarNotice));
    EXPECT_TRUE(std::filesystem::exists("save/q.sav"));
    ClickBar(6);
    EXPECT_FALSE(NoticeAt(Read(), kBarNotice));
}

// A quick save made in the second chapter, then the chapter taken out of the game and the game started
// again, as an author does who removes a chapter and rebuilds. In the first chapter, Q.LOAD says on the
// screen that it has no quick save to load, and log.txt names the save and the chapter's code file; the
// player goes on where they were: a click shows the next line, and the bar's LOAD opens the load
// screen. A load of the save asked for all the same fades out and back in to the same line.
TEST_F(DemoScreens, AQuickSaveWhoseChapterIsGoneLeavesThePlayerAbleToGoOn) {
    CNovelSystem& novel = *CNovelSystem::GetInstance();
    CUIWindowManager& windows = novel.GetWindowManager();
    StartFirstChapter();
    ASSERT_TRUE(ClickUntil(
        [&] { return Scenario() == "scenario\\ch2.bin" && novel.GetResumeCode() == CNovelSystem::kResumeClickWait; },
        "the second chapter's first line"));
    ClickBar(5);  // Q.SAVE
    ASSERT_TRUE(std::filesystem::exists("save/q.sav"));

    RestartGame([] { ASSERT_EQ(TakeOutOfTheArchive("scenario\\ch2.bin"), 2); });
    PlayToHarusLine();
    MoveTo({400, 300});
    Steps(130);
    const Frame haru = Settle();
    const std::string state = GameState();
    ClickBar(6);  // Q.LOAD
    EXPECT_TRUE(NoticeAt(Read(), kBarNotice));
    EXPECT_NE(Log().find("Save file save\\q.sav cannot be loaded (it goes on in [scenario\\ch2.bin], which the "
                         "game no longer has); its slot shows as empty"),
              std::string::npos)
        << Log();
    MoveTo({400, 300});
    Steps(130);
    EXPECT_EQ(Settle(), haru);
    EXPECT_TRUE(GameState() == state);

    // Asked for all the same, the load fades out and back in to the same line.
    novel.SetLoadPath("save\\q.sav");
    novel.SetPendingCommand(CNovelSystem::kRequestLoad);
    Steps(80);
    EXPECT_EQ(AtClickWait(), haru);
    EXPECT_TRUE(GameState() == state);
    EXPECT_NE(Log().find("Failed to load save\\q.sav (it goes on in [scenario\\ch2.bin], which the game no longer "
                         "has)"),
              std::string::npos)
        << Log();

    // The player goes on: a click shows the next line, and LOAD opens the load screen.
    Click();
    EXPECT_NE(AtClickWait(), haru);
    ClickBar(1);
    EXPECT_EQ(windows.DialogCount(), 1u);
}

}  // namespace
