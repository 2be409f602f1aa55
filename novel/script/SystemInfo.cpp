// The system set-up script host and the functions it binds.
#include "novel/script/SystemInfo.h"

#include <angelscript/scriptarray.h>
#include <angelscript/scriptstdstring.h>

#include <algorithm>
#include <string>

#include "engine/files/USFile.h"
#include "novel/script/ASCommon.h"
#include "novel/script/StoreLimits.h"
#include "novel/state/ConfigDataManager.h"
#include "novel/state/GameVariables.h"
#include "novel/state/SaveDataManager.h"
#include "novel/state/SnapImage.h"

namespace {

// Each wrapper hands its argument to the configuration singleton. An Init call empties a table and
// each Add call appends to it, so the order of the Add calls gives each entry its index:
// InitMaxVolume, then AddMaxVolume(100) and AddMaxVolume(80), puts 100 at master index 0 and 80 at
// BGM index 1.
CConfigDataManager* Config() { return CConfigDataManager::GetInstance(); }
void InitIntervalRenderingText() { Config()->InitIntervalRenderingText(); }
void AddIntervalRenderingText(uint32_t frames) { Config()->AddIntervalRenderingText(frames); }
void InitWaitFrameAutoSkipMode() { Config()->InitWaitFrameAutoSkipMode(); }
void AddWaitFrameAutoSkipMode(uint32_t frames) { Config()->AddWaitFrameAutoSkipMode(frames); }
void InitMaxVolume() { Config()->InitMaxVolume(); }
// The script gives a whole number and the table holds floats, so 100 is stored as 100.0f.
void AddMaxVolume(uint32_t volume) { Config()->AddMaxVolume(static_cast<float>(volume)); }
void InitConfigValue(int index, int value) { Config()->InitConfigValue(index, value); }

// Only the page size is checked. When it is refused, Setup is not called and the previous slot
// settings stay. A negative page size passes the check, and Setup then makes 0 visible slots.
void SetSaveDataInfo(int total, int perPage) {
    if (WithinLimit(perPage, CSaveDataManager::kMaxVisibleSlots, "save slots on a page"))
        CSaveDataManager::GetInstance()->Setup(total, perPage);
}
void ScriptSetSaveName(const std::string& format) { SetSaveName(format); }
void ScriptSetQuickSavePath(const std::string& path) { SetQuickSavePath(path); }
// The uint32 count widens to int64 exactly, so 1 << 20 parameters are allowed and one more is
// refused with the table left as it was.
void AllocGameParam(uint32_t count) {
    if (WithinLimit(count, kMaxGameVariables, "game parameters"))
        CGameParameterManager::GetInstance()->AllocGameParam(count);
}
void AllocGameFlags(uint32_t count) {
    if (WithinLimit(count, kMaxGameVariables, "game flags")) CGameFlagsManager::GetInstance()->AllocGameFlags(count);
}
// Checking the larger side covers both sides at once: for 320 by 240 the check is on 320.
void SetSnapImageSize(int width, int height) {
    if (!WithinLimit(std::max(width, height), CSnapImage::kMaxSide, "pixels across or down a snapshot")) return;
    // The size is set before CreateResources is called.
    CSnapImage::GetInstance()->SetSize(width, height);
    CSnapImage::GetInstance()->CreateResources();
}
// SetDigitLayout ignores an index of 17 or more: 0 to 2 are the slot's digits, 3 to 6 the year,
// and 7 to 16 month through second, two digits each.
void SetSaveDataInfoNumber(uint32_t i, float x, float y, float z) {
    CSaveDataManager::GetInstance()->SetDigitLayout(i, x, y, z);
}
void SetSaveDataInfoNumberPatNo(uint32_t digit, uint32_t pattern) {
    CSaveDataManager::GetInstance()->SetDigitPattern(digit, pattern);
}

}  // namespace

// The add-ons return nothing here, so `ok` reflects only the enumerations and the bound functions.
bool RegisterSystemInfoInterface(asIScriptEngine* engine) {
    RegisterStdString(engine);
    RegisterScriptArray(engine, true);
    // `&=` keeps a single failure, yet the later registrations are still attempted.
    bool ok = RegisterConfigEnums(engine);
    ok &= RegisterScriptFunctions(engine, {
        {"void InitIntervalRenderingText()", asFUNCTION(InitIntervalRenderingText)},
        {"void AddIntervalRenderingText(uint32)", asFUNCTION(AddIntervalRenderingText)},
        {"void InitWaitFrameAutoSkipMode()", asFUNCTION(InitWaitFrameAutoSkipMode)},
        {"void AddWaitFrameAutoSkipMode(uint32)", asFUNCTION(AddWaitFrameAutoSkipMode)},
        {"void InitMaxVolume()", asFUNCTION(InitMaxVolume)},
        {"void AddMaxVoluem(uint32)", asFUNCTION(AddMaxVolume)},
        {"void InitConfigValue(int,int)", asFUNCTION(InitConfigValue)},
        {"void SetSaveDataInfo(int,int)", asFUNCTION(SetSaveDataInfo)},
        {"void SetSaveName(string &in)", asFUNCTION(ScriptSetSaveName)},
        {"void SetQuicSavePath(string &in)", asFUNCTION(ScriptSetQuickSavePath)},
        {"void AllocGameParam(uint32)", asFUNCTION(AllocGameParam)},
        {"void AllocGameFlags(uint32)", asFUNCTION(AllocGameFlags)},
        {"void SetSnapImageSize(int,int)", asFUNCTION(SetSnapImageSize)},
        {"void SetSaveDataInfoNumber(uint32,float,float,float)", asFUNCTION(SetSaveDataInfoNumber)},
        {"void SetSaveDataInfoNumberPatNo(uint32,uint32)", asFUNCTION(SetSaveDataInfoNumberPatNo)},
    });
    return ok;
}

// The file is read once as text only to check that it can be read. The scope closes it before the
// build, and a missing file returns false before an engine is made.
bool CSystemInfo::Execute(const char* path) {
    {
        CUSFile check;
        if (!check.LoadText(path)) return false;
    }
    asIScriptEngine* engine = CreateScriptEngine();
    if (!engine) return false;
    // The result is ignored. A script that calls a declaration which failed to register does not
    // build, so `ran` stays false.
    RegisterSystemInfoInterface(engine);
    bool ran = false;
    if (BuildScriptModule(engine, path) >= 0) {
        // The module is looked up by the same path that was given to BuildScriptModule.
        asIScriptFunction* entry = engine->GetModule(path)->GetFunctionByDecl("void Initialize()");
        if (entry) {
            asIScriptContext* context = engine->CreateContext();
            // Only a run that finishes counts. The context is released whatever Prepare returned,
            // and the engine is released on every path after it was made.
            if (context->Prepare(entry) >= 0) ran = ExecuteScriptToEnd(context) == asEXECUTION_FINISHED;
            context->Release();
        }
    }
    ReleaseScriptEngine(engine);
    return ran;
}
