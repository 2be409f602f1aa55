// The demo game's chapters played in-process (tests/demo/support): the typewriter reveal, a click that
// shows all, a click that advances, full screen and back, the button bar's quick save, a save and a
// load that restore the same picture, skipping over read text, the branch of choices with its
// directions (a character fading away and back, the rain that falls on after a load, the load's fade
// darkening the whole screen together), the question on a timer standing still under the save screen and
// under the cursor on the button bar, its default answer's lines read as one story in automatic mode on into
// the second chapter, each over what it tells of (the rain harder, lighter and gone, who is there); the
// rain seen through the window's panes only; the Puppet mother's mouth, moving only while her voice plays.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "demo/support/demo_play.h"
#include "engine/input/AppCommonInfo.h"
#include "novel/novel/MessageLog.h"
#include "novel/novel/NovelSystem.h"
#include "novel/state/ConfigDataManager.h"
#include "novel/state/SaveDataManager.h"
#include "puppet/DXPuppetModel.h"

namespace {

using demo::DemoPlay;
using demo::Frame;
using demo::kHaruHead;
using demo::kRenHead;

// A line of the story and what stood behind it while it was read: the most streaks of rain that fell (0
// for none) and who was shown (the mother idling, and whether she talked).
struct Shown {
    std::string line;
    uint32_t rain = 0;
    bool haru = false, ren = false, mother = false, talking = false;
    bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << "rain " << s.rain << ", Haru " << s.haru << ", Ren " << s.ren << ", the mother " << s.mother
               << ", talking " << s.talking;
}

TEST_F(DemoPlay, PlaysThroughTheScenario) {
    CNovelSystem& novel = *CNovelSystem::GetInstance();
    StartFirstChapter();
    StopTheRain();
    // The first message is revealed a character at a time.
    std::vector<int> reveal;
    for (int i = 0; i < 6; ++i) {
        Steps(2);
        reveal.push_back(TextPixels(Read()));
    }
    for (size_t i = 1; i < reveal.size(); ++i) EXPECT_GT(reveal[i], reveal[i - 1]) << "step " << i;
    // A click shows the whole message at once.
    Click();
    const Frame first = Settle();
    const int whole = TextPixels(first);
    EXPECT_GT(whole, reveal.back() * 2);
    // Alt+Return switches to full screen and back; the Return does not advance the text.
    CAppCommonInfo* common = CUSSingleton<CAppCommonInfo>::GetInstance();
    ASSERT_EQ(common->IsFullScreen(), 0u);
    for (unsigned expected : {1u, 0u}) {
        dinput::hooks::InjectKey(hwnd_, DIK_LMENU, true);
        Step();
        dinput::hooks::InjectKey(hwnd_, DIK_RETURN, true);
        Step();
        dinput::hooks::InjectKey(hwnd_, DIK_RETURN, false);
        dinput::hooks::InjectKey(hwnd_, DIK_LMENU, false);
        Steps(3);
        EXPECT_EQ(common->IsFullScreen(), expected);
    }
    EXPECT_EQ(TextPixels(Settle()), whole);
    EXPECT_NE(At(first, 250, 185), kHaruHead);  // no one there yet
    // The next click goes on: Haru appears with her line.
    Click();
    Steps(2);
    EXPECT_LT(TextPixels(Read()), whole);
    Click();
    const Frame haru = Settle();
    EXPECT_EQ(At(haru, 250, 185), kHaruHead);
    EXPECT_NE(At(haru, 560, 185), kRenHead);

    // The button bar sits on the message window's top edge (the light border of its first button),
    // and its quick-save button saves the game as it stands.
    const DWORD border = At(haru, 540, 448);
    EXPECT_GT(border >> 16 & 0xFF, 150u);
    EXPECT_GT(border & 0xFF, 150u);
    EXPECT_FALSE(std::filesystem::exists("save/q.sav"));
    dinput::hooks::InjectMouseMove(hwnd_, 180 + 66 * 5 + 32, 446 + 12);
    Steps(2);
    Click();
    Steps(10);
    dinput::hooks::InjectMouseMove(hwnd_, 400, 300);
    Steps(2);
    EXPECT_TRUE(std::filesystem::exists("save/q.sav"));
    EXPECT_EQ(At(Settle(), 250, 185), kHaruHead);  // the click on the bar did not advance the text
    EXPECT_EQ(Settle(), haru);

    // A save here; two messages later a load brings the same picture back.
    ASSERT_TRUE(CSaveDataManager::SaveToFile("save\\test.sav"));
    Click();
    Click();
    const Frame ren = Settle();
    EXPECT_EQ(At(ren, 560, 185), kRenHead);
    novel.SetLoadPath("save\\test.sav");
    novel.SetPendingCommand(CNovelSystem::kRequestLoad);
    Steps(80);
    EXPECT_EQ(Settle(), haru);

    // Skip mode runs through the text read before (Haru's line) and falls back to normal at the
    // first line not yet clicked past (Ren's).
    novel.SendCommand(CNovelSystem::kCommandSkip);
    Steps(10);
    EXPECT_EQ(novel.GetMode(), uint32_t(CNovelSystem::kNormal));
    EXPECT_EQ(At(Settle(), 560, 185), kRenHead);

    // Automatic mode (at its shortest wait) advances by itself, up to the choice, which ends it.
    CConfigDataManager::GetInstance()->SetConfigValue(CFG_AUTOMODE_WAIT_FRAME, 2);
    novel.SendCommand(CNovelSystem::kCommandAuto);
    for (int i = 0; i < 2000 && novel.GetResumeCode() != CNovelSystem::kResumeChoice; ++i) ASSERT_TRUE(Step());
    EXPECT_EQ(novel.GetResumeCode(), uint32_t(CNovelSystem::kResumeChoice));
    EXPECT_EQ(novel.GetMode(), uint32_t(CNovelSystem::kNormal));
}

// The branch after Ren's line: three answers slide in, light under the cursor and flash when chosen;
// the chosen route's line follows, then a question on a timer (whose time stands still while the
// cursor is over a UI window) takes its default when nobody answers, and automatic mode plays on into
// the second chapter. Item k of the first choice covers (240, 150 + 64 k) to (560, 198 + 64 k).
TEST_F(DemoPlay, ChoiceBranchesAndRejoins) {
    CNovelSystem& novel = *CNovelSystem::GetInstance();
    StartFirstChapter();
    ClickUpToChoice();
    ASSERT_EQ(novel.GetResumeCode(), uint32_t(CNovelSystem::kResumeChoice));
    // The panel's edge of each item, left of its text: dark when idle, orange when lit.
    auto lit = [](DWORD p) { return (p >> 16 & 0xFF) > 0xC0 && (p >> 8 & 0xFF) > 0x90 && (p & 0xFF) < 0x80; };
    auto idle = [](DWORD p) { return (p >> 16 & 0xFF) < 0x60 && (p & 0xFF) < 0x80; };
    const Frame sliding = Read();
    EXPECT_FALSE(idle(At(sliding, 250, 300))) << std::hex << At(sliding, 250, 300);  // the last one comes in late
    Steps(40);
    const Frame shown = Read();
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(idle(At(shown, 250, 174 + 64 * k))) << k << std::hex << At(shown, 250, 174 + 64 * k);
    // Under the cursor the second answer lights up; the others stay as they were.
    dinput::hooks::InjectMouseMove(hwnd_, 400, 238);
    Steps(3);
    const Frame hovered = Read();
    EXPECT_TRUE(lit(At(hovered, 250, 238))) << std::hex << At(hovered, 250, 238);
    EXPECT_TRUE(idle(At(hovered, 250, 174)));
    // Chosen, it flashes (lit and idle by turns), then the route's first line is shown.
    Click();
    std::vector<bool> looks;
    for (int i = 0; i < 24; ++i) {
        Step();
        looks.push_back(lit(At(Read(), 250, 238)));
    }
    EXPECT_NE(std::count(looks.begin(), looks.end(), true), 0);
    EXPECT_NE(std::count(looks.begin(), looks.end(), false), 0);
    Steps(60);
    const CMessageLogManager::LogInfo* line = CMessageLogManager::GetInstance()->GetEntry(0);
    ASSERT_NE(line, nullptr);
    EXPECT_NE(line->text.find("\x89\x77\x82\xdc\x82\xc5\x91\x96\x82\xeb\x82\xa4"), std::string::npos);  // 駅まで走ろう
    EXPECT_EQ(novel.GetChoices().GetItemCount(), 0u);

    // Haru steps back fading out, then comes back fading in; the scene waits for each direction.
    // Her body turns into what lies behind it by steps (the median over a row of pixels that her
    // body covers throughout, so that a passing raindrop does not count), then comes back.
    auto faded = [this] {
        const Frame f = Read();
        std::vector<int> away;
        for (int x = 180; x <= 276; x += 12) {
            const DWORD p = At(f, x, 400);
            away.push_back(std::abs(int(p >> 16 & 0xFF) - 0x6B) + std::abs(int(p >> 8 & 0xFF) - 0x30) +
                           std::abs(int(p & 0xFF) - 0x40));
        }
        std::nth_element(away.begin(), away.begin() + 4, away.end());
        return away[4];
    };
    EXPECT_EQ(faded(), 0);
    dinput::hooks::InjectMouseButton(hwnd_, 0, true);
    std::vector<int> fade;
    for (int i = 0; i < 64; ++i) {
        Step();
        if (i == 0) dinput::hooks::InjectMouseButton(hwnd_, 0, false);
        fade.push_back(faded());
        // The next line waits for both directions.
        if (i < 55) {
            EXPECT_EQ(CMessageLogManager::GetInstance()->GetEntry(0), line) << i;
        }
    }
    const auto deepest = std::max_element(fade.begin(), fade.end());
    EXPECT_GT(*deepest, 60);
    EXPECT_TRUE(std::is_sorted(fade.begin(), deepest)) << "fading out";
    EXPECT_TRUE(std::is_sorted(fade.rbegin(), std::make_reverse_iterator(deepest))) << "fading in";
    EXPECT_GT(std::count_if(fade.begin(), deepest, [&](int d) { return d > 0 && d < *deepest; }), 10);
    EXPECT_EQ(fade.back(), 0);

    // The question on a timer: left alone, it takes its default after four seconds. Its time stands
    // still while the save screen (a UI window that takes the input) is open over it, and while the
    // cursor rests on the button bar, each longer than the whole wait, and runs on from where it stood
    // once the screen is closed and the cursor is off the bar.
    ClickUpToChoice();
    ASSERT_EQ(novel.GetResumeCode(), uint32_t(CNovelSystem::kResumeChoice));
    ASSERT_EQ(novel.GetChoices().GetItemCount(), 2u);
    CUIWindowManager& windows = novel.GetWindowManager();
    DemoGame::ClickAt({180 + 32, 458});  // SAVE on the bar
    Steps(3);
    ASSERT_EQ(windows.DialogCount(), 1u);
    Steps(300);
    DemoGame::ClickAt({744, 570});  // BACK
    Steps(3);
    ASSERT_EQ(windows.DialogCount(), 0u);
    EXPECT_EQ(novel.GetResumeCode(), uint32_t(CNovelSystem::kResumeChoice)) << "the time ran under the save screen";
    // Nor does it run while the cursor rests on the button bar (on Q.SAVE, with no click), the whole wait.
    MoveTo({180 + 66 * 5 + 32, 458});
    Steps(300);
    EXPECT_EQ(novel.GetResumeCode(), uint32_t(CNovelSystem::kResumeChoice))
        << "the time ran under the cursor on the bar";
    MoveTo({400, 100});
    Steps(200);
    EXPECT_EQ(novel.GetResumeCode(), uint32_t(CNovelSystem::kResumeChoice));
    Steps(60);
    line = CMessageLogManager::GetInstance()->GetEntry(0);
    ASSERT_NE(line, nullptr);
    EXPECT_NE(line->text.find("\x89\x4a\x82\xaa\x82\xe2\x82\xde\x82\xdc\x82\xc5\x91\xd2"), std::string::npos);  // 雨がやむまで待

    // Automatic mode plays on through the default answer's lines to the end of the chapter, and on into
    // the second up to the mother's first words. The lines go on as one story, and each picture shows what
    // its line says: the rain falls hard until it eases, lightly from then on; the two friends leave the
    // window before the line that says they went out; Haru walks the street under the umbrella in the light
    // rain; at home the rain is gone and the mother waits in the door, idling, never talking over the
    // narration.
    CConfigDataManager::GetInstance()->SetConfigValue(CFG_AUTOMODE_WAIT_FRAME, 2);
    novel.SendCommand(CNovelSystem::kCommandAuto);
    // Each line as the log takes it, with what stood behind it, looked up each frame: the renderers and
    // directions go with the scene at the end of the chapter.
    auto on = [](IRenderer* r) { return r && r->IsRendering(); };
    std::vector<Shown> lines{{line->text}};
    RunUntil(
        [&] {
            const CMessageLogManager::LogInfo* newest = CMessageLogManager::GetInstance()->GetEntry(0);
            if (newest && newest->text != lines.back().line) lines.push_back({newest->text});
            Shown& now = lines.back();
            CASRendererDirManager& directions = novel.GetDirections();
            if (directions.IsResidentActive(0))
                now.rain = std::max(now.rain, directions.GetResidentSlot(0)->GetBillboardCount());
            now.haru = now.haru || on(novel.GetRenderers().GetRenderer(20));
            now.ren = now.ren || on(novel.GetRenderers().GetRenderer(21));
            if (PuppetRenderer* mother = novel.GetRenderers().GetPuppetRenderer(40)) {
                now.mother = now.mother || (on(mother) && mother->GetChannel(0).enabled);
                now.talking = now.talking || mother->GetChannel(1).enabled;
            }
            return novel.GetVoice().GetFileName() == "voice\\hero_001.ogg";
        },
        "the mother's first words in automatic mode", 60);
    const Shown story[] = {
        {"\x89\x4a\x82\xaa\x82\xe2\x82\xde\x82\xdc\x82\xc5\x91\xd2", 32, true, true},  // 雨がやむまで待
        {"\x8f\xac\x8d\x7e\x82\xe8", 10, true, true},                            // 小降り
        {"\x8e\x50\x82\xc5\x8b\x41\x82\xea\x82\xe9", 10, true, true},            // 傘で帰れる
        {"\x82\xa0\x82\xe8\x82\xaa\x82\xc6\x82\xa4", 10, true, true},            // ありがとう
        {"\x88\xea\x96\x7b\x82\xcc\x8e\x50", 10},                                // 一本の傘
        {"\x97\x5b\x95\xfb\x82\xcc\x92\xca\x82\xe8", 10, true},                  // 夕方の通り
        {"\x82\xe0\x82\xa4\x82\xb7\x82\xae\x89\xc6", 10, true},                  // もうすぐ家
        {"\x8c\xba\x8a\xd6\x82\xc5\x91\xd2", 0, false, false, true},             // 玄関で待
    };
    // The log's last line is the mother's first words, which have just begun.
    ASSERT_EQ(lines.size(), std::size(story) + 1);
    for (size_t i = 0; i < std::size(story); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(lines[i].line.find(story[i].line), std::string::npos);
        Shown expected = story[i];
        expected.line = lines[i].line;
        EXPECT_EQ(lines[i], expected);
    }
}

// The Puppet mother moves her mouth while her voice plays and only then: not over the narration line
// that shows her waiting at the door, where she only idles; through her voice, and still from the
// end of its last round of the talk motion on, for as long as the player lets the line stand; and
// still after a game saved while she talked is loaded.
TEST_F(DemoPlay, MotherMovesHerMouthOnlyWhileHerVoicePlays) {
    CNovelSystem& novel = *CNovelSystem::GetInstance();
    // How far her mouth is open (0 shut, 1 wide); -1 while she is not loaded.
    auto mouth = [&novel] {
        RenderSource::PuppetModelSource* source = novel.GetRenderSources().puppetModels.GetSource(0);
        DXPuppetModel* model = source ? GetPuppetModel(source->model) : nullptr;
        if (!model || !model->GetModel()) return -1.0f;
        puppet::ModelContext& context = model->GetModel()->getModelContext();
        return context.getParamFloat(
            context.getParamIndex(puppet::ParamID::getID(puppet::PPString("PARAM_MOUTH_OPEN_Y"))));
    };
    // The widest her mouth opens over the next n frames.
    auto widest = [&](int n) {
        float most = mouth();
        for (int i = 0; i < n && Step(); ++i) most = std::max(most, mouth());
        return most;
    };
    auto onLine = [&](const char* voice) {
        return novel.GetResumeCode() == CNovelSystem::kResumeClickWait && novel.GetVoice().GetFileName() == voice;
    };
    StartFirstChapter();
    ASSERT_TRUE(ClickUntil(
        [&] {
            PuppetRenderer* puppet = novel.GetRenderers().GetPuppetRenderer(40);
            return puppet && puppet->IsRendering() && novel.GetResumeCode() == CNovelSystem::kResumeClickWait;
        },
        "the mother over the narration"));
    EXPECT_EQ(widest(180), 0.0f);

    ASSERT_TRUE(ClickUntil([&] { return onLine("voice\\hero_001.ogg"); }, "the mother's line"));
    ASSERT_TRUE(CSaveDataManager::SaveToFile("save\\mother.sav"));
    float most = 0;
    while (novel.GetVoice().IsPlaying() && Step()) most = std::max(most, mouth());
    EXPECT_GT(most, 0.5f);
    // Her last round of the talk motion (0.8 s) ends with the mouth shut; then it stays so while the
    // line stands, 16 s here.
    Steps(60);
    EXPECT_EQ(widest(16 * 60), 0.0f);
    EXPECT_TRUE(onLine("voice\\hero_001.ogg"));

    novel.SetLoadPath("save\\mother.sav");
    novel.SetPendingCommand(CNovelSystem::kRequestLoad);
    Steps(80);
    ASSERT_TRUE(RunUntil([&] { return onLine("voice\\hero_001.ogg"); }, "her line after the load"));
    EXPECT_FALSE(novel.GetVoice().IsPlaying());
    Steps(60);
    EXPECT_EQ(widest(3 * 60), 0.0f);
}

// The first chapter's rain falls outside the window, seen through its four panes only: the window's frame,
// the picture around it and the two friends stand in front of it. Over two seconds of rain at Ren's line,
// every pixel that changes lies in a pane, and none where a friend stands; the thunder later shakes the
// frame with the background, each at its own depth.
TEST_F(DemoPlay, RainFallsOutsideTheWindowOnly) {
    CNovelSystem& novel = *CNovelSystem::GetInstance();
    StartFirstChapter();
    MoveTo({400, 100});
    auto waiting = [&] { return novel.GetResumeCode() == CNovelSystem::kResumeClickWait; };
    // The first line, Haru's, then Ren's, each shown whole.
    for (int line = 0; line < 3; ++line) {
        ASSERT_TRUE(RunUntil(waiting, "a line shown whole"));
        if (line < 2) Click();
        Steps(2);
    }
    IRenderer* ren = novel.GetRenderers().GetRenderer(21);
    ASSERT_TRUE(ren && ren->IsRendering());

    // The panes: the frame's bars are 25 pixels wide, at x 48, 388 and 728 and at y 28, 288 and 548.
    auto inPane = [](int x, int y) {
        return ((x >= 73 && x <= 387) || (x >= 413 && x <= 727)) && ((y >= 53 && y <= 287) || (y >= 313 && y <= 547));
    };
    // The friends' colours: heads, bodies and hair, Ren's umbrella and its crook.
    auto friends = [](DWORD p) {
        for (DWORD c : {kHaruHead, DWORD(0x6B3040), kRenHead, DWORD(0x203A5C), DWORD(0xC04050), DWORD(0x302020)})
            if (p == c) return true;
        return false;
    };
    const Frame first = Read();
    std::vector<bool> changed(first.size()), friend_(first.size());
    for (size_t i = 0; i < first.size(); ++i) friend_[i] = friends(first[i]);
    for (int frame = 0; frame < 120; ++frame) {
        ASSERT_TRUE(Step());
        const Frame now = Read();
        for (size_t i = 0; i < now.size(); ++i) {
            changed[i] = changed[i] || now[i] != first[i];
            friend_[i] = friend_[i] || friends(now[i]);
        }
    }
    int seen = 0, outside = 0, onFriends = 0;
    std::string firstOutside;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const size_t i = size_t(y) * 800 + size_t(x);
            if (!changed[i]) continue;
            onFriends += friend_[i];
            if (inPane(x, y)) {
                ++seen;
            } else if (outside++ == 0) {
                firstOutside = std::to_string(x) + "," + std::to_string(y);
            }
        }
    EXPECT_GT(seen, 2000) << "the rain is not seen through the panes";
    EXPECT_EQ(outside, 0) << "rain in front of the frame or the picture around it, first at " << firstOutside;
    EXPECT_EQ(onFriends, 0) << "rain in front of the friends";

