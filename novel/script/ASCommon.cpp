// The shared script set-up and the coroutine runner.
#include "novel/script/ASCommon.h"

#include <angelscript/scriptarray.h>
#include <angelscript/scriptbuilder.h>
#include <angelscript/scriptmath.h>
#include <angelscript/scriptstdstring.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include <boost/format.hpp>

#include "engine/files/FileFaults.h"
#include "engine/files/USFile.h"
#include "engine/input/AppCommonInfo.h"
#include "engine/util/USLogManager.h"
#include "novel/script/ScriptMemory.h"
#include "novel/sound/SEManager.h"
#include "novel/state/ConfigDataManager.h"
#include "novel/state/GameVariables.h"

static void WriteLogLiteral(const std::string& text) {
    CUSSingleton<CUSLogManager>::GetInstance()->Write("%s", text.c_str());
}

void ScriptMessageCallback(const asSMessageInfo* msg, void*) {
    // Any message type other than warning or information is written as an error; "ERR " carries a
    // trailing space so all three tags are four characters wide and the columns line up.
    const char* type = msg->type == asMSGTYPE_WARNING ? "WARN" : msg->type == asMSGTYPE_INFORMATION ? "INFO" : "ERR ";
    WriteLogLiteral((boost::format("%1%(%2%,%3%) : %4% : %5%\n") % msg->section % msg->row % msg->col % type %
                     msg->message)
                        .str());
}

void LogScriptMessage(const char* section, int row, int column, asEMsgType type, const std::string& text) {
    // The message struct points into text, which is safe only because the callback writes the line
    // before this call returns.
    const asSMessageInfo message{section ? section : "(no script)", row, column, type, text.c_str()};
    ScriptMessageCallback(&message, nullptr);
}

std::string ScriptDeclaration(const asIScriptFunction* function) { return function ? function->GetDeclaration() : "?"; }

void LogScriptException(asIScriptContext* context) {
    int column = 0;
    const char* section = nullptr;
    // The exception's line comes back as the return value, while the column and the section name
    // are written through the pointers.
    const int row = context->GetExceptionLineNumber(&column, &section);
    LogScriptMessage(section, row, column, asMSGTYPE_ERROR,
                     std::string("exception [") + context->GetExceptionString() + "] in [" +
                         ScriptDeclaration(context->GetExceptionFunction()) + "]");
}

void LogScriptCallFault(const std::string& fault, const std::string& outcome) {
    asIScriptContext* context = asGetActiveContext();
    if (!context) {
        WriteLogLiteral(fault + "; " + outcome + "\n");
        return;
    }
    int column = 0;
    const char* section = nullptr;
    // Level 0 is the script function that is running now, so the row and column are those of the
    // call into the registered function.
    const int row = context->GetLineNumber(0, &column, &section);
    const asIScriptFunction* called = context->GetSystemFunction();
    LogScriptMessage(section, row, column, asMSGTYPE_ERROR,
                     std::string(called ? called->GetName() : "a call") + " in [" +
                         ScriptDeclaration(context->GetFunction()) + "]: " + fault + "; " + outcome);
}

asIScriptEngine* CreateScriptEngine() {
    // Runs before the engine exists, so whatever it installs is already in place for the engine's
    // first allocation.
    UseScriptMemoryFunctions();
    asIScriptEngine* engine = asCreateScriptEngine();
    if (!engine) return nullptr;
    engine->SetEngineProperty(asEP_SCRIPT_SCANNER, 0);
    engine->SetEngineProperty(asEP_STRING_ENCODING, 0);
    engine->SetMessageCallback(asFUNCTION(ScriptMessageCallback), nullptr, asCALL_CDECL);
    // Each engine that comes back from here has its script code watched.
    WatchScriptEngine(engine);
    return engine;
}

// AngelScript reports failure as a negative code. The log line pairs that code with the
// declaration or name that was refused.
static bool Registered(int result, const char* what) {
    if (result >= 0) return true;
    US_LOG("Failed to register the script declaration %s (%d)\n", what, result);
    return false;
}

bool RegisterScriptFunctions(asIScriptEngine* engine, const ScriptFunction* begin, const ScriptFunction* end) {
    bool ok = true;
    for (const ScriptFunction* f = begin; f != end; ++f) {
        // The results are combined with &= rather than stopping at the first failure, so every
        // entry is still tried and every failure is logged.
        ok &= Registered(engine->RegisterGlobalFunction(f->declaration, f->function, asCALL_CDECL), f->declaration);
    }
    return ok;
}

