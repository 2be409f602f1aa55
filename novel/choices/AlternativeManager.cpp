// The choice manager: its engine and script, the items, the selecting / selected / timed-out machine,
// the saved record, and the functions that choice scripts call on the item being drawn.
#include "novel/choices/AlternativeManager.h"

#include <cfloat>
#include <iterator>

#include "engine/util/USLogManager.h"
#include "novel/render/Renderer.h"
#include "novel/render/RendererManager.h"
#include "novel/script/ScriptWatch.h"
#include "novel/vm/SaveIO.h"

namespace {

// The order follows CAltInfoImage::Entry (Appear, Off, On, Selected). LoadScript looks up
// declaration i and stores its id in entries_[i], so an item's SetEntry(i) gets the function for
// that same entry.
const char* const kEntryDeclarations[CAltInfoImage::kEntryCount] = {"void Appear()", "void Off()", "void On()",
                                                                    "void Selected()"};
// A choice script is built under this name and takes its file's name only once it has built, so that a
// build that fails leaves the module in use, and the entry ids that point into it, as they were.
const char* const kBuildingModule = "choice script being built";

}  // namespace

CAlternativeManager::CAlternativeManager() {
    using M = CAlternativeManager;
    // The first three pointers are the one-shots in OneShot order and the last three are the
    // per-state updates in State order. The indexes passed to SetEvent and SetState pick from this
    // list.
    fsm_.Setup(this, {&M::EnterSelecting, &M::EnterSelected, &M::EnterTimedOut, &M::UpdateSelecting, &M::UpdateSelected,
                      &M::UpdateTimedOut});
    // The first Update runs EnterSelecting, so a new manager starts in kSelecting with finished_
    // cleared.
    fsm_.SetEvent(kEnterSelecting);
}

void CAlternativeManager::Clear() {
    // The items' contexts belong to the engine: they go first.
    DeleteNodes();
    ReleaseScriptEngine(engine_);
    engine_ = nullptr;
    // The script and its entry ids went with the engine.
    scriptName_.clear();
    // An item added after Clear gets asNO_FUNCTION for every entry, so it hides where it would
    // have started an entry.
    for (std::int32_t& id : entries_) id = asNO_FUNCTION;
}

bool CAlternativeManager::Initialize(CRendererManager* renderers) {
    // Clearing first lets Initialize be called again: the old items, engine and script go before
    // the new engine is made.
    Clear();
    renderers_ = renderers;
    engine_ = CreateScriptEngine();
    // With no engine, LoadScript does nothing and NewItem gives items a null context.
    if (!engine_) return false;
    const bool ok = RegisterChoiceInterface(engine_);
    if (!ok) US_LOG("choice engine: a registration failed; choice scripts will not build\n");
    return ok;
}

void CAlternativeManager::LoadScript(const char* fileName) {
    if (!engine_) return;
    engine_->DiscardModule("");
    // On failure only the half-built module is discarded. The module named after the previous
    // script and entries_ stay as they were.
    if (BuildScriptModule(engine_, fileName, kBuildingModule) < 0) {
        engine_->DiscardModule(kBuildingModule);
        if (scriptName_.empty())
            US_LOG("choice script [%s] could not be built\n", fileName);
        else
            US_LOG("choice script [%s] could not be built; [%s] stays in use\n", fileName, scriptName_.c_str());
        return;
    }
    // The new build takes the place of one built before from the same file.
    engine_->DiscardModule(fileName);
    asIScriptModule* module = engine_->GetModule(kBuildingModule);
    module->SetName(fileName);
    scriptName_ = fileName;
    // A missing entry stores asNO_FUNCTION. Only items made after this point receive the new ids,
    // through AddChoice or Load.
    for (std::uint32_t i = 0; i < CAltInfoImage::kEntryCount; ++i) {
        asIScriptFunction* f = module->GetFunctionByDecl(kEntryDeclarations[i]);
        entries_[i] = f ? f->GetId() : asNO_FUNCTION;
        if (!f)
            US_LOG("choice script [%s] has no function [%s]: items hide for that event\n", fileName,
                   kEntryDeclarations[i]);
    }
}

