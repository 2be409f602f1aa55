// The watch over script code: every way script code runs goes through it, and each is counted and bounded
// the same way. The doors:
//   - a run the game starts: ExecuteScriptSlice (a slice a frame) or ExecuteScriptToEnd (in one go);
//   - a call back into the script from a running script (an array sorted by a compare function or by its
//     elements' opCmp, a find by opEquals, a destructor run as the script lets go of an object): part of the
//     run it is made from, on the same context;
//   - a context the script engine asks for when no script runs (a destructor the collector or a released
//     context, module or engine runs, a global variable's initialiser as a module is built): a run of its own
//     for as long as the engine holds the context (WatchScriptEngine lends them);
//   - the collector's share each frame and its full cycles (CollectScriptGarbage, CollectAllScriptGarbage), and an
//     engine let go of (ReleaseScriptEngine): their destructors come through the doors above, those on lent
//     contexts as one run together, with one allowance;
//   - a game function the script calls: its cost counts as processor time.
// A run's work is counted in steps (each statement and turn of a loop, and a step for each kScriptWorkPerStep
// bytes it allocates, at every depth of its calls) and in the processor time of the thread while it runs.
#pragma once
#include <angelscript.h>

#include <cstdint>

#include "novel/script/ScriptMemory.h"

// Scripts run a frame's slice at a time: one that runs on past its slice is suspended and goes on in the
// next frame, so the game keeps its frame rate with several scripts busy at once. A slice of simple
// statements takes some 0.2 ms of a 16.7 ms frame; one whose calls cost more ends once it has run across
// a whole look of the watch (some 50 to 100 ms). A slice never ends inside a call back into the script (the
// engine could not go on with the call that made it): it ends at the first statement back at the run's own
// level.
constexpr std::uint32_t kScriptSliceSteps = 20000;
// A run that has taken this many steps, or this much processor time, without giving the frame back (a Wait,
// a Suspend, its end) is stuck, and is stopped: a function the game waits for (a callback, Initialize,
// CleanUp, a set-up script, a destructor) in one go, a run a slice per frame (a button's press, a direction, a
// coroutine) after that much in its slices. Seconds of script work, far past the most a script that ends
// takes (a table of 400,000 rows built and summed, 40 MB made and dropped 100 times), so that only a script
// that would never end reaches it, whatever it calls; a close request ends a run long before.
constexpr std::uint32_t kScriptRunSteps = 500000000;
constexpr std::uint32_t kScriptRunMs = 5000;
// A run a slice a frame that has not given the frame back for this long (of the game's clock) is named once
// in the log with where it is, so that an author sees why a button does nothing long before it is stopped.
constexpr std::uint32_t kScriptNamedAfterMs = 5000;

// For tests of each host's part in the guard: while it lives, runs have these allowances in place of
// kScriptRunSteps and kScriptRunMs.
class CScriptAllowanceForTest {
public:
    explicit CScriptAllowanceForTest(std::uint32_t steps, std::uint32_t processorMs = kScriptRunMs);
    ~CScriptAllowanceForTest();
    CScriptAllowanceForTest(const CScriptAllowanceForTest&) = delete;
    CScriptAllowanceForTest& operator=(const CScriptAllowanceForTest&) = delete;
};

// Runs a prepared or suspended context for one frame's slice. Past its slice, or while the player asks
// to close the game, it is suspended and goes on when executed again. It is stopped, with a log line
// naming the script file, line and function, once it has taken its allowance without giving the frame
// back, or holds more memory than its bound (kScriptMemoryBytes) once the engine's collector has
// freed what it can no longer reach. A run that ends in a script exception is logged (LogScriptException).
// Returns what Execute returned, asEXECUTION_ABORTED for a stopped run.
int ExecuteScriptSlice(AngelScript::asIScriptContext* context);
// Runs a prepared context to its end, for a caller that waits for it. Past its allowance or the memory
// bound it is stopped with a log line naming the script file, line and function, and so is it while the
// player asks to close the game; an exception is logged. Returns what Execute returned,
// asEXECUTION_ABORTED for a stopped run.
int ExecuteScriptToEnd(AngelScript::asIScriptContext* context);
// Both: a stopped run's context is left unprepared, which frees what its run held, and the function it
// started from is not run again (asEXECUTION_ABORTED at once, and no line): not by either call, in this
// or a later build of the same script. Some functions run every frame (a check box's state), or again
// at each hover, click or scene start, and each run would take its whole allowance again.

// While the game closes (a close request waits) no run starts: a slice waits, a run to its end, a destructor or
// another function the engine runs is stopped before its first step, without a line. Once the game has ended its
// runs for good (it calls this as it ends, before its script hosts let go of their engines), the same holds
// until it calls it again with false as it starts.
void EndScriptRuns(bool ended);

// Lends the engine watched contexts whenever it needs one of its own (see the doors above); called as an
// engine is made.
void WatchScriptEngine(AngelScript::asIScriptEngine* engine);
// Releases an engine with its modules: what their globals hold is let go of while the engine's contexts are
// still the watch's, so that destructors run watched.
void ReleaseScriptEngine(AngelScript::asIScriptEngine* engine);

// The collector's steps owed for each object the engine's scripts make (each is looked at some four times
// while new and again in each search for objects that keep each other), and the most it takes a frame
// (what is owed past it is taken in the frames after). A step takes well under a microsecond. Garbage
// comes only with objects made, so a frame in which none were made and none are owed costs nothing.
constexpr std::uint32_t kCollectorStepsPerObjectMade = 16;
constexpr std::uint32_t kCollectorStepsMostAFrame = 4096;
// One frame's share of the collector for the engine (each host runs it once a frame).
void CollectScriptGarbage(AngelScript::asIScriptEngine* engine);
// A whole cycle: every object that nothing outside the collector can reach is freed.
void CollectAllScriptGarbage(AngelScript::asIScriptEngine* engine);
