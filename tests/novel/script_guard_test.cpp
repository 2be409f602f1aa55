// The script guard against what scripts really do: each module's account against a count of its live
// blocks kept apart, by address, through seeded workloads of runs that the game ends, restarts and aborts;
// heavy scripts that end run to their end with no line; scripts that never end are stopped at the real
// allowance and named; a close request ends a set-up script's loop within a bound of steps.
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "novel/script/ASCommon.h"
#include "novel/script/ScriptMemory.h"
#include "novel/script/SystemInfo.h"
#include "novel/state/GameVariables.h"
#include "novel/support/script_hosts.h"
#include "win32/kernel.h"
#include "win32/winmm.h"

namespace {

// The count's own containers allocate with malloc: it is told of every free, operator delete's among them.
template <class T>
struct MallocAllocator {
    using value_type = T;
    MallocAllocator() = default;
    template <class U>
    MallocAllocator(const MallocAllocator<U>&) {}
    T* allocate(std::size_t n) {
        if (void* p = std::malloc(n * sizeof(T))) return static_cast<T*>(p);
        std::abort();
    }
    void deallocate(T* p, std::size_t) { std::free(p); }
    bool operator==(const MallocAllocator&) const { return true; }
};
template <class K, class V>
using MallocMap = std::unordered_map<K, V, std::hash<K>, std::equal_to<K>, MallocAllocator<std::pair<const K, V>>>;

// Every block an account is given, by address, until that address is freed, whoever frees it: the bytes
// each account should hold, counted apart from the accounts.
class BlockCount final : public OwnedBlocks::IObserver {
public:
    void Made(const void* block, std::size_t bytes, const OwnedBlocks::IOwner* owner) override {
        const auto* account = static_cast<const CScriptMemory*>(owner);
        std::lock_guard lock(mutex_);
        blocks_[block] = {account, bytes};
        bytes_[account] += bytes;
    }
    void Freed(const void* block) override {
        std::lock_guard lock(mutex_);
        const auto it = blocks_.find(block);
        if (it == blocks_.end()) return;
        bytes_[it->second.account] -= it->second.bytes;
        blocks_.erase(it);
    }
    void Gone(const OwnedBlocks::IOwner* owner) override {
        const auto* account = static_cast<const CScriptMemory*>(owner);
        std::lock_guard lock(mutex_);
        const auto it = bytes_.find(account);
        if (it == bytes_.end()) return;
        if (it->second != 0) goneWithBlocks_ += 1;
        bytes_.erase(it);
    }

