// The renderer-direction manager: its engine, parameter block, module caches, one-shot directions and
// resident slots, and the record it keeps in a save.
#include "novel/script/ASRendererDirManager.h"

#include <cstring>

#include "engine/util/USLogManager.h"
#include "novel/render/PolygonRenderers.h"
#include "novel/render/Renderer.h"
#include "novel/script/ScriptWatch.h"
#include "novel/vm/SaveIO.h"

namespace {

// Each float is stored as its bit pattern in a u32, so the value reads back exactly, NaN and
// negative zero included. memcpy copies the bits without reinterpreting the pointer.
void WriteFloats(RenderSource::OStream& out, const float* v, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &v[i], 4);
        SaveIO::WriteU32(out, bits);
    }
}
void ReadFloats(RenderSource::IStream& in, float* v, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t bits = SaveIO::ReadU32(in);
        std::memcpy(&v[i], &bits, 4);
    }
}
void WriteInts(RenderSource::OStream& out, const int32_t* v, uint32_t n) {
    // Signed values pass through a cast both ways. For example, -1 is written as 0xFFFFFFFF and
    // read back as -1.
    for (uint32_t i = 0; i < n; ++i) SaveIO::WriteU32(out, static_cast<uint32_t>(v[i]));
}
void ReadInts(RenderSource::IStream& in, int32_t* v, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<int32_t>(SaveIO::ReadU32(in));
}
uint8_t ReadByte(RenderSource::IStream& in) {
    // b starts at 0, so if ReadBytes stores nothing, the byte reads as a cleared flag.
    uint8_t b = 0;
    SaveIO::ReadBytes(in, &b, 1);
    return b;
}

}  // namespace

// ---- parameter block ----

void tDirParams::Write(RenderSource::OStream& out) const {
    // The record holds all kCount slots of each array, used or not, each followed by its count.
    // Read expects exactly this order.
    WriteInts(out, ints, kCount);
    SaveIO::WriteU32(out, intCount);
    WriteFloats(out, floats, kCount);
    SaveIO::WriteU32(out, floatCount);
}

void tDirParams::Read(RenderSource::IStream& in) {
    ReadInts(in, ints, kCount);
    intCount = SaveIO::ReadU32(in);
    ReadFloats(in, floats, kCount);
    floatCount = SaveIO::ReadU32(in);
    // A damaged record must not make the next additions write past the block.
    if (intCount > kCount) intCount = kCount;
    if (floatCount > kCount) floatCount = kCount;
}

// ---- module cache ----

bool CASRendererDirModuleInfo::Build(const std::string& name, asIScriptEngine* engine) {
    // Both are cleared first, so any failure below leaves the entry without a module or a name. A
    // later GetModule for this name then finds no match and builds again.
    module.reset();
    scriptName.clear();
    // A module of that name still held elsewhere (a running direction, the other cache) steps aside
    // under a name of its own, so that building this one does not discard it.
    if (asIScriptModule* held = engine->GetModule(name.c_str(), asGM_ONLY_IF_EXISTS)) {
        // The serial is shared by every cache and never reset, so each set-aside module gets a new
        // name, for example "Fade|1" and then "Fade|2".
        static uint32_t serial = 0;
        held->SetName((name + "|" + std::to_string(++serial)).c_str());
    }
    if (BuildScriptModule(engine, name.c_str()) < 0) {
        US_LOG("direction script [%s] could not be built\n", name.c_str());
        // Discarding removes whatever the failed build left under the name, so the next attempt
        // starts from nothing.
        engine->DiscardModule(name.c_str());
        return false;
    }
    asIScriptModule* built = engine->GetModule(name.c_str());
    asIScriptFunction* entry = built ? built->GetFunctionByDecl("void Update()") : nullptr;
    if (!entry) {
        US_LOG("direction script [%s] has no function [void Update()]\n", name.c_str());
        engine->DiscardModule(name.c_str());
        return false;
    }
    // Directions keep their own copy of this pointer through Prepare. Evicting or rebuilding this
    // entry therefore does not drop a module that a running direction still uses. cleanUp is null
    // when the script has no CleanUp.
    module = std::make_shared<const tDirModule>(built, entry, built->GetFunctionByDecl("void CleanUp()"));
    scriptName = name;
    return true;
}

void CASRendererDirModuleVector::Clear() {
    entries_.clear();
    recency_.clear();
    capacity_ = 0;
}

// Allocating empties the cache first, so every previously built entry is dropped.
void CASRendererDirModuleVector::Allocate(uint32_t capacity) {
    Clear();
    for (uint32_t i = 0; i < capacity; ++i) entries_.push_back(std::make_unique<CASRendererDirModuleInfo>());
    capacity_ = capacity;
}

