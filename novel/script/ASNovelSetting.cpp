// The novel setting script host and the functions it binds.
#include "novel/script/ASNovelSetting.h"

#include <angelscript/scriptarray.h>
#include <angelscript/scriptstdstring.h>

#include <string>

#include "novel/novel/MessageLog.h"
#include "novel/novel/NovelSystem.h"
#include "novel/render/RendererSettingFunctions.h"
#include "novel/script/StoreLimits.h"

namespace {

CNovelSystem* Novel() { return CNovelSystem::GetInstance(); }
// The script's ints are converted to unsigned values, so -1 arrives as 4294967295.
void AddTextBufferForLogWindow(int text, int name) {
    CMessageLogManager::GetInstance()->AddLogRow(static_cast<uint32_t>(text), static_cast<uint32_t>(name));
}
void SetWordWrap(int width, int extra, bool indent) { Novel()->SetWordWrap(width, extra, indent); }
void ClearNotHeadString() { Novel()->GetWordWrap().ClearNoLineStartChars(); }
void ClearNotTailString() { Novel()->GetWordWrap().ClearNoLineEndChars(); }
void AddNotHeadString(const std::string& text) { Novel()->AddNoLineStartChars(text.c_str()); }
void AddNotTailString(const std::string& text) { Novel()->AddNoLineEndChars(text.c_str()); }
void SetDefaultCharSetting(uint32_t volume, uint32_t maxVolume, uint32_t voiceSwitch) {
    Novel()->GetCharacters().GetDefault().Set(volume, maxVolume, voiceSwitch);
}
// Either size past CASRendererDirManager::kMaxEntries is refused with a line at the script's place, and
// leaves what it sizes as it was.
void SetDirectionScript(uint32_t modules, uint32_t resident) {
    CASRendererDirManager& directions = Novel()->GetDirections();
    constexpr uint32_t kMost = CASRendererDirManager::kMaxEntries;
    // The two limits are checked separately, so a refused cache size does not stop the resident
    // count from being applied.
    if (WithinLimit(modules, kMost, "cached direction scripts", "the cache stays as it was"))
        directions.SetModuleCacheSize(modules);
    // A refused resident count returns before either of the next two calls, so the resident cache
    // size and the slots allocated for it always change together.
    if (!WithinLimit(resident, kMost, "resident directions", "they stay as they were")) return;
    directions.SetResidentModuleCacheSize(resident);
    // The slots are allocated after the size is set, and for the same count.
    directions.AllocateResidentSlots(resident);
}
void SetCharSetting(const std::string& name, uint32_t volume, uint32_t maxVolume, uint32_t voiceSwitch) {
    Novel()->GetCharacters().Add(name).Set(volume, maxVolume, voiceSwitch);
}

}  // namespace

bool RegisterNovelSettingInterface(asIScriptEngine* engine) {
    // String and array come first because several of the declarations below use string.
    RegisterStdString(engine);
    RegisterScriptArray(engine, true);
    bool ok = RegisterConfigEnums(engine);
    ok &= RegisterScriptFunctions(engine, {
        {"void AddTextBufferForLogWindow(int,int)", asFUNCTION(AddTextBufferForLogWindow)},
        {"void SetWordWrap(int,int,bool)", asFUNCTION(SetWordWrap)},
        {"void ClearNotHeadString()", asFUNCTION(ClearNotHeadString)},
        {"void ClearNotTailString()", asFUNCTION(ClearNotTailString)},
        {"void AddNotHeadString(string &in)", asFUNCTION(AddNotHeadString)},
        {"void AddNotTailString(string &in)", asFUNCTION(AddNotTailString)},
        {"void SetDefaultCharSetting(uint32,uint32,uint32)", asFUNCTION(SetDefaultCharSetting)},
        {"void SetCharSetting(string &in,uint32,uint32,uint32)", asFUNCTION(SetCharSetting)},
        {"void SetDirectionScript(uint32,uint32)", asFUNCTION(SetDirectionScript)},
    });
    ok &= RegisterRendererSettingFunctions(engine);
    return ok;
}

void CASNovelSetting::Release() {
    // The context is released before its engine.
    if (context_) context_->Release();
    context_ = nullptr;
    ReleaseScriptEngine(engine_);
    engine_ = nullptr;
}

bool CASNovelSetting::Execute(const char* path) {
    // Dropping the previous engine and context first lets each scene call Execute again without
    // keeping the old ones.
    Release();
    engine_ = CreateScriptEngine();
    if (!engine_) return false;
    RegisterNovelSettingInterface(engine_);
    // On a build failure the log rows and text buffers are left as they were, because clearing
    // them happens only after a successful build.
    if (BuildScriptModule(engine_, path) < 0) return false;
    CMessageLogManager::GetInstance()->ClearLogRowList();
    // The script makes the text buffers afresh, numbered from 0: each novel scene runs it (every
    // return to the game's start makes one), and the last run's buffers, each with its font and
    // texture, would otherwise pile up.
    Novel()->GetTextBuffers().DeleteAll();
    // BuildScriptModule was given no module name, so the module is found under path. If the script
    // has no Initialize(), the result is false and no context is made.
    asIScriptFunction* entry = engine_->GetModule(path)->GetFunctionByDecl("void Initialize()");
    if (!entry) return false;
    context_ = engine_->CreateContext();
    // True only when Initialize has run to its end. The context is kept until the next Release.
    return context_->Prepare(entry) >= 0 && ExecuteScriptToEnd(context_) == asEXECUTION_FINISHED;
}
