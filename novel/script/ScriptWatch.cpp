// The watch: the runs the game starts, the calls back into a running script, the contexts lent to the script
// engine, and the collector, all counted and judged by one line callback.
#include "novel/script/ScriptWatch.h"

#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <boost/format.hpp>

#include "engine/files/FileFaults.h"
#include "novel/script/ASCommon.h"
#include "novel/vm/SliceClock.h"

using namespace AngelScript;

namespace {

// The allowances of a run without giving the frame back (tests may lower them).
std::uint32_t g_runSteps = kScriptRunSteps;
std::uint32_t g_runMs = kScriptRunMs;

// ---- the clocks ----

// A look at the clock every kLookMs of real time, however long a step takes (a step can be a game call of
// many milliseconds): a thread counts the looks, and the line callback compares the count with the one it
// saw last, which costs one load a step.
constexpr std::chrono::milliseconds kLookMs{CCloseCheck::kCloseCheckMs};
std::atomic<std::uint32_t> g_looks{0};

void StartLookCounter() {
    static std::once_flag started;
    std::call_once(started, [] {
        std::thread([] {
            for (;;) {
                std::this_thread::sleep_for(kLookMs);
                g_looks.fetch_add(1, std::memory_order_relaxed);
            }
        }).detach();
    });
}

std::uint32_t Looks() { return g_looks.load(std::memory_order_relaxed); }

// The look for a close request that all runs share (looking pumps the window system, once every 50 ms of the
// game's clock at most), and whether the game has ended its script runs for good.
CCloseCheck& CloseCheck() {
    static CCloseCheck check(timeGetTime() - CCloseCheck::kCloseCheckMs);
    return check;
}
bool g_runsEnded = false;

// A run about to start is not let run: the game has ended its runs, or a close request waits (looked for again
// at once when the last look saw one, as it may have been taken since).
bool NotLetRun() {
    if (g_runsEnded) return true;
    CCloseCheck& close = CloseCheck();
    const DWORD now = timeGetTime();
    return close.Waits(now) && close.Waits(now, true);
}

// The processor time this thread has used, in microseconds (a system call: read at looks, not at steps).
std::uint64_t ProcessorUs() {
    FILETIME kernel{}, user{};
    if (!GetThreadTimes(GetCurrentThread(), nullptr, nullptr, &kernel, &user)) return 0;
    const auto units = [](const FILETIME& t) { return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
    return (units(kernel) + units(user)) / 10;
}

// ---- what a stop leaves behind ----

// The functions stopped so far, each known by its script (the module's name, a path in the game folder,
// with the folder it is in) and its declaration: a module built again from the same script (a
// direction's, the novel set-up script at each scene start) has new functions.
std::set<std::string>& StoppedFunctions() {
    static std::set<std::string> stopped;
    return stopped;
}

std::string StoppedKey(const asIScriptFunction* function) {
    char folder[4096] = "";
    if (!getcwd(folder, sizeof folder)) folder[0] = 0;
    const asIScriptModule* module = function->GetModule();
    return std::string(folder) + '\n' + (module ? module->GetName() : "") + '\n' + function->GetDeclaration();
}

bool WasStopped(const asIScriptFunction* function) {
    return function && !StoppedFunctions().empty() && StoppedFunctions().contains(StoppedKey(function));
}

// The function the run started from: the one the host prepared (or the engine, for a lent context), at the
// bottom of the call stack, and would run again.
asIScriptFunction* EntryFunction(asIScriptContext* context) {
    const asUINT levels = context->GetCallstackSize();
    return context->GetFunction(levels > 0 ? levels - 1 : 0);
}

// A level of the call stack that marks a call back into the script: the game or library function that made
// it (null when the engine made it, letting go of an object), where every other level holds a script function.
bool MarksACallBack(const asIScriptFunction* function) { return !function || function->GetFuncType() != asFUNC_SCRIPT; }

// The size of the call stack at the run's own level when the context is inside a call back into the script
// (its outermost one), or 0 when it is not.
asUINT NestBase(asIScriptContext* context) {
    const asUINT size = context->GetCallstackSize();
    for (asUINT level = size; level-- > 1;)
        if (MarksACallBack(context->GetFunction(level))) return size - 1 - level;
    return 0;
}

// The function a call back into the script started from (the innermost call back's), or null when the
// context is not inside one.
asIScriptFunction* CallBackFunction(asIScriptContext* context) {
    const asUINT size = context->GetCallstackSize();
    for (asUINT level = 1; level < size; ++level)
        if (MarksACallBack(context->GetFunction(level))) return context->GetFunction(level - 1);
    return nullptr;
}

// ---- a run ----

// Why the watch ended a run before the script did: a slice over, or a close request in a slice, suspends the
// run (it goes on in the next frame); the others stop it.
enum class EStop { kNone, kSliceOver, kRanTooLong, kRanTooLongInTime, kOutOfMemory, kClosing };

// One watched execution: a slice, a run to its end, or a context lent to the engine for as long as it
// holds it. Work values are the thread's work count (t_scriptThread.work).
struct SWatchedRun {
    SWatchedRun(bool slice, const char* within) : slice(slice), within(within) {}

    // How much work passes between looks for a close request (a statement that copies many bytes is much
    // work, so a loop of them looks at each turn).
    static constexpr std::uint64_t kCloseCheckWork = 256 * kScriptWorkPerStep;

    // A slice of a run a slice a frame, suspended at its end to go on in the next frame.
    bool slice;
    // What the run had to do within its allowance, for the log line of a run stopped.
    const char* within;
    // The run's start in work (earlier slices included), where its allowance is used, and where the
    // execution ends (its slice's end, or the allowance).
    std::uint64_t begin = 0;
    std::uint64_t allowance = 0;
    std::uint64_t limit = 0;
    // The next look in work, and the first work at which the line callback judges (0: at every step).
    std::uint64_t nextLook = 0;
    std::uint64_t judgeAt = 0;
    // The looks of the clock counted when the run last looked, and how many it saw in this execution.
    std::uint32_t looks = Looks();
    std::uint32_t looksSeen = 0;
    // Processor time counted for the run (earlier slices included), and the thread's at the last reading
    // in this execution (0: not read yet).
    std::uint64_t processorUs = 0;
    std::uint64_t processorMark = 0;
    DWORD startedAt = timeGetTime();
    // Why the watch ended the run, and whether that suspended it.
    EStop stop = EStop::kNone;
    bool suspended = false;
    // A slice's end met inside a call back into the script waits for the run's own level: the call stack's
    // size there.
    asUINT endDueAt = 0;
    // A lent context's first step, where a function stopped before is not let run.
    bool firstStep = false;

    // Starts an execution at the thread's work now, the run having done used of its work before.
    void Start(std::uint64_t used, std::uint64_t sliceWork) {
        const std::uint64_t now = t_scriptThread.work;
        begin = now - used;
        allowance = begin + std::uint64_t{g_runSteps} * kScriptWorkPerStep;
        limit = std::min(allowance, now + sliceWork);
        nextLook = now + kCloseCheckWork;
        SetJudgeAt();
    }
    void SetJudgeAt() {
        judgeAt = stop != EStop::kNone || endDueAt != 0 || firstStep ? 0 : std::min(limit, nextLook);
    }
    // The execution ends at the end of the run's allowance: reaching it stops the run.
    bool LastSlice() const { return limit == allowance; }
    bool Stopped() const { return stop != EStop::kNone && !suspended; }
};

// The contexts lent while a host runs the collector or lets go of an engine, with no script running: the
// destructors they run are one run, sharing one allowance, so that many slow ones hold the game no longer
// than one would. Where the group began, in work and in the thread's processor time, and whether it has been
// stopped at its allowance (and named).
struct SLentGroup {
    std::uint64_t begin = t_scriptThread.work;
    std::uint64_t processorUs = ProcessorUs();
    bool stopped = false;
};
thread_local SLentGroup* t_group = nullptr;

// While it lives, contexts lent are of one group (unless a run is under way, whose own allowance holds).
class CLentGroup {
public:
    CLentGroup() : outer_(t_group) {
        if (!t_group && t_scriptThread.running == 0) t_group = &group_;
    }
    ~CLentGroup() { t_group = outer_; }
    CLentGroup(const CLentGroup&) = delete;
    CLentGroup& operator=(const CLentGroup&) = delete;

private:
    SLentGroup group_;
    SLentGroup* outer_;
};

// Why a context lent in a group that has used its allowance is stopped at its first step (kNone: it is not).
EStop GroupSpent(const SWatchedRun& run) {
    if (!t_group) return EStop::kNone;
    if (t_scriptThread.work >= run.allowance) return EStop::kRanTooLong;
    if (run.processorUs >= std::uint64_t{g_runMs} * 1000) return EStop::kRanTooLongInTime;
    return EStop::kNone;
}

// While it lives, what this thread allocates at the context's level is the game's: the watch's own work.
class CWatchWork {
public:
    explicit CWatchWork(asIScriptContext* context)
        : thread_(t_scriptThread), context_(thread_.watchContext), level_(thread_.watchLevel) {
        thread_.watchContext = context;
        thread_.watchLevel = context ? context->GetCallstackSize() : 0;
    }
    ~CWatchWork() {
        thread_.watchContext = context_;
        thread_.watchLevel = level_;
    }
    CWatchWork(const CWatchWork&) = delete;
    CWatchWork& operator=(const CWatchWork&) = delete;

private:
    SScriptThread& thread_;
    const asIScriptContext* context_;
    asUINT level_;
};

// Set while the watch runs the collector for a run at its memory bound.
thread_local bool t_collecting = false;

// The log line of a run the watch stopped, at the script's place; held is what the script can still reach,
// and refused what it asked for past the bound (0 for none).
void LogStopped(const ScriptPlace& place, const SWatchedRun& run, EStop why, std::size_t held, std::size_t refused) {
    std::string text;
    switch (why) {
    case EStop::kRanTooLong: text = (boost::format("it ran %1% steps %2%") % g_runSteps % run.within).str(); break;
    case EStop::kRanTooLongInTime:
        text = (boost::format("it ran %1% ms of processor time %2%") % g_runMs % run.within).str();
        break;
    case EStop::kOutOfMemory: {
        const std::size_t bound = kScriptMemoryBytes >> 20;
        text = "out of memory: ";
        text += refused ? (boost::format("it asked for %1% bytes at once, more than %2% MB, with %3% bytes of strings, "
                                         "arrays and objects it can still reach") %
                           refused % bound % held)
                              .str()
                        : (boost::format("the strings, arrays and objects it can still reach came to %1% bytes, more "
                                         "than %2% MB") %
                           held % bound)
                              .str();
        break;
    }
    default: text = "the game is closing"; break;
    }
    if (why != EStop::kClosing) text += "; it is not run again";
    LogScriptMessage(place.section, place.row, place.column, asMSGTYPE_ERROR,
                     "stopped in [" + ScriptDeclaration(place.function) + "]: " + text);
}

// Lets go of what the thread's script code met of the memory bound.
void ClearMemoryAlert() {
    SScriptThread& thread = t_scriptThread;
    if (thread.over) thread.over->Release();
    thread.over = nullptr;
    thread.refused = false;
    thread.alert = false;
}

// A full cycle of the collector for a run at the memory bound: what the collector allocates is the game's,
// and the destructors it runs (on the run's context or on contexts lent) are watched but not judged for memory
// again.
void CollectForMemory(asIScriptContext* context) {
    const CWatchWork work(context);
    t_collecting = true;
    CollectAllScriptGarbage(context->GetEngine());
    t_collecting = false;
}

// The memory bound met: a request refused for its size stops the run; an account past the bound stops it
// only if it still is once the collector has freed what nothing can reach (its destructors run watched).
// Writes what the line needs.
EStop JudgeMemory(asIScriptContext* context, ScriptPlace& place, std::size_t& held, std::size_t& refused) {
    SScriptThread& thread = t_scriptThread;
    if (t_collecting) return EStop::kNone;
    if (thread.refused) {
        place = thread.refusedAt;
        refused = thread.refusedBytes;
        // What it can still reach: its run's stack holds what it made until the context lets go.
        CollectForMemory(context);
        const CScriptMemory* account =
            place.function ? CScriptMemory::Of(place.function->GetModule()) : nullptr;
        held = account ? account->Held() : 0;
        return EStop::kOutOfMemory;
    }
    if (thread.over) {
        CollectForMemory(context);
        if (thread.over->Held() > kScriptMemoryBytes) {
            place = ScriptPlace::Of(context);
            held = thread.over->Held();
            return EStop::kOutOfMemory;
        }
    }
    ClearMemoryAlert();
    return EStop::kNone;
}

// A look at the clock, due at a count of looks or every kCloseCheckWork: processor time counted, a slice that
// has run across a whole look ended, a close request looked for. Looked tells whether it was due.
EStop Look(SWatchedRun& run, asIScriptContext* context, bool& looked) {
    const std::uint32_t looks = Looks();
    const bool ticked = looks != run.looks;
    const std::uint64_t work = t_scriptThread.work;
    looked = ticked || work >= run.nextLook;
    if (!looked) return EStop::kNone;
    run.nextLook = work + SWatchedRun::kCloseCheckWork;
    if (ticked) {
        run.looks = looks;
        ++run.looksSeen;
        const std::uint64_t now = ProcessorUs();
        if (run.processorMark) run.processorUs += now - run.processorMark;
        run.processorMark = now;
        if (run.processorUs >= std::uint64_t{g_runMs} * 1000) return EStop::kRanTooLongInTime;
    }
    {
        // Looking pumps the window system, which allocates as it likes: that memory is the game's.
        const CWatchWork game(context);
        if (CloseCheck().Waits(timeGetTime())) return EStop::kClosing;
    }
    if (ticked && run.slice && run.looksSeen >= 2 && !run.LastSlice()) return EStop::kSliceOver;
    return EStop::kNone;
}

// Suspends the run for why (a slice over, a close request in a slice).
void Suspend(asIScriptContext* context, SWatchedRun& run, EStop why) {
    run.stop = why;
    run.suspended = true;
    run.endDueAt = 0;
    run.SetJudgeAt();
    context->Suspend();
}

// Stops the run for why with its line (the place given, else where the script is), and its function is not
// run again, but for a close request.
void Stop(asIScriptContext* context, SWatchedRun& run, EStop why, const ScriptPlace& place, std::size_t held,
          std::size_t refused) {
    run.stop = why;
    run.SetJudgeAt();
    // A group's allowance used: the destructors lent after this one run none of their code.
    if (t_group && (why == EStop::kRanTooLong || why == EStop::kRanTooLongInTime)) t_group->stopped = true;
    {
        const CWatchWork game(context);
        LogStopped(place.section ? place : ScriptPlace::Of(context), run, why, held, refused);
        // Neither the run nor a call back it was stopped in (a destructor, which the engine may run again on
        // a context of its own) runs again.
        if (why != EStop::kClosing) {
            for (const asIScriptFunction* stopped : {EntryFunction(context), CallBackFunction(context)})
                if (stopped) StoppedFunctions().insert(StoppedKey(stopped));
        }
    }
    if (why == EStop::kOutOfMemory) ClearMemoryAlert();
    context->Abort();
}

// What the watch does once a run is at its limit, at a look, past its memory bound, ended: out of line, so
// that the line callback's common path stays a few instructions with nothing to save.
[[gnu::noinline]] void Judge(asIScriptContext* context, SWatchedRun& run) {
    // A stopped run is aborted at every step until it has unwound: a call back into the script that the
    // abort ended goes on in the game or library function that made it, which may call the script again. A
    // suspended one takes one more step (the end of its execution).
    if (run.stop != EStop::kNone) {
        // Not a step of the run: the end of its execution, or the first of a call back the abort ends.
        t_scriptThread.work -= kScriptWorkPerStep;
        if (run.Stopped()) context->Abort();
        return;
    }
    if (run.firstStep) {
        run.firstStep = false;
        const bool notRun = WasStopped(EntryFunction(context)) || NotLetRun();
        const EStop spent = notRun ? EStop::kNone : GroupSpent(run);
        if (spent != EStop::kNone && !t_group->stopped) {
            // The group's allowance ran out between two destructors: this one is where it is stopped.
            Stop(context, run, spent, ScriptPlace{}, 0, 0);
            return;
        }
        if (notRun || spent != EStop::kNone) {
            run.stop = EStop::kRanTooLong;
            run.SetJudgeAt();
            context->Abort();
            return;
        }
    }
    ScriptPlace place;
    std::size_t held = 0, refused = 0;
    EStop why = t_scriptThread.alert ? JudgeMemory(context, place, held, refused) : EStop::kNone;
    // The collector's destructors may have stopped the run while it freed memory.
    if (run.Stopped()) {
        context->Abort();
        return;
    }
    if (why == EStop::kNone && t_scriptThread.work >= run.limit)
        why = run.slice && !run.LastSlice() ? EStop::kSliceOver : EStop::kRanTooLong;
    bool looked = false;
    if (why == EStop::kNone) why = Look(run, context, looked);
    // A slice's end met inside a call back into the script comes at the first step back at the run's own
    // level (and, at each look, once the run is out of every call back, in case it went deeper at once).
    if (why == EStop::kNone && run.endDueAt != 0 &&
        (context->GetCallstackSize() <= run.endDueAt || (looked && NestBase(context) == 0)))
        why = EStop::kSliceOver;
    if (why == EStop::kSliceOver || (why == EStop::kClosing && run.slice)) {
        const asUINT base = NestBase(context);
        if (base == 0) {
            Suspend(context, run, why);
            return;
        }
        if (why == EStop::kSliceOver) {
            // Inside a call back: the run goes on to its own level, or to its allowance.
            run.endDueAt = base;
            run.limit = run.allowance;
            why = EStop::kNone;
        }
        // A close request there stops the run: the call back may never return.
    }
    run.SetJudgeAt();
    if (why != EStop::kNone) Stop(context, run, why, place, held, refused);
}

// Called by the engine at every statement and turn of a loop of a watched context, at every depth of its
// calls, and once more as each execution on it ends. Most steps only count.
void WatchLine(asIScriptContext* context, SWatchedRun* run) {
    SScriptThread& thread = t_scriptThread;
    thread.work += kScriptWorkPerStep;
    if (thread.work < run->judgeAt && Looks() == run->looks && !thread.alert) return;
    Judge(context, *run);
}

// Starts a run on this thread: from now on new blocks are asked about. The script engine makes its data for
// a thread at the first question about the active context, with an allocation; asked first inside a run, that
// allocation would ask the same question again before the data is stored, and the engine would lose one of the
// two: it is asked here first.
void EnterRun() {
    asGetActiveContext();
    ++t_scriptThread.running;
}

// While it lives, the thread runs script code: new blocks are asked about, and what the script met of the
// memory bound is let go of after.
class CRunning {
public:
    CRunning() { EnterRun(); }
    ~CRunning() {
        ClearMemoryAlert();
        --t_scriptThread.running;
    }
    CRunning(const CRunning&) = delete;
    CRunning& operator=(const CRunning&) = delete;
};

// Runs the context under the watch; returns what Execute returned, or asEXECUTION_ABORTED for a run stopped.
int ExecuteWatched(asIScriptContext* context, SWatchedRun& run) {
    if (context->GetState() == asEXECUTION_PREPARED && WasStopped(EntryFunction(context))) {
        context->Unprepare();
        return asEXECUTION_ABORTED;
    }
    // While the game closes, a slice waits for a frame that will not come, and a run to its end does not start.
    if (NotLetRun()) {
        if (run.slice) return context->GetState() == asEXECUTION_SUSPENDED ? asEXECUTION_SUSPENDED : asEXECUTION_PREPARED;
        context->Unprepare();
        return asEXECUTION_ABORTED;
    }
    // The files a script names are its own: a scenario instruction that runs it is not their place.
    CFileFaultScope untold(nullptr);
    int result;
    {
        const CRunning running;
        context->SetLineCallback(asFUNCTION(WatchLine), &run, asCALL_CDECL);
        result = context->Execute();
        context->ClearLineCallback();
    }
    if (!run.Stopped()) {
        if (result == asEXECUTION_EXCEPTION) LogScriptException(context);
        return result;
    }
    // Unprepared, the context frees what the run held on its stack (destructors run on a lent context).
    context->Unprepare();
    return asEXECUTION_ABORTED;
}

// ---- the record of a run a slice a frame ----

// What a run a slice a frame has taken in its slices so far without giving the frame back, kept with its
// context from the first slice it ran to its end.
struct SSliceRecord {
    std::uint64_t work = 0;
    std::uint64_t processorUs = 0;
    DWORD since = 0;
    std::uint32_t slices = 0;
    bool named = false;
};
constexpr asPWORD kSliceRecordUserDataType = 0x4D415254u;

SSliceRecord* RecordOf(asIScriptContext* context) {
    return static_cast<SSliceRecord*>(context->GetUserData(kSliceRecordUserDataType));
}

void ForgetRecord(asIScriptContext* context) { delete RecordOf(context); }

// The warning of a run a slice a frame that has not given the frame back for long, once.
void NameLongRun(asIScriptContext* context, SSliceRecord& record, DWORD now) {
    if (record.named || now - record.since < kScriptNamedAfterMs) return;
    record.named = true;
    const ScriptPlace place = ScriptPlace::Of(context);
    const std::string text =
        (boost::format("[%1%] has not given the frame back (a Wait, a Suspend or its end) for %2% s (%3% frames, "
                       "%4% steps); it is stopped at %5% steps or %6% ms of processor time without giving it back") %
         ScriptDeclaration(place.function) % ((now - record.since) / 1000) % record.slices %
         (record.work / kScriptWorkPerStep) % g_runSteps % g_runMs)
            .str();
    LogScriptMessage(place.section, place.row, place.column, asMSGTYPE_WARNING, text);
}

// ---- contexts lent to the engine ----

constexpr asPWORD kLentRunUserDataType = 0x4D414C52u;

asIScriptContext* LendContext(asIScriptEngine* engine, void*) {
    // Made and kept by the game, whatever script may be running.
    const CWatchWork game(asGetActiveContext());
    asIScriptContext* context = engine->CreateContext();
    if (!context) return nullptr;
    auto* run = new SWatchedRun(false, "without returning");
    run->firstStep = true;
    run->Start(t_group ? t_scriptThread.work - t_group->begin : 0, UINT64_MAX / 2);
    if (t_group) {
        run->processorMark = ProcessorUs();
        run->processorUs = run->processorMark - t_group->processorUs;
    }
    context->SetUserData(run, kLentRunUserDataType);
    context->SetLineCallback(asFUNCTION(WatchLine), run, asCALL_CDECL);
    EnterRun();
    return context;
}

void TakeBackContext(asIScriptEngine*, asIScriptContext* context, void*) {
    ClearMemoryAlert();
    --t_scriptThread.running;
    auto* run = static_cast<SWatchedRun*>(context->GetUserData(kLentRunUserDataType));
    context->ClearLineCallback();
    context->SetUserData(nullptr, kLentRunUserDataType);
    // Released, the context frees what its last function held (destructors run on contexts lent anew).
    context->Release();
    delete run;
}

// ---- the collector ----

// The engine's user-data slot that holds its share.
constexpr asPWORD kShareUserDataType = 0x4D414743u;

// What the collector has been given and what it owes, kept with the engine.
struct SCollectorShare {
    asUINT given = 0;
    std::uint64_t owed = 0;
};

void ForgetShare(asIScriptEngine* engine) {
    delete static_cast<SCollectorShare*>(engine->GetUserData(kShareUserDataType));
}

SCollectorShare& ShareOf(asIScriptEngine* engine) {
    if (auto* share = static_cast<SCollectorShare*>(engine->GetUserData(kShareUserDataType))) return *share;
    engine->SetEngineUserDataCleanupCallback(ForgetShare, kShareUserDataType);
    auto* share = new SCollectorShare;
    engine->SetUserData(share, kShareUserDataType);
    return *share;
}

// Every object ever given to the collector: those it holds and those it has destroyed (it lets go of none
// otherwise). Counted modulo 2^32, as the engine counts.
asUINT ObjectsGiven(const asIScriptEngine* engine) {
    asUINT held = 0, destroyed = 0;
    engine->GetGCStatistics(&held, &destroyed);
    return held + destroyed;
}

}  // namespace

// ---- the doors ----

int ExecuteScriptSlice(asIScriptContext* context) {
    // A run that starts afresh, or that gave the frame back itself, has taken none of its steps.
    SSliceRecord* record = context->GetState() == asEXECUTION_SUSPENDED ? RecordOf(context) : nullptr;
    if (record && record->slices == 0) record = nullptr;
    SWatchedRun run(true, "without giving the frame back (a Wait, a Suspend or its end)");
    run.Start(record ? record->work : 0, std::uint64_t{kScriptSliceSteps} * kScriptWorkPerStep);
    if (record) {
        // A run that has gone on past a whole slice: its processor time is counted from its slice's start.
        run.processorUs = record->processorUs;
        run.processorMark = ProcessorUs();
    }
    const int result = ExecuteWatched(context, run);
    if (!run.suspended) {
        if (SSliceRecord* kept = RecordOf(context)) *kept = SSliceRecord{};
        return result;
    }
    if (!record) {
        record = RecordOf(context);
        if (!record) {
            record = new SSliceRecord;
            context->SetUserData(record, kSliceRecordUserDataType);
        }
        *record = SSliceRecord{};
        record->since = run.startedAt;
    }
    record->work = t_scriptThread.work - run.begin;
    record->processorUs = run.processorUs + (run.processorMark ? ProcessorUs() - run.processorMark : 0);
    ++record->slices;
    NameLongRun(context, *record, timeGetTime());
    return result;
}

int ExecuteScriptToEnd(asIScriptContext* context) {
    SWatchedRun run(false, "without returning");
    run.Start(0, UINT64_MAX / 2);
    return ExecuteWatched(context, run);
}

CScriptAllowanceForTest::CScriptAllowanceForTest(std::uint32_t steps, std::uint32_t processorMs) {
    g_runSteps = steps;
    g_runMs = processorMs;
}
CScriptAllowanceForTest::~CScriptAllowanceForTest() {
    g_runSteps = kScriptRunSteps;
    g_runMs = kScriptRunMs;
}

void EndScriptRuns(bool ended) { g_runsEnded = ended; }

void WatchScriptEngine(asIScriptEngine* engine) {
    StartLookCounter();
    // The collector runs where the watch runs it (the hosts' share each frame, a full cycle before an
    // out-of-memory stop, an engine released), never at the end of each execution on its own.
    engine->SetEngineProperty(asEP_AUTO_GARBAGE_COLLECT, false);
    engine->SetContextCallbacks(LendContext, TakeBackContext, nullptr);
    engine->SetContextUserDataCleanupCallback(ForgetRecord, kSliceRecordUserDataType);
}

void ReleaseScriptEngine(asIScriptEngine* engine) {
    if (!engine) return;
    const CLentGroup group;
    for (asUINT n = engine->GetModuleCount(); n-- > 0;) engine->GetModuleByIndex(n)->Discard();
    CollectAllScriptGarbage(engine);
    engine->ShutDownAndRelease();
}

void CollectScriptGarbage(asIScriptEngine* engine) {
    if (!engine) return;
    SCollectorShare& share = ShareOf(engine);
    const asUINT given = ObjectsGiven(engine);
    share.owed += std::uint64_t{asUINT(given - share.given)} * kCollectorStepsPerObjectMade;
    share.given = given;
    if (share.owed == 0) return;
    const auto steps = static_cast<asUINT>(std::min<std::uint64_t>(share.owed, kCollectorStepsMostAFrame));
    share.owed -= steps;
    const CLentGroup group;
    engine->GarbageCollect(asGC_ONE_STEP | asGC_DESTROY_GARBAGE | asGC_DETECT_GARBAGE, steps);
}

void CollectAllScriptGarbage(asIScriptEngine* engine) {
    if (!engine) return;
    const CLentGroup group;
    engine->GarbageCollect(asGC_FULL_CYCLE | asGC_DESTROY_GARBAGE | asGC_DETECT_GARBAGE);
}