// recency_ holds entry indices, most recently used first. For example, with capacity 2: A goes to
// index 0 and B to index 1, giving [1,0]. A request for C then evicts index 0 (A) and rebuilds it
// as C, giving [0,1].
CASRendererDirModuleInfo* CASRendererDirModuleVector::GetModule(const std::string& name, asIScriptEngine* engine) {
    for (auto it = recency_.begin(); it != recency_.end(); ++it) {
        if (entries_[*it]->scriptName != name) continue;
        recency_.splice(recency_.begin(), recency_, it);
        return entries_[recency_.front()].get();
    }
    // A capacity of 0 means Allocate was never called or was given 0. Nothing is cached, and the
    // caller gets null.
    if (capacity_ == 0) return nullptr;
    uint32_t index;
    if (recency_.size() < capacity_) {
        index = static_cast<uint32_t>(recency_.size());
    } else {
        index = recency_.back();
        recency_.pop_back();
    }
    recency_.push_front(index);
    // The build result is not checked here. A failed build still takes the slot and comes back
    // empty, so callers test IsEmpty.
    entries_[index]->Build(name, engine);
    return entries_[index].get();
}

// ---- one direction ----

ASVMRendererControl::ASVMRendererControl() = default;

ASVMRendererControl::~ASVMRendererControl() {
    // The billboards are dropped before the context and the module.
    billboards_.reset();
    // The context goes first: it may still hold the functions' frames.
    if (asIScriptContext* context = GetContext()) {
        context->Abort();
        context->Release();
    }
    CDefoASVM::SetContext(nullptr);
    module_.reset();
}

// Each start calls this, so a reused resident slot does not inherit the previous script's cells or
// billboards.
void ASVMRendererControl::ClearValues() {
    std::memset(intCells_, 0, sizeof intCells_);
    std::memset(floatCells_, 0, sizeof floatCells_);
    billboards_.reset();
    billboardCount_ = 0;
}

void ASVMRendererControl::SetContext(asIScriptContext* context) {
    // The old context is released only when a different one replaces it. Passing the current
    // context again keeps it alive.
    if (asIScriptContext* old = GetContext(); old && old != context) old->Release();
    CDefoASVM::SetContext(context);
    if (context) AttachTo(context);
}

void ASVMRendererControl::Prepare(DirModulePtr module) {
    asIScriptContext* context = GetContext();
    // A suspended script has to be aborted before the context can be prepared for another call.
    if (context && context->GetState() == asEXECUTION_SUSPENDED) context->Abort();
    if (context) {
        // With no module the context is unprepared, which leaves the slot idle. Update ends a
        // one-shot direction whose context is unprepared.
        if (module) context->Prepare(module->update);
        else context->Unprepare();
    }
    module_ = std::move(module);
}

void ASVMRendererControl::RunCleanUp() {
    asIScriptContext* context = GetContext();
    if (!context) return;
    if (context->GetState() == asEXECUTION_SUSPENDED) context->Abort();
    // CleanUp runs on the same context as Update and, through ExecuteScriptToEnd, is run to its
    // end within this call. Without a module or a CleanUp function, nothing runs.
    if (!module_ || !module_->cleanUp || context->Prepare(module_->cleanUp) < 0) return;
    ExecuteScriptToEnd(context);
}

void ASVMRendererControl::EnableBillboards(uint32_t count) {
    if (billboards_) return;
    auto billboards = std::make_unique<BBRenderer>();
    // With a table full (told) the direction has none, and a later call tries again.
    if (!billboards->Setup()) return;
    billboards_ = std::move(billboards);
    billboards_->SetRenderSourceManager(sources);
    // The count is stored only after Setup succeeded. A failed attempt leaves billboardCount_ as
    // it was.
    billboardCount_ = count;
}

void ASVMRendererControl::RenderBillboards() {
    if (billboards_) billboards_->Render();
}

void ASVMRendererControl::SetBillboardBlendRenderState(uint32_t value) {
    if (billboards_) billboards_->SetBlendRenderState(value);
}

void ASVMRendererControl::SetBillboardResourceIndex(uint32_t value) {
    if (billboards_) billboards_->SetResourceIndex(value);
}

// The record holds the parameters, both cell arrays, a one-byte billboard flag and the count. Load
// reads them in the same order.
void ASVMRendererControl::Save(RenderSource::OStream& out) const {
    params_.Write(out);
    WriteInts(out, intCells_, tDirParams::kCount);
    WriteFloats(out, floatCells_, tDirParams::kCount);
    const uint8_t flag = billboards_ ? 1 : 0;
    out.Write(&flag, 1);
    SaveIO::WriteU32(out, billboardCount_);
}