    // Each account alive, with the bytes counted for it.
    std::vector<std::pair<const CScriptMemory*, std::size_t>> Accounts() {
        std::vector<std::pair<const CScriptMemory*, std::size_t>,
                    MallocAllocator<std::pair<const CScriptMemory*, std::size_t>>>
            copy;
        {
            std::lock_guard lock(mutex_);
            copy.assign(bytes_.begin(), bytes_.end());
        }
        return {copy.begin(), copy.end()};
    }
    // Accounts that went while blocks of theirs were still counted.
    int GoneWithBlocks() {
        std::lock_guard lock(mutex_);
        return goneWithBlocks_;
    }

private:
    struct Block {
        const CScriptMemory* account;
        std::size_t bytes;
    };
    std::mutex mutex_;
    MallocMap<const void*, Block> blocks_;
    MallocMap<const CScriptMemory*, std::size_t> bytes_;
    int goneWithBlocks_ = 0;
};

// Installed while it lives; the count itself lives as long as the program, as frees on other threads may
// still reach it.
class CountedBlocks {
public:
    CountedBlocks() { OwnedBlocks::SetObserver(&Count()); }
    ~CountedBlocks() { OwnedBlocks::SetObserver(nullptr); }
    static BlockCount& Count() {
        static BlockCount* count = new BlockCount;
        return *count;
    }
};

using ScriptGuard = ScriptHostsTest;

// A UI window whose frames do what game parameter 1 says with sizes from parameters 2 to 4: allocate and
// drop, keep and let go of strings, make objects that keep themselves, restart a coroutine (on a function
// that holds its locals across frames, one that raises an exception, one that never ends, one that asks
// for more than the bound), step it, make it a new context.
const char* const kWorkWindow = R"(class Node { Node@ self; array<uint8> pad; }
UICoroutine co;
array<string> kept;
int P(uint i) { return GetGameParameter(i); }
void Holds() {
  array<uint8> local(P(2) + 1);
  string s; s.resize(P(3));
  while (true) { kept.insertLast(s.substr(0, P(4))); Wait(1); }
}
void Throws() { string s; s.resize(P(3)); int zero = 0; int q = P(2) / zero; }
void Spins() { array<uint8> local(P(2) + 1); string s; s.resize(P(3)); int n = 0; while (true) { n++; } }
void Hog() { array<uint8> some(P(2)); array<uint8> more(100 << 20); }
void Update() {
  while (true) {
    const int what = P(1);
    if (what == 1) { array<uint8> a(P(2) + 1); a[0] = 1; }
    else if (what == 2) { kept.insertLast(formatInt(P(2), 'l', P(3) % 300)); }
    else if (what == 3) { if (kept.length() > 0) kept.removeAt(P(2) % kept.length()); }
    else if (what == 4) { Node n; n.pad.resize(P(2)); @n.self = n; }
    else if (what == 5) {
      const array<string> names = {'Holds', 'Throws', 'Spins', 'Hog'};
      co.SetFunction(GetFunctionID('void ' + names[P(2) % (P(4) == 7 ? 4 : 3)] + '()'));
      co.Execute();
    }
    else if (what == 6) { co.Execute(); }
    else if (what == 7) { co.Create(); }
    Suspend();
  }
}
void Initialize() { co.Create(); }
)";

// A direction that holds its locals across frames, and makes objects that keep themselves, raises an
// exception, returns or never gives the frame back, as its parameters say; its clean-up holds a string.
const char* const kWorkDirection = R"(class Node { Node@ self; array<uint8> pad; }
void Update() {
  array<uint8> held(GetIntParam(0) + 1);
  string s; s.resize(GetIntParam(1));
  while (true) {
    if (GetIntParam(2) == 1) { Node n; n.pad.resize(GetIntParam(0)); @n.self = n; }
    if (GetIntParam(2) == 2) { int zero = 0; int q = 1 / zero; }
    if (GetIntParam(2) == 3) return;
    for (int n = 0; GetIntParam(2) == 4; n++) {}
    Wait(1);
  }
}
void CleanUp() { string t; t.resize(GetIntParam(1) + 1); }
)";

// Runs a direction of kWorkDirection with parameters picked at random: what it holds, the size of its string,
// and what it does each frame.
template <class Pick>
void RunWorkDirection(CASRendererDirManager& directions, const std::string& script, Pick& pick) {
    directions.ClearParams();
    directions.AddIntParam(pick(0, 70000));
    directions.AddIntParam(pick(0, 5000));
    directions.AddIntParam(pick(0, 4));
    directions.RunDirection(script.c_str());
}