bool RegisterConfigEnums(asIScriptEngine* engine) {
    struct Enum {
        const char* type;
        std::initializer_list<std::pair<const char*, int>> values;
    };
    // Scripts see these names with exactly these values, and the config functions pass the index
    // straight through. For example, SetConfigValue(CFG_VOLUME_SE, v) reaches the config manager
    // as index 2.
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
    // If no script is running, nothing happens.
    if (!context) return;
    // The suspension takes effect once this registered call returns, and the next Execute resumes
    // the script just after Wait. Only a runner found through the user data counts the frames.
    context->Suspend();
    // A context of another kind of host is suspended, but has no wait counter to set.
    if (CDefoASVM* runner = CDefoASVM::FromContext(context)) runner->SetWait(frames);
}

void ScriptSuspend() {
    // Sets no wait counter, so a runner whose wait has run out resumes the script at its next
    // Step.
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
// Multiplies by the float value of pi/180. For example, 90 degrees gives about 1.5708.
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
    // Installed here as well, so an engine that was not made by CreateScriptEngine still writes
    // its messages to the log.
    engine->SetMessageCallback(asFUNCTION(ScriptMessageCallback), nullptr, asCALL_CDECL);
    bool ok = RegisterConfigEnums(engine);
    // The string type must exist before the declarations below that take "string &in"; registered
    // after them, those declarations would fail. The add-on calls return nothing, so they add
    // nothing to ok.
    RegisterStdString(engine);
    // Passing true makes the array the default array type, so scripts can write T[] as well as
    // array<T>.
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
    // A file that loads but is empty is reported through the engine's message callback. A failed
    // load returns -1 with no message from this function.
    if (file.size == 0) {
        char cwd[256] = "";
        // If the working directory cannot be read, the message shows the file name alone.
        if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
        const std::string text = std::string("Failed to load script file '") + cwd + filename + "'";
        builder.GetEngine()->WriteMessage(filename, 0, 0, asMSGTYPE_ERROR, text.c_str());
        return -1;
    }
    // The size is passed explicitly, so the text does not need a terminator. The builder returns
    // 0, not an error, for a section it already has, so a file included twice is added only once.
    return builder.AddSectionFromMemory(filename, reinterpret_cast<const char*>(file.data), file.size);
}

std::string IncludedScriptPath(const std::string& include, const std::string& from) {
    // A leading slash or backslash, or any colon, counts as a root, and such a path is returned
    // unchanged.
    if (!include.empty() && (include[0] == '\\' || include[0] == '/' || include.find(':') != std::string::npos))
        return include;
    const size_t slash = from.find_last_of("\\/");
    // For example, including "Common.as" from "AS\Title.as" gives "AS\Common.as". If the including
    // file has no folder, the include name is used as it stands.
    return slash == std::string::npos ? include : from.substr(0, slash + 1) + include;
}

static int IncludeSection(const char* include, const char* from, CScriptBuilder* builder, void*) {
    return LoadScriptSection(*builder, IncludedScriptPath(include, from).c_str());
}

int BuildScriptModule(asIScriptEngine* engine, const char* path, const char* module) {
    CScriptBuilder builder;
    // The callback has to be set before the first section is loaded, because that section's
    // "#include" lines are resolved while it is being added.
    builder.SetIncludeCallback(IncludeSection, nullptr);
    int r = builder.StartNewModule(engine, module ? module : path);
    if (r < 0) return r;
    r = LoadScriptSection(builder, path);
    // The first negative result is returned as it is, and the module is not built.
    if (r < 0) return r;
    return builder.BuildModule();
}

CDefoASVM::~CDefoASVM() {
    // SetContext takes no reference of its own, so the runner releases the reference that the
    // caller handed over with the context.
    if (context_) context_->Release();
    context_ = nullptr;
}

CDefoASVM* CDefoASVM::FromContext(asIScriptContext* context) {
    // Returns null when no user data was stored under this type, which is how contexts that belong
    // to other hosts are recognised.
    return static_cast<CDefoASVM*>(context->GetUserData(kUserDataType));
}

void CDefoASVM::Step() {
    // The counter is decremented before it is tested. After Wait(3), two Steps only count down (3
    // to 2, 2 to 1) and the third Step runs the script; Wait(0) and Wait(1) both resume at the
    // next Step.
    if (wait_ != 0 && --wait_ != 0) return;
    if (!context_) return;
    // Executing a context that has finished or failed only writes an error message to the log; the
    // running flag stays set, as for any result but a finished function.
    const asEContextState state = context_->GetState();
    if (state != asEXECUTION_PREPARED && state != asEXECUTION_SUSPENDED) return;
    running_ = ExecuteScriptSlice(context_) == asEXECUTION_FINISHED ? 0 : 1;
}
