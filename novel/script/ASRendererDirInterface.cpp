// The functions that direction scripts call: renderers by id through the calling direction, its
// parameters and value cells ("VMValue<T>"), its billboards, and the novel system's shared text
// buffers, render-source tables, Puppet models and voice. A renderer, source or text buffer that no
// script made is logged with the script's place, and the call does nothing.
#include <angelscript/scriptstdstring.h>

#include "engine/util/USLogManager.h"
#include "novel/novel/NovelSystem.h"
#include "novel/render/PolygonRenderers.h"
#include "novel/render/Renderer.h"
#include "novel/render/RendererManager.h"
#include "novel/script/ASRendererDirManager.h"
#include "novel/script/StoreLimits.h"
#include "novel/ui/UIWindow.h"
#include "novel/ui/UIWindowManager.h"

namespace {

using NovelRender::kDegToRad;

// Direction scripts read a renderer's angles back as a share of a full turn: the stored radians times
// 360, divided by 2π in single precision (widened), in double and rounded to float. The "IRenderer"
// method GetRoll multiplies by NovelRender::kRadToDeg instead; the two differ by a float step for
// about a third of angles.
constexpr double kFullTurn = 6.2831854820251465;
// Scripts get degrees back. For example, a stored angle of about 1.5708 radians gives 1.5708 × 360
// / kFullTurn, about 90. The division runs in double and only the result is narrowed to float.
float TurnToDegrees(float radians) { return static_cast<float>(radians * 360.0 / kFullTurn); }

// This is null when no script call is running, or when the running context's owner is not an
// ASVMRendererControl (Current casts it with dynamic_cast). Every function below treats null as no
// direction.
ASVMRendererControl* Self() { return ASVMRendererControl::Current(); }

// An id or index that no script made is logged at the script's place, and the call does nothing.
void LogUnmade(const std::string& what, uint32_t id) {
    // The label is the kind, a space and the decimal id, for example "renderer 7".
    // NovelRender::Unmade turns it into the text that LogScriptCallFault records.
    LogScriptCallFault(NovelRender::Unmade(what + " " + std::to_string(id)));
}

// The lookup goes through the calling direction's own renderer manager, not the novel system's. A
// call from outside a direction, or from one without a manager, is logged like an unknown id.
IRenderer* RendererById(uint32_t id) {
    ASVMRendererControl* self = Self();
    IRenderer* r = self && self->renderers ? self->renderers->GetRenderer(id) : nullptr;
    if (!r) LogUnmade("renderer", id);
    return r;
}

// Billboards belong to the calling direction and exist only after EnableBBRendering succeeded.
// Before that this returns null without logging, unlike the renderer and source lookups.
BBRenderer::Billboard* Billboard(uint32_t i) {
    ASVMRendererControl* self = Self();
    BBRenderer* bb = self ? self->GetBillboards() : nullptr;
    return bb ? bb->GetBillboard(i) : nullptr;
}

// The functions that use these reach the novel system directly, not the calling direction, so they
// act on the same objects from any direction.
CNovelSystem* Novel() { return CNovelSystem::GetInstance(); }
RenderSource::CRenderSourceManager& SharedSources() { return Novel()->GetRenderSources(); }
// Text buffers are addressed by index in the novel system's list. An index with no buffer is
// logged under the text-buffer label.
CStringRenderTexture* TextBuffer(uint32_t i) {
    CStringRenderTexture* t = Novel()->GetTextBuffers().Get(i);
    if (!t) LogUnmade(NovelRender::kTextBuffer, i);
    return t;
}
// Entry i of a shared render-source table.
template <class Table>
auto* Source(Table& table, const char* kind, uint32_t i) {
    // The table type only has to offer GetSource(i). The kind string is used only for the log
    // line.
    auto* s = table.GetSource(i);
    if (!s) LogUnmade(kind, i);
    return s;
}
RenderSource::PuppetModelSource* PuppetSource(uint32_t i) {
    return Source(SharedSources().puppetModels, NovelRender::kPuppetSource, i);
}
// Exchanges entries a and b of a shared table when both exist.
template <class Table>
void Swap(Table& table, const char* kind, uint32_t a, uint32_t b) {
    // Because of &&, b is looked up only when a exists. When both are missing, only a is logged.
    if (Source(table, kind, a) && Source(table, kind, b)) table.SwapOrder(a, b);
}
// The novel system's renderers, which the Puppet functions address.
IRenderer* NovelRenderer(uint32_t id) {
    // Unlike RendererById, this looks in the novel system's renderer manager, so Puppet calls can
    // reach renderers that the calling direction's manager does not hold.
    IRenderer* r = Novel()->GetRenderers().GetRenderer(id);
    if (!r) LogUnmade("renderer", id);
    return r;
}
PuppetRenderer* NovelPuppet(uint32_t id) {
    PuppetRenderer* r = Novel()->GetRenderers().GetPuppetRenderer(id);
    if (!r) LogUnmade("Puppet renderer", id);
    return r;
}

// v must have room for three floats. Elements 0, 1 and 2 are overwritten in that order.
void Set3(float* v, float x, float y, float z) { v[0] = x, v[1] = y, v[2] = z; }

// 1-5: renderer and parameters.
IRenderer* GetRenderer(uint32_t id) {
    ASVMRendererControl* self = Self();
    // When there is a manager, an unknown id is left to GetRendererForScript. The exception below
    // is raised only when no direction, or no renderer manager, is behind the call.
    if (self && self->renderers) return self->renderers->GetRendererForScript(id);
    // The script declaration returns a reference. The exception stops the script at this call
    // instead of letting it use a null reference.
    if (asIScriptContext* context = asGetActiveContext()) context->SetException("no renderer with that id");
    return nullptr;
}
// Parameters are the copy the direction took when it started. An index of kCount or more, or a
// call outside a direction, reads 0 (0.0f for the float version).
int GetIntParam(uint32_t i) {
    ASVMRendererControl* self = Self();
    return self && i < tDirParams::kCount ? self->GetParams().ints[i] : 0;
}
float GetFloatParam(uint32_t i) {
    ASVMRendererControl* self = Self();
    return self && i < tDirParams::kCount ? self->GetParams().floats[i] : 0.0f;
}

// 6-18, 24: renderer by id.
void SetRendering(uint32_t id, bool on) {
    if (IRenderer* r = RendererById(id)) r->SetRendering(on);
}
void SetSource(uint32_t id, uint32_t index) {
    if (IRenderer* r = RendererById(id)) NovelRender::SetSourceFromScript(*r, "renderer " + std::to_string(id), index);
}
void SetRegistTable(uint32_t id, uint32_t table) {
    if (IRenderer* r = RendererById(id)) r->SetRegistTable(table);
}
void SetPosition(uint32_t id, float x, float y, float z) {
    if (IRenderer* r = RendererById(id)) r->SetPosition(x, y, z);
}
void SetScale(uint32_t id, float x, float y, float z) {
    if (IRenderer* r = RendererById(id)) r->SetScale(x, y, z);
}
void SetRoll(uint32_t id, float a, float b, float c) {
    // Scripts pass degrees, and each product is narrowed to float before it is stored. For
    // example, 90 is stored as about 1.5708 radians.
    if (IRenderer* r = RendererById(id))
        r->SetRoll(static_cast<float>(a * kDegToRad), static_cast<float>(b * kDegToRad),
                   static_cast<float>(c * kDegToRad));
}
void SetColor(uint32_t id, float red, float green, float blue, float alpha) {
    if (IRenderer* r = RendererById(id)) r->SetColor(red, green, blue, alpha);
}
// For an unknown id the out values are not written and keep whatever the script passed in. A
// script should initialise them before the call.
void GetPosition(uint32_t id, float& x, float& y, float& z) {
    if (IRenderer* r = RendererById(id)) {
        const float* v = r->GetPosition();
        x = v[0], y = v[1], z = v[2];
    }
}
void GetScale(uint32_t id, float& x, float& y, float& z) {
    if (IRenderer* r = RendererById(id)) {
        const float* v = r->GetScale();
        x = v[0], y = v[1], z = v[2];
    }
}
void GetRoll(uint32_t id, float& a, float& b, float& c) {
    if (IRenderer* r = RendererById(id)) {
        const float* v = r->GetRoll();
        // Because the conversion goes through TurnToDegrees, a SetRoll followed by GetRoll may not
        // return exactly the degrees that were given.
        a = TurnToDegrees(v[0]);
        b = TurnToDegrees(v[1]);
        c = TurnToDegrees(v[2]);
    }
}
void GetColor(uint32_t id, float& red, float& green, float& blue, float& alpha) {
    if (IRenderer* r = RendererById(id)) {
        const float* v = r->GetColor();
        red = v[0], green = v[1], blue = v[2], alpha = v[3];
    }
}
void SetBlendRenderState(uint32_t id, uint32_t state) {
    if (IRenderer* r = RendererById(id)) r->SetBlendRenderState(state);
}
uint32_t GetRenderSourceIndex(uint32_t id) {
    IRenderer* r = RendererById(id);
    // 0xFFFFFFFF is what the script sees when no renderer answered. It is the only value this
    // function picks itself; every other value comes from GetSource.
    return r ? r->GetSource() : 0xFFFFFFFFu;
}
void SetAlphaSource(uint32_t id, uint32_t source) {
    if (IRenderer* r = RendererById(id)) r->SetAlphaSource(source);
}

// 19-21: tables and texture-part patterns.
void SwapSingleTexture(uint32_t a, uint32_t b) {
    Swap(SharedSources().singleTextures, NovelRender::kPictureSource, a, b);
}
void SwapRenderingBuffer(uint32_t a, uint32_t b) {
    Swap(SharedSources().renderBuffers, NovelRender::kRenderBuffer, a, b);
}
// Only a texture-part renderer takes a pattern here.
void SetPatNo(uint32_t id, uint32_t pattern) {
    // RendererById returns non-null only when there is a direction with a manager, so
    // Self()->renderers below cannot be null. A renderer that GetTexturePartRenderer does not
    // return is skipped without logging.
    if (!RendererById(id)) return;
    if (CTexturePartRenderer* r = Self()->renderers->GetTexturePartRenderer(id)) r->SetPatNo(pattern);
}

// 22-23: the novel system's resident UI windows by id; an unknown id is logged and does nothing.
CUIWindow* WindowById(uint32_t id) {
    // Windows are looked up in the novel system's window manager, not in the direction. Every
    // direction therefore moves the same windows.
    CUIWindow* window = Novel()->GetWindowManager().FindWindow(id);
    if (!window) LogScriptCallFault("no UI window " + std::to_string(id) + " (the scenario opened none)");
    return window;
}
void SetUIWindowPosition(uint32_t id, float x, float y, float z) {
    if (CUIWindow* window = WindowById(id)) window->SetPosition(x, y, z);
}
void GetUIWindowPosition(uint32_t id, float& x, float& y, float& z) {
    if (CUIWindow* window = WindowById(id)) {
        const float* v = window->GetPosition();
        x = v[0], y = v[1], z = v[2];
    }
}

// 25-27: text buffers.
void SetTextBufferRenderingCharCnt(uint32_t i, uint32_t n) {
    if (CStringRenderTexture* t = TextBuffer(i)) t->SetRenderingCharCount(n);
}
// False comes back both for an unknown buffer and when AddRenderingCharCount returns false. The
// script cannot tell these two cases apart.
bool AddTextBufferRenderingCharCnt(uint32_t i) {
    CStringRenderTexture* t = TextBuffer(i);
    return t && t->AddRenderingCharCount();
}
void SetTextBufferAllRendering(uint32_t i) {
    if (CStringRenderTexture* t = TextBuffer(i)) t->SetAllRendering();
}

// 28-37: the direction's billboards.
void EnableBBRendering(uint32_t count) {
    // Once billboards exist, EnableBillboards ignores further calls, so the count from the first
    // successful call stays.
    if (ASVMRendererControl* self = Self()) self->EnableBillboards(count);
}
void SetBBBlendRenderState(uint32_t state) {
    if (ASVMRendererControl* self = Self()) self->SetBillboardBlendRenderState(state);
}
void SetBBResourceIndex(uint32_t index) {
    if (ASVMRendererControl* self = Self()) self->SetBillboardResourceIndex(index);
}
void SetBBRendering(uint32_t i, bool on) {
    // Like the other per-billboard setters, this does nothing and logs nothing until
    // EnableBBRendering has succeeded for this direction.
    if (BBRenderer::Billboard* b = Billboard(i)) b->enabled = on;
}
void SetBBBasePosition(float x, float y, float z) {
    ASVMRendererControl* self = Self();
    // The base position is set on the billboard set as a whole, not on any single billboard.
    if (BBRenderer* bb = self ? self->GetBillboards() : nullptr) bb->SetBasePosition(x, y, z);
}
void SetBBPosition(uint32_t i, float x, float y, float z) {
    if (BBRenderer::Billboard* b = Billboard(i)) Set3(b->position, x, y, z);
}
void SetBBScale(uint32_t i, float x, float y, float z) {
    if (BBRenderer::Billboard* b = Billboard(i)) Set3(b->scale, x, y, z);
}
void SetBBYawPitchRoll(uint32_t i, float yaw, float pitch, float roll) {
    if (BBRenderer::Billboard* b = Billboard(i)) Set3(b->yawPitchRoll, yaw, pitch, roll);
}
void SetBBColor(uint32_t i, float red, float green, float blue, float alpha) {
    if (BBRenderer::Billboard* b = Billboard(i)) {
        b->color[0] = red, b->color[1] = green, b->color[2] = blue, b->color[3] = alpha;
    }
}
void SetBBPatNo(uint32_t i, uint32_t pattern) {
    if (BBRenderer::Billboard* b = Billboard(i)) b->pattern = pattern;
}

// 38-46: Puppet models and the voice, shared by every direction.
// The new model takes a slot of the model table before the old one leaves it: with the table full, the
// entry keeps its model.
void LoadPuppetModel(uint32_t i, const std::string& file) {
    if (auto* s = PuppetSource(i); s && HasRoom(GetPuppetModelTable(), kPuppetModelTable)) s->LoadModel(file.c_str());
}
void AddTexturePuppetModel(uint32_t i, const std::string& file) {
    // A texture or motion is added to whatever model the source holds. No room check is made,
    // unlike LoadPuppetModel.
    if (auto* s = PuppetSource(i)) s->AddTexture(file.c_str());
}
void AddMotionPuppetModel(uint32_t i, const std::string& file) {
    if (auto* s = PuppetSource(i)) s->AddMotion(file.c_str());
}
void BeginMotionPuppet(uint32_t id, uint32_t queue) {
    // Motion queues are reached only through a Puppet renderer, while the two push functions below
    // need just an IRenderer, whose interface carries PushMotion.
    if (PuppetRenderer* r = NovelPuppet(id)) r->BeginMotion(queue);
}
void DisenableMotionQueuePuppet(uint32_t id, uint32_t queue) {
    if (PuppetRenderer* r = NovelPuppet(id)) r->DisableMotionQueue(queue);
}
void PushMotionPuppet(uint32_t id, uint32_t motion) {
    if (IRenderer* r = NovelRenderer(id)) r->PushMotion(motion);
}
void PushLoopMotionPuppet(uint32_t id, uint32_t motion) {
    if (IRenderer* r = NovelRenderer(id)) r->PushLoopMotion(motion);
}
void SwapPuppetModel(uint32_t a, uint32_t b) { Swap(SharedSources().puppetModels, NovelRender::kPuppetSource, a, b); }
// The answer comes from the novel system's voice and does not depend on which direction asks.
bool IsPlayingVoice() { return Novel()->GetVoice().IsPlaying(); }

// RegisterRendererDirInterface registers these in order as cdecl global functions. The strings are
// the script-side names, so renaming a C++ function does not change any script. The get_ entries
// reuse the parameter getters so that "vIntParam[i]" reads the same value as GetIntParam(i).
const ScriptFunction kFunctions[] = {
    {"IRenderer &GetRenderer(uint32)", asFUNCTION(GetRenderer)},
    {"int GetIntParam(uint32)", asFUNCTION(GetIntParam)},
    {"float GetFloatParam(uint32)", asFUNCTION(GetFloatParam)},
    {"int get_vIntParam(uint32)", asFUNCTION(GetIntParam)},
    {"float get_vFloatParam(uint32)", asFUNCTION(GetFloatParam)},
    {"void SetRendering(uint32,bool)", asFUNCTION(SetRendering)},
    {"void SetSource(uint32,uint32)", asFUNCTION(SetSource)},
    {"void SetRegistTable(uint32,uint32)", asFUNCTION(SetRegistTable)},
    {"void SetPosition(uint32,float,float,float)", asFUNCTION(SetPosition)},
    {"void SetScale(uint32,float,float,float)", asFUNCTION(SetScale)},
    {"void SetRoll(uint32,float,float,float)", asFUNCTION(SetRoll)},
    {"void SetColor(uint32,float,float,float,float)", asFUNCTION(SetColor)},
    {"void GetPosition(uint32 id,float &out,float &out,float &out)", asFUNCTION(GetPosition)},
    {"void GetScale(uint32 id,float &out,float &out,float &out)", asFUNCTION(GetScale)},
    {"void GetRoll(uint32 id,float &out,float &out,float &out)", asFUNCTION(GetRoll)},
    {"void GetColor(uint32 id,float &out,float &out,float &out,float &out)", asFUNCTION(GetColor)},
    {"void SetBlendRenderState(uint32,uint32)", asFUNCTION(SetBlendRenderState)},
    {"uint32 GetRenderSourceIndex(uint32)", asFUNCTION(GetRenderSourceIndex)},
    {"void SwapSingleTexture(uint32,uint32)", asFUNCTION(SwapSingleTexture)},
    {"void SwapRenderingBuffer(uint32,uint32)", asFUNCTION(SwapRenderingBuffer)},
    {"void SetPatNo(uint32,uint32)", asFUNCTION(SetPatNo)},
    {"void SetUIWindowPosition(uint32,float,float,float)", asFUNCTION(SetUIWindowPosition)},
    {"void GetUIWindowPosition(uint32,float &out,float &out,float &out)", asFUNCTION(GetUIWindowPosition)},
    {"void SetAlphaSource(uint32,uint32)", asFUNCTION(SetAlphaSource)},
    {"void SetTextBufferRenderingCharCnt(uint32,uint32)", asFUNCTION(SetTextBufferRenderingCharCnt)},
    {"bool AddTextBufferRenderingCharCnt(uint32)", asFUNCTION(AddTextBufferRenderingCharCnt)},
    {"void SetTextBufferAllRendering(uint32)", asFUNCTION(SetTextBufferAllRendering)},
    {"void EnableBBRendering(uint)", asFUNCTION(EnableBBRendering)},
    {"void SetBBBlendRenderState(uint)", asFUNCTION(SetBBBlendRenderState)},
    {"void SetBBResourceIndex(uint)", asFUNCTION(SetBBResourceIndex)},
    {"void SetBBRendering(uint,bool)", asFUNCTION(SetBBRendering)},
    {"void SetBBBasePosition(float,float,float)", asFUNCTION(SetBBBasePosition)},
    {"void SetBBPosition(uint,float,float,float)", asFUNCTION(SetBBPosition)},
    {"void SetBBScale(uint,float,float,float)", asFUNCTION(SetBBScale)},
    {"void SetBBYawPitchRoll(uint,float,float,float)", asFUNCTION(SetBBYawPitchRoll)},
    {"void SetBBColor(uint,float,float,float,float)", asFUNCTION(SetBBColor)},
    {"void SetBBPatNo(uint,uint)", asFUNCTION(SetBBPatNo)},
    {"void LoadPuppetModel(uint32,string &in)", asFUNCTION(LoadPuppetModel)},
    {"void AddTexturePuppetModel(uint32,string &in)", asFUNCTION(AddTexturePuppetModel)},
    {"void AddMotionPuppetModel(uint32,string &in)", asFUNCTION(AddMotionPuppetModel)},
    {"void BeginMotionPuppet(uint32,uint32)", asFUNCTION(BeginMotionPuppet)},
    {"void DisenableMotionQueuePuppet(uint32,uint32)", asFUNCTION(DisenableMotionQueuePuppet)},
    {"void PushMotionPuppet(uint32,uint32)", asFUNCTION(PushMotionPuppet)},
    {"void PushLoopMotionPuppet(uint32,uint32)", asFUNCTION(PushLoopMotionPuppet)},
    {"void SwapPuppetModel(uint32,uint32)", asFUNCTION(SwapPuppetModel)},
    {"bool IsPlayingVoice()", asFUNCTION(IsPlayingVoice)},
};

// The object behind a "VMValue<T>" handle: a reference count only. Its index operator reaches the
// value cells of the direction that runs the script.
class RendererVMValue {
public:
    void AddRef() { ++refs_; }
    // The object deletes itself when the last handle lets go. It owns nothing else, because the
    // cells it gives access to live in the direction.
    void Release() {
        if (--refs_ == 0) delete this;
    }

private:
    // The count starts at 1 because the factory hands the new object straight to the script's
    // handle, which owns that first reference.
    int refs_ = 1;
};

RendererVMValue* MakeValue() { return new RendererVMValue; }
// The type info that AngelScript passes to template factories is ignored: every instance is the
// same empty counter.
RendererVMValue* MakeTemplateValue(asITypeInfo*) { return MakeValue(); }

// A cell index beyond the 16, or a script outside any direction, raises a script exception: there is
// no cell to hand out.
template <class T>
T* Cell(uint32_t i, T* (ASVMRendererControl::*cells)()) {
    ASVMRendererControl* self = Self();
    if (self && i < tDirParams::kCount) return &(self->*cells)()[i];
    if (asIScriptContext* context = asGetActiveContext()) context->SetException("VMValue index out of range");
    // A reference has to be returned even after the exception is set, so a static spare absorbs
    // the access. It is zeroed on each call so that a read never sees an earlier write.
    static T spare;
    spare = T();
    return &spare;
}
// The handle argument is ignored, so every VMValue handle in one direction reaches the same cells,
// and a write through one is visible through another.
int& IntCell(uint32_t i, RendererVMValue*) { return *Cell(i, &ASVMRendererControl::IntCells); }
float& FloatCell(uint32_t i, RendererVMValue*) { return *Cell(i, &ASVMRendererControl::FloatCells); }

bool Check(int result, const char* what) {
    // AngelScript registration calls return a negative code on failure. The log shows that code
    // with the declaration it concerned.
    if (result >= 0) return true;
    US_LOG("direction engine: registration of [%s] failed (%d)\n", what, result);
    return false;
}

bool RegisterValueType(asIScriptEngine* engine, const char* type, const char* factory, asSFuncPtr make) {
    // The factory is registered first, then AddRef, then Release. The chain stops at the first
    // failure, and only that failure is logged.
    bool ok = Check(engine->RegisterObjectBehaviour(type, asBEHAVE_FACTORY, factory, make, asCALL_CDECL), factory);
    ok = ok && Check(engine->RegisterObjectBehaviour(type, asBEHAVE_ADDREF, "void f()",
                                                     asMETHOD(RendererVMValue, AddRef), asCALL_THISCALL),
                     "addref");
    ok = ok && Check(engine->RegisterObjectBehaviour(type, asBEHAVE_RELEASE, "void f()",
                                                     asMETHOD(RendererVMValue, Release), asCALL_THISCALL),
                     "release");
    return ok;
}

}  // namespace

