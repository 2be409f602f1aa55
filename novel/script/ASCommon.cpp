// The shared script set-up and the coroutine runner.
#include "novel/script/ASCommon.h"

#include <angelscript/scriptarray.h>
#include <angelscript/scriptbuilder.h>
#include <angelscript/scriptmath.h>
#include <angelscript/scriptstdstring.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include <boost/format.hpp>

#include "engine/files/FileFaults.h"
#include "engine/files/USFile.h"
#include "engine/input/AppCommonInfo.h"
#include "engine/util/USLogManager.h"
#include "novel/script/ScriptGarbage.h"
#include "novel/script/ScriptMemory.h"
#include "novel/sound/SEManager.h"
#include "novel/state/ConfigDataManager.h"
#include "novel/state/GameVariables.h"
#include "novel/vm/SliceClock.h"

static void WriteLogLiteral(const std::string& text) {
    CUSSingleton<CUSLogManager>::GetInstance()->Write("%s", text.c_str());
}

void ScriptMessageCallback(const asSMessageInfo* msg, void*) {
    const char* type = msg->type == asMSGTYPE_WARNING ? "WARN" : msg->type == asMSGTYPE_INFORMATION ? "INFO" : "ERR ";
    WriteLogLiteral((boost::format("%1%(%2%,%3%) : %4% : %5%\n") % msg->section % msg->row % msg->col % type %
                     msg->message)
                        .str());
}

namespace {

// One error line at a place of a script: its section (the file), row and column.
void LogScriptError(const char* section, int row, int column, const std::string& text) {
    const asSMessageInfo message{section ? section : "(no script)", row, column, asMSGTYPE_ERROR, text.c_str()};
    ScriptMessageCallback(&message, nullptr);
}

std::string Declaration(const asIScriptFunction* function) {
    return function ? function->GetDeclaration() : "?";
}

}  // namespace

void LogScriptException(asIScriptContext* context) {
    int column = 0;
    const char* section = nullptr;
    const int row = context->GetExceptionLineNumber(&column, &section);
    LogScriptError(section, row, column,
                   std::string("exception [") + context->GetExceptionString() + "] in [" +
                       Declaration(context->GetExceptionFunction()) + "]");
}

void LogScriptCallFault(const std::string& fault, const std::string& outcome) {
    asIScriptContext* context = asGetActiveContext();
    if (!context) {
        WriteLogLiteral(fault + "; " + outcome + "\n");
        return;
    }
    int column = 0;
    const char* section = nullptr;
    const int row = context->GetLineNumber(0, &column, &section);
    const asIScriptFunction* called = context->GetSystemFunction();
    LogScriptError(section, row, column,
                   std::string(called ? called->GetName() : "a call") + " in [" + Declaration(context->GetFunction()) +
                       "]: " + fault + "; " + outcome);
}

asIScriptEngine* CreateScriptEngine() {
    UseScriptMemoryFunctions();
    asIScriptEngine* engine = asCreateScriptEngine();
    if (!engine) return nullptr;
    engine->SetEngineProperty(asEP_SCRIPT_SCANNER, 0);
    engine->SetEngineProperty(asEP_STRING_ENCODING, 0);
    engine->SetMessageCallback(asFUNCTION(ScriptMessageCallback), nullptr, asCALL_CDECL);
    return engine;
}

static bool Registered(int result, const char* what) {
    if (result >= 0) return true;
    US_LOG("Failed to register the script declaration %s (%d)\n", what, result);
    return false;
}

bool RegisterScriptFunctions(asIScriptEngine* engine, const ScriptFunction* begin, const ScriptFunction* end) {
    bool ok = true;
    for (const ScriptFunction* f = begin; f != end; ++f) {
        ok &= Registered(engine->RegisterGlobalFunction(f->declaration, f->function, asCALL_CDECL), f->declaration);
    }
    return ok;
}

