// The image renderers: set-up of their render objects and shaders, binding their sources, the
// per-frame fill of constants and transform, and their saved records.
#include "novel/render/ImageRenderers.h"

using namespace NovelRender;

// ---- shared ----

void CSpriteRendererBase::ReleaseResources() {
    // Releases the vertex-constant set and the render object taken at set-up; CAlphaFadeRenderer
    // releases its pixel-constant set first and then calls this.
    GetVSParamManager().Release(params_);
    GetRenderObjectManager().Release(object_);
}

bool CSpriteRendererBase::SetupImage() {
    // made tests false when a slot could not be taken; constant 4 is written only on success, and
    // the same test is the result the caller drops the renderer on.
    const ProgramObject made = CreateProgramObject(&object_, &params_, 1, 0, 0);
    if (made) SetRegister(*made.params, 4, 1, 0, 0, 0);
    return static_cast<bool>(made);
}

void CSpriteRendererBase::SaveShared(RenderSource::OStream& out) {
    // Record: base record, blend word, source index; LoadShared reads the same order, so both must
    // change together. An unbound source (-1) is written as 0xFFFFFFFF and reads back as -1
    // through the cast.
    BaseNovelRenderObject::Save(out);
    SaveIO::WriteU32(out, blend_);
    SaveIO::WriteU32(out, static_cast<std::uint32_t>(source_));
}

void CSpriteRendererBase::LoadShared(RenderSource::IStream& in, std::uint32_t version) {
    BaseNovelRenderObject::Load(in, version);
    blend_ = SaveIO::ReadU32(in);
    source_ = static_cast<std::int32_t>(SaveIO::ReadU32(in));
}

// Used by kinds 0, 1 and 3, whose SetSource goes through BindSource.
void CSpriteRendererBase::RestoreShared() {
    BaseNovelRenderObject::Restore();
    SetBlendRenderState(blend_);
    std::int32_t saved = source_;
    // BindSource returns early for the index already bound, so source_ is cleared first to force
    // the saved source to bind again; if the saved index names no entry, source_ stays -1.
    source_ = -1;
    SetSource(static_cast<std::uint32_t>(saved));
}

void CSpriteRendererBase::BindQuad(TextureHandle texture, const float* rect, const float* uv) {
    RenderSystem::CBaseRenderObject* object = GetBaseRenderObject();
    CVSParamInfo* params = GetVSParams();
    // Nothing is bound when either the render object or the constant set is missing.
    if (!object || !params) return;
    object->Stage(0).SetTexture(texture);
    SetRegister(*params, 5, rect);
    SetRegister(*params, 6, uv);
}

void CSpriteRendererBase::PlaceAndQueue(bool chooseSampler) {
    RenderSystem::CBaseRenderObject* object = GetBaseRenderObject();
    if (!object) return;
    ApplyScaleAndRoll(*object);
    object->blendState = blend_;
    // Kind 3 passes false and keeps whatever sampler state stage 0 already has.
    if (chooseSampler) {
        // The list is cleared each frame so stage 0 holds exactly one state: 0 when IsUnscaled,
        // else 1.
        object->Stage(0).ClearSamplerStates();
        object->Stage(0).AddSamplerState(IsUnscaled() ? 0 : 1);
    }
    object->position = SnapToPixel(position_);
    // Queued into the renderer's own table after every per-frame field is set.
    Queue(registTable_, object_);
}

// ---- kind 0 ----

void CSingleTextureRenderer::Render() {
    if (!IsRendering()) return;
    RenderSource::CSingleTexture* s =
        sources_ && source_ >= 0 ? sources_->singleTextures.GetSource(static_cast<std::uint32_t>(source_)) : nullptr;
    // Without a source the quad's rectangle was never set: drawn, it would take the shader constants
    // the last picture left in the device, untextured, a white box of another picture's size.
    if (!s) return;
    // The texture and constants 5 and 6 are bound again every frame, so each draw carries this
    // renderer's own values and not those another renderer left in the shared constants.
    BindQuad(s->texture, s->rect, s->uv);
    if (CVSParamInfo* params = GetVSParams()) SetRegister(*params, 7, color_);
    PlaceAndQueue(true);
}

// ---- kind 1 ----

void CAlphaFadeRenderer::ReleaseResources() {
    // The pixel-constant set is released here, ahead of the shared release.
    GetPSParamManager().Release(psParams_);
    CSpriteRendererBase::ReleaseResources();
}