// This is the number of entries in kFunctions, and so the number of global functions the loop
// below registers.
uint32_t RendererDirFunctionCount() { return static_cast<uint32_t>(std::size(kFunctions)); }

bool RegisterRendererDirInterface(asIScriptEngine* engine) {
    // "vIntParam[i]" and "vFloatParam[i]" read through the registered get_ functions.
    engine->SetEngineProperty(asEP_PROPERTY_ACCESSOR_MODE, 2);
    // The order matters. The common interface (string among it) and the IRenderer type come before
    // the functions whose declarations name them, or those declarations would not parse.
    bool ok = RegisterCommonScriptInterface(engine);
    ok = ok && NovelRender::RegisterIRenderer(engine);
    for (const ScriptFunction& f : kFunctions)
        ok = ok && Check(engine->RegisterGlobalFunction(f.declaration, f.function, asCALL_CDECL), f.declaration);
    // If any global function failed, the VMValue types are not registered either, and the caller
    // gets false.
    if (!ok) return false;
    // The template, then its int and float instances, which alone have an index operator.
    ok = Check(engine->RegisterObjectType("VMValue<class T>", 0, asOBJ_REF | asOBJ_TEMPLATE), "VMValue<class T>");
    // AngelScript passes a template factory a hidden type-info argument, which is why this
    // declaration has "int&in" and the plain instances' factories below do not.
    ok = ok && RegisterValueType(engine, "VMValue<T>", "VMValue<T>@ f(int&in)", asFUNCTION(MakeTemplateValue));
    ok = ok && Check(engine->RegisterObjectType("VMValue<int>", 0, asOBJ_REF), "VMValue<int>");
    ok = ok && RegisterValueType(engine, "VMValue<int>", "VMValue<int>@ f()", asFUNCTION(MakeValue));
    // With asCALL_CDECL_OBJLAST the object pointer arrives as the last argument. That is why
    // IntCell and FloatCell take a RendererVMValue* second and ignore it.
    ok = ok && Check(engine->RegisterObjectMethod("VMValue<int>", "int &opIndex(uint)", asFUNCTION(IntCell),
                                                  asCALL_CDECL_OBJLAST),
                     "int &opIndex(uint)");
    ok = ok && Check(engine->RegisterObjectType("VMValue<float>", 0, asOBJ_REF), "VMValue<float>");
    ok = ok && RegisterValueType(engine, "VMValue<float>", "VMValue<float>@ f()", asFUNCTION(MakeValue));
    ok = ok && Check(engine->RegisterObjectMethod("VMValue<float>", "float &opIndex(uint)", asFUNCTION(FloatCell),
                                                  asCALL_CDECL_OBJLAST),
                     "float &opIndex(uint)");
    return ok;
}
