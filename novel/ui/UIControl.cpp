// The control base, the look driver, the "UICoroutine" script class and the shared sprite drawing.
#include "novel/ui/UIControl.h"

#include <cstring>
#include <new>

#include "engine/util/USLogManager.h"
#include "novel/render/Renderer.h"

using namespace NovelRender;

// Each fault string is logged by callers.
std::string NoScriptFunction(int id) { return "no script function with id " + std::to_string(id); }

std::string UncallableFunction(asIScriptEngine* engine, int id) {
    const asIScriptFunction* function = engine->GetFunctionById(id);
    // Only global script functions qualify: an unknown id, a registered (application) function or
    // a method is rejected.
    if (!function || function->GetFuncType() != asFUNC_SCRIPT || function->GetObjectType()) return NoScriptFunction(id);
    for (asUINT i = 0; i < function->GetParamCount(); ++i) {
        int type = 0;
        asDWORD modifiers = asTM_NONE;
        function->GetParam(i, &type, &modifiers);
        const asITypeInfo* info = engine->GetTypeInfoById(type);
        // Type ids up to asTYPEID_DOUBLE are AngelScript's primitive types; enumerations also
        // count as numbers.
        const bool number = type <= asTYPEID_DOUBLE || (info && (info->GetFlags() & asOBJ_ENUM));
        // Any modifier (such as a reference) makes the parameter one the game cannot pass.
        if (!number || modifiers != asTM_NONE)
            return std::string("function [") + function->GetDeclaration() +
                   "] takes what the game does not give (it gives numbers only)";
    }
    // Empty means callable.
    return {};
}

asIScriptFunction* CallableFunction(asIScriptEngine* engine, int id) {
    return UncallableFunction(engine, id).empty() ? engine->GetFunctionById(id) : nullptr;
}

void CopyUIUserData(asIScriptContext* from, asIScriptContext* to) {
    // Copies every slot in kUIUserDataTypes, a null one included.
    for (asPWORD type : kUIUserDataTypes) to->SetUserData(from->GetUserData(type), type);
}

// ---- texture sheets ----

ResourceInfo::~ResourceInfo() { GetTextureManager().Release(texture); }

std::unique_ptr<ResourceInfo> ResourceInfo::Create(const char* imageFile, D3DFORMAT format, const char* partsFile) {
    auto sheet = std::make_unique<ResourceInfo>();
    bool ok = CreateTextureFromImage(&sheet->texture, imageFile, format);
    if (ok) {
        // Texture coordinates are fractions of the texture as made (a power of two may be larger
        // than the image).
        const D3DSURFACE_DESC& level = GetTexture(sheet->texture)->GetLevelDesc();
        // Load must return 1. Parts are measured against the texture's top level: a 300 × 200
        // image in a 512 × 256 texture gives coordinates as fractions of 512 and 256.
        ok = sheet->parts.Load(partsFile, static_cast<float>(level.Width), static_cast<float>(level.Height), false) ==
             1;
    }
    // Dropping the half-made sheet releases its texture through the destructor.
    if (!ok) sheet.reset();
    return sheet;
}

const CPartsInfo3* FindSheetPart(const ResourceList& sheets, std::int32_t sheet, std::int32_t pattern) {
    // A null sheet entry (one that failed to load) gives no part, like an out-of-range number.
    if (sheet < 0 || static_cast<std::size_t>(sheet) >= sheets.size() || !sheets[sheet]) return nullptr;
    CPartsRenderInfo3& parts = sheets[sheet]->parts;
    if (pattern < 0 || static_cast<std::uint32_t>(pattern) >= parts.Count()) return nullptr;
    return parts.GetPart(static_cast<std::uint32_t>(pattern));
}

// ---- render info ----

CUIRenderInfo::CUIRenderInfo() { ResetLook(); }

void CUIRenderInfo::ResetLook() {
    SetOffset(0, 0, 0);
    SetScale(1, 1, 1);
    SetRoll(0, 0, 0);
    SetColor(1, 1, 1, 1);
    // Sheet 0 is also the default sheet.
    sheet = 0;
}