// After every frame of seeded workloads, each account holds exactly the bytes of its live blocks as
// counted apart by address: frees by the script, by the game ending, restarting or aborting a coroutine
// or a direction, by the guard stopping one (at an allowance of a few slices), by the collector, by a
// context or module released. Once the engines go, every account has gone, none while blocks of its were
// still counted.
TEST_F(ScriptGuard, EachAccountHoldsTheBytesOfItsLiveBlocks) {
    const CScriptAllowanceForTest allowance(5 * kScriptSliceSteps);
    CountedBlocks counted;
    BlockCount& count = CountedBlocks::Count();
    CGameParameterManager& parameters = *CGameParameterManager::GetInstance();
    int checked = 0;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Files of the seed's own: a function stopped is not run again in a session.
        const std::string seeded = std::to_string(seed);
        const std::string window = Script("Work" + seeded, kWorkWindow);
        const std::string scripts[] = {Script("DirA" + seeded, kWorkDirection),
                                       Script("DirB" + seeded, kWorkDirection),
                                       Script("DirC" + seeded, kWorkDirection)};
        std::mt19937 random(seed);
        const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        ui.Initialize();
        ASSERT_TRUE(directions.Initialize(&renderers, &sources));
        directions.SetModuleCacheSize(2);
        directions.SetResidentModuleCacheSize(2);
        directions.AllocateResidentSlots(2);
        ASSERT_TRUE(ui.OpenResidentWindow(1, window.c_str(), 0, 0, 0, 0)) << dir.Log();
        for (int frame = 0; frame < 1500; ++frame) {
            parameters.SetParam(1, pick(0, 8));
            parameters.SetParam(2, pick(0, 70000));
            parameters.SetParam(3, pick(0, 5000));
            parameters.SetParam(4, pick(0, 40));
            const std::string& script = scripts[pick(0, 2)];
            switch (pick(0, 9)) {
                case 0: RunWorkDirection(directions, script, pick); break;
                case 1: directions.EndAllDirections(); break;
                case 2: directions.StartResidentDirection(pick(0, 1), script.c_str()); break;
                case 3: directions.StopResidentDirection(pick(0, 1)); break;
                default: break;
            }
            Frame();
            for (const auto& [account, bytes] : count.Accounts()) {
                ASSERT_EQ(account->Held(), bytes) << "frame " << frame;
                ++checked;
            }
        }
        directions.Release();
        ui.Terminate();
        EXPECT_TRUE(count.Accounts().empty());
    }
    EXPECT_EQ(count.GoneWithBlocks(), 0);
    EXPECT_GT(checked, 4500);
    // The workloads came to each kind of stop.
    const std::string log = dir.Log();
    for (const char* stop : {"stopped in [void Spins()]: it ran", "stopped in [void Update()]: it ran",
                             "stopped in [void Hog()]: out of memory"})
        EXPECT_NE(log.find(stop), std::string::npos) << stop;
}

// A UI window whose frames do what game parameter 1 says, with sizes from parameters 2 and 3, through every
// door: strings kept and let go of, nodes that keep themselves (whose destructors may keep a string, or run
// past the allowance), a sort of objects by opCmp and of strings by a compare function and a find by opEquals (the calls back
// keeping strings), game calls in a loop.
const char* const kHeapWindow = R"(array<string> kept;
array<string> scratch;
string text;
int P(uint i) { return GetGameParameter(i); }
class Node { Node@ self; array<uint8> pad;
  ~Node() {
    if (pad.length() % 3 == 0) { string s; s.resize(pad.length() * 8); scratch.insertLast(s); }
    if (pad.length() % 41 == 0) { int n = 0; for (int i = 0; i < 3000000; i++) n++; }
  }
}
class Item { string name; int v;
  Item() { v = 0; }
  Item(int x, int size) { v = x; name.resize(size); }
  int opCmp(const Item &in o) const { if (v % 7 == 0) scratch.insertLast(name); return v - o.v; }
  bool opEquals(const Item &in o) const { if (v % 11 == 0) scratch.insertLast(name); return v == o.v; }
}
void Update() {
  while (true) {
    const int what = P(1);
    if (what == 1) { string s; s.resize(P(3) * 13); kept.insertLast(s); }
    else if (what == 2) { if (kept.length() > 0) kept.removeAt(P(2) % kept.length()); }
    else if (what == 3) { for (int i = 0; i < 8; i++) { Node n; n.pad.resize(P(3) * 13 + i); @n.self = n; } }
    else if (what == 4) {
      array<Item> items(P(2) % 200);
      for (uint i = 0; i < items.length(); i++) items[i] = Item((i * 7919) % 211, P(3) % 4096);
      items.sortAsc();
      items.find(Item(P(3) % 211, 0));
    }
    else if (what == 5) {
      array<string> a(P(2) % 60);
      for (uint i = 0; i < a.length(); i++) a[i].resize((i * 7919) % 3000);
      a.sort(function(x, y) { if (x.length() % 5 == 0) scratch.insertLast(x); return x.length() < y.length(); });
    }
    else if (what == 6) { for (int i = 0; i < P(2) % 5000; i++) SetGameParameter(8, i); }
    else if (what == 7) { scratch.resize(0); }
    else if (what == 8 && kept.length() > 200) { kept.resize(0); }
    else if (what == 9) { text.resize(P(3) * 400); if (kept.length() > 0) kept[P(2) % kept.length()].resize(P(2)); }
    Suspend();
  }
}
)";