// The engine, script, create parameters and default value are kept, so the next choice can reuse
// them.
void CAlternativeManager::Reset() {
    DeleteNodes();
    fsm_.SetEvent(kEnterSelecting);
    timeOut_ = kNoTimeOut;
}

std::unique_ptr<CAltInfoImage> CAlternativeManager::NewItem() {
    auto item = std::make_unique<CAltInfoImage>();
    asIScriptContext* context = engine_ ? engine_->CreateContext() : nullptr;
    // The manager is stored in the context's user data under kUserDataType, which is where
    // Current() looks for it while the item's script runs.
    if (context) context->SetUserData(this, kUserDataType);
    item->Setup();
    item->SetContext(context);
    return item;
}

void CAlternativeManager::AddChoice(float offsetX, float offsetY, float offsetZ, std::uint32_t source,
                                    std::uint32_t value, float rectX, float rectY, float rectWidth, float rectHeight) {
    std::unique_ptr<CAltInfoImage> item = NewItem();
    item->SetSource(source);
    item->SetValue(value);
    item->SetOffset(offsetX, offsetY, offsetZ);
    item->SetRect(rectX, rectY, rectWidth, rectHeight);
    // Entries and create parameters are copied when the item is added. A later LoadScript or
    // SetCreateParam does not change items already shown.
    for (std::uint32_t i = 0; i < CAltInfoImage::kEntryCount; ++i) item->SetEntry(i, entries_[i]);
    for (std::uint32_t i = 0; i < CBaseAltNode::kCreateParamCount; ++i) item->SetCreateParam(i, createParams_[i]);
    items_.push_back(std::move(item));
}

bool CAlternativeManager::Update(float x, float y, std::uint32_t buttons) {
    // The cursor and buttons are kept for the state's update function, which fsm_.Update calls.
    // result_ is cleared first, so true means this step ended the phase.
    x_ = x;
    y_ = y;
    buttons_ = buttons;
    result_ = 0;
    fsm_.Update();
    // Outside Update and Draw, current_ is out of range, so GetCurrentItem gives null and the
    // script functions do nothing.
    current_ = static_cast<std::size_t>(-1);
    return result_ != 0;
}

void CAlternativeManager::Draw() {
    // current_ tracks the item being drawn, so a script function reached through Current() acts on
    // that item's look.
    for (current_ = 0; current_ < items_.size(); ++current_) items_[current_]->Draw();
    current_ = static_cast<std::size_t>(-1);
    // The items' scripts have stepped for the frame.
    CollectScriptGarbage(engine_);
}

void CAlternativeManager::DeleteNodes() {
    items_.clear();
    current_ = static_cast<std::size_t>(-1);
}

// Inside a choice script the active context is an item's context, whose user data NewItem set to
// this manager. Outside a script there is no active context and the result is null.
CAlternativeManager* CAlternativeManager::Current() {
    asIScriptContext* context = asGetActiveContext();
    return context ? static_cast<CAlternativeManager*>(context->GetUserData(kUserDataType)) : nullptr;
}

// ---- machine ----

void CAlternativeManager::EnterSelecting() {
    fsm_.SetState(kSelecting);
    // Clearing finished_ stops a Finish from an earlier choice from ending this one.
    finished_ = 0;
}

void CAlternativeManager::EnterSelected() {
    fsm_.SetState(kSelected);
    // finished_ is cleared again, so only a FinishSelectedDirection called during the selected
    // phase ends it.
    finished_ = 0;
}

void CAlternativeManager::EnterTimedOut() { fsm_.SetState(kTimedOut); }