    // The thunder after the first answer: the frame's six parts (renderers 11-16) stand where the
    // background (10) does in every frame of the shake, at depth -2 in front of the rain; all are back
    // in place after it.
    ClickUpToChoice();
    Steps(40);
    ClickAt(400, 174);
    ASSERT_TRUE(RunUntil(
        [&] {
            const CMessageLogManager::LogInfo* newest = CMessageLogManager::GetInstance()->GetEntry(0);
            return waiting() && newest && newest->text.find("\x82\xc7\x82\xa4\x82\xbc") != std::string::npos;  // どうぞ
        },
        "Ren's answer"));
    IRenderer* background = novel.GetRenderers().GetRenderer(10);
    ASSERT_NE(background, nullptr);
    std::vector<IRenderer*> frame;
    for (uint32_t id = 11; id <= 16; ++id) {
        frame.push_back(novel.GetRenderers().GetRenderer(id));
        ASSERT_TRUE(frame.back() && frame.back()->IsRendering()) << id;
    }
    auto place = [](IRenderer* r) { return std::vector<float>(r->GetPosition(), r->GetPosition() + 3); };
    Click();
    bool shook = false;
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(Step());
        std::vector<float> expected = place(background);
        shook = shook || expected != std::vector<float>{400, 300, 0};
        expected[2] = -2;
        for (IRenderer* part : frame) EXPECT_EQ(place(part), expected) << "frame " << i;
    }
    EXPECT_TRUE(shook);
    EXPECT_EQ(place(background), (std::vector<float>{400, 300, 0}));
    for (IRenderer* part : frame) EXPECT_EQ(place(part), (std::vector<float>{400, 300, -2}));
}