// Each frame of seeded workloads through every door, the accounts of all scripts together change by what
// the process heap does, as the C library counts it: what the scripts keep is counted, in calls back and in
// destructors run by the collector and the guard stopping them, and what is freed is given back, whoever
// frees it. The game's own allocations in a frame (a module built, the log, the collector's tables) and the
// heap's own overhead are a small part beside the megabytes the scripts move.
TEST_F(ScriptGuard, AccountsFollowTheProcessHeap) {
    const CScriptAllowanceForTest allowance(5 * kScriptSliceSteps);
    CGameParameterManager& parameters = *CGameParameterManager::GetInstance();
    constexpr long long kSlack = 1 << 20;
    long long moved = 0, widest = 0;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string seeded = std::to_string(seed);
        const std::string window = Script("Heap" + seeded, kHeapWindow);
        const std::string scripts[] = {Script("HeapDirA" + seeded, kWorkDirection),
                                       Script("HeapDirB" + seeded, kWorkDirection)};
        std::mt19937 random(seed);
        const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        ui.Initialize();
        ASSERT_TRUE(ui.OpenResidentWindow(1, window.c_str(), 0, 0, 0, 0)) << dir.Log();
        parameters.SetParam(1, 0);
        Frame();
        const long long heap = HeapInUse(), held = CScriptMemory::HeldByAll();
        long long before = 0;
        for (int frame = 0; frame < 400; ++frame) {
            parameters.SetParam(1, pick(0, 9));
            parameters.SetParam(2, pick(0, 70000));
            parameters.SetParam(3, pick(0, 5000));
            switch (pick(0, 19)) {
                case 0: RunWorkDirection(directions, scripts[pick(0, 1)], pick); break;
                case 1: directions.EndAllDirections(); break;
                default: break;
            }
            Frame();
            const long long counted = static_cast<long long>(CScriptMemory::HeldByAll()) - held;
            const long long inHeap = static_cast<long long>(HeapInUse()) - heap;
            moved += std::llabs(counted - before);
            before = counted;
            widest = std::max(widest, std::llabs(inHeap - counted));
            ASSERT_LE(std::llabs(inHeap - counted), kSlack + std::llabs(counted) / 32)
                << "frame " << frame << ": the heap grew by " << inHeap << " bytes, the accounts by " << counted;
        }
        directions.EndAllDirections();
        ui.Terminate();
    }
    // The scripts moved far more than the slack, and the workloads came to each stop.
    EXPECT_GT(moved, 50 * kSlack) << "widest difference " << widest;
    const std::string log = dir.Log();
    for (const char* stop : {"stopped in [Node::~Node()]: it ran", "stopped in [void Update()]: it ran"})
        EXPECT_NE(log.find(stop), std::string::npos) << stop;
}