bool CAlphaFadeRenderer::Setup() {
    RenderSystem::CBaseRenderObject* object = CreateRenderObject(&object_, 1, 0, 0);
    // The constant set is asked for only when the render object was made.
    CVSParamInfo* params = object ? CreateVSParams(&params_) : nullptr;
    // What was made is released with the renderer, which the caller drops.
    if (!params || !CreatePSParams(&psParams_)) return false;
    // Shared shader 0 for both stages, fed by this renderer's vertex and pixel constant sets.
    auto shader = std::make_unique<RenderSystem::CASMShader>();
    shader->SetVertexShader(SharedVertexShader(0));
    shader->SetVSParam(params_);
    shader->SetPixelShader(SharedPixelShader(0));
    shader->SetPSParam(psParams_);
    object->SetShader(std::move(shader));
    SetRegister(*params, 4, 1, 0, 0, 0);
    // Colour constant 7 starts as opaque white.
    SetRegister(*params, 7, 1, 1, 1, 1);
    EnableStage(*object, 1, 0);
    return true;
}

void CAlphaFadeRenderer::SetColor(float r, float g, float b, float a) {
    BaseNovelRenderObject::SetColor(r, g, b, a);
    // The colour also goes to pixel constant 0, where the fade shader reads it.
    if (CPSParamInfo* ps = GetPSParamInfo(psParams_)) ps->SetAt(0, color_, 1);
}

void CAlphaFadeRenderer::SetAlphaSource(std::uint32_t source) {
    if (!sources_) return;
    RenderSource::CSingleTexture* s = sources_->singleTextures.GetSource(source);
    RenderSystem::CBaseRenderObject* object = GetBaseRenderObject();
    if (!s || !object) return;
    // The mask goes to stage 1, the picture stays on stage 0; alphaSource_ changes only when the
    // source was found.
    object->Stage(1).SetTexture(s->texture);
    alphaSource_ = static_cast<std::int32_t>(source);
}

void CAlphaFadeRenderer::Save(RenderSource::OStream& out) {
    SaveShared(out);
    // Record: shared record, then the mask index (-1 when none was set).
    SaveIO::WriteU32(out, static_cast<std::uint32_t>(alphaSource_));
}

void CAlphaFadeRenderer::Load(RenderSource::IStream& in, std::uint32_t version) {
    LoadShared(in, version);
    alphaSource_ = static_cast<std::int32_t>(SaveIO::ReadU32(in));
}

void CAlphaFadeRenderer::Restore() {
    RestoreShared();
    // With no mask saved the renderer is switched off rather than drawn without one.
    if (alphaSource_ == -1)
        SetRendering(false);
    else
        SetAlphaSource(static_cast<std::uint32_t>(alphaSource_));
}

// ---- kind 2 ----

void CTexturePartRenderer::Render() {
    if (!IsRendering() || !sources_ || source_ < 0) return;
    RenderSource::CPartsTexture* s = sources_->partsTextures.GetSource(static_cast<std::uint32_t>(source_));
    // A pattern outside the sheet draws nothing rather than reading past the part list.
    if (!s || pattern_ < 0 || static_cast<std::uint32_t>(pattern_) >= s->parts.Count()) return;
    // In range: the test above bounds pattern_ by the sheet's part count.
    const CPartsInfo3* part = s->parts.GetPart(static_cast<std::uint32_t>(pattern_));
    const float rect[4] = {part->g0, part->g1, part->g2, part->g3};
    const float uv[4] = {part->tu0, part->tv0, part->tu1, part->tv1};
    // Bound every frame because SetSource for this kind only stores the index.
    BindQuad(s->texture, rect, uv);
    if (CVSParamInfo* params = GetVSParams()) SetRegister(*params, 7, color_);
    PlaceAndQueue(true);
}

void CTexturePartRenderer::Save(RenderSource::OStream& out) {
    // Record: base, blend word, source index, pattern; Load reads the same order.
    BaseNovelRenderObject::Save(out);
    SaveIO::WriteU32(out, blend_);
    SaveIO::WriteU32(out, static_cast<std::uint32_t>(source_));
    SaveIO::WriteU32(out, static_cast<std::uint32_t>(pattern_));
}

void CTexturePartRenderer::Load(RenderSource::IStream& in, std::uint32_t version) {
    BaseNovelRenderObject::Load(in, version);
    blend_ = SaveIO::ReadU32(in);
    source_ = static_cast<std::int32_t>(SaveIO::ReadU32(in));
    pattern_ = static_cast<std::int32_t>(SaveIO::ReadU32(in));
}

void CTexturePartRenderer::Restore() {
    // No rebinding is needed: Render reads source_ and pattern_ afresh each frame.
    BaseNovelRenderObject::Restore();
    SetBlendRenderState(blend_);
}

// ---- kind 3 ----

void CRenderBufferRenderer::Render() {
    if (!IsRendering()) return;
    // The texture and constants 5 and 6 come only from SetSource via BindSource; here just the
    // colour is refreshed.
    if (CVSParamInfo* params = GetVSParams()) SetRegister(*params, 7, color_);
    PlaceAndQueue(false);
}
