// Run-time faults of scripts as log.txt shows them, whichever host runs the script: an exception names
// the script file, line and function, and a direction's call on a renderer, source or text buffer that
// no script made, or a UI script's call on a control or other thing that does not exist, names the call
// and the script's place.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>
#include <string>

#include "novel/choices/AlternativeManager.h"
#include "novel/novel/NovelSystem.h"
#include "novel/render/RendererManager.h"
#include "novel/script/ASNovelSetting.h"
#include "novel/script/ASRendererDirManager.h"
#include "novel/script/ScriptMemory.h"
#include "novel/script/SystemInfo.h"
#include "novel/state/GameVariables.h"
#include "novel/state/SaveDataManager.h"
#include "novel/state/SnapImage.h"
#include "novel/ui/UIWindowManager.h"
#include "novel/support/script_hosts.h"
#include "support/GameState.h"
#include "support/RenderDevice.h"
#include "support/ScenarioCode.h"
#include "support/ScratchDir.h"
#include "win32/codepage.h"
#include "win32/kernel.h"
#include "win32/winmm.h"

namespace {

// Two statements whose second divides by zero; each case puts them at the start of a function.
const std::string kFault = "  int zero = 0;\n  int q = 1 / zero;\n";

class ScriptFaults : public ScriptHostsTest {
protected:
    // Opens the script as a UI window and runs its frames at the cursor (5, 5), clicking in the first.
    void RunWindow(const std::string& path, int frames) {
        window = ui.OpenWindow(1, path.c_str(), 0, 0, 0, 0);
        ASSERT_NE(window, nullptr) << dir.Log();
        for (int i = 0; i < frames; ++i) window->Update(5, 5, i == 0 ? 1 : 0);
    }