// Objects that keep themselves, 1 MB of them a frame for 6,000 frames in a direction, are freed by the
// collector's share each frame as the game runs: the heap never holds more than a few frames' worth.
TEST_F(ScriptGuard, TheCollectorFreesGarbageAsTheGameRuns) {
    const std::string path = Script("Garbage",
                                    "class Node { Node@ self; array<uint8> pad(65536); }\n"
                                    "void Update() {\n"
                                    "  while (true) {\n"
                                    "    for (int i = 0; i < 16; i++) { Node n; @n.self = n; }\n"
                                    "    SetGameParameter(9, GetGameParameter(9) + 1);\n"
                                    "    Wait(1);\n"
                                    "  }\n"
                                    "}\n");
    CGameParameterManager::GetInstance()->SetParam(9, 0);
    directions.RunDirection(path.c_str());
    Frame();
    const size_t heap = HeapInUse();
    size_t most = 0;
    for (int frame = 0; frame < 6000; ++frame) {
        Frame();
        most = std::max(most, HeapInUse() - std::min(HeapInUse(), heap));
    }
    EXPECT_LT(most, size_t{16} << 20);
    EXPECT_GE(CGameParameterManager::GetInstance()->GetParam(9), 6000);
    EXPECT_EQ(dir.Log(), "");
}

// While it lives, glibc keeps what is freed for the next request instead of giving it back to the system:
// each 40 MB array of a loop is then the last one's memory, not fresh pages, which this machine takes some
// 100 ms to fault in. What the guard counts is the same either way.
struct KeptHeap {
    KeptHeap() {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
    }
    ~KeptHeap() {
        mallopt(M_MMAP_MAX, 65536);
        mallopt(M_TRIM_THRESHOLD, 128 << 10);
        malloc_trim(0);
    }
};

// Runs of each kind that end, however long or heavy, run to their end with no line in the log: a button's
// press, a direction and a coroutine a slice a frame (on the game's clock at 60 frames a second, none goes
// the 5 s without giving the frame back after which it would be named), a set-up script in one go.
TEST_F(ScriptGuard, HeavyScriptsThatEndRunToTheirEnd) {
    const KeptHeap kept;
    FrameClock frames;
    clock = &frames;
    CGameParameterManager& parameters = *CGameParameterManager::GetInstance();
    const auto pressed = [&](const std::string& path) {
        ASSERT_TRUE(ui.OpenResidentWindow(1, path.c_str(), 0, 0, 0, 0)) << dir.Log();
        Frame(true);
    };
    const auto direction = [&](const std::string& path) { directions.RunDirection(path.c_str()); };
    const auto window = [&](const std::string& path) {
        ASSERT_TRUE(ui.OpenResidentWindow(1, path.c_str(), 0, 0, 0, 0)) << dir.Log();
    };
    const std::string makeAndDrop = "  for (int i = 0; i < 100; i++) { array<uint8> b(40 << 20); b[i] = 1; }\n";
    const std::string ended = "  SetGameParameter(9, 1);\n";
    struct Case {
        const char* what;
        std::string source;  // sets game parameter 9 at its end
        std::function<void(const std::string& path)> start;
        int frames;  // at most, after the start
    };
    const Case cases[] = {
        {"a 400,000-turn loop in a button",
         ButtonWindow("  array<int> t(400000);\n"
                      "  for (int i = 0; i < 400000; i++) t[i] = (i * 7) % 400000;\n"
                      "  int64 sum = 0;\n"
                      "  for (uint i = 0; i < t.length(); i++) sum += t[i];\n"
                      "  if (sum == 79999800000)\n" +
                      ended),
         pressed, 400},
        {"40 MB made and dropped 100 times in a button", ButtonWindow(makeAndDrop + ended), pressed, 1000},
        // The set-up script's own functions: it ends by sizing the parameters to 10, then sets one.
        {"40 MB made and dropped 100 times in a set-up script",
         "void Initialize() {\n" + makeAndDrop + "  AllocGameParam(10);\n}\n",
         [&](const std::string& path) {
             EXPECT_TRUE(CSystemInfo::GetInstance()->Execute(path.c_str()));
             EXPECT_EQ(parameters.GetCount(), 10u);
             parameters.SetParam(9, 1);
         },
         0},
        {"50 MB kept across frames in a direction",
         "void Update() {\n  array<uint8> kept(50 << 20);\n"
         "  for (int f = 0; f < 100; f++) { kept[f] = 1; Wait(1); }\n" +
             ended + "}\n",
         direction, 200},
        {"a 5,000-deep recursion in a button",
         ButtonWindow("  if (Depth(5000) == 5000)\n" + ended,
                      "int Depth(int n) { return n == 0 ? 0 : 1 + Depth(n - 1); }\n"),
         pressed, 100},
        {"a UI coroutine restarted every frame for 100,000 frames",
         "UICoroutine co;\n"
         "void Body() { array<uint8> local(1024); Wait(100); }\n"
         "void Initialize() { co.Create(); }\n"
         "void Update() {\n"
         "  for (int f = 0; f < 100000; f++) { co.SetFunction(GetFunctionID('void Body()')); co.Execute(); Suspend(); "
         "}\n" +
             ended + "}\n",
         window, 100001},
        {"self-referencing garbage at 1 MB a frame for 6,000 frames in a direction",
         "class Node { Node@ self; array<uint8> pad(65536); }\n"
         "void Update() {\n"
         "  for (int f = 0; f < 6000; f++) {\n"
         "    for (int i = 0; i < 16; i++) { Node n; @n.self = n; }\n"
         "    Wait(1);\n"
         "  }\n" +
             ended + "}\n",
         direction, 6001},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Script("Heavy" + std::to_string(++n), c.source);
        parameters.SetParam(9, 0);
        const size_t before = dir.Log().size();
        c.start(path);
        for (int frame = 0; frame < c.frames && parameters.GetParam(9) == 0; ++frame) Frame();
        EXPECT_EQ(parameters.GetParam(9), 1);
        EXPECT_EQ(dir.Log().substr(before), "");
        ui.CloseWindow(1);
        directions.EndAllDirections();
    }
    clock = nullptr;
}