bool RegisterConfigEnums(asIScriptEngine* engine) {
    struct Enum {
        const char* type;
        std::initializer_list<std::pair<const char*, int>> values;
    };
    const Enum enums[] = {
        {"ComnConfigIndex",
         {{"CFG_MASTER_VOLUME", 0}, {"CFG_VOLUME_BGM", 1}, {"CFG_VOLUME_SE", 2}, {"CFG_VOLUME_VOICE", 3},
          {"CFG_CHAR_DRAW_INTERVAL", 4}, {"CFG_AUTOMODE_WAIT_FRAME", 5}, {"CFG_ENABLE_FAST_SKIP", 6},
          {"CFG_STOP_VOICE", 7}, {"USER_CFG_INDEX", 8}}},
        {"MaxVolumeIndex",
         {{"MAX_VOL_INDEX_MASTER", 0}, {"MAX_VOL_INDEX_BGM", 1}, {"MAX_VOL_INDEX_SE", 2},
          {"MAX_VOL_INDEX_VOICE", 3}, {"USER_MAX_VOLUME", 4}}},
    };
    bool ok = true;
    for (const Enum& e : enums) {
        ok &= Registered(engine->RegisterEnum(e.type), e.type);
        for (const auto& [name, value] : e.values) ok &= Registered(engine->RegisterEnumValue(e.type, name, value), name);
    }
    return ok;
}

namespace {

void ScriptWait(uint32_t frames) {
    asIScriptContext* context = asGetActiveContext();
    if (!context) return;
    context->Suspend();
    // A context of another kind of host is suspended, but has no wait counter to set.
    if (CDefoASVM* runner = CDefoASVM::FromContext(context)) runner->SetWait(frames);
}

void ScriptSuspend() {
    if (asIScriptContext* context = asGetActiveContext()) context->Suspend();
}

void ScriptSetConfigValue(int index, int value) { CConfigDataManager::GetInstance()->SetConfigValue(index, value); }
int ScriptGetConfigValue(int index) { return CConfigDataManager::GetInstance()->GetConfigValue(index); }
uint32_t ScriptGetMouseTrig() { return CUSSingleton<CAppCommonInfo>::GetInstance()->GetMouseTrig(); }
int ScriptGetRandInt(int min, int max) { return CUSSingleton<CAppCommonInfo>::GetInstance()->GetRand().GetInt(min, max); }
float ScriptGetRandFloat(float min, float max) {
    return CUSSingleton<CAppCommonInfo>::GetInstance()->GetRand().GetFloat(min, max);
}
void ScriptSetGameParameter(uint32_t index, int value) { CGameParameterManager::GetInstance()->SetParam(index, value); }
int ScriptGetGameParameter(uint32_t index) { return CGameParameterManager::GetInstance()->GetParam(index); }
void ScriptSetGameFlag(uint32_t index, bool on) { CGameFlagsManager::GetInstance()->SetFlag(index, on); }
bool ScriptGetGameFlag(uint32_t index) { return CGameFlagsManager::GetInstance()->GetFlag(index); }
void ScriptLog(const std::string& text) { WriteLogLiteral(text); }
float ScriptGetRadianFromAngle(float degrees) { return static_cast<float>(degrees * 0.01745329238474369); }
void ScriptPlaySE(uint32_t channel, const std::string& file, uint32_t config, uint32_t maxVolume) {
    CSEManager::GetInstance()->PlaySE(channel, file.c_str(), config, maxVolume);
}
void ScriptLoadSEBuffer(uint32_t channel, const std::string& file) {
    CSEManager::GetInstance()->LoadSEBuffer(channel, file.c_str());
}
void ScriptPlaySEBuffer(uint32_t channel, uint32_t config, uint32_t maxVolume) {
    CSEManager::GetInstance()->PlaySEBuffer(channel, config, maxVolume);
}
void ScriptStopSE(uint32_t channel) { CSEManager::GetInstance()->StopSE(channel); }

}  // namespace

bool RegisterCommonScriptInterface(asIScriptEngine* engine) {
    engine->SetMessageCallback(asFUNCTION(ScriptMessageCallback), nullptr, asCALL_CDECL);
    bool ok = RegisterConfigEnums(engine);
    RegisterStdString(engine);
    RegisterScriptArray(engine, true);
    RegisterScriptMath(engine);
    ok &= RegisterScriptFunctions(engine, {
        {"void Wait(uint32)", asFUNCTION(ScriptWait)},
        {"void Suspend()", asFUNCTION(ScriptSuspend)},
        {"void SetConfigValue(int,int)", asFUNCTION(ScriptSetConfigValue)},
        {"int GetConfigValue(int)", asFUNCTION(ScriptGetConfigValue)},
        {"uint32 GetMouseTrig()", asFUNCTION(ScriptGetMouseTrig)},
        {"int GetRandInt(int,int)", asFUNCTION(ScriptGetRandInt)},
        {"float GetRandFloat(float,float)", asFUNCTION(ScriptGetRandFloat)},
        {"void SetGameParameter(uint32,int)", asFUNCTION(ScriptSetGameParameter)},
        {"int GetGameParameter(uint32)", asFUNCTION(ScriptGetGameParameter)},
        {"void SetGameFlag(uint32,bool)", asFUNCTION(ScriptSetGameFlag)},
        {"bool GetGameFlag(uint32)", asFUNCTION(ScriptGetGameFlag)},
        {"void Log(string &in)", asFUNCTION(ScriptLog)},
        {"float GetRadianFromAngle(float)", asFUNCTION(ScriptGetRadianFromAngle)},
        {"void PlaySE(uint32,string &in,uint32,uint32)", asFUNCTION(ScriptPlaySE)},
        {"void LoadSEBuffer(uint32,string &in)", asFUNCTION(ScriptLoadSEBuffer)},
        {"void PlaySEBuffer(uint32,uint32,uint32)", asFUNCTION(ScriptPlaySEBuffer)},
        {"void StopSE(uint32)", asFUNCTION(ScriptStopSE)},
    });
    return ok;
}

