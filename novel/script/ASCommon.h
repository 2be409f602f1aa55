// What every AngelScript host of the game shares: engine creation with Shift-JIS-preserving
// properties, the message callback that writes compiler and run-time messages to the log, module
// building from the game's files (loose or in archives), the configuration enumerations, the common
// functions of the UI, choice and direction hosts, and CDefoASVM, which runs one script function as a
// coroutine, one slice per frame, with a frame-counting wait.
#pragma once
#include <angelscript.h>
#include <angelscript/scriptbuilder.h>

#include <cstdint>
#include <initializer_list>
#include <string>

// The library is built inside its namespace; the game's hosts use its names unqualified.
using namespace AngelScript;

// Writes "section(row,column) : TYPE : text" to the log, TYPE being "ERR ", "WARN" or "INFO".
void ScriptMessageCallback(const asSMessageInfo* msg, void* param);

// Run-time faults of scripts, in the compiler's message format so that every host's faults read alike.
// The exception a context stopped on, with the script file, line and function where it was raised:
//   "AS\Title.as(12,5) : ERR  : exception [Index out of bounds] in [void OnGallery()]"
void LogScriptException(asIScriptContext* context);
// A registered function the running script called could not do its work (an id no script made): the
// line names the function and the script's place at the call, then what was wrong:
//   "AS\Move.as(6,3) : ERR  : SetColor in [void Update()]: no renderer 23 (no script made one); the call
//   does nothing"
// A call that still answers says what it returns instead ("it returns false"). Outside a running
// script the line names the fault alone.
void LogScriptCallFault(const std::string& fault, const std::string& outcome = "the call does nothing");

// A new engine that scans scripts byte by byte and keeps string constants as bytes (so Shift-JIS
// text passes unchanged), with the message callback installed; null when the library fails.
asIScriptEngine* CreateScriptEngine();

// One global function to register.
struct ScriptFunction {
    const char* declaration;
    asSFuncPtr function;
};
// Registers each function with C calling convention. A failed registration spoils the engine for
// every later build, so each failure is logged; true when all succeeded.
bool RegisterScriptFunctions(asIScriptEngine* engine, const ScriptFunction* begin, const ScriptFunction* end);
inline bool RegisterScriptFunctions(asIScriptEngine* engine, std::initializer_list<ScriptFunction> functions) {
    return RegisterScriptFunctions(engine, functions.begin(), functions.end());
}

// The enumerations "ComnConfigIndex" and "MaxVolumeIndex"; true when every registration succeeded.
bool RegisterConfigEnums(asIScriptEngine* engine);
// The set-up shared by the UI window, choice and direction hosts: enumerations, string, array and
// math add-ons, and the seventeen common functions; true when every registration succeeded.
bool RegisterCommonScriptInterface(asIScriptEngine* engine);

// Adds the file (read through the file layer, so loose files and archive entries alike) as a section
// named by the file name; -1 when it cannot be read or is empty (the second case reported through the
// engine's message callback).
int LoadScriptSection(CScriptBuilder& builder, const char* filename);
// The file an "#include" in the file from names: relative to the folder of the including file, unless
// it names a root.
std::string IncludedScriptPath(const std::string& include, const std::string& from);
// Builds a module from the file at path and the files it includes, replacing a module of the same name;
// the module is named after path unless a name is given. Negative on failure (the messages are in the
// log).
int BuildScriptModule(asIScriptEngine* engine, const char* path, const char* module = nullptr);