// The rain outside the window is a resident direction: after a save made during the choice is loaded,
// it falls on, and the choice is there again to be made.
TEST_F(DemoPlay, RainAndChoiceComeBackAfterALoad) {
    CNovelSystem& novel = *CNovelSystem::GetInstance();
    ASSERT_NO_FATAL_FAILURE(SaveAtTheChoice());
    ClickAt(400, 174);
    Steps(60);
    EXPECT_EQ(novel.GetChoices().GetItemCount(), 0u);
    LoadTheChoice();
    Steps(110);
    EXPECT_EQ(novel.GetResumeCode(), uint32_t(CNovelSystem::kResumeChoice));
    EXPECT_EQ(novel.GetChoices().GetItemCount(), 3u);
    ASSERT_TRUE(novel.GetDirections().IsResidentActive(0));
    ASSERT_NE(novel.GetDirections().GetResidentSlot(0)->GetBillboards(), nullptr);
    // Only the rain moves: the strip above the answers changes from frame to frame.
    const Frame a = Read();
    Step();
    EXPECT_NE(Block(a, 60, 40, 680, 100), Block(Read(), 60, 40, 680, 100));
    ClickAt(400, 238);
    Steps(60);
    const CMessageLogManager::LogInfo* line = CMessageLogManager::GetInstance()->GetEntry(0);
    ASSERT_NE(line, nullptr);
    EXPECT_NE(line->text.find("\x89\x77\x82\xdc\x82\xc5\x91\x96\x82\xeb\x82\xa4"), std::string::npos);  // 駅まで走ろう
}