// Every item is visited: when several report a choice in one step, the last one's value stays. A
// time-out that runs out in the same step wins over them.
void CAlternativeManager::UpdateSelecting() {
    result_ = 0;
    for (current_ = 0; current_ < items_.size(); ++current_) {
        IAltNode& item = *items_[current_];
        if (!item.Update(x_, y_, buttons_)) continue;
        selectedValue_ = item.GetValue();
        fsm_.SetEvent(kEnterSelected);
        result_ = 1;
    }
    // Example: after SetTimeOut(3), the count goes 2, 1, 0, and the third step gives the default.
    // kNoTimeOut (-1) and 0 never count down, and once the count reaches 0 it stays there, so the
    // time-out fires only once.
    if (timeOut_ >= 1 && --timeOut_ == 0) {
        selectedValue_ = defaultValue_;
        fsm_.SetEvent(kEnterTimedOut);
        result_ = 1;
    }
}

// No item is hit: hovered items play Off and the chosen one plays Selected until its script says it
// has finished.
void CAlternativeManager::UpdateSelected() {
    for (current_ = 0; current_ < items_.size(); ++current_) items_[current_]->Update(FLT_MIN, FLT_MIN, 0);
    // result_ is set on every step once the script has finished, so Update keeps returning true
    // until the machine is restarted.
    if (finished_) result_ = 1;
}

void CAlternativeManager::UpdateTimedOut() {
    // The timed-out phase reports an end on every Update until Reset or Load sets kEnterSelecting
    // again.
    finished_ = 1;
    result_ = 1;
}

// ---- saved record ----

void CAlternativeManager::Save(USLib::binary_ostream<256>& out) const {
    // The order must match Load. The time-out goes out as its 32-bit pattern, so kNoTimeOut is
    // written as 0xFFFFFFFF and the cast in Load reads it back as -1.
    SaveIO::WriteString(out, scriptName_);
    SaveIO::WriteU32(out, static_cast<std::uint32_t>(timeOut_));
    SaveIO::WriteU32(out, defaultValue_);
    SaveIO::WriteU32(out, static_cast<std::uint32_t>(items_.size()));
    for (const auto& item : items_) item->Save(out);
}

void CAlternativeManager::Load(USLib::binary_istream& in, std::uint32_t version) {
    const std::string name = SaveIO::ReadString(in);
    // An empty name leaves the current script in place. A script that fails to build also leaves
    // the previous one in use.
    if (!name.empty()) LoadScript(name.c_str());
    timeOut_ = static_cast<std::int32_t>(SaveIO::ReadU32(in));
    defaultValue_ = SaveIO::ReadU32(in);
    // Items are rebuilt after the script, so NewItem and SetEntry use the entry ids just built.
    DeleteNodes();
    const std::uint32_t count = SaveIO::ReadU32(in);
    for (std::uint32_t n = 0; n < count; ++n) {
        // The kind word is read here to pick the class. item->Load reads the rest of the record.
        const std::uint32_t kind = SaveIO::ReadU32(in);
        if (kind != CAltInfoImage::kKind) {
            // The rest of the record cannot be read without knowing the kind's layout.
            US_LOG("choice item %u of the save has unknown kind %u; the remaining items are dropped\n", n, kind);
            // The items read before the unknown kind stay.
            break;
        }
        std::unique_ptr<CAltInfoImage> item = NewItem();
        for (std::uint32_t i = 0; i < CAltInfoImage::kEntryCount; ++i) item->SetEntry(i, entries_[i]);
        item->Load(in, version);
        items_.push_back(std::move(item));
    }
    fsm_.SetEvent(kEnterSelecting);
    result_ = 0;
}

// ---- choice script interface ----