    std::unique_ptr<CUIWindow> window;
};

TEST_F(ScriptFaults, EveryHostLogsAnExceptionWithFileLineAndFunction) {
    struct Case {
        const char* host;
        std::string source;
        int line;  // of the division
        const char* function;
        std::function<void(const std::string& path)> run;
    };
    const Case cases[] = {
        {"UI window Initialize", "void Initialize() {\n" + kFault + "}\n", 3, "void Initialize()",
         [&](const std::string& path) { RunWindow(path, 0); }},
        {"UI window Update", "void Update() {\n" + kFault + "}\n", 3, "void Update()",
         [&](const std::string& path) { RunWindow(path, 1); }},
        // A button's pressed look runs a function, as the title screen's buttons do.
        {"UI button script",
         "void Initialize() {\n"
         "  AddUIButton(1, 0, 0, 0, 0, 0, 10, 10, DirectPatNo(0), DirectPatNo(1), GetFunctionID('void Press()'), -1);\n"
         "}\n"
         "void Press() {\n" + kFault + "}\n",
         6, "void Press()", [&](const std::string& path) { RunWindow(path, 4); }},
        {"UI button group callback",
         "int Click(int v) {\n" + kFault + "  return 0;\n}\n"
         "int Lit(int v) { return 0; }\n"
         "void Initialize() {\n"
         "  BeginSubButtons(); AddSubButtonInfo(0, 0, 1, 0, 0, 0, 0, 10, 10);\n"
         "  AddUIEventGroupButton(2, 0, 0, 0, GetFunctionID('int Click(int)'), GetFunctionID('int Lit(int)'));\n"
         "}\n",
         3, "int Click(int)", [&](const std::string& path) { RunWindow(path, 1); }},
        {"UI check box callback",
         "int Checked() {\n" + kFault + "  return 0;\n}\n"
         "int Click() { return 0; }\n"
         "void Initialize() {\n"
         "  AddUICheckBox(1, 0, 0, 0, 0, 0, 10, 10, DirectPatNo(0), DirectPatNo(1), DirectPatNo(2), DirectPatNo(3),\n"
         "                DirectPatNo(4), GetFunctionID('int Checked()'), GetFunctionID('int Click()'));\n"
         "}\n",
         3, "int Checked()", [&](const std::string& path) { RunWindow(path, 1); }},
        {"UI coroutine",
         "UICoroutine co;\n"
         "void Body() {\n" + kFault + "}\n"
         "void Initialize() { co.Create(); co.SetFunction(GetFunctionID('void Body()')); co.Execute(); }\n",
         4, "void Body()", [&](const std::string& path) { RunWindow(path, 0); }},
        {"direction", "void Update() {\n" + kFault + "}\n", 3, "void Update()",
         [&](const std::string& path) {
             directions.RunDirection(path.c_str());
             directions.Update();
         }},
        {"direction clean-up", "void Update() {}\nvoid CleanUp() {\n" + kFault + "}\n", 4, "void CleanUp()",
         [&](const std::string& path) {
             directions.RunDirection(path.c_str());
             directions.Update();
         }},
        {"resident direction", "void Update() {\n" + kFault + "}\n", 3, "void Update()",
         [&](const std::string& path) {
             directions.StartResidentDirection(0, path.c_str());
             directions.Update();
         }},
        {"choice item", "void Appear() {\n" + kFault + "}\nvoid On() {}\nvoid Off() {}\nvoid Selected() {}\n", 3,
         "void Appear()",
         [&](const std::string& path) {
             choices.Reset();
             choices.LoadScript(path.c_str());
             choices.AddChoice(100, 100, 0, 0, 1, 0, 0, 100, 40);
             choices.Update(1600, 1600, 0);
             choices.Draw();
         }},
        {"system set-up script", "void Initialize() {\n" + kFault + "}\n", 3, "void Initialize()",
         [](const std::string& path) { EXPECT_FALSE(CSystemInfo::GetInstance()->Execute(path.c_str())); }},
        {"novel set-up script", "void Initialize() {\n" + kFault + "}\n", 3, "void Initialize()",
         [](const std::string& path) { EXPECT_FALSE(CASNovelSetting().Execute(path.c_str())); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const std::string path = Script("Fault" + std::to_string(++n), c.source);
        const size_t before = dir.Log().size();
        c.run(path);
        const std::string expected = path + "(" + std::to_string(c.line) +
                                     ",3) : ERR  : exception [Divide by zero] in [" + c.function + "]\n";
        EXPECT_EQ(dir.Log().substr(before), expected);
    }
}

// A loop with no Wait, Suspend or end, in a function of each host. A script run a slice per frame gets
// only its slice each frame while frames go on, and is stopped after its allowance of them; one the game
// waits for is stopped in one go. One line names the script, the loop's line and the function; later
// frames run nothing of it, and a start of the same function again (a click, a hover, the next scene's
// set-up) runs nothing and writes nothing. All of it counts the script's steps, never time. Each host's
// part is shown with an allowance of 60 slices; the real allowance is ScriptGuard's.
TEST_F(ScriptFaults, EveryHostStopsAScriptThatNeverGivesTheFrameBack) {
    const CScriptAllowanceForTest allowance(60 * kScriptSliceSteps);
    // The function whose line 3 loops comes first in each script; each turn of the loop counts in game
    // parameter 0, where a host that registers it.
    const auto looping = [](const std::string& declaration, const std::string& rest = "", bool counts = true) {
        return declaration + " {\n  int n = 0;\n  while (true) { " +
               (counts ? "SetGameParameter(0, GetGameParameter(0) + 1);" : "n++;") + " }\n" +
               (declaration.starts_with("int") ? "  return 0;\n" : "") + "}\n" + rest;
    };
    const auto windowFrame = [&] { window->Update(5, 5, 0); };
    const auto click = [&] { window->Update(5, 5, 1); };
    const auto directionFrame = [&] { directions.Update(); };
    const auto choiceFrame = [&] {
        choices.Update(150, 120, 0);  // over the item
        choices.Draw();
    };
    const auto startChoices = [&](const std::string& path) {
        choices.Reset();
        choices.LoadScript(path.c_str());
        choices.AddChoice(100, 100, 0, 0, 1, 0, 0, 100, 40);
        choices.Update(1600, 1600, 0);
    };
    const char* const kSliced = "it ran 1200000 steps without giving the frame back (a Wait, a Suspend or its end)";
    const char* const kWaited = "it ran 1200000 steps without returning";
    const auto none = [] {};
    const auto noAgain = [](const std::string&) {};
    struct Case {
        const char* host;
        std::string source;
        const char* function;
        const char* why;
        int frames;  // of the frame function, to the line; 0 for a function the start runs to its stop
        std::function<void(const std::string& path)> start;
        std::function<void()> frame;
        std::function<void(const std::string& path)> again;  // starts the stopped function again
    };
    const Case cases[] = {
        {"UI window Update", looping("void Update()"), "void Update()", kSliced, 60,
         [&](const std::string& path) { RunWindow(path, 0); }, windowFrame, noAgain},
        // The title screen's buttons run a function when pressed.
        {"UI button script",
         looping("void Press()",
                 "void Initialize() {\n  AddUIButton(1, 0, 0, 0, 0, 0, 10, 10, DirectPatNo(0), "
                 "DirectPatNo(1), GetFunctionID('void Press()'), -1);\n}\n"),
         "void Press()", kSliced, 60, [&](const std::string& path) { RunWindow(path, 1); }, windowFrame,
         [&](const std::string&) {
             windowFrame();
             click();
         }},
        // The coroutine's steps are the window's too: its whole slice ends the window's Update's, which gives
        // its frame back in the next frame, so the coroutine runs every other frame.
        {"UI coroutine",
         looping("void Body()",
                 "UICoroutine co;\n"
                 "void Initialize() { co.Create(); co.SetFunction(GetFunctionID('void Body()')); }\n"
                 "void Update() { while (true) { co.Execute(); Suspend(); } }\n"),
         "void Body()", kSliced, 119, [&](const std::string& path) { RunWindow(path, 0); }, windowFrame, noAgain},
        {"direction", looping("void Update()"), "void Update()", kSliced, 60,
         [&](const std::string& path) { directions.RunDirection(path.c_str()); }, directionFrame,
         [&](const std::string& path) { directions.RunDirection(path.c_str()); }},
        {"resident direction", looping("void Update()"), "void Update()", kSliced, 60,
         [&](const std::string& path) { directions.StartResidentDirection(0, path.c_str()); }, directionFrame,
         [&](const std::string& path) { directions.StartResidentDirection(0, path.c_str()); }},
        {"choice item appearing", looping("void Appear()", "void On() {}\nvoid Off() {}\nvoid Selected() {}\n"),
         "void Appear()", kSliced, 60, startChoices, [&] { choices.Draw(); }, noAgain},
        // A choice item's On runs at each hover: the frames are Appear's, the hover's, then On's slices.
        {"choice item hovered", looping("void On()", "void Appear() { SetEnableEvent(true); }\nvoid Off() {}\nvoid Selected() {}\n"),
         "void On()", kSliced, 62, startChoices, choiceFrame,
         [&](const std::string&) {
             choices.Update(1600, 1600, 0);  // off the item, and over it again in the next frame
             choices.Draw();
         }},
        {"UI window Initialize", looping("void Initialize()"), "void Initialize()", kWaited, 0,
         [&](const std::string& path) { RunWindow(path, 0); }, windowFrame,
         [&](const std::string& path) { RunWindow(path, 0); }},
        {"UI button group callback",
         looping(
             "int Click(int v)",
             "int Lit(int v) { return 0; }\n"
             "void Initialize() {\n"
             "  BeginSubButtons(); AddSubButtonInfo(0, 0, 1, 0, 0, 0, 0, 10, 10);\n"
             "  AddUIEventGroupButton(2, 0, 0, 0, GetFunctionID('int Click(int)'), GetFunctionID('int Lit(int)'));\n"
             "}\n"),
         "int Click(int)", kWaited, 0, [&](const std::string& path) { RunWindow(path, 1); }, windowFrame, [&](const std::string&) { click(); }},
        // A check box asks its function every frame.
        {"UI check box callback",
         looping("int Checked()",
                 "int Click() { return 0; }\n"
                 "void Initialize() {\n"
                 "  AddUICheckBox(1, 0, 0, 0, 0, 0, 10, 10, DirectPatNo(0), DirectPatNo(1), DirectPatNo(2),\n"
                 "                DirectPatNo(3), DirectPatNo(4), GetFunctionID('int Checked()'), "
                 "GetFunctionID('int Click()'));\n"
                 "}\n"),
         "int Checked()", kWaited, 1, [&](const std::string& path) { RunWindow(path, 0); }, windowFrame, noAgain},
        {"direction clean-up", looping("void CleanUp()", "void Update() {}\n"), "void CleanUp()", kWaited, 1,
         [&](const std::string& path) { directions.RunDirection(path.c_str()); }, directionFrame,
         [&](const std::string& path) { directions.RunDirection(path.c_str()); }},
        {"system set-up script", looping("void Initialize()", "", false), "void Initialize()", kWaited, 0,
         [](const std::string& path) { EXPECT_FALSE(CSystemInfo::GetInstance()->Execute(path.c_str())); }, none,
         [](const std::string& path) { EXPECT_FALSE(CSystemInfo::GetInstance()->Execute(path.c_str())); }},
        // The novel set-up script runs afresh, in a new engine, at each scene start.
        {"novel set-up script", looping("void Initialize()", "", false), "void Initialize()", kWaited, 0,
         [](const std::string& path) { EXPECT_FALSE(CASNovelSetting().Execute(path.c_str())); }, none,
         [](const std::string& path) { EXPECT_FALSE(CASNovelSetting().Execute(path.c_str())); }},
    };
    CGameParameterManager& counted = *CGameParameterManager::GetInstance();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        // Japanese file names, which the log gives in UTF-8.
        const std::string path = Script("ループ" + std::to_string(++n), c.source);
        const size_t before = dir.Log().size();
        const auto stopped = [&] { return dir.Log().size() > before; };
        counted.SetParam(0, 0);
        c.start(path);
        int frames = 0;
        for (; frames < 1000 && !stopped(); ++frames) c.frame();
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(dir.Log().substr(before),
                  win32::Cp932ToUtf8(path) + "(3,3) : ERR  : stopped in [" + c.function + "]: " + c.why +
                      "; it is not run again\n");
        const int turns = counted.GetParam(0);
        const std::string logged = dir.Log();
        c.again(path);
        for (int i = 0; i < 5; ++i) c.frame();
        EXPECT_EQ(counted.GetParam(0), turns);
        EXPECT_EQ(dir.Log(), logged);
    }
    EXPECT_FALSE(directions.IsDirectionRunning());
}

// A script that allocates without end is stopped once what it can still reach is more than its bound, with
// a line naming its place, its function and those bytes, and what its run held is freed: the heap comes
// back near where it was (what its globals hold, once its module goes). A single request larger than the
// bound is refused, and stops the script the same way, the line naming the request too.
TEST_F(ScriptFaults, AScriptThatAllocatesWithoutEndIsStoppedAndItsMemoryFreed) {
    const auto frames = [&](const std::function<void()>& frame) {
        const size_t before = dir.Log().size();
        for (int i = 0; i < 1000 && dir.Log().size() == before; ++i) frame();
    };
    // Growth by doubling ends in a request larger than the bound; growth by rows of 400 KB crosses it.
    const std::string doubling = "  string s = 'twelve bytes';\n  while (true) { s += s; }\n";
    const std::string rows = "  array<array<int>> rows;\n  while (true) { rows.insertLast(array<int>(100000)); }\n";
    constexpr size_t kMB = size_t{1} << 20;
    struct Case {
        const char* host;
        std::string source;  // the function that allocates first
        const char* function;
        const char* at;  // line and column of the statement stopped
        bool refused;  // a request larger than the bound, else what it can reach past it
        size_t reachFrom, reachTo;  // what it can still reach
        std::function<void(const std::string& path)> run;
    };
    const Case cases[] = {
        {"novel set-up script", "void Initialize() {\n" + doubling + "}\n", "void Initialize()", "(3,18)", true,
         60 * kMB, 64 * kMB,
         [](const std::string& path) { EXPECT_FALSE(CASNovelSetting().Execute(path.c_str())); }},
        {"UI button script",
         "void Press() {\n" + doubling + "}\n"
         "void Initialize() {\n  AddUIButton(1, 0, 0, 0, 0, 0, 10, 10, DirectPatNo(0), DirectPatNo(1), "
         "GetFunctionID('void Press()'), -1);\n}\n",
         "void Press()", "(3,18)", true, 60 * kMB, 64 * kMB,
         [&](const std::string& path) {
             RunWindow(path, 1);
             frames([&] { window->Update(5, 5, 0); });
             window.reset();
         }},
        {"direction", "void Update() {\n" + rows + "}\n",
         "void Update()", "(3,3)", false, 64 * kMB, 65 * kMB,
         [&](const std::string& path) {
             directions.RunDirection(path.c_str());
             frames([&] { directions.Update(); });
         }},
        {"choice item, one array too large", "void Appear() {\n  int n = 0;\n  array<int> a(100000000);\n}\n"
         "void On() {}\nvoid Off() {}\nvoid Selected() {}\n",
         "void Appear()", "(3,3)", true, 0, 1024,
         [&](const std::string& path) {
             choices.Reset();
             choices.LoadScript(path.c_str());
             choices.AddChoice(100, 100, 0, 0, 1, 0, 0, 100, 40);
             choices.Update(1600, 1600, 0);
             frames([&] { choices.Draw(); });
             choices.Reset();
         }},
        // The coroutine runs inside the window's Update, which then (game parameter 1 set) holds 16 MB: well
        // inside the bound once the coroutine's memory is given back and counted so.
        {"UI coroutine", "void Body() {\n" + rows + "}\n"
         "UICoroutine co;\n"
         "void Initialize() { co.Create(); co.SetFunction(GetFunctionID('void Body()')); }\n"
         "void Update() {\n"
         "  while (GetGameParameter(1) == 0) { co.Execute(); Suspend(); }\n"
         "  string t = 'sixteen bytes...';\n"
         "  for (int i = 0; i < 20; i++) t += t;\n"
         "}\n",
         "void Body()", "(3,3)", false, 64 * kMB, 65 * kMB,
         [&](const std::string& path) {
             CGameParameterManager::GetInstance()->SetParam(1, 0);
             RunWindow(path, 0);
             frames([&] { window->Update(5, 5, 0); });
             CGameParameterManager::GetInstance()->SetParam(1, 1);
             for (int i = 0; i < 20; ++i) window->Update(5, 5, 0);
             window.reset();
         }},
        // What a global holds stays until the module goes: here, with the window's script engine. The engine
        // adds a copy of the global to it, so the script reaches twice the string when its request is refused.
        {"UI window Update, a global", "string kept = 'twelve bytes';\nvoid Update() {\n  while (true) { kept += kept; }\n}\n",
         "void Update()", "(3,18)", true, 64 * kMB, 128 * kMB,
         [&](const std::string& path) {
             const size_t heap = HeapInUse();
             RunWindow(path, 0);
             frames([&] { window->Update(5, 5, 0); });
             EXPECT_GT(HeapInUse(), heap + (kScriptMemoryBytes >> 1));
             window.reset();
             ui.Initialize();
         }},
        {"UI window Initialize, one string too large", "void Initialize() {\n  string s;\n  s.resize(200000000);\n}\n",
         "void Initialize()", "(3,3)", true, 0, 1024,
         [&](const std::string& path) {
             RunWindow(path, 0);
             window.reset();
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const std::string path = Script("Grow" + std::to_string(++n), c.source);
        const size_t logged = dir.Log().size();
        const size_t heap = HeapInUse();
        c.run(path);
        const std::string line = dir.Log().substr(logged);
        const std::string head = path + c.at + " : ERR  : stopped in [" + c.function + "]: out of memory: ";
        const std::regex shape(c.refused ? "it asked for ([0-9]+) bytes at once, more than 64 MB, with ([0-9]+) bytes "
                                           "of strings, arrays and objects it can still reach; it is not run again\n"
                                         : "()the strings, arrays and objects it can still reach came to ([0-9]+) "
                                           "bytes, more than 64 MB; it is not run again\n");
        std::smatch figures;
        ASSERT_TRUE(line.starts_with(head)) << line;
        const std::string tail = line.substr(head.size());
        ASSERT_TRUE(std::regex_match(tail, figures, shape)) << line;
        if (c.refused) {
            EXPECT_GT(std::stoull(figures[1]), kScriptMemoryBytes);
        }
        EXPECT_GE(std::stoull(figures[2]), c.reachFrom);
        EXPECT_LE(std::stoull(figures[2]), c.reachTo);
        EXPECT_LT(HeapInUse(), heap + (1 << 20));
    }
}

// The game's clock, which each flush to disk moves on by 1.5 s, as a slow disk would; the third flush
// (the second save's file) fails.
DWORD g_clock = 0;
int g_flushes = 0;
DWORD SlowClock() { return g_clock; }
void SlowSleep(DWORD ms) { g_clock += ms; }
int SlowFlush(int) {
    g_clock += 1500;
    return ++g_flushes == 3 ? -1 : 0;
}

// Saves whose flushes to disk take seconds of the game's time stop no script: the button's function goes
// on past them, and the failing save after a slow one still leaves its notice.
TEST_F(ScriptFaults, SlowSavesStopNoScript) {
    // Slots 0 and 1 on the page, each save with its thumbnail record, and no code of another test's in the
    // game's machine (a save whose code file is gone shows as an empty slot).
    testsupport::ResetNovelMachine();
    CSaveDataManager::GetInstance()->Setup(2, 2);
    CSaveDataManager::GetInstance()->SetViewTop(0);
    CSnapImage::GetInstance()->Register("SnapImage", 0);
    CSnapImage::GetInstance()->SetSize(4, 2);
    g_clock = 0;
    g_flushes = 0;
    const std::string path = Script("Saving",
                                    "void Notice(int slot) { if (!GetLastSaveResult()) Log('SAVE FAILED ' + slot + '\\n'); }\n"
                                    "void Press() { Save(0); Notice(0); Save(1); Notice(1); Log('done\\n'); }\n"
                                    "void Initialize() {\n"
                                    "  AddUIButton(1, 0, 0, 0, 0, 0, 10, 10, DirectPatNo(0), DirectPatNo(1), "
                                    "GetFunctionID('void Press()'), -1);\n"
                                    "}\n");
    win32::hooks::SetClock(SlowClock, SlowSleep);
    win32::hooks::SetFsync(SlowFlush);
    RunWindow(path, 5);
    win32::hooks::SetFsync(nullptr);
    win32::hooks::SetClock(nullptr, nullptr);
    EXPECT_EQ(g_flushes, 3);
    EXPECT_GE(g_clock, 4500u);
    EXPECT_EQ(dir.Log(), "Failed to save save_00001.sav (cannot write the file)\nSAVE FAILED 1\ndone\n");
    EXPECT_NE(GetFileAttributesA(GetSavePath(0).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(GetSavePath(1).c_str()), INVALID_FILE_ATTRIBUTES);
    CSnapImage::GetInstance()->FreePixels();
}

// The file named is the one that holds the failing line, an included file among them.
TEST_F(ScriptFaults, AnExceptionInAnIncludedFileNamesThatFile) {
    Script("Lib", "void Divide() {\n" + kFault + "}\n");
    const std::string path = Script("Main", "#include \"Lib.as\"\nvoid Initialize() { Divide(); }\n");
    EXPECT_FALSE(CSystemInfo::GetInstance()->Execute(path.c_str()));
    EXPECT_EQ(dir.Log(), "AS\\Lib.as(3,3) : ERR  : exception [Divide by zero] in [void Divide()]\n");
}

// Each call names something no script made, or a source its renderer cannot take, on its own line: the
// call does nothing and leaves one line naming it and its place.
TEST_F(ScriptFaults, DirectionCallsOnIdsNoScriptMadeAreLoggedAndDoNothing) {
    RenderSource::CRenderSourceManager& shared = CNovelSystem::GetInstance()->GetRenderSources();
    shared.singleTextures.Allocate(1);
    IRenderer* picture = renderers.CreateSingleTextureRenderer(3);
    picture->SetRenderSourceManager(&shared);
    renderers.CreateAtmosphericPolygonRenderer(4);
    struct Case {
        const char* call;
        const char* logged;
    };
    const Case cases[] = {
        {"SetColor(23, 1, 1, 1, 1)", "SetColor in [void Update()]: no renderer 23 (no script made one)"},
        {"SetSource(3, 9)", "SetSource in [void Update()]: no picture source 9 for renderer 3 (no script made one)"},
        {"SetSource(4, 0)", "SetSource in [void Update()]: renderer 4 takes no source (its kind draws none)"},
        {"GetRenderer(3).SetSource(9)",
         "SetSource in [void Update()]: no picture source 9 for the renderer (no script made one)"},
        {"SetPatNo(24, 1)", "SetPatNo in [void Update()]: no renderer 24 (no script made one)"},
        {"SetTextBufferAllRendering(7)", "SetTextBufferAllRendering in [void Update()]: no text buffer 7 (no script "
                                         "made one)"},
        {"SwapSingleTexture(0, 8)", "SwapSingleTexture in [void Update()]: no picture source 8 (no script made one)"},
        {"LoadPuppetModel(5, 'm.pup')", "LoadPuppetModel in [void Update()]: no Puppet model source 5 (no script "
                                        "made one)"},
        {"BeginMotionPuppet(25, 0)", "BeginMotionPuppet in [void Update()]: no Puppet renderer 25 (no script made one)"},
        {"SetUIWindowPosition(6, 1, 2, 3)", "SetUIWindowPosition in [void Update()]: no UI window 6 (the scenario "
                                            "opened none)"},
    };
    std::string source = "void Update() {\n";
    std::string expected;
    int line = 1;
    for (const Case& c : cases) {
        source += std::string("  ") + c.call + ";\n";
        expected += "AS\\Ids.as(" + std::to_string(++line) + ",3) : ERR  : " + c.logged + "; the call does nothing\n";
    }
    source += "  SetSource(3, 0);\n}\n";  // a source that exists binds, and says nothing
    directions.RunDirection(Script("Ids", source).c_str());
    directions.Update();
    EXPECT_EQ(dir.Log(), expected);
    EXPECT_EQ(picture->GetSource(), 0u);
    shared.ReleaseAll();
}

// A UI script's call on a control, tab, value index, save slot, function, dialog or command that does not
// exist leaves one line naming the call, its place and what is missing; the call does nothing, and one
// that answers gives the answer for "none" (the script logs "wrong answer" otherwise).
TEST_F(ScriptFaults, UICallsOnWhatDoesNotExistAreLoggedAndDoNothing) {
    // A window of one image (control 1) and one tab control, whose case runs after it is built.
    const auto windowScript = [](const std::string& call) {
        return "void Expect(bool right) { if (!right) Log('wrong answer'); }\n"
               "void Initialize() {\n"
               "  AddUIImage(1, 0, 0, 0, -1); AddTabControl();\n"
               "  " + call + ";\n"
               "}\n";
    };
    struct Case {
        const char* call;
        std::string logged;
    };
    // The page is whatever an earlier test left the save screens showing.
    const std::string offPage = "no save slot 99 on a page of " +
                                std::to_string(CSaveDataManager::GetInstance()->GetVisibleCount()) +
                                " (nor -1, the quick save)";
    const Case cases[] = {
        {"EnableControl(7, false)", "EnableControl in [void Initialize()]: no control 7 in the window of AS\\UIIds.as; "
                                    "the call does nothing"},
        {"Expect(!IsEnableControl(7))", "IsEnableControl in [void Initialize()]: no control 7 in the window of "
                                        "AS\\UIIds.as; it returns false"},
        {"EnableRenderingControl(7, false)", "EnableRenderingControl in [void Initialize()]: no control 7 in the window "
                                             "of AS\\UIIds.as; the call does nothing"},
        {"SetActiveControl(7)", "SetActiveControl in [void Initialize()]: no control 7 in the window of AS\\UIIds.as; "
                                "the call does nothing"},
        {"AddControlToTabControl(1, 1, 0)", "AddControlToTabControl in [void Initialize()]: no tab control 1 in the "
                                            "window of AS\\UIIds.as (it has 1); the call does nothing"},
        {"SetActiveGroupTabControl(2, 1)", "SetActiveGroupTabControl in [void Initialize()]: no tab control 2 in the "
                                           "window of AS\\UIIds.as (it has 1); the call does nothing"},
        {"Expect(GetControlValueInt(8) == 0)", "GetControlValueInt in [void Initialize()]: no control value 8 (they "
                                               "are 0 to 7); it returns 0"},
        {"SetControlValueInt(8, 5)", "SetControlValueInt in [void Initialize()]: no control value 8 (they are 0 to 7); "
                                     "the call does nothing"},
        {"Expect(GetControlValueFloat(100) == 0)", "GetControlValueFloat in [void Initialize()]: no control value 100 "
                                                   "(they are 0 to 7); it returns 0"},
        {"SetControlValueFloat(8, 1)", "SetControlValueFloat in [void Initialize()]: no control value 8 (they are 0 to "
                                       "7); the call does nothing"},
        {"Expect(!IsExistSaveData(99))", "IsExistSaveData in [void Initialize()]: " + offPage + "; it returns false"},
        {"AddUIThumnailRender(2, 99, 0, 0, 0)", "AddUIThumnailRender in [void Initialize()]: " + offPage +
                                                   "; it shows no slot"},
        {"Expect(GetFunctionID('void PressGalery()') == -1)", "GetFunctionID in [void Initialize()]: no function 'void "
                                                              "PressGalery()' in AS\\UIIds.as; it returns -1"},
        {"SendCommandToNovelSystem(12)", "SendCommandToNovelSystem in [void Initialize()]: no novel-system command 12 "
                                         "(they are 0 to 9); the call does nothing"},
        {"OpenChildDialog('AS\\\\Missing.as')", "OpenChildDialog in [void Initialize()]: no dialog AS\\Missing.as (its "
                                                "script did not build); none opens"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const size_t before = dir.Log().size();
        RunWindow(Script("UIIds", windowScript(c.call)), 0);
        const std::string logged = dir.Log().substr(before);
        const std::string expected = std::string("AS\\UIIds.as(4,3) : ERR  : ") + c.logged + "\n";
        // A dialog that does not build has the compiler's lines before the call's own.
        EXPECT_TRUE(logged.ends_with(expected)) << logged;
        EXPECT_EQ(logged.find("wrong answer"), std::string::npos);
    }
    EXPECT_EQ(ui.DialogCount(), 0u);
    // What exists says nothing, a tab entry for a control still to come among it.
    const size_t before = dir.Log().size();
    RunWindow(Script("UIIds",
                     windowScript("EnableControl(1, true); Expect(IsEnableControl(1)); SetActiveControl(1);"
                                  "AddControlToTabControl(0, 5, 0); SetActiveGroupTabControl(0, 0);"
                                  "SetControlValueInt(7, 3); Expect(GetControlValueInt(7) == 3);"
                                  "Expect(GetFunctionID('void Initialize()') >= 0); IsExistSaveData(-1);"
                                  "AddUIThumnailRender(2, 0xFFFFFFFF, 0, 0, 0)")),
              0);
    EXPECT_EQ(dir.Log().substr(before), "");
}

// A call that needs what its script does not have: a window (a button group's functions run without
// one), a current control (the window's own script after the frame's control walk), a control with a
// look. Each leaves one line and does nothing.
TEST_F(ScriptFaults, UICallsWithoutWindowCurrentControlOrLookAreLogged) {
    struct Case {
        std::string source;
        int frames;
        const char* logged;
    };
    const Case cases[] = {
        {"void Click(int v) {\n  EnableControl(2, false);\n}\n"
         "int Lit(int v) { return 0; }\n"
         "void Initialize() {\n"
         "  BeginSubButtons(); AddSubButtonInfo(0, 0, 1, 0, 0, 0, 0, 10, 10);\n"
         "  AddUIEventGroupButton(2, 0, 0, 0, GetFunctionID('void Click(int)'), GetFunctionID('int Lit(int)'));\n"
         "}\n",
         1, "(2,3) : ERR  : EnableControl in [void Click(int)]: no window (a button group's functions run without "
            "one); the call does nothing"},
        {"void Initialize() { AddUIImage(1, 0, 0, 0, -1); }\n"
         "void Update() {\n  Suspend();\n  SetOffset(1, 2, 3);\n}\n",
         2, "(4,3) : ERR  : SetOffset in [void Update()]: no current control in the window of AS\\Without.as "
            "(SetActiveControl chooses one); the call does nothing"},
        {"void Initialize() { AddUIImage(1, 0, 0, 0, -1); }\n"
         "void Update() {\n  Suspend();\n  int v = GetControlValueInt(0);\n}\n",
         2, "(4,3) : ERR  : GetControlValueInt in [void Update()]: no current control in the window of "
            "AS\\Without.as (SetActiveControl chooses one); it returns 0"},
        {"void Initialize() {\n  AddUIRadioButton(3, 0, 0, 0, 0, 0);\n  SetColor(1, 0, 0, 1);\n}\n", 0,
         "(3,3) : ERR  : SetColor in [void Initialize()]: control 3 has no look to set; the call does nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        const size_t before = dir.Log().size();
        RunWindow(Script("Without", c.source), c.frames);
        EXPECT_EQ(dir.Log().substr(before), std::string("AS\\Without.as") + c.logged + "\n");
    }
}

// A look, sheet or part that does not exist, given to a factory, SetPatNo, LoadResource or a coroutine,
// leaves one line; a look that names nothing shows nothing, SetPatNo sets its part all the same, and
// the other calls change nothing.
TEST_F(ScriptFaults, UILooksSheetsAndPartsThatDoNotExistAreLogged) {
    testsupport::RenderDevice device;
    ASSERT_TRUE(device.Ok());
    testsupport::WriteTga("sheet.tga", 4, 4, [](int, int) { return 0xFF00FF00u; });
    testsupport::WritePartsFile("sheet.parts", {{0, 0, 4, 4, 0, 0, 4, 4}, {0, 0, 4, 4, 0, 0, 2, 2}});
    // A window of one sheet of two parts and one image (control 1, showing part 1); the case's set-up,
    // then its call on line 5.
    const auto windowScript = [](const std::string& setUp, const std::string& call) {
        return "UICoroutine co;\n"
               "void Initialize() {\n"
               "  LoadResource('sheet.tga', 'sheet.parts'); AddUIImage(1, 0, 0, 0, DirectPatNo(1));\n"
               "  " + setUp + "\n"
               "  " + call + ";\n"
               "}\n";
    };
    struct Case {
        const char* setUp;
        const char* call;
        const char* logged;
        std::optional<int> pattern;  // the current control's after the call
    };
    const Case cases[] = {
        {"", "AddUIImage(2, 0, 0, 0, DirectPatNo(5))",
         "AddUIImage in [void Initialize()]: look DirectPatNo(5): no part 5 in sheet 0 (it has 2); that look shows "
         "nothing", {}},
        {"", "AddUIButton(2, 0, 0, 0, 0, 0, 4, 4, DirectPatNo(0), 999, -1, DirectPatNo(7))",
         "AddUIButton in [void Initialize()]: look 999: no script function with id 999; that look shows nothing\n"
         "AS\\Looks.as(5,3) : ERR  : AddUIButton in [void Initialize()]: look DirectPatNo(7): no part 7 in sheet 0 (it "
         "has 2); that look shows nothing", {}},
        {"", "SetPatNo(0, 2)",
         "SetPatNo in [void Initialize()]: no part 2 in sheet 0 (it has 2); it is set, and shows nothing while that "
         "part does not exist", 2},
        {"", "SetPatNo(1, 0)",
         "SetPatNo in [void Initialize()]: no sheet 1 (the window has 1); it is set, and shows nothing while that part "
         "does not exist", 0},
        {"AddUIRenderSourceImage(2, 0, 0, 0, -1);", "SetPatNo(3, 0)",
         "SetPatNo in [void Initialize()]: no parts source 3 (no script made one); it is set, and shows nothing while "
         "that part does not exist", 0},
        {"", "LoadResource('missing.tga', 'sheet.parts')",
         "LoadResource in [void Initialize()]: no sheet 1 from missing.tga and sheet.parts (one of them did not "
         "load); the next sheet loaded takes its number", 1},
        {"BeginSubButtons(); AddSubButtonInfo(1, 5, 7, 0, 0, 0, 0, 4, 4);", "AddUIRadioButton(3, 0, 0, 0, 0, 0)",
         "AddUIRadioButton in [void Initialize()]: sub-button of value 7: no part 5 in sheet 0 (it has 2); it shows "
         "nothing then", {}},
        {"co.Create();", "co.SetFunction(999)",
         "SetFunction in [void Initialize()]: no script function with id 999; the coroutine runs nothing until a "
         "function is set", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const size_t before = dir.Log().size();
        RunWindow(Script("Looks", windowScript(c.setUp, c.call)), 0);
        const std::string logged = dir.Log().substr(before);
        // A sheet that does not load has the picture's own line before the call's.
        EXPECT_TRUE(logged.ends_with(std::string("AS\\Looks.as(5,3) : ERR  : ") + c.logged + "\n")) << logged;
        ASSERT_NE(window->GetCurrentControl(), nullptr);
        if (c.pattern) {
            EXPECT_EQ(window->GetCurrentControl()->GetRenderInfo()->pattern, *c.pattern);
        }
    }
    // What exists says nothing: a part, no part (-1), a look function, a group's parts, a second sheet.
    const size_t before = dir.Log().size();
    RunWindow(Script("Looks", windowScript("",
                                           "SetPatNo(0, 0); SetPatNo(0, 0xFFFFFFFF); "
                                           "BeginSubButtons(); AddSubButtonInfo(1, -1, 0, 0, 0, 0, 0, 4, 4); "
                                           "AddUINumberButton(3, 0, 0, 0, 0, 0); "
                                           "AddUIButton(2, 0, 0, 0, 0, 0, 4, 4, DirectPatNo(0), -1, "
                                           "GetFunctionID('void Initialize()'), DirectPatNo(1)); "
                                           "LoadResource('sheet.tga', 'sheet.parts'); SetPatNo(1, 1)")),
              0);
    EXPECT_EQ(dir.Log().substr(before), "");
}

// A render-source image given its part before the scenario loads the source: no fault, and the part
// shows once the source loads.
TEST_F(ScriptFaults, UIRenderSourceImageShowsItsPartOnceTheSourceLoads) {
    testsupport::RenderDevice device;
    ASSERT_TRUE(device.Ok());
    testsupport::WriteTga("sheet.tga", 8, 4, [](int x, int) { return x < 4 ? 0xFFFF0000u : 0xFF00FF00u; });
    testsupport::WritePartsFile("sheet.parts", {{0, 0, 4, 4, 0, 0, 4, 4}, {0, 0, 4, 4, 4, 0, 8, 4}});
    RenderSource::tRenderSourceManager<RenderSource::CPartsTexture>& parts =
        CNovelSystem::GetInstance()->GetRenderSources().partsTextures;
    parts.Allocate(1);
    const size_t before = dir.Log().size();
    RunWindow(Script("Source", "void Initialize() {\n  AddUIRenderSourceImage(1, 100, 50, 0, -1);\n"
                               "  SetPatNo(0, 1);\n}\n"),
              0);
    EXPECT_EQ(dir.Log().substr(before), "");
    const auto drawn = [&] { return testsupport::Pixel(device.Frame([&] { window->Render(); }), 101, 51); };
    EXPECT_EQ(drawn(), 0u);
    ASSERT_TRUE(parts.GetSource(0)->Create("sheet.tga", D3DFMT_A8R8G8B8, "sheet.parts"));
    EXPECT_EQ(drawn(), 0x00FF00u);
    parts.Release();
}

}  // namespace