void CUIRenderInfo::SetOffset(float x, float y, float z) {
    offset[0] = x;
    offset[1] = y;
    offset[2] = z;
}

void CUIRenderInfo::SetScale(float x, float y, float z) {
    scale[0] = x;
    scale[1] = y;
    scale[2] = z;
}

void CUIRenderInfo::SetRoll(float yaw, float pitch, float roll) { D3DXMatrixRotationYawPitchRoll(&rotation, yaw, pitch, roll); }

void CUIRenderInfo::SetColor(float r, float g, float b, float a) {
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
}

// 12 + 12 + 64 + 16 + 4 + 4 + 4 + 1 = 117 bytes. Load reads the same fields in the same order, so
// the two must change together.
void CUIRenderInfo::Save(USLib::binary_ostream<256>& out) const {
    out.Write(offset, 12);
    out.Write(scale, 12);
    out.Write(&rotation, 64);
    out.Write(color, 16);
    out.Write(&sheet, 4);
    out.Write(&pattern, 4);
    out.Write(&wait, 4);
    const std::uint8_t flag = rendering ? 1 : 0;
    out.Write(&flag, 1);
}

void CUIRenderInfo::Load(USLib::binary_istream& in) {
    in.Read(offset, 12);
    in.Read(scale, 12);
    in.Read(&rotation, 64);
    in.Read(color, 16);
    in.Read(&sheet, 4);
    in.Read(&pattern, 4);
    in.Read(&wait, 4);
    std::uint8_t flag = 0;
    in.Read(&flag, 1);
    // Any nonzero byte reads as true.
    rendering = flag != 0;
}

// ---- look driver ----

CUIContext::~CUIContext() { SetContext(nullptr); }

void CUIContext::SetContext(asIScriptContext* context) {
    // Handing over the context already held keeps it instead of releasing it.
    if (context_ == context) return;
    if (context_) {
        // A suspended run is aborted before release.
        if (context_->GetState() == asEXECUTION_SUSPENDED) context_->Abort();
        context_->Release();
    }
    context_ = context;
}

void CUIContext::Start(std::int32_t id) {
    // stopped_ is cleared on every start, so Stopped only speaks of the function started last.
    id_ = id;
    stopped_ = false;
    if (id == -1) {
        mode_ = kNone;
        // A pattern of -1 is skipped by DrawPart, so the control is hidden.
        if (info_) info_->pattern = -1;
        return;
    }
    // The top bit is cleared to give the pattern: 0x80000005 shows pattern 5 on a reset look.
    if (id < 0) {
        mode_ = kDirect;
        if (info_) {
            info_->ResetLook();
            info_->pattern = id & 0x7FFFFFFF;
        }
        return;
    }
    // Script mode is set even without a context; Update then returns 0.
    mode_ = kScript;
    if (!context_) return;
    // A suspended run is abandoned so the new function starts from its beginning.
    if (context_->GetState() == asEXECUTION_SUSPENDED) context_->Abort();
    // A function the game cannot call (logged when the look was given) leaves the context unprepared: the
    // look runs nothing.
    if (asIScriptFunction* function = CallableFunction(context_->GetEngine(), id))
        context_->Prepare(function);
    else
        context_->Unprepare();
}

int CUIContext::Update() {
    if (mode_ != kScript) return 0;
    // The wait counts updates. Wait 3 returns at 2 and at 1 and runs on the third update; wait 1
    // or 0 runs at once.
    if (info_ && info_->wait > 0 && --info_->wait > 0) return 0;
    if (!context_) return 0;
    // A function that has returned (or never was prepared) runs nothing until the next Start.
    const asEContextState state = context_->GetState();
    // A finished, aborted or unprepared context runs nothing until the next Start.
    if (state != asEXECUTION_PREPARED && state != asEXECUTION_SUSPENDED) return 0;
    const int result = ExecuteScriptSlice(context_);
    // Only an abort marks the look as stopped; this is what ends a button's pressed state.
    stopped_ = result == asEXECUTION_ABORTED;
    return result;
}