int LoadScriptSection(CScriptBuilder& builder, const char* filename) {
    CUSFile file;
    if (!file.LoadText(filename)) return -1;
    if (file.size == 0) {
        char cwd[256] = "";
        if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
        const std::string text = std::string("Failed to load script file '") + cwd + filename + "'";
        builder.GetEngine()->WriteMessage(filename, 0, 0, asMSGTYPE_ERROR, text.c_str());
        return -1;
    }
    return builder.AddSectionFromMemory(filename, reinterpret_cast<const char*>(file.data), file.size);
}

std::string IncludedScriptPath(const std::string& include, const std::string& from) {
    if (!include.empty() && (include[0] == '\\' || include[0] == '/' || include.find(':') != std::string::npos))
        return include;
    const size_t slash = from.find_last_of("\\/");
    return slash == std::string::npos ? include : from.substr(0, slash + 1) + include;
}

static int IncludeSection(const char* include, const char* from, CScriptBuilder* builder, void*) {
    return LoadScriptSection(*builder, IncludedScriptPath(include, from).c_str());
}

int BuildScriptModule(asIScriptEngine* engine, const char* path, const char* module) {
    CScriptBuilder builder;
    builder.SetIncludeCallback(IncludeSection, nullptr);
    int r = builder.StartNewModule(engine, module ? module : path);
    if (r < 0) return r;
    r = LoadScriptSection(builder, path);
    if (r < 0) return r;
    return builder.BuildModule();
}

namespace {

// The steps a slice-per-frame run has taken in its slices so far without giving the frame back, kept in
// the context's user data under this type (a number in the pointer's place: nothing to free).
constexpr asPWORD kRunStepsUserDataType = 0x4D415254u;

uint32_t RunSteps(asIScriptContext* context) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context->GetUserData(kRunStepsUserDataType)));
}

void SetRunSteps(asIScriptContext* context, uint32_t steps) {
    context->SetUserData(reinterpret_cast<void*>(static_cast<uintptr_t>(steps)), kRunStepsUserDataType);
}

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

// The function the run started from: the one the host prepared, and would run again.
asIScriptFunction* EntryFunction(asIScriptContext* context) {
    const asUINT levels = context->GetCallstackSize();
    return context->GetFunction(levels > 0 ? levels - 1 : 0);
}

// The allowance of a run without giving the frame back.
uint32_t g_runSteps = kScriptRunSteps;

// How many steps pass between looks at the clock for a close request (a statement that copies many bytes
// is many steps, so a loop of them looks at each turn).
constexpr uint32_t kCloseCheckSteps = 256;

// Why the watch ended a run before the script did.
enum class EStop { kNone, kSliceOver, kRanTooLong, kOutOfMemory, kClosing };

struct ScriptWatch {
    ScriptWatch(uint32_t limit, bool slice, bool lastSlice, uint32_t allowance, const char* within)
        : limit(limit), slice(slice), lastSlice(lastSlice), allowance(allowance), within(within) {}

    // Steps the run may take now. At the limit a slice of a slice-per-frame run is suspended and goes
    // on in the next frame, unless the limit is the end of the run's allowance (lastSlice); any other
    // run is stopped.
    uint32_t limit;
    bool slice;
    bool lastSlice;
    // The run's whole allowance and what it had to do within it, for the log line of a run stopped.
    uint32_t allowance;
    const char* within;
    // The module's account (what the script allocated counts as steps), and while the script runs the
    // scope that counts it.
    const CScriptMemory* account = nullptr;
    uint64_t allocatedBefore = 0;
    const CScriptMemory::Scope* memory = nullptr;
    uint32_t lines = 0;
    uint32_t nextCloseCheck = kCloseCheckSteps;
    CCloseCheck close;
    // Set while the collector runs from the line callback: a script destructor it calls runs on this
    // context, and its lines are not the run's to judge.
    bool collecting = false;
    EStop stop = EStop::kNone;

