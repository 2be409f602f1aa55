// The polygon, mesh and billboard renderers: set-up, per-frame fill and saved records.
#include "novel/render/PolygonRenderers.h"

using namespace NovelRender;

// ---- kind 4 ----

bool CAtmosphericPolygonRenderer::Setup() {
    const ProgramObject made = CreateProgramObject(&object_, &params_, 1, 2, 0);
    // On failure the caller drops the renderer.
    if (!made) return false;
    made.object->ResetTextureStages();  // no texture at all
    // Render never applies scale or roll for this kind, so this unit scale and identity rotation
    // stay.
    made.object->scale = D3DXVECTOR3(1, 1, 1);
    D3DXMatrixIdentity(&made.object->rotation);
    return true;
}

void CAtmosphericPolygonRenderer::Render() {
    RenderSystem::CBaseRenderObject* object = GetBaseRenderObject();
    CVSParamInfo* params = GetVSParams();
    if (!IsRendering() || !object || !params) return;
    // This kind's colour goes to constant 4.
    SetRegister(*params, 4, color_);
    object->blendState = blend_;
    object->position = SnapToPixel(position_);
    Queue(registTable_, object_);
}

void CAtmosphericPolygonRenderer::Save(RenderSource::OStream& out) {
    // Record: base record and blend word only; there is no source.
    BaseNovelRenderObject::Save(out);
    SaveIO::WriteU32(out, blend_);
}

void CAtmosphericPolygonRenderer::Load(RenderSource::IStream& in, std::uint32_t version) {
    BaseNovelRenderObject::Load(in, version);
    blend_ = SaveIO::ReadU32(in);
}

void CAtmosphericPolygonRenderer::Restore() {
    BaseNovelRenderObject::Restore();
    // The blend word read by Load is applied again after the base restore.
    SetBlendRenderState(blend_);
}

// ---- kind 7 ----

bool MeshRenderer::Setup() { return CreateRenderObject(&object_, 0, -1, 0) != nullptr; }

void MeshRenderer::Render() {
    // Nothing is drawn with no source index.
    if (!IsRendering() || !sources_ || source_ < 0) return;
    RenderSource::MeshSource* s = sources_->meshes.GetSource(static_cast<std::uint32_t>(source_));
    RenderSystem::CBaseRenderObject* object = GetBaseRenderObject();
    if (!s || !object) return;
    // The source's mesh is set on the model each frame, and only when the model is a CRenderMesh.
    if (auto* model = dynamic_cast<RenderSystem::CRenderMesh*>(object->GetModel())) model->mesh = s->mesh;
    object->Stage(0).SetTexture(s->texture);
    ApplyScaleAndRoll(*object);
    object->blendState = blend_;
    object->Stage(0).ClearSamplerStates();
    object->Stage(0).AddSamplerState(IsUnscaled() ? 0 : 1);
    // The mesh is shifted by half a pixel in x only, without flooring.
    object->position = D3DXVECTOR3(position_[0] - 0.5f, position_[1], position_[2]);
    Queue(registTable_, object_);
}

void MeshRenderer::Save(RenderSource::OStream& out) {
    BaseNovelRenderObject::Save(out);
    // Source comes before blend here, the reverse of SaveShared; Load must keep this order.
    SaveIO::WriteU32(out, static_cast<std::uint32_t>(source_));
    SaveIO::WriteU32(out, blend_);
}

void MeshRenderer::Load(RenderSource::IStream& in, std::uint32_t version) {
    BaseNovelRenderObject::Load(in, version);
    source_ = static_cast<std::int32_t>(SaveIO::ReadU32(in));
    blend_ = SaveIO::ReadU32(in);
}

// ---- billboards ----

void BBRenderer::ReleaseResources() {
    GetVSParamManager().Release(params_);
    GetRenderObjectManager().Release(object_);
}

bool BBRenderer::Setup() {
    // Every record is disabled before creation, even when creation then fails.
    for (Billboard& b : records_) b.enabled = false;
    const ProgramObject made = CreateProgramObject(&object_, &params_, 1, 4, 1);
    if (!made) return false;
    // The object's own transform is identity; each billboard's transform comes from its constants.
    made.object->position = D3DXVECTOR3(0, 0, 0);
    made.object->scale = D3DXVECTOR3(1, 1, 1);
    D3DXMatrixIdentity(&made.object->rotation);
    SetRegister(*made.params, 4, 1, 0, 0, 0);
    return true;
}

void BBRenderer::Render() {
    bool any = false;
    for (const Billboard& b : records_) any = any || b.enabled;
    RenderSystem::CBaseRenderObject* object = GetBaseRenderObject();
    CVSParamInfo* params = GetVSParams();
    if (!any || !sources_ || !object || !params) return;
    // resource_ names the parts sheet all billboards draw from.
    RenderSource::CPartsTexture* sheet = sources_->partsTextures.GetSource(resource_);
    if (!sheet) return;
    object->Stage(0).SetTexture(sheet->texture);
    // k counts billboards actually drawn, so skipped records leave no gap in the constants.
    std::uint32_t k = 0;
    for (const Billboard& b : records_) {
        // A pattern outside the sheet leaves that billboard out.
        if (!b.enabled || b.pattern >= sheet->parts.Count()) continue;
        D3DXMATRIX s, r, t, sr, world, transposed;
        D3DXMatrixScaling(&s, b.scale[0], b.scale[1], b.scale[2]);
        D3DXMatrixRotationYawPitchRoll(&r, b.yawPitchRoll[0], b.yawPitchRoll[1], b.yawPitchRoll[2]);
        D3DXMatrixTranslation(&t, b.position[0], b.position[1], b.position[2]);
        D3DXMatrixMultiply(&sr, &s, &r);
        // world = scale × rotation × translation; its transpose's first three rows fill three
        // constants.
        D3DXMatrixMultiply(&world, &sr, &t);
        D3DXMatrixTranspose(&transposed, &world);
        // Six constants per drawn billboard from 5: three matrix rows, colour, texture rectangle,
        // rectangle; the second drawn (k = 1) takes 11 to 16.
        const std::uint32_t base = 5 + 6 * k;
        for (std::uint32_t row = 0; row < 3; ++row) SetRegister(*params, base + row, transposed.m[row]);
        SetRegister(*params, base + 3, b.color);
        const CPartsInfo3* part = sheet->parts.GetPart(b.pattern);
        SetRegister(*params, base + 4, part->tu0, part->tv0, part->tu1, part->tv1);
        SetRegister(*params, base + 5, part->g0, part->g1, part->g2, part->g3);
        ++k;
    }
    // With every record disabled or out of the sheet nothing is queued.
    if (k == 0) return;
    object->blendState = blend_;
    // Counts scale with k, 4 and 2 per drawn billboard: 12 and 6 for three.
    if (auto* model = dynamic_cast<RenderSystem::CRenderMesh*>(object->GetModel())) model->SetData(0, 0, 4 * k, 0, 2 * k);
    object->position = basePosition_;
    // Queued to layer_, not registTable_, at basePosition_.
    Queue(layer_, object_);
}