// Scripts that never end are stopped at the real allowance of steps and named, whether run a slice a frame (a
// button's press, a direction, a choice item's On at a hover: the allowance's worth of full slices, named once
// after 5 s of frames) or in one go (a set-up script). (The allowance of processor time, which a quick machine
// does not reach first, is left out here: where it comes depends on the machine.)
TEST_F(ScriptGuard, ScriptsThatNeverEndAreStoppedAndNamed) {
    const CScriptAllowanceForTest stepsOnly(kScriptRunSteps, UINT32_MAX);
    FrameClock frameClock;
    clock = &frameClock;
    const std::string loop = "  int n = 0;\n  while (true) { n = n * 31 + 1; }\n";
    const int slices = static_cast<int>(kScriptRunSteps / kScriptSliceSteps);
    // The frames of slices after the first before a run is named.
    const int named = static_cast<int>((kScriptNamedAfterMs + FrameClock::kFrameMs - 1) / FrameClock::kFrameMs);
    const std::string sliced =
        std::to_string(kScriptRunSteps) +
        " steps without giving the frame back (a Wait, a Suspend or its end); it is not run again";
    const std::string waited = std::to_string(kScriptRunSteps) + " steps without returning; it is not run again";
    const auto warning = [&](const char* function, int frames) {
        return " : WARN : [" + std::string(function) +
               "] has not given the frame back (a Wait, a Suspend or its end) for 5 s (" + std::to_string(frames) +
               " frames, " + std::to_string(frames * std::uint64_t{kScriptSliceSteps}) + " steps); it is stopped at " +
               std::to_string(kScriptRunSteps) + " steps or " + std::to_string(UINT32_MAX) +
               " ms of processor time without giving it back";
    };
    struct Case {
        const char* what;
        std::string source;
        std::function<void(const std::string& path)> start;
        int first;         // frames after the start to the first slice
        std::string warn;  // after the file's name, the run named; empty for a run in one go
        std::string line;  // after the file's name
    };
    const Case cases[] = {
        {"a loop in a button", ButtonWindow(loop),
         [&](const std::string& path) {
             ASSERT_TRUE(ui.OpenResidentWindow(1, path.c_str(), 0, 0, 0, 0)) << dir.Log();
             Frame(true);
         },
         1, "(6,18)" + warning("void Press()", named + 1), "(6,3) : ERR  : stopped in [void Press()]: it ran " + sliced},
        {"a loop in a direction", "void Update() {\n" + loop + "}\n",
         [&](const std::string& path) { directions.RunDirection(path.c_str()); }, 1,
         "(3,18)" + warning("void Update()", named + 1), "(3,3) : ERR  : stopped in [void Update()]: it ran " + sliced},
        // Appear's frame, the hover's, then On's slices.
        {"a loop in a choice item's On",
         "void Appear() { SetEnableEvent(true); }\nvoid On() {\n" + loop + "}\nvoid Off() {}\nvoid Selected() {}\n",
         [&](const std::string& path) {
             choices.LoadScript(path.c_str());
             choices.AddChoice(100, 100, 0, 0, 1, 0, 0, 100, 40);
         },
         3, "(4,18)" + warning("void On()", named + 1), "(4,3) : ERR  : stopped in [void On()]: it ran " + sliced},
        {"a loop in a set-up script", "void Initialize() {\n" + loop + "}\n",
         [](const std::string& path) { EXPECT_FALSE(CSystemInfo::GetInstance()->Execute(path.c_str())); }, 0, "",
         "(3,3) : ERR  : stopped in [void Initialize()]: it ran " + waited},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Script("Endless" + std::to_string(++n), c.source);
        const size_t before = dir.Log().size();
        const auto lines = [&] {
            const std::string log = dir.Log().substr(before);
            return std::count(log.begin(), log.end(), '\n');
        };
        c.start(path);
        int frames = 0;
        if (!c.warn.empty()) {
            for (; frames < slices && lines() == 0; ++frames) Frame();
            EXPECT_EQ(frames, c.first + named);
        }
        for (; frames < slices + 10 && dir.Log().find(" : ERR  : ", before) == std::string::npos; ++frames) Frame();
        EXPECT_EQ(frames, c.warn.empty() ? 0 : c.first + slices - 1);
        EXPECT_EQ(dir.Log().substr(before), (c.warn.empty() ? "" : path + c.warn + "\n") + path + c.line + "\n");
        ui.CloseWindow(1);
        directions.EndAllDirections();
        choices.Reset();
    }
    clock = nullptr;
}

