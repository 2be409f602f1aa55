// The fixtures of the demo game played in-process by hand (tests/demo/*_test.cpp): the first chapter
// started from the title, clicks up to a choice, a save at the choice and its load; and the same game
// with its mixer stepped by hand, reaching the screens through the button bar.
#pragma once
#include <dinput.h>
#include <dinput_hooks.h>
#include <xaudio2.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo/support/demo_game.h"
#include "engine/audio/USXAudio2.h"
#include "novel/novel/NovelSystem.h"
#include "novel/state/SaveDataManager.h"
#include "novel/state/SavedObject.h"

namespace demo {

class DemoPlay : public DemoGame {
protected:
    // Bright pixels inside the message text's box: grows with every revealed character.
    static int TextPixels(const Frame& f) {
        int n = 0;
        for (int y = 484; y < 584; ++y)
            for (int x = 60; x < 740; ++x) {
                DWORD p = f[y * 800 + x];
                n += (p >> 16 & 0xFF) > 160 && (p >> 8 & 0xFF) > 160 && (p & 0xFF) > 160;
            }
        return n;
    }
    // A click at (x, y), and two frames for what it starts.
    void ClickAt(int x, int y) {
        DemoGame::ClickAt({x, y});
        Steps(2);
    }
    // The w x h block of a frame at (x, y).
    static Frame Block(const Frame& f, int x, int y, int w, int h) {
        Frame b;
        for (int j = y; j < y + h; ++j) b.insert(b.end(), f.begin() + j * 800 + x, f.begin() + j * 800 + x + w);
        return b;
    }
    static std::string Contents(const char* path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The opening movie clicked away, NEW GAME on the title, and the first chapter started with its
    // button bar (window 1).
    void StartFirstChapter() {
        PassOpening();
        StartNewGame();
        ASSERT_NE(CNovelSystem::GetInstance()->GetWindowManager().FindWindow(1), nullptr);
    }
    // Clicks every 20 frames, away from where choice items are, until the frame in which a choice
    // shows.
    void ClickUpToChoice() {
        CNovelSystem& novel = *CNovelSystem::GetInstance();
        dinput::hooks::InjectMouseMove(hwnd_, 400, 100);
        for (int i = 0; i < 600 && novel.GetResumeCode() != CNovelSystem::kResumeChoice; ++i) {
            if (i % 20 == 0)
                Click();
            else
                ASSERT_TRUE(Step());
        }
    }
    // Clicks on every 20 frames (the first answer of a choice) until the condition holds; false (and a
    // failure) when a minute of game time passes without it.
    bool ClickUntil(const std::function<bool()>& condition, const char* what) {
        CNovelSystem& novel = *CNovelSystem::GetInstance();
        int frame = 0;
        return RunUntil(
            [&] {
                if (condition()) return true;
                if (++frame % 20 == 0) {
                    if (novel.GetResumeCode() == CNovelSystem::kResumeChoice)
                        DemoGame::ClickAt({400, 174});
                    else
                        Click();
                    MoveTo({400, 100});
                }
                return false;
            },
            what, 60);
    }
    // The first chapter played up to its first choice with the rain falling, and saved there.
    void SaveAtTheChoice() {
        StartFirstChapter();
        ClickUpToChoice();
        Steps(40);
        ASSERT_TRUE(CNovelSystem::GetInstance()->GetDirections().IsResidentActive(0));
        ASSERT_TRUE(CSaveDataManager::SaveToFile("save\\choice.sav"));
    }
    // A load of that save asked for, as the load screen and Q.LOAD ask for one.
    static void LoadTheChoice() {
        CNovelSystem::GetInstance()->SetLoadPath("save\\choice.sav");
        CNovelSystem::GetInstance()->SetPendingCommand(CNovelSystem::kRequestLoad);
    }
};

constexpr DWORD kHaruHead = 0xF2A7B8, kRenHead = 0x9FC4EF;

// The demo with its mixer stepped by hand, so that what the music sounds like can be measured.
class DemoScreens : public DemoPlay {
protected:
    void SetUp() override {
        xaudio2::hooks::SetManualMixing(true);
        DemoPlay::SetUp();
    }
    void TearDown() override {
        DemoPlay::TearDown();
        xaudio2::hooks::SetManualMixing(false);
    }
    // Mixes the next frames a hundredth of a second at a time, leaving the streamed music's reader
    // thread time to queue its chunks between passes, as the real-time mixer does (a busy machine
    // could otherwise starve it and the mix would come out silent).
    static std::vector<std::int16_t> Mix(int frames) {
        std::vector<std::int16_t> out;
        for (int done = 0; done < frames; done += 480) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const std::vector<std::int16_t> part = xaudio2::hooks::Step(USXAudio2::GetXAudio2(), 480);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }
    // The root mean square of the next tenth of a second of mixed output.
    static double Loudness() {
        const std::vector<std::int16_t> samples = Mix(4800);
        double sum = 0;
        for (std::int16_t s : samples) sum += double(s) * s;
        return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
    }
    // A click on column c of the button bar (SAVE, LOAD, CONFIG, AUTO, SKIP, Q.SAVE, Q.LOAD, LOG, HIDE), then
    // frames for the dialog it opens to come up.
    void ClickBar(int c) {
        ClickAt(180 + 66 * c + 32, 458);
        Steps(3);
    }
    // Runs frames until the scene waits for a click (its message whole), then until the picture is
    // still.
    Frame AtClickWait() {
        CNovelSystem& novel = *CNovelSystem::GetInstance();
        for (int i = 0; i < 400 && novel.GetResumeCode() != CNovelSystem::kResumeClickWait; ++i) Step();
        EXPECT_EQ(novel.GetResumeCode(), uint32_t(CNovelSystem::kResumeClickWait));
        return Settle();
    }
    // The first chapter up to Haru's line, shown whole and still: the rain stopped.
    Frame PlayToHarusLine() {
        StartFirstChapter();
        StopTheRain();
        Click();
        Click();
        return AtClickWait();
    }
    // Every saved object's record, as a save of the game now would hold them.
    static std::string GameState() {
        SaveDataLoader4::SaveData data;
        ISavedObject<_tagSaveData>::SaveAll(data);
        std::ostringstream out;
        data.Save(out);
        return out.str();
    }
    // Whether bar button c shows the orange of its pressed look, left of its label (AUTO and SKIP
    // while their mode is on).
    bool BarButtonLit(int c) const {
        const DWORD p = At(Read(), 180 + 66 * c + 6, 446 + 12);
        return (p >> 16 & 0xFF) > 0xC0 && (p & 0xFF) < 0x80;
    }
    // Whether cell k of the configuration screen's gauge at y is lit (orange) rather than grey.
    static bool GaugeCellLit(const Frame& f, int y, int k) {
        const DWORD p = At(f, 200 + 16 * k + 5, y + 7);
        return (p >> 16 & 0xFF) > 0xC0 && (p & 0xFF) < 0x80;
    }
    // Whether a notice's red label fills the 160 x 24 block at p (a failed save or quick load).
    static bool NoticeAt(const Frame& f, Point p) {
        int red = 0;
        for (int j = p.y; j < p.y + 24; ++j)
            for (int i = p.x; i < p.x + 160; ++i)
                red += (At(f, i, j) >> 16 & 0xFF) >= 100 && (At(f, i, j) >> 8 & 0xFF) < 64;
        return red > 1000;
    }
    // Where the button bar shows its notice (above Q.SAVE and Q.LOAD), and the save screen its own.
    static constexpr Point kBarNotice{180 + 66 * 5, 446 - 30}, kScreenNotice{320, 14};
    static bool Near(DWORD a, DWORD b) {
        for (int shift : {0, 8, 16})
            if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 12) return false;
        return true;
    }
};

}  // namespace demo