// ---- sprite drawing ----

void CUISprite::Release() {
    // Releases both handles; created_ is cleared so drawing stops.
    GetVSParamManager().Release(params_);
    GetRenderObjectManager().Release(object_);
    created_ = false;
}

bool CUISprite::Create(std::uint32_t entry) {
    // Any earlier object and constant set are released before new ones are made.
    Release();
    const ProgramObject made = CreateProgramObject(&object_, &params_, 1, entry, 0);
    if (!made) return false;
    // c4 = (1, 0, 0, 0).
    SetRegister(*made.params, 4, 1, 0, 0, 0);
    created_ = true;
    return true;
}

RenderSystem::CBaseRenderObject* CUISprite::Object() const { return GetRenderObject(object_); }
CVSParamInfo* CUISprite::Params() const { return GetVSParamInfo(params_); }

void CUISprite::DrawPart(const float at[3], const CUIRenderInfo& info, TextureHandle texture,
                         const CPartsInfo3* part, std::uint32_t layer) {
    if (!created_ || info.pattern == -1 || !part) return;
    RenderSystem::CBaseRenderObject* object = Object();
    CVSParamInfo* params = Params();
    if (!object || !params) return;
    const float rect[4] = {part->g0, part->g1, part->g2, part->g3};
    const float uv[4] = {part->tu0, part->tv0, part->tu1, part->tv1};
    // c5 is the part's rectangle, c6 its texture coordinates and c7 the look's colour.
    SetRegister(*params, 5, rect);
    SetRegister(*params, 6, uv);
    SetRegister(*params, 7, info.color);
    object->Stage(0).SetTexture(texture);
    // The half-pixel shift lines Direct3D 9 pixel centres up with texel centres.
    object->position = D3DXVECTOR3(at[0] - 0.5f, at[1] - 0.5f, at[2]);
    object->scale = D3DXVECTOR3(info.scale[0], info.scale[1], info.scale[2]);
    object->rotation = info.rotation;
    Queue(layer, object_);
}

void CUISprite::Draw(const float at[3], const CUIRenderInfo& info, const ResourceList& sheets, std::uint32_t layer) {
    const CPartsInfo3* part = FindSheetPart(sheets, info.sheet, info.pattern);
    // FindSheetPart returned a part, so info.sheet is a valid, non-null index here.
    if (part) DrawPart(at, info, sheets[info.sheet]->texture, part, layer);
}

// A window without sheets is not checked: it draws from none, and a sheet that failed to load was
// logged when it did.
std::string MissingSheetPart(const ResourceList& sheets, std::int32_t sheet, std::int32_t pattern) {
    // A window without sheets, or a sheet and pattern naming a real part, gives no fault.
    if (sheets.empty() || FindSheetPart(sheets, sheet, pattern)) return {};
    // A bad sheet is reported before a bad pattern, with the window's sheet count.
    if (sheet < 0 || static_cast<std::size_t>(sheet) >= sheets.size() || !sheets[sheet])
        return "no sheet " + std::to_string(sheet) + " (the window has " + std::to_string(sheets.size()) + ")";
    return "no part " + std::to_string(pattern) + " in sheet " + std::to_string(sheet) + " (it has " +
           std::to_string(sheets[sheet]->parts.Count()) + ")";
}

std::string CUISpriteControl::MissingPart(const ResourceList& sheets, std::int32_t sheet, std::int32_t pattern) const {
    return MissingSheetPart(sheets, sheet, pattern);
}

bool CUISpriteControl::SetupSprite(asIScriptContext* context, std::uint32_t entry) {
    // The look driver owns the context from here on, even when the sprite then fails to build. Its
    // render info is the control's own, so the look script's changes are what Render draws.
    context_.SetContext(context);
    context_.SetRenderInfo(&info_);
    SetRenderInfo(&info_);
    return sprite_.Create(entry);
}

// ---- "UICoroutine" ----