    // Steps taken in this execution: the engine's line checks and what the script allocated.
    uint32_t Steps() const {
        const uint64_t allocated = account ? account->Allocated() - allocatedBefore : 0;
        return lines + static_cast<uint32_t>(std::min<uint64_t>(allocated / kScriptBytesPerStep, UINT32_MAX - lines));
    }
    bool OutOfMemory() const { return memory && memory->Exhausted(); }
    // Where the script was stopped: where a request for memory was refused, else where it is now.
    ScriptPlace StopPlace(asIScriptContext* context) const {
        const ScriptPlace* refused = memory ? memory->RefusedAt() : nullptr;
        return refused ? *refused : ScriptPlace::Of(context);
    }
    // A close request suspends a slice and stops any other run.
    bool Suspends(EStop why) const { return why == EStop::kSliceOver || (why == EStop::kClosing && slice); }
    // Past its bound the script is stopped only if it still holds too much once the collector has freed
    // what it can no longer reach (a request larger than the whole bound stops it whatever it holds, and
    // the line then names what it can reach).
    bool StillOutOfMemory(asIScriptContext* context) {
        collecting = true;
        CollectAllScriptGarbage(context->GetEngine());
        collecting = false;
        return OutOfMemory();
    }
    // Steps is the run's count now.
    bool CloseRequested(uint32_t steps) {
        if (steps < nextCloseCheck) return false;
        nextCloseCheck = steps + kCloseCheckSteps;
        // Looking pumps the window system, which allocates as it likes: that memory is the game's, not the
        // script's, and counting it would move where a script is stopped.
        CScriptMemory::Scope uncounted(nullptr);
        return close.Requested(timeGetTime());
    }
};

// The log line of a run the watch stopped, at the script's place; held is what the script could still
// reach, and refused what it asked for past the bound (0 for none).
void LogStopped(const ScriptPlace& place, const ScriptWatch& watch, size_t held = 0, size_t refused = 0) {
    std::string why;
    switch (watch.stop) {
    case EStop::kRanTooLong: why = (boost::format("it ran %1% steps %2%") % watch.allowance % watch.within).str(); break;
    case EStop::kOutOfMemory: {
        const size_t bound = kScriptMemoryBytes >> 20;
        why = "out of memory: ";
        why += refused ? (boost::format("it asked for %1% bytes at once, more than %2% MB, with %3% bytes of strings, "
                                        "arrays and objects it can still reach") %
                          refused % bound % held)
                             .str()
                       : (boost::format("the strings, arrays and objects it can still reach came to %1% bytes, more "
                                        "than %2% MB") %
                          held % bound)
                             .str();
        break;
    }
    default: why = "the game is closing"; break;
    }
    if (watch.stop != EStop::kClosing) why += "; it is not run again";
    LogScriptError(place.section, place.row, place.column, "stopped in [" + Declaration(place.function) + "]: " + why);
}

// What the watch does once a run is past a look: the stop, the slice's end, or a close request looked for.
// Out of line, so that the line callback's common path stays a few instructions with nothing to save.
[[gnu::noinline]] void Judge(asIScriptContext* context, ScriptWatch* watch, uint32_t steps) {
    EStop why = EStop::kNone;
    if (watch->OutOfMemory() && watch->StillOutOfMemory(context)) why = EStop::kOutOfMemory;
    else if (steps >= watch->limit)
        why = watch->slice && !watch->lastSlice ? EStop::kSliceOver : EStop::kRanTooLong;
    else if (watch->CloseRequested(steps))
        why = EStop::kClosing;
    if (why == EStop::kNone) return;
    watch->stop = why;
    if (watch->Suspends(why)) {
        context->Suspend();
        return;
    }
    // The line is the game's to allocate, not the script's.
    CScriptMemory::Scope uncounted(nullptr);
    LogStopped(watch->StopPlace(context), *watch, watch->account ? watch->account->Held() : 0,
               watch->memory ? watch->memory->RefusedBytes() : 0);
    context->Abort();
}