// What a script does is counted in steps: the script engine's check at each statement and each turn of a
// loop, and one step for each kScriptBytesPerStep bytes it allocates (a statement that makes or copies a
// long string or array does that much work: filling a step's bytes takes about as long as a plain
// statement, in memory the program has used before).
// Steps and not time, so that what the game's functions take (a save's flush to disk, a file read), a busy
// machine or a debugger never count as the script's; and a script does the same whatever the machine.
constexpr uint32_t kScriptBytesPerStep = 256;
// Scripts run a frame's slice at a time: one that runs on past its slice is suspended and goes on in the
// next frame. A slice of simple statements takes some 0.2 ms of a 16.7 ms frame, so the game keeps its
// frame rate with several scripts busy at once, and is many times what a script that gives the frame back
// each frame takes.
constexpr uint32_t kScriptSliceSteps = 20000;
// A run that has taken this many steps without giving the frame back (a Wait, a Suspend, its end) is
// stuck, and is stopped: a function the game waits for (a callback, Initialize, CleanUp, a set-up script)
// in one go, a run a slice per frame (a button's press, a direction, a coroutine) after this many steps
// of slices. Seconds of script work, far past the most a script that ends takes (a table of 400,000 rows
// built and summed, 40 MB made and dropped 100 times), so that only a script that would never end
// reaches it; a close request ends a run long before.
constexpr uint32_t kScriptRunSteps = 500000000;

// For tests of each host's part in the guard: while it lives, runs have this allowance in place of
// kScriptRunSteps.
class CScriptRunStepsForTest {
public:
    explicit CScriptRunStepsForTest(uint32_t steps);
    ~CScriptRunStepsForTest();
    CScriptRunStepsForTest(const CScriptRunStepsForTest&) = delete;
    CScriptRunStepsForTest& operator=(const CScriptRunStepsForTest&) = delete;
};

// Runs a prepared or suspended context for one frame's slice. Past its slice, or while the player asks
// to close the game, it is suspended and goes on when executed again. It is stopped, with a log line
// naming the script file, line and function, once it has taken kScriptRunSteps without giving the frame
// back, or holds more memory than its bound (kScriptMemoryBytes) once the engine's collector has
// freed what it can no longer reach. A run that ends in a script exception
// is logged (LogScriptException). Returns what Execute returned, asEXECUTION_ABORTED for a stopped run.
int ExecuteScriptSlice(asIScriptContext* context);
// Runs a prepared context to its end, for a caller that waits for it. Past kScriptRunSteps or the memory
// bound it is stopped with a log line naming the script file, line and function, and so is it while the
// player asks to close the game; an exception is logged. Returns what Execute returned,
// asEXECUTION_ABORTED for a stopped run.
int ExecuteScriptToEnd(asIScriptContext* context);
// Both: a stopped run's context is left unprepared, which frees what its run held, and the function it
// started from is not run again (asEXECUTION_ABORTED at once, and no line): not by either call, in this
// or a later build of the same script. Some functions run every frame (a check box's state), or again
// at each hover, click or scene start, and each run would take its whole allowance again.

// Runs one prepared script function a slice per frame; the host prepares the context and stores it
// with SetContext and AttachTo, then calls Step each frame while IsRunning.
class CDefoASVM {
public:
    // The user-data slot under which a context holds its runner; other hosts use other slots.
    static constexpr asPWORD kUserDataType = 0x4D41564Du;

    CDefoASVM() = default;
    CDefoASVM(const CDefoASVM&) = delete;
    CDefoASVM& operator=(const CDefoASVM&) = delete;
    virtual ~CDefoASVM();
    virtual void Reset() {
        wait_ = 0;
        running_ = 1;
    }
    // Counts a wait down; when it is over, runs the script's slice (ExecuteScriptSlice) until it returns,
    // suspends, fails or is stopped. The running flag is cleared only when the function has returned.
    virtual void Step();
    virtual void SetWait(uint32_t frames) { wait_ = frames; }
    virtual void SetContext(asIScriptContext* context) { context_ = context; }

    // Makes this runner the context's user data, where Wait finds it.
    void AttachTo(asIScriptContext* context) { context->SetUserData(this, kUserDataType); }
    // The runner of the context, or null when the context belongs to no runner.
    static CDefoASVM* FromContext(asIScriptContext* context);

    uint32_t GetWait() const { return wait_; }
    bool IsRunning() const { return running_ != 0; }
    asIScriptContext* GetContext() const { return context_; }

private:
    uint32_t wait_ = 0;
    uint32_t running_ = 0;
    asIScriptContext* context_ = nullptr;
};
