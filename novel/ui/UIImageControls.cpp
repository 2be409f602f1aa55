// Image, render-source image, polygon and text controls.
#include "novel/ui/UIImageControls.h"

#include "novel/novel/NovelSystem.h"
#include "novel/render/Renderer.h"

using namespace NovelRender;

// Steps the look's script context once per frame and always returns false, so an image never
// reports a click to its window.
bool CUIImage::Update(float, float, std::uint32_t) {
    context_.Update();
    return false;
}

// The sprite is built before the look starts; when SetupSprite fails, the look is never started.
bool CUIImage::Setup(asIScriptContext* context, std::int32_t lookId) {
    if (!SetupSprite(context)) return false;
    context_.Start(lookId);
    return true;
}

// The sheet number is cast to unsigned before the lookup, so a negative sheet such as -1 is asked
// for as 0xFFFFFFFF.
RenderSource::CPartsTexture* UIRenderSourceImage::Source(std::int32_t sheet) {
    return CNovelSystem::GetInstance()->GetRenderSources().partsTextures.GetSource(static_cast<std::uint32_t>(sheet));
}

// A source that has no parts yet is no fault: the scenario loads it when it needs it, and the part shows
// from then on.
std::string UIRenderSourceImage::MissingPart(const ResourceList&, std::int32_t sheet, std::int32_t pattern) const {
    // The resource list is ignored: the parts come from the scene's render source. A source with 3
    // parts gives "no part 5 in ... (it has 3)" for pattern 5, and the same for pattern -2, since
    // a negative pattern fails the range test.
    const RenderSource::CPartsTexture* source = Source(sheet);
    if (!source) return Unmade(std::string(kPartsSource) + " " + std::to_string(sheet));
    // The pattern is tested only once the source has parts. A count of 0 accepts any pattern,
    // including a negative one.
    if (source->parts.Count() == 0 || (pattern >= 0 && static_cast<std::uint32_t>(pattern) < source->parts.Count()))
        return {};
    return "no part " + std::to_string(pattern) + " in " + kPartsSource + " " + std::to_string(sheet) + " (it has " +
           std::to_string(source->parts.Count()) + ")";
}

// Makes the same checks as MissingPart. A negative pattern, an absent source or a pattern at or
// past the part count draws nothing and logs nothing, so a source that is not loaded yet simply
// stays blank.
void UIRenderSourceImage::Render(const float windowPosition[3], const ResourceList&) {
    if (info_.pattern < 0) return;
    RenderSource::CPartsTexture* source = Source(info_.sheet);
    if (!source || static_cast<std::uint32_t>(info_.pattern) >= source->parts.Count()) return;
    const float none[3] = {0, 0, 0};
    sprite_.DrawPart(DrawPosition(windowPosition, none), info_, source->texture,
                     source->parts.GetPart(static_cast<std::uint32_t>(info_.pattern)), layer_);
}

// ---- polygon ----

namespace {
// Two triangles over the corners that Setup lays out (0 top-left, 1 top-right, 2 bottom-left, 3
// bottom-right): (0,1,2) and (2,1,3).
const WORD kQuadIndices[6] = {0, 1, 2, 2, 1, 3};
}

// Like the image, it only steps its look and never reports a click.
bool CUIPolygon::Update(float, float, std::uint32_t) {
    context_.Update();
    return false;
}

// Clearing setUp_ makes Render skip until a later Setup succeeds. The destructor calls this too.
void CUIPolygon::ReleaseResources() {
    GetRenderObjectManager().Release(object_);
    setUp_ = false;
}