namespace {

// The result is null outside a choice script or outside Update and Draw. Every script function
// below then does nothing.
IAltNode* Item() {
    CAlternativeManager* manager = CAlternativeManager::Current();
    return manager ? manager->GetCurrentItem() : nullptr;
}

CUIRenderInfo* Look() {
    IAltNode* item = Item();
    return item ? item->GetRenderInfo() : nullptr;
}

void SetOffset(float x, float y, float z) {
    if (CUIRenderInfo* info = Look()) info->SetOffset(x, y, z);
}
void SetScale(float x, float y, float z) {
    if (CUIRenderInfo* info = Look()) info->SetScale(x, y, z);
}
void SetRoll(float yaw, float pitch, float roll) {
    // Scripts give angles in degrees, and the look stores them converted to radians.
    const float k = static_cast<float>(NovelRender::kDegToRad);
    if (CUIRenderInfo* info = Look()) info->SetRoll(yaw * k, pitch * k, roll * k);
}
void SetColor(float r, float g, float b, float a) {
    if (CUIRenderInfo* info = Look()) info->SetColor(r, g, b, a);
}
void SetPatNo(std::int32_t pattern) {
    if (CUIRenderInfo* info = Look()) info->SetPatNo(pattern);
}
void WaitAlt(int frames) {
    CUIRenderInfo* info = Look();
    if (!info) return;
    info->wait = frames;
    // The wait goes into the look and the item's script is suspended. With no item, the script is
    // not suspended and runs on.
    asGetActiveContext()->Suspend();
}
void SetEnableEvent(bool enable) {
    if (IAltNode* item = Item()) item->SetEnableEvent(enable);
}
void FinishSelectedDirection() {
    // finished_ is set here, and UpdateSelected turns it into an ended phase at the next Update.
    if (CAlternativeManager* manager = CAlternativeManager::Current()) manager->Finish();
}
int GetCreateParam(std::uint32_t i) {
    IAltNode* item = Item();
    // An index above 3 reads 0, as CBaseAltNode::GetCreateParam returns.
    return item ? static_cast<int>(item->GetCreateParam(i)) : 0;
}
IRenderer* GetRenderer(std::uint32_t id) {
    CAlternativeManager* manager = CAlternativeManager::Current();
    if (manager && manager->GetRendererManager()) return manager->GetRendererManager()->GetRendererForScript(id);
    // The script declares a reference return, so when there is no manager or renderer manager a
    // script exception is raised along with the null.
    if (asIScriptContext* context = asGetActiveContext()) context->SetException("no renderer with that id");
    return nullptr;
}

const ScriptFunction kFunctions[] = {
    {"void SetOffset(float,float,float)", asFUNCTION(SetOffset)},
    {"void SetScale(float,float,float)", asFUNCTION(SetScale)},
    {"void SetRoll(float,float,float)", asFUNCTION(SetRoll)},
    {"void SetColor(float,float,float,float)", asFUNCTION(SetColor)},
    {"void SetPatNo(int32)", asFUNCTION(SetPatNo)},
    {"void WaitAlt(int)", asFUNCTION(WaitAlt)},
    {"void SetEnableEvent(bool)", asFUNCTION(SetEnableEvent)},
    {"void FinishSelectedDirection()", asFUNCTION(FinishSelectedDirection)},
    {"int GetCreateParam(uint32)", asFUNCTION(GetCreateParam)},
};

}  // namespace

bool RegisterChoiceInterface(asIScriptEngine* engine) {
    bool ok = RegisterCommonScriptInterface(engine);
    // Using &= means every registration is still attempted after one fails. The result is true
    // only if all of them succeeded.
    ok &= RegisterScriptFunctions(engine, std::begin(kFunctions), std::end(kFunctions));
    ok &= NovelRender::RegisterIRenderer(engine);
    ok &= RegisterScriptFunctions(engine, {{"IRenderer &GetRenderer(uint32)", asFUNCTION(GetRenderer)}});
    return ok;
}

// The +1 counts GetRenderer, which is registered on its own. The common interface and IRenderer
// registrations are not counted.
std::uint32_t ChoiceFunctionCount() { return static_cast<std::uint32_t>(std::size(kFunctions)) + 1; }
