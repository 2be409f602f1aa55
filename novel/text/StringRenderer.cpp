// The text renderer: set-up over the shared text mesh and shader, binding a text buffer, and the
// per-frame fill of one constant pair per visible cell.
#include "novel/text/StringRenderer.h"

using namespace NovelRender;

namespace {

// The manager's text buffer at `index`; null when there is no manager or the index is negative, so
// a negative source never reaches the manager's lookup.
CStringRenderTexture* Buffer(std::int32_t index) {
    CStringRendererManager* manager = CStringRendererManager::GetInstance();
    return manager && index >= 0 ? manager->Get(static_cast<std::uint32_t>(index)) : nullptr;
}

}  // namespace

bool CStringRenderer::Setup() {
    // Fails, with nothing set, when the render object or its constant set cannot be made.
    const ProgramObject made = CreateProgramObject(&object_, &params_, 1, 3, 0);
    if (!made) return false;
    made.object->scale = D3DXVECTOR3(1, 1, 1);
    D3DXMatrixRotationYawPitchRoll(&made.object->rotation, 0, 0, 0);
    // c4 = (1, 0, 0, 0) and c5 = white, the starting tint that SetColor later replaces.
    SetRegister(*made.params, 4, 1, 0, 0, 0);
    SetRegister(*made.params, 5, 1, 1, 1, 1);
    return true;
}

IRenderer::SourceEntry CStringRenderer::FindSource(std::uint32_t index) {
    return {kTextBuffer, Buffer(static_cast<std::int32_t>(index)) != nullptr};
}

void CStringRenderer::SetSource(std::uint32_t index) {
    auto i = static_cast<std::int32_t>(index);
    CStringRenderTexture* buffer = Buffer(i);
    RenderSystem::CBaseRenderObject* object = GetBaseRenderObject();
    // A missing buffer or render object leaves both the bound texture and source_ as they were,
    // and re-binding the current index does nothing.
    if (i == source_ || !buffer || !object) return;
    object->Stage(0).SetTexture(buffer->GetTextureHandle());
    source_ = i;
}

void CStringRenderer::SetColor(float r, float g, float b, float a) {
    BaseNovelRenderObject::SetColor(r, g, b, a);
    // The base keeps color_ in every case; the tint constant c5 is only written when the constant
    // set exists.
    if (CVSParamInfo* params = GetVSParams()) SetRegister(*params, 5, color_);
}

void CStringRenderer::Render() {
    CStringRenderTexture* buffer = Buffer(source_);
    RenderSystem::CBaseRenderObject* object = GetBaseRenderObject();
    CVSParamInfo* params = GetVSParams();
    if (!IsRendering() || !buffer || !object || !params) return;
    object->blendState = blend_;
    object->position = SnapToPixel(position_);
    std::uint32_t n = 0;
    float screen[4], texture[4];
    buffer->BeginRendering();
    // Two registers per cell from c6: the screen rectangle at 6 + 2n and the texture rectangle at
    // 7 + 2n. The third cell (n = 2) uses c10 and c11. The count stops at kMaxCells.
    while (n < CStringRenderTexture::kMaxCells && buffer->NextRenderingChar(screen, texture)) {
        SetRegister(*params, 6 + 2 * n, screen);
        SetRegister(*params, 7 + 2 * n, texture);
        ++n;
    }
    // With no visible cell nothing is queued, so an empty buffer draws nothing this frame.
    if (n == 0) return;
    // Four vertices and two triangles per cell, so three cells give 12 and 6.
    if (auto* model = dynamic_cast<RenderSystem::CRenderMesh*>(object->GetModel())) model->SetData(0, 0, 4 * n, 0, 2 * n);
    Queue(registTable_, object_);
}