// The context and render info are wired up first. Any earlier render object is released before a
// new one is made, so calling Setup again does not hold two. If creation fails, the method returns
// false before the look starts and setUp_ stays false.
bool CUIPolygon::Setup(asIScriptContext* context, std::int32_t lookId, float x, float y, float w, float h) {
    context_.SetContext(context);
    context_.SetRenderInfo(&info_);
    SetRenderInfo(&info_);
    ReleaseResources();
    RenderSystem::CBaseRenderObject* object = CreateRenderObject(&object_, 1, -1, 0);
    if (!object) return false;
    context_.Start(lookId);
    object->ResetTextureStages();
    // The corners are (x,y) and (x+w,y+h). For example, x=10, y=20, w=100, h=50 gives (10,20),
    // (110,20), (10,70), (110,70). The colour stays 0 until Render fills it in.
    vertices_[0] = {x, y, 0, 0};
    vertices_[1] = {x + w, y, 0, 0};
    vertices_[2] = {x, y + h, 0, 0};
    vertices_[3] = {x + w, y + h, 0, 0};
    auto mesh = std::make_unique<RenderSystem::CRenderMemoryMesh>();
    // The mesh is given the address of vertices_ and of the file-level index table, so the colour
    // that Render writes into vertices_ is what the mesh draws.
    mesh->vertices = vertices_;
    // XYZ plus DIFFUSE matches the Vertex layout: three floats, then a 32-bit colour.
    mesh->fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    mesh->vertexCount = 4;
    mesh->indices = kQuadIndices;
    mesh->primitiveCount = 2;
    mesh->primitiveType = D3DPT_TRIANGLELIST;
    object->SetModel(std::move(mesh));
    setUp_ = true;
    return true;
}

// Draws nothing unless Setup succeeded and the handle still resolves to a render object.
void CUIPolygon::Render(const float windowPosition[3], const ResourceList&) {
    RenderSystem::CBaseRenderObject* object = GetRenderObject(object_);
    if (!setUp_ || !object) return;
    // The half-pixel shift on x and y, which the save-data controls use too, lines texels up with
    // pixels in Direct3D 9.
    object->position = D3DXVECTOR3(info_.offset[0] + windowPosition[0] - 0.5f,
                                   info_.offset[1] + windowPosition[1] - 0.5f, info_.offset[2] + windowPosition[2]);
    object->scale = D3DXVECTOR3(info_.scale[0], info_.scale[1], info_.scale[2]);
    object->rotation = info_.rotation;
    // A channel is the colour times 255 truncated to an integer, of which the word keeps the low byte; a
    // script's colour with no integer there (not a number, infinite, past the int range) gives 0.
    const auto channel = [this](int i) {
        const float v = info_.color[i] * 255;
        return v > -2147483648.0f && v < 2147483648.0f ? static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) : 0u;
    };
    // The word is ARGB. Colour (1, 0.5, 0, 1) gives channels 255, 127, 0, 255, so 0xFFFF7F00.
    // Alpha is not masked, but shifting by 24 keeps only its low byte: alpha 2.0 gives 510, which
    // becomes 0xFE000000.
    const std::uint32_t colour =
        channel(3) << 24 | (channel(0) & 0xFF) << 16 | (channel(1) & 0xFF) << 8 | (channel(2) & 0xFF);
    // Every vertex gets the same colour on each draw, so the rectangle is a flat fill.
    for (Vertex& v : vertices_) v.colour = colour;
    Queue(layer_, object_);
}

// ---- text ----

bool CUIText::Update(float, float, std::uint32_t) {
    // Only steps the look; a text control never reports a click.
    context_.Update();
    return false;
}

// The text renderer must set up before it is given its source and layer. On failure the context is
// already set, but the look is never started.
bool CUIText::Setup(std::uint32_t textIndex, asIScriptContext* context, std::int32_t lookId) {
    SetRenderInfo(&info_);
    textIndex_ = textIndex;
    context_.SetContext(context);
    if (!renderer_.Setup()) return false;
    renderer_.SetSource(textIndex);
    renderer_.SetRegistTable(layer_);
    context_.SetRenderInfo(&info_);
    context_.Start(lookId);
    return true;
}

// When the look hides the text, the renderer is not called at all. This method sets the renderer's
// own rendering flag to true whenever it draws and never sets it to false.
void CUIText::Render(const float windowPosition[3], const ResourceList&) {
    if (!info_.rendering) return;
    renderer_.SetRendering(true);
    // The position is the control's position plus the window's position plus the look's offset,
    // with no half-pixel shift, unlike the polygon.
    renderer_.SetPosition(position_[0] + windowPosition[0] + info_.offset[0],
                          position_[1] + windowPosition[1] + info_.offset[1],
                          position_[2] + windowPosition[2] + info_.offset[2]);
    renderer_.SetColor(info_.color[0], info_.color[1], info_.color[2], info_.color[3]);
    renderer_.SetBlendRenderState(0);
    // The layer is set here on every draw, as well as once in Setup.
    renderer_.SetRegistTable(layer_);
    renderer_.Render();
}