// Billboards are not restored from the record: only whether they existed and their count are
// saved. Each billboard's position, colour and pattern come back at their defaults.
void ASVMRendererControl::Load(RenderSource::IStream& in, uint32_t) {
    params_.Read(in);
    ReadInts(in, intCells_, tDirParams::kCount);
    ReadFloats(in, floatCells_, tDirParams::kCount);
    const uint8_t flag = ReadByte(in);
    const uint32_t count = SaveIO::ReadU32(in);
    billboards_.reset();
    billboardCount_ = 0;
    // Any flag value other than 1 is treated as no billboards.
    if (flag == 1) EnableBillboards(count);
}

ASVMRendererControl* ASVMRendererControl::Current() {
    asIScriptContext* context = asGetActiveContext();
    if (!context) return nullptr;
    // The cast yields null when the active context belongs to a CDefoASVM of another kind, so
    // those scripts see no direction.
    return dynamic_cast<ASVMRendererControl*>(CDefoASVM::FromContext(context));
}

// ---- manager ----

CASRendererDirManager::CASRendererDirManager() = default;

CASRendererDirManager::~CASRendererDirManager() {
    Release();
    residentModules_.Clear();
}

void CASRendererDirManager::Release() {
    // The order matters: caches first, then directions, whose CleanUp still needs the engine, then
    // resident slots and their cache, and the engine last.
    ClearModuleCache();
    EndAllDirections();
    DeleteResidentSlots();
    // The resident cache's functions belong to this engine: they go before it.
    residentModules_.Clear();
    ReleaseScriptEngine(engine_);
    engine_ = nullptr;
}

bool CASRendererDirManager::Initialize(CRendererManager* renderers, RenderSource::CRenderSourceManager* sources) {
    // Releasing first means a second Initialize ends the old engine's directions. With no engine,
    // RunDirection and AllocateResidentSlots do nothing.
    Release();
    engine_ = CreateScriptEngine();
    renderers_ = renderers;
    sources_ = sources;
    if (!engine_) return false;
    const bool ok = RegisterRendererDirInterface(engine_);
    if (!ok) US_LOG("direction engine: a registration failed; direction scripts will not build\n");
    return ok;
}

void CASRendererDirManager::AddIntParam(int32_t value) {
    // Parameters build up here until something resets the block, and each new direction copies the
    // block as it is. Values beyond kCount are dropped without a log line.
    if (params_.intCount < tDirParams::kCount) params_.ints[params_.intCount++] = value;
}

void CASRendererDirManager::AddFloatParam(float value) {
    if (params_.floatCount < tDirParams::kCount) params_.floats[params_.floatCount++] = value;
}

void CASRendererDirManager::RunDirection(const char* name) {
    if (!engine_) return;
    // One-shot directions use modules_ and resident ones use residentModules_, so loading many
    // one-shot scripts never evicts a resident module.
    CASRendererDirModuleInfo* entry = modules_.GetModule(name, engine_);
    if (!entry || entry->IsEmpty()) {
        // Nothing could run: a direction without a script would hold up the wait for directions.
        US_LOG("direction [%s] not started\n", name);
        return;
    }
    auto direction = std::make_unique<ASVMRendererControl>();
    direction->ClearValues();
    direction->SetParams(params_);
    direction->renderers = renderers_;
    direction->sources = sources_;
    direction->scriptName = name;
    // The context has to be set before Prepare, which prepares whatever context the direction
    // holds at that moment.
    direction->SetContext(engine_->CreateContext());
    direction->Prepare(entry->module);
    directions_.push_back(std::move(direction));
}

void CASRendererDirManager::EndAllDirections() {
    // Taken off the list first: a CleanUp that starts or ends directions sees a consistent list.
    std::list<std::unique_ptr<ASVMRendererControl>> ending;
    // Swapping empties directions_ before any CleanUp runs.
    ending.swap(directions_);
    for (auto& direction : ending) {
        direction->RunCleanUp();
        direction.reset();
    }
}

void CASRendererDirManager::DeleteResidentSlots() {
    slots_.clear();
    active_.clear();
}

void CASRendererDirManager::AllocateResidentSlots(uint32_t n) {
    DeleteResidentSlots();
    // Without an engine no contexts can be made, so no slots are created and active_ stays empty.
    if (!engine_) return;
    for (uint32_t i = 0; i < n; ++i) {
        auto slot = std::make_unique<ASVMRendererControl>();
        // Each slot keeps its own context for its whole life, across every start and stop.
        slot->SetContext(engine_->CreateContext());
        slot->renderers = renderers_;
        slot->sources = sources_;
        slots_.push_back(std::move(slot));
    }
    active_.assign(n, false);
}