// A load's fade darkens everything the scene draws together, the rain, the message window and its bar
// with the pictures: from frame to frame the brightest pixel of the screen falls to black in even
// steps, then rises again in even steps with the restored scene, with no jump.
TEST_F(DemoPlay, LoadFadeDarkensTheWholeScreenEvenly) {
    // The brightest channel of any pixel of the frame.
    auto brightest = [](const Frame& f) {
        DWORD most = 0;
        for (DWORD p : f) most = std::max({most, p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF});
        return static_cast<int>(most);
    };
    ASSERT_NO_FATAL_FAILURE(SaveAtTheChoice());
    std::vector<int> light{brightest(Read())};
    ASSERT_GT(light[0], 240);  // the white text of the message window
    LoadTheChoice();
    for (int frame = 0; frame < 90; ++frame) {
        Step();
        light.push_back(brightest(Read()));
    }
    const auto black = std::min_element(light.begin(), light.end());
    EXPECT_EQ(*black, 0);
    EXPECT_GT(black - light.begin(), 20);
    EXPECT_GT(light.end() - black, 35);
    // 30 frames each way over 255 levels: 9 a frame, and a little for the rain.
    for (size_t i = 1; i < light.size(); ++i) EXPECT_LE(std::abs(light[i] - light[i - 1]), 14) << "frame " << i;
    EXPECT_GT(light.back(), 240);
    EXPECT_EQ(CNovelSystem::GetInstance()->GetChoices().GetItemCount(), 3u);
}

}  // namespace