// The game's clock for the close test: each read moves it on by the close check's interval, so that each
// look for a close request looks; the first read once the script's loop has run a turn posts a quit.
DWORD g_now = 0;
bool g_posted = false;
DWORD QuittingClock() {
    if (!g_posted && CGameFlagsManager::GetInstance()->GetCount() == 1) {
        PostQuitMessage(0);
        g_posted = true;
    }
    return g_now += 50;
}
void QuittingSleep(DWORD ms) { g_now += ms; }

// A close request posted while a set-up script makes a 40 MB array at each turn of its loop ends the loop
// within a turn: the guard looks for one every 256 steps, and a statement that allocates 40 MB is many.
TEST_F(ScriptGuard, ACloseRequestEndsASetUpLoopWithinATurn) {
    const std::string path =
        Script("InitSystem",
               "void Initialize() {\n"
               "  for (uint turn = 1; ; turn++) { AllocGameFlags(turn); array<uint8> b(40 << 20); }\n"
               "}\n");
    g_now = 0;
    g_posted = false;
    win32::hooks::SetClock(QuittingClock, QuittingSleep);
    EXPECT_FALSE(CSystemInfo::GetInstance()->Execute(path.c_str()));
    win32::hooks::SetClock(nullptr, nullptr);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_LE(CGameFlagsManager::GetInstance()->GetCount(), 2u);
    const std::string log = dir.Log();
    EXPECT_TRUE(log.starts_with(path + "(2,")) << log;
    EXPECT_TRUE(log.ends_with(" : ERR  : stopped in [void Initialize()]: the game is closing\n")) << log;
}

}  // namespace
