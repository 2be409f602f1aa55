// Script code that runs by another door than a run the game starts: calls back into a running script (a sort
// by a compare function or by opCmp, a find by opEquals, a destructor as the script lets go of an object) are
// part of their run, never suspended inside and stopped with the whole run; destructors are watched wherever
// the engine runs them (the collector's share, a full collection, a run the game ends, a context or module
// released) and counted against their module; game calls count by the processor time they take.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "novel/script/ASCommon.h"
#include "novel/script/SystemInfo.h"
#include "novel/state/GameVariables.h"
#include "novel/support/script_hosts.h"
#include "novel/ui/UIButtons.h"
#include "win32/user.h"

namespace {

using ScriptWatch = ScriptHostsTest;

int Param(std::uint32_t i) { return CGameParameterManager::GetInstance()->GetParam(i); }
void ClearParams() {
    for (std::uint32_t i = 0; i < 10; ++i) CGameParameterManager::GetInstance()->SetParam(i, 0);
}
std::size_t Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// The quit a test posts, taken out of the queue again.
void TakeQuitBack() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// Each script presses its button, sets game parameter 1 before a call back into the script that takes
// several slices' worth of steps and counts its calls in parameter 3, sets parameter 2 at the statement
// after it, and parameter 9 once the result is right. The call back runs whole in one frame, and the
// frame's slice ends at that next statement: parameter 2 comes a frame later.
TEST_F(ScriptWatch, CallsBackIntoTheScriptRunWholeInTheirFrame) {
    const std::string count = "SetGameParameter(3, GetGameParameter(3) + 1); ";
    const std::string items =
        "class Item {\n"
        "  int v;\n"
        "  Item() { v = 0; }\n"
        "  Item(int x) { v = x; }\n"
        "  int opCmp(const Item &in o) const { " +
        count +
        "return v - o.v; }\n"
        "  bool opEquals(const Item &in o) const { " +
        count +
        "return v == o.v; }\n"
        "}\n";
    struct Case {
        const char* what;
        std::string press;
        std::string more;
    };
    const Case cases[] = {
        {"a sort of objects by their opCmp",
         "  array<Item> items;\n"
         "  for (int i = 0; i < 3000; i++) items.insertLast(Item((i * 7919) % 3000));\n"
         "  SetGameParameter(1, 1);\n"
         "  items.sortAsc();\n"
         "  SetGameParameter(2, 1);\n"
         "  for (uint i = 1; i < items.length(); i++) if (items[i - 1].v > items[i].v) return;\n"
         "  SetGameParameter(9, 1);\n",
         items},
        {"a sort of strings by a compare function",
         "  array<string> a;\n"
         "  for (int i = 0; i < 600; i++) a.insertLast(formatInt((i * 7919) % 600, '0', 4));\n"
         "  SetGameParameter(1, 1);\n"
         "  a.sort(function(x, y) { " +
             count +
             "return x < y; });\n"
             "  SetGameParameter(2, 1);\n"
             "  for (uint i = 1; i < a.length(); i++) if (a[i - 1] > a[i]) return;\n"
             "  SetGameParameter(9, 1);\n",
         ""},
        {"a find by opEquals",
         "  array<Item> items(20000);\n"
         "  for (int i = 0; i < 20000; i++) items[i].v = i;\n"
         "  SetGameParameter(1, 1);\n"
         "  const int at = items.find(Item(19999));\n"
         "  SetGameParameter(2, 1);\n"
         "  if (at == 19999) SetGameParameter(9, 1);\n",
         items},
        {"a destructor as the script lets go of an object",
         "  SetGameParameter(1, 1);\n"
         "  { Heavy h; }\n"
         "  SetGameParameter(2, 1);\n"
         "  if (GetGameParameter(3) == 100000) SetGameParameter(9, 1);\n",
         "class Heavy { ~Heavy() { for (int i = 0; i < 100000; i++) " + count + "} }\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearParams();
        const std::string path = Script("CallBack" + std::to_string(++n), ButtonWindow(c.press, c.more));
        ASSERT_TRUE(ui.OpenResidentWindow(1, path.c_str(), 0, 0, 0, 0)) << dir.Log();
        int callBackFrames = 0, frames = 0;
        bool nextStatementWaited = false;
        for (; frames < 200 && Param(9) == 0; ++frames) {
            const int calls = Param(3);
            Frame(frames == 0);
            if (Param(3) == calls) continue;
            ++callBackFrames;
            nextStatementWaited = Param(2) == 0;
        }
        EXPECT_EQ(Param(9), 1);
        EXPECT_GE(Param(3), 20000);
        EXPECT_EQ(callBackFrames, 1);
        EXPECT_TRUE(nextStatementWaited);
        EXPECT_EQ(dir.Log(), "");
        ui.CloseWindow(1);
    }
}

// A call back into the script that would take longer than the run's allowance (here 60 slices) is stopped
// there, with the line naming it and its place, and the whole run is unwound: the statement after the call
// back never runs, the press's button goes back to its unpressed look, a second press runs nothing, and the
// game goes on. (Each call back ends after some 15,000,000 steps: a watch that let it run would pass no line.)
TEST_F(ScriptWatch, ACallBackThatRunsTooLongStopsItsWholeRun) {
    const CScriptAllowanceForTest allowance(60 * kScriptSliceSteps);
    const std::string loop = "int n = 0; for (int i = 0; i < 5000000; i++) n++;";
    struct Case {
        const char* what;
        std::string press;  // after the count of presses in parameter 4
        std::string more;
        int row;
        const char* function;
    };
    const Case cases[] = {
        {"a compare function",
         "  array<string> a = {'b', 'a', 'c'};\n"
         "  a.sort(function(x, y) {\n    " +
             loop +
             " return x < y; });\n",
         "", 8, "bool $void Press()$0(const string&in, const string&in)"},
        {"an opCmp",
         "  array<Item> items = {Item(2), Item(1), Item(3)};\n"
         "  items.sortAsc();\n",
         "class Item { int v; Item() { v = 0; } Item(int x) { v = x; }\n"
         "  int opCmp(const Item &in o) const {\n    " +
             loop + " return v - o.v; } }\n",
         12, "int Item::opCmp(const Item&in) const"},
        {"an opEquals",
         "  array<Item> items = {Item(2), Item(1), Item(3)};\n"
         "  items.find(Item(3));\n",
         "class Item { int v; Item() { v = 0; } Item(int x) { v = x; }\n"
         "  bool opEquals(const Item &in o) const {\n    " +
             loop + " return v == o.v; } }\n",
         12, "bool Item::opEquals(const Item&in) const"},
        {"a destructor", "  { Heavy h; }\n", "class Heavy { ~Heavy() {\n    " + loop + " } }\n", 10,
         "Heavy::~Heavy()"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearParams();
        const std::string path = Script(
            "Stopped" + std::to_string(++n),
            ButtonWindow("  SetGameParameter(4, GetGameParameter(4) + 1);\n" + c.press + "  SetGameParameter(2, 1);\n",
                         c.more));
        ASSERT_TRUE(ui.OpenResidentWindow(1, path.c_str(), 0, 0, 0, 0)) << dir.Log();
        const std::size_t before = dir.Log().size();
        int frames = 0;
        for (; frames < 200 && dir.Log().size() == before; ++frames) Frame(frames == 0);
        const std::string line = dir.Log().substr(before);
        EXPECT_TRUE(line.starts_with(path + "(" + std::to_string(c.row) + ",")) << line;
        EXPECT_TRUE(line.ends_with(" : ERR  : stopped in [" + std::string(c.function) +
                                   "]: it ran 1200000 steps without giving the frame back (a Wait, a Suspend or its "
                                   "end); it is not run again\n"))
            << line;
        EXPECT_EQ(Param(2), 0);
        // The button is back (the frame after the stop notes it, the next shows it), and a press of it runs
        // nothing more.
        Frame();
        Frame();
        auto* button = dynamic_cast<CUIButton*>(ui.FindWindow(1)->FindControl(1));
        ASSERT_NE(button, nullptr);
        EXPECT_NE(button->GetState(), CUIButton::kPressed);
        for (int i = 0; i < 5; ++i) Frame(i == 0);
        EXPECT_EQ(Param(4), 1);
        EXPECT_EQ(dir.Log().substr(before), line);
        ui.CloseWindow(1);
    }
    // A call back stopped in a set-up script, run in one go, stops it the same way; and the game goes on: a
    // direction runs to its end.
    const std::string setUp = Script("InitSort", "void Initialize() {\n  array<int> a = {2, 1};\n  a.sort(function(x, y) {\n    " +
                                                     loop + " return x < y; });\n  AllocGameParam(10);\n}\n");
    const std::size_t before = dir.Log().size();
    EXPECT_FALSE(CSystemInfo::GetInstance()->Execute(setUp.c_str()));
    EXPECT_TRUE(dir.Log().substr(before).ends_with(
        " : ERR  : stopped in [bool $void Initialize()$0(const int&in, const int&in)]: it ran 1200000 steps without "
        "returning; "
        "it is not run again\n"))
        << dir.Log().substr(before);
    ClearParams();
    directions.RunDirection(Script("After", "void Update() { SetGameParameter(9, 1); }\n").c_str());
    Frame();
    EXPECT_EQ(Param(9), 1);
}

// Posts a close request from inside a script, as the player's closing the window would while it runs.
void PostClose() { PostQuitMessage(0); }

// A close request is answered inside a call back that would never end, at the real allowances, in a run to
// its end and in a slice (where the run cannot be suspended inside the call back: it is stopped). While one
// waits, no run starts: a run to its end is not run, a slice waits.
TEST_F(ScriptWatch, ACloseRequestEndsACallBackThatNeverEnds) {
    ASSERT_GE(ui.GetEngine()->RegisterGlobalFunction("void PostClose()", asFUNCTION(PostClose), asCALL_CDECL), 0);
    const std::string sort =
        "  PostClose();\n  array<int> a = {2, 1};\n  a.sort(function(x, y) { while (true) {} return x < y; });\n";
    const auto closing = [](const char* function) {
        return " : ERR  : stopped in [bool $" + std::string(function) +
               "$0(const int&in, const int&in)]: the game is closing\n";
    };
    {
        const std::string path = Script("InitClosing", "void Initialize() {\n" + sort + "}\n");
        ASSERT_TRUE(ui.OpenResidentWindow(1, path.c_str(), 0, 0, 0, 0)) << dir.Log();
        TakeQuitBack();
        EXPECT_EQ(Lines(dir.Log()), 1u);
        EXPECT_TRUE(dir.Log().starts_with(path + "(4,")) << dir.Log();
        EXPECT_TRUE(dir.Log().ends_with(closing("void Initialize()"))) << dir.Log();
        ui.CloseWindow(1);
    }
    {
        const std::string path = Script("PressClosing", ButtonWindow(sort));
        ASSERT_TRUE(ui.OpenResidentWindow(1, path.c_str(), 0, 0, 0, 0)) << dir.Log();
        const std::size_t before = dir.Log().size();
        // The click's frame presses the button, the next runs its function.
        Frame(true);
        Frame();
        TakeQuitBack();
        const std::string line = dir.Log().substr(before);
        EXPECT_TRUE(line.starts_with(path + "(7,")) << line;
        EXPECT_TRUE(line.ends_with(closing("void Press()"))) << line;
        EXPECT_EQ(Lines(line), 1u);
        ui.CloseWindow(1);
    }
    // A request waiting before the runs start: a window's Initialize does not run, its Update's slices wait
    // until the request is gone.
    ClearParams();
    const std::string path =
        Script("WhileClosing", "void Initialize() { SetGameParameter(1, 1); }\nvoid Update() { SetGameParameter(2, 1); }\n");
    PostQuitMessage(0);
    ASSERT_TRUE(ui.OpenResidentWindow(1, path.c_str(), 0, 0, 0, 0)) << dir.Log();
    Frame();
    EXPECT_EQ(Param(1), 0);
    EXPECT_EQ(Param(2), 0);
    TakeQuitBack();
    Frame();
    EXPECT_EQ(Param(2), 1);
}

// Once the game has ended its runs, an engine let go of runs none of its scripts' destructors, however long
// they would take, and writes nothing.
TEST_F(ScriptWatch, AGameThatHasEndedRunsNoDestructorAsItLetsGo) {
    const std::string path = Script("Ending", "class Plain { ~Plain() { int n = 0; while (true) n++; } }\nPlain kept;\n");
    ASSERT_TRUE(ui.OpenResidentWindow(1, path.c_str(), 0, 0, 0, 0)) << dir.Log();
    EndScriptRuns(true);
    ui.Terminate();
    EndScriptRuns(false);
    ui.Initialize();
    EXPECT_EQ(dir.Log(), "");
}

// A destructor that would run too long (here past 60 slices' worth of steps) is stopped wherever the engine
// runs it, named once, and not run again for the class's other objects; the game goes on. (Each would end
// after some 15,000,000 steps: run unwatched, it would pass no line.) A node that keeps itself is freed only
// by the collector; a plain object as the last handle to it goes.
TEST_F(ScriptWatch, DestructorsAreWatchedWhereverTheyRun) {
    const CScriptAllowanceForTest allowance(60 * kScriptSliceSteps);
    const std::string loop = "int n = 0; for (int i = 0; i < 5000000; i++) n++;";
    const std::string classes = "class Node { Node@ self; array<uint8> pad;\n  ~Node() { " + loop +
                                " } }\n"
                                "class Plain {\n  ~Plain() { " +
                                loop + " } }\n";
    const auto frames = [&] {
        const std::size_t before = dir.Log().size();
        for (int i = 0; i < 100 && dir.Log().size() == before; ++i) Frame();
    };
    struct Case {
        const char* door;
        std::string source;  // after the classes
        std::function<void(const std::string& path)> run;
        const char* line;  // after the file's name
    };
    const char* const node = "(2,";
    const char* const plain = "(4,";
    const Case cases[] = {
        {"the collector's share, a node that keeps itself dropped each frame",
         "void Update() { while (true) { Node n; @n.self = n; SetGameParameter(6, GetGameParameter(6) + 1); "
         "Suspend(); } }\n",
         [&](const std::string& path) {
             ASSERT_TRUE(ui.OpenResidentWindow(1, path.c_str(), 0, 0, 0, 0)) << dir.Log();
             frames();
             // The window goes on, dropping a node each frame, and no other line comes.
             const int turns = Param(6);
             for (int i = 0; i < 20; ++i) Frame();
             EXPECT_GE(Param(6), turns + 20);
             ui.CloseWindow(1);
         },
         node},
        // The nodes pass the memory bound within the run: the collector's destructors run inside it.
        {"a full collection before an out-of-memory stop",
         "void Initialize() { while (true) { Node n; @n.self = n; n.pad.resize(1 << 20); } }\n",
         [&](const std::string& path) { EXPECT_FALSE(CSystemInfo::GetInstance()->Execute(path.c_str())); }, node},
        {"a run the game ends", "void Update() { Plain p; while (true) Wait(1); }\n",
         [&](const std::string& path) {
             directions.RunDirection(path.c_str());
             Frame();
             directions.EndAllDirections();
         },
         plain},
        {"a coroutine's context released",
         "UICoroutine co;\n"
         "void Body() { Plain p; while (true) Wait(1); }\n"
         "void Initialize() { co.Create(); co.SetFunction(GetFunctionID('void Body()')); }\n"
         "void Update() { co.Execute(); Suspend(); co.Create(); while (true) Suspend(); }\n",
         [&](const std::string& path) {
             ASSERT_TRUE(ui.OpenResidentWindow(1, path.c_str(), 0, 0, 0, 0)) << dir.Log();
             frames();
             ui.CloseWindow(1);
         },
         plain},
        // Stopped inside Initialize as it lets go of a plain object, the destructor is not run again when the
        // collector frees the nodes that hold the others.
        {"a run letting go of an object, then the collector",
         "class Holder { Holder@ self; Plain p; }\n"
         "void Initialize() { Plain p; }\n"
         "void Update() { while (true) { Holder h; @h.self = h; Suspend(); } }\n",
         [&](const std::string& path) {
             ASSERT_TRUE(ui.OpenResidentWindow(1, path.c_str(), 0, 0, 0, 0)) << dir.Log();
             for (int i = 0; i < 20; ++i) Frame();
             ui.CloseWindow(1);
         },
         plain},
        {"a module released with the engine", "Plain kept;\nvoid Update() {}\n",
         [&](const std::string& path) {
             ASSERT_TRUE(ui.OpenResidentWindow(1, path.c_str(), 0, 0, 0, 0)) << dir.Log();
             Frame();
             ui.Terminate();
             ui.Initialize();
         },
         plain},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.door);
        ClearParams();
        const std::string path = Script("Door" + std::to_string(++n), classes + c.source);
        const std::size_t before = dir.Log().size();
        c.run(path);
        const std::string line = dir.Log().substr(before);
        EXPECT_EQ(Lines(line), 1u) << line;
        EXPECT_TRUE(line.starts_with(path + c.line)) << line;
        const std::string named = c.line == node ? "Node::~Node()" : "Plain::~Plain()";
        EXPECT_TRUE(line.ends_with(" : ERR  : stopped in [" + named +
                                   "]: it ran 1200000 steps without returning; it is not run again\n"))
            << line;
        // The game goes on: a direction runs to its end.
        directions.EndAllDirections();
        directions.RunDirection(Script("After" + std::to_string(n), "void Update() { SetGameParameter(9, 1); }\n").c_str());
        Frame();
        EXPECT_EQ(Param(9), 1);
    }
}

// The destructors an engine runs as it is let go of are one run with one allowance, however many objects there
// are: 30 of two classes that each take some eighth of it are stopped at the ninth or so, with one line, and
// the rest run none of their code, whatever their class. Held by a global, they go as the module is discarded;
// keeping themselves, they go in the full collection after it. The allowance is one of steps (here 60 slices'
// worth) or of processor time (here 300 ms); where it runs out between two destructors (here it is none at
// all), the next is stopped at its first statement and named there.
TEST_F(ScriptWatch, ManyDestructorsAsAnEngineGoesShareOneAllowance) {
    const auto slow = [](int turns) {
        return "interface Thing {}\n"
               "void Slowly() { SetGameParameter(5, GetGameParameter(5) + 1); int n = 0; for (int i = 0; i < " +
               std::to_string(turns) +
               "; i++) n++; }\n"
               "class Slow : Thing { Thing@ self; ~Slow() { Slowly(); } }\n"
               "class Slower : Thing { Thing@ self; ~Slower() { Slowly(); } }\n"
               "Thing@ Make(int i) { if (i % 2 == 0) return Slow(); return Slower(); }\n";
    };
    const char* const global =
        "array<Thing@> kept;\nvoid Initialize() { for (int i = 0; i < 30; i++) kept.insertLast(Make(i)); }\n";
    const char* const themselves =
        "void Initialize() {\n"
        "  for (int i = 0; i < 30; i++) { Thing@ t = Make(i); Slow@ s = cast<Slow>(t); Slower@ r = cast<Slower>(t);\n"
        "    if (s !is null) @s.self = t; else @r.self = t; } }\n";
    const std::uint32_t steps = 60 * kScriptSliceSteps;
    const struct {
        const char* held;
        const char* source;
        int turns;
        std::uint32_t steps, processorMs;
        const char* ran;
        const char* rows;  // where the line can be: in Slowly's loop, or at a destructor's first statement
        int fewest, most;  // destructors that began
    } cases[] = {
        {"by a global", global, 40000, steps, kScriptRunMs, "1200000 steps", "2", 6, 12},
        {"by themselves", themselves, 40000, steps, kScriptRunMs, "1200000 steps", "2", 6, 12},
        // Each takes some 30 ms of processor time.
        {"by a global, costing processor time", global, 3000000, kScriptRunSteps, 300, "300 ms of processor time",
         "234", 2, 15},
        {"by a global, no steps at all", global, 40000, 0, kScriptRunMs, "0 steps", "34", 0, 0},
        {"by a global, no processor time at all", global, 40000, kScriptRunSteps, 0, "0 ms of processor time", "34", 0,
         0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        ClearParams();
        const std::string path = Script("Many" + std::to_string(++n), slow(c.turns) + c.source);
        ASSERT_TRUE(ui.OpenResidentWindow(1, path.c_str(), 0, 0, 0, 0)) << dir.Log();
        const std::size_t before = dir.Log().size();
        {
            const CScriptAllowanceForTest allowance(c.steps, c.processorMs);
            ui.Terminate();
        }
        ui.Initialize();
        const std::string line = dir.Log().substr(before);
        EXPECT_EQ(Lines(line), 1u) << line;
        ASSERT_TRUE(line.starts_with(path + "(")) << line;
        EXPECT_NE(std::string(c.rows).find(line[path.size() + 1]), std::string::npos) << line;
        EXPECT_TRUE(line.ends_with("]: it ran " + std::string(c.ran) + " without returning; it is not run again\n"))
            << line;
        EXPECT_GE(Param(5), c.fewest);
        EXPECT_LE(Param(5), c.most);
    }
}

// What a destructor allocates is its module's: one that keeps 256 KB in a global each time the collector
// frees a node is stopped at the memory bound, named, and not run again, while the window goes on.
TEST_F(ScriptWatch, WhatADestructorKeepsCountsAgainstItsModule) {
    const std::string path = Script(
        "Keeper", "array<string> kept;\n"
                  "class Node { Node@ self;\n"
                  "  ~Node() { string s; s.resize(262144); kept.insertLast(s); } }\n"
                  "void Update() { while (true) { Node n; @n.self = n; SetGameParameter(6, GetGameParameter(6) + 1); "
                  "Suspend(); } }\n");
    ClearParams();
    ASSERT_TRUE(ui.OpenResidentWindow(1, path.c_str(), 0, 0, 0, 0)) << dir.Log();
    int frames = 0;
    for (; frames < 1000 && dir.Log().empty(); ++frames) Frame();
    const std::string line = dir.Log();
    EXPECT_TRUE(line.starts_with(path + "(3,")) << line;
    EXPECT_NE(line.find(" : ERR  : stopped in [Node::~Node()]: out of memory: the strings, arrays and objects it can "
                        "still reach came to "),
              std::string::npos)
        << line;
    EXPECT_GE(frames, 256);
    const int turns = Param(6);
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_GE(Param(6), turns + 20);
    EXPECT_EQ(dir.Log(), line);
}

// A busy loop of the processor, standing in for a game call that costs milliseconds (for its first 3,000
// calls: a watch that let such a loop run would meet the allowance of steps some seconds later).
int g_dearCalls = 0;
void Dear() {
    if (++g_dearCalls > 3000) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    std::atomic<unsigned> spins = 0;
    while (std::chrono::steady_clock::now() < until) spins.fetch_add(1, std::memory_order_relaxed);
}

// Game calls count by the processor time they take: a loop of a dear call is stopped at the allowance of
// processor time (here 300 ms) before its steps reach theirs, in one go and a slice a frame;
// each slice of such a loop ends after a look or two of the clock, so that frames go on meanwhile. A close
// request is answered at the next look, however dear each step.
TEST_F(ScriptWatch, GameCallsCountByTheProcessorTimeTheyTake) {
    ASSERT_GE(ui.GetEngine()->RegisterGlobalFunction("void Dear()", asFUNCTION(Dear), asCALL_CDECL), 0);
    g_dearCalls = 0;
    {
        // 1,000,000 steps of these calls take seconds of processor time: a watch that did not count it would
        // stop them there.
        const CScriptAllowanceForTest allowance(1000000, 300);
        const std::string setUp = Script("InitDear", "void Initialize() {\n  while (true) AllocGameFlags(1000000);\n}\n");
        EXPECT_FALSE(CSystemInfo::GetInstance()->Execute(setUp.c_str()));
        EXPECT_EQ(dir.Log(), setUp + "(2,3) : ERR  : stopped in [void Initialize()]: it ran 300 ms of processor time "
                                     "without returning; it is not run again\n");

        const std::string path = Script("PressDear", ButtonWindow("  while (true) Dear();\n"));
        ASSERT_TRUE(ui.OpenResidentWindow(1, path.c_str(), 0, 0, 0, 0)) << dir.Log();
        const std::size_t before = dir.Log().size();
        int frames = 0;
        for (; frames < 1000 && dir.Log().size() == before; ++frames) Frame(frames == 0);
        EXPECT_GE(frames, 3);
        EXPECT_EQ(dir.Log().substr(before),
                  path + "(5,3) : ERR  : stopped in [void Press()]: it ran 300 ms of processor time without giving the "
                         "frame back (a Wait, a Suspend or its end); it is not run again\n");
        ui.CloseWindow(1);
    }
    ASSERT_GE(ui.GetEngine()->RegisterGlobalFunction("void PostClose()", asFUNCTION(PostClose), asCALL_CDECL), 0);
    const std::string closing = Script("DearClosing", "void Initialize() {\n  PostClose();\n  while (true) Dear();\n}\n");
    const std::size_t before = dir.Log().size();
    g_dearCalls = 0;
    ASSERT_TRUE(ui.OpenResidentWindow(1, closing.c_str(), 0, 0, 0, 0)) << dir.Log();
    TakeQuitBack();
    EXPECT_EQ(dir.Log().substr(before),
              closing + "(3,3) : ERR  : stopped in [void Initialize()]: the game is closing\n");
    EXPECT_LT(g_dearCalls, 100);
}

}  // namespace