void CASRendererDirManager::StartResidentDirection(uint32_t i, const char* name) {
    if (i >= slots_.size()) {
        US_LOG("resident direction slot %u does not exist (%u slots)\n", i, static_cast<uint32_t>(slots_.size()));
        return;
    }
    // Stopping first aborts a script still running in this slot before its values are cleared and
    // another module is prepared.
    StopResidentDirection(i);
    ASVMRendererControl& slot = *slots_[i];
    slot.ClearValues();
    slot.SetParams(params_);
    slot.renderers = renderers_;
    // The name is recorded even when the build fails below, so Save still writes it and Load tries
    // again.
    slot.scriptName = name;
    CASRendererDirModuleInfo* entry = residentModules_.GetModule(name, engine_);
    if (!entry || entry->IsEmpty()) {
        US_LOG("resident direction [%s] not started\n", name);
        slot.Prepare(nullptr);
        return;
    }
    slot.Prepare(entry->module);
    active_[i] = true;
}

void CASRendererDirManager::StopResidentDirection(uint32_t i) {
    if (!IsResidentActive(i)) return;
    // Aborting leaves the slot's module and values in place. The next StartResidentDirection
    // prepares the context again.
    if (asIScriptContext* context = slots_[i]->GetContext()) context->Abort();
    active_[i] = false;
}

void CASRendererDirManager::StopAllResidentDirections() {
    for (uint32_t i = 0; i < slots_.size(); ++i) StopResidentDirection(i);
}

void CASRendererDirManager::Update() {
    for (auto it = directions_.begin(); it != directions_.end();) {
        ASVMRendererControl& direction = **it;
        direction.Step();
        asIScriptContext* context = direction.GetContext();
        bool over = !direction.IsRunning();
        // A failed or stopped script (the log says why; a stopped one is left unprepared) never finishes:
        // end it here rather than hold up the scene for good.
        const asEContextState state = context ? context->GetState() : asEXECUTION_FINISHED;
        if (state == asEXECUTION_EXCEPTION || state == asEXECUTION_ABORTED || state == asEXECUTION_UNINITIALIZED)
            over = true;
        if (!over) {
            ++it;
            continue;
        }
        // CleanUp runs on the direction's own context before the direction is erased and
        // destroyed.
        direction.RunCleanUp();
        it = directions_.erase(it);
    }
    // Resident slots are stepped whenever active_ marks them, whatever their context state. They
    // are never ended here.
    for (uint32_t i = 0; i < slots_.size(); ++i)
        if (active_[i]) slots_[i]->Step();
    // Garbage is collected once per update, after every script has stepped.
    CollectScriptGarbage(engine_);
}

void CASRendererDirManager::Render() {
    // One-shot directions draw in start order, then resident slots by index.
    for (auto& direction : directions_) direction->RenderBillboards();
    for (uint32_t i = 0; i < slots_.size(); ++i)
        if (active_[i]) slots_[i]->RenderBillboards();
}

void CASRendererDirManager::Save(RenderSource::OStream& out) {
    // One-shot directions are not written. The record holds the parameters, the slot count, then
    // each slot's name, its direction record and its active byte.
    params_.Write(out);
    SaveIO::WriteU32(out, static_cast<uint32_t>(slots_.size()));
    for (uint32_t i = 0; i < slots_.size(); ++i) {
        SaveIO::WriteString(out, slots_[i]->scriptName);
        slots_[i]->Save(out);
        const uint8_t flag = active_[i] ? 1 : 0;
        out.Write(&flag, 1);
    }
}

void CASRendererDirManager::Load(RenderSource::IStream& in, uint32_t version) {
    // Running one-shot directions are dropped without CleanUp, since they are not in the record.
    directions_.clear();
    params_.Read(in);
    const uint32_t n = SaveIO::ReadU32(in);
    // Slot counts come from the setting script, which makes no more than kMaxEntries; a record that names
    // more is damaged and is not trusted to size the array.
    const uint32_t slots = n <= kMaxEntries ? n : 0;
    // With no engine no slots are made, which is why the checks below fall back to reading past
    // each slot's record.
    AllocateResidentSlots(slots);
    for (uint32_t i = 0; i < slots; ++i) {
        const std::string name = SaveIO::ReadString(in);
        // The slot is started before its record is loaded, so the saved cells, parameters and
        // billboards replace the cleared ones that StartResidentDirection set up.
        if (!name.empty()) StartResidentDirection(i, name.c_str());
        if (i < slots_.size()) {
            slots_[i]->scriptName = name;
            slots_[i]->Load(in, version);
        } else {
            // A temporary control reads and discards the record, keeping the stream aligned for
            // the next slot.
            ASVMRendererControl().Load(in, version);
        }
        const bool active = ReadByte(in) == 1;
        // The saved flag replaces the one StartResidentDirection set. A slot saved without a name
        // stays inactive.
        if (i < slots_.size()) active_[i] = active && !name.empty();
    }
}
