// What every AngelScript host of the game shares: engine creation with Shift-JIS-preserving
// properties, the message callback that writes compiler and run-time messages to the log, module
// building from the game's files (loose or in archives), the configuration enumerations, the common
// functions of the UI, choice and direction hosts, and CDefoASVM, which runs one script function as a
// coroutine, one slice per frame, with a frame-counting wait. How script code is run, counted and bounded
// is ScriptWatch.h's.
#pragma once
#include <angelscript.h>
#include <angelscript/scriptbuilder.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "novel/script/ScriptWatch.h"

// The library is built inside its namespace; the game's hosts use its names unqualified.
using namespace AngelScript;

// Writes "section(row,column) : TYPE : text" to the log, TYPE being "ERR ", "WARN" or "INFO".
void ScriptMessageCallback(const asSMessageInfo* msg, void* param);
// A line in that form at a place of a script ("(no script)" for no section).
void LogScriptMessage(const char* section, int row, int column, asEMsgType type, const std::string& text);
// A function's declaration for a log line ("?" for none).
std::string ScriptDeclaration(const asIScriptFunction* function);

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
// text passes unchanged), with the message callback installed and its script code watched (ScriptWatch.h);
// null when the library fails. Released with ReleaseScriptEngine.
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