// Called by the engine at every statement and turn of a loop of the watched context, until the watch has
// acted (the engine may call it once more before the suspension or abort takes hold). Most lines only
// count: the watch judges a run at its limit, at each look for a close request and past its memory bound.
void WatchLine(asIScriptContext* context, ScriptWatch* watch) {
    if (watch->stop != EStop::kNone || watch->collecting) return;
    ++watch->lines;
    const uint32_t steps = watch->Steps();
    if (steps < watch->nextCloseCheck && steps < watch->limit && !watch->OutOfMemory()) return;
    Judge(context, watch, steps);
}

int ExecuteWatched(asIScriptContext* context, ScriptWatch& watch) {
    asIScriptFunction* entry = EntryFunction(context);
    if (context->GetState() == asEXECUTION_PREPARED && WasStopped(entry)) {
        context->Unprepare();
        return asEXECUTION_ABORTED;
    }
    // The files a script names are its own: a scenario instruction that runs it is not their place.
    CFileFaultScope untold(nullptr);
    CScriptMemory* account = CScriptMemory::Of(entry ? entry->GetModule() : nullptr);
    int result;
    ScriptPlace refusedAt;
    size_t refused = 0;
    {
        CScriptMemory::Scope counted(account);
        watch.account = account;
        watch.allocatedBefore = account ? account->Allocated() : 0;
        watch.memory = &counted;
        context->SetLineCallback(asFUNCTION(WatchLine), &watch, asCALL_CDECL);
        result = context->Execute();
        context->ClearLineCallback();
        // A request refused for its size ends in an exception (std::bad_alloc from the string add-on, "Out
        // of memory" from an array): it is the bound that stopped the script.
        if (result == asEXECUTION_EXCEPTION && counted.RefusedAt()) {
            watch.stop = EStop::kOutOfMemory;
            refusedAt = watch.StopPlace(context);
            refused = counted.RefusedBytes();
        }
        watch.memory = nullptr;
    }
    if (result == asEXECUTION_EXCEPTION) {
        if (watch.stop == EStop::kOutOfMemory) {
            // What it can still reach: its run's stack holds what it made until the context lets go.
            CollectAllScriptGarbage(context->GetEngine());
            LogStopped(refusedAt, watch, account ? account->Held() : 0, refused);
        } else {
            LogScriptException(context);
        }
    }
    if (watch.stop == EStop::kNone || watch.Suspends(watch.stop)) return result;
    if (watch.stop != EStop::kClosing && entry) StoppedFunctions().insert(StoppedKey(entry));
    // Unpreparing frees what the run held on its stack, each block counted against its own account.
    context->Unprepare();
    return asEXECUTION_ABORTED;
}

}  // namespace

int ExecuteScriptSlice(asIScriptContext* context) {
    // A run that starts afresh, or that gave the frame back itself, has taken none of its steps.
    const uint32_t used = context->GetState() == asEXECUTION_SUSPENDED ? RunSteps(context) : 0;
    const uint32_t left = used < g_runSteps ? g_runSteps - used : 0;
    ScriptWatch watch(std::min(kScriptSliceSteps, left), true, left <= kScriptSliceSteps, g_runSteps,
                      "without giving the frame back (a Wait, a Suspend or its end)");
    const int result = ExecuteWatched(context, watch);
    SetRunSteps(context, watch.Suspends(watch.stop) ? used + watch.Steps() : 0);
    return result;
}

int ExecuteScriptToEnd(asIScriptContext* context) {
    ScriptWatch watch(g_runSteps, false, true, g_runSteps, "without returning");
    return ExecuteWatched(context, watch);
}

CScriptRunStepsForTest::CScriptRunStepsForTest(uint32_t steps) { g_runSteps = steps; }
CScriptRunStepsForTest::~CScriptRunStepsForTest() { g_runSteps = kScriptRunSteps; }

CDefoASVM::~CDefoASVM() {
    if (context_) context_->Release();
    context_ = nullptr;
}

CDefoASVM* CDefoASVM::FromContext(asIScriptContext* context) {
    return static_cast<CDefoASVM*>(context->GetUserData(kUserDataType));
}

void CDefoASVM::Step() {
    if (wait_ != 0 && --wait_ != 0) return;
    if (!context_) return;
    // Executing a context that has finished or failed only writes an error message to the log; the
    // running flag stays set, as for any result but a finished function.
    const asEContextState state = context_->GetState();
    if (state != asEXECUTION_PREPARED && state != asEXECUTION_SUSPENDED) return;
    running_ = ExecuteScriptSlice(context_) == asEXECUTION_FINISHED ? 0 : 1;
}