namespace {

// Owns its context: the destructor releases it, and scripts cannot copy the value.
struct UICoroutine {
    asIScriptContext* context = nullptr;
};

// Built in place in memory the script engine provides.
void CoroutineConstruct(void* memory) { new (memory) UICoroutine(); }

void CoroutineDestruct(UICoroutine* self) {
    if (self->context) {
        if (self->context->GetState() == asEXECUTION_SUSPENDED) self->context->Abort();
        self->context->Release();
    }
    // Reset so that a later Create or destruction does not release the context again.
    self->context = nullptr;
}

void CoroutineCreate(UICoroutine* self) {
    // Only works from a running script: the new context needs the running context's engine and
    // user data.
    asIScriptContext* running = asGetActiveContext();
    if (!running) return;
    // An earlier context is released first, so Create can be called again.
    CoroutineDestruct(self);
    self->context = running->GetEngine()->CreateContext();
    if (!self->context) return;
    // The same user data as the creator, so that window functions called by the coroutine reach
    // the same window.
    CopyUIUserData(running, self->context);
}

// A suspended coroutine is aborted first, whatever the id. An id that names no function the game can
// call (UncallableFunction) is logged and leaves the coroutine with no function: it runs nothing until
// one is set.
void CoroutineSetFunction(int id, UICoroutine* self) {
    if (!self->context) return;
    if (self->context->GetState() == asEXECUTION_SUSPENDED) self->context->Abort();
    const std::string fault = UncallableFunction(self->context->GetEngine(), id);
    if (!fault.empty()) {
        self->context->Unprepare();
        LogScriptCallFault(fault, "the coroutine runs nothing until a function is set");
        return;
    }
    // A callable id prepares the function from its start.
    self->context->Prepare(self->context->GetEngine()->GetFunctionById(id));
}

void CoroutineExecute(UICoroutine* self) {
    if (!self->context) return;
    const asEContextState state = self->context->GetState();
    // One slice per Execute. A finished or unset coroutine runs nothing until SetFunction prepares
    // a function again.
    if (state == asEXECUTION_PREPARED || state == asEXECUTION_SUSPENDED) ExecuteScriptSlice(self->context);
}

}  // namespace

bool RegisterUICoroutine(asIScriptEngine* engine) {
    // Not plain data: a byte copy would share the context and release it twice, so scripts cannot
    // copy a coroutine (there is no copy operation).
    const int flags = asOBJ_VALUE | asOBJ_APP_CLASS_CD;
    bool ok = true;
    // Each failure is logged and registration goes on, so one call reports every declaration that
    // failed.
    auto check = [&ok](int r, const char* what) {
        if (r < 0) {
            US_LOG("Failed to register the script declaration %s (%d)\n", what, r);
            ok = false;
        }
    };
    check(engine->RegisterObjectType("UICoroutine", sizeof(UICoroutine), flags), "UICoroutine");
    check(engine->RegisterObjectBehaviour("UICoroutine", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(CoroutineConstruct),
                                          asCALL_CDECL_OBJLAST),
          "UICoroutine constructor");
    check(engine->RegisterObjectBehaviour("UICoroutine", asBEHAVE_DESTRUCT, "void f()", asFUNCTION(CoroutineDestruct),
                                          asCALL_CDECL_OBJLAST),
          "UICoroutine destructor");
    check(engine->RegisterObjectMethod("UICoroutine", "void Create()", asFUNCTION(CoroutineCreate),
                                       asCALL_CDECL_OBJLAST),
          "UICoroutine::Create");
    check(engine->RegisterObjectMethod("UICoroutine", "void SetFunction(int)", asFUNCTION(CoroutineSetFunction),
                                       asCALL_CDECL_OBJLAST),
          "UICoroutine::SetFunction");
    check(engine->RegisterObjectMethod("UICoroutine", "void Execute()", asFUNCTION(CoroutineExecute),
                                       asCALL_CDECL_OBJLAST),
          "UICoroutine::Execute");
    // True only when every registration succeeded.
    return ok;
}
