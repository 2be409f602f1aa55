// The novel setting script's renderer functions: each reaches the novel system's managers.
#include "novel/render/RendererSettingFunctions.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include <boost/format.hpp>

#include "engine/device/AppDeviceInfo.h"
#include "engine/render/RenderSystem.h"
#include "novel/novel/NovelSystem.h"
#include "novel/render/Renderer.h"
#include "novel/script/StoreLimits.h"

namespace {

CNovelSystem* Novel() { return CNovelSystem::GetInstance(); }

// Sizes a table of render sources by a script's count: a negative count means none; a count past the
// entries a handle table holds (each source keeps a texture, a mesh or a model) is refused with a line at
// the script's place, and the table stays as it was.
template <class Table>
void Allocate(Table& table, int n, const char* what) {
    if (WithinLimit(n, TextureManager::kSlots, std::string(what) + "s", "that table stays as it was"))
        table.Allocate(n > 0 ? static_cast<std::uint32_t>(n) : 0);
}
// A script's size in pixels, truncated to a whole number as the device takes it; none for a size that is no
// number of pixels (negative, not a number, past 32 bits).
std::optional<std::uint32_t> Pixels(float size) {
    if (size >= 0 && size < 4294967296.0f) return static_cast<std::uint32_t>(size);
    return std::nullopt;
}

const char* const kMincho = "\x82\x6c\x82\x72 \x96\xbe\x92\xa9";                  // ＭＳ 明朝
const char* const kGothic = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック

// A text buffer keeps a font and a texture of its size: with the texture table full, or past the number of
// buffers or the pixels of their textures the game holds (far more than a screen shows), none is made.
constexpr std::int64_t kTextBuffersMost = 1024;
constexpr std::int64_t kTextBufferPixelsMost = std::int64_t{1} << 26;  // 256 MB of 32-bit pixels
bool TextBufferFits(int width, int height) {
    const CStringRendererManager& buffers = Novel()->GetTextBuffers();
    const std::int64_t pixels = std::int64_t{std::max(width, 0)} * std::max(height, 0);
    return HasRoom(GetTextureManager(), kTextureTable) &&
           WithinLimit(std::int64_t{buffers.Count()} + 1, kTextBuffersMost, "text buffers", "nothing is made") &&
           WithinLimit(static_cast<std::int64_t>(buffers.Pixels()) + pixels, kTextBufferPixelsMost,
                       "pixels of text buffers", "nothing is made");
}
void AddTextBuffer(int size, int style, int width, int height, int pitch, int lineHeight, int align) {
    if (!TextBufferFits(width, height)) return;
    Novel()->GetTextBuffers().CreateStringRenderTexture(size, (style & 1) ? kMincho : kGothic, width, height, pitch,
                                                        lineHeight, align, true);
}
void AddTextBufferFont(int size, const std::string& face, int width, int height, int pitch, int lineHeight,
                       bool fixedPitch, int align) {
    if (!TextBufferFits(width, height)) return;
    Novel()->GetTextBuffers().CreateStringRenderTexture(size, face.c_str(), width, height, pitch, lineHeight, align,
                                                        fixedPitch);
}
void SetTextBufferForMessageWindow(int message, int name) {
    Novel()->SetMessageBuffers(static_cast<std::uint32_t>(message), static_cast<std::uint32_t>(name));
}
void SetRenderSourceCnt(int single, int parts, int buffers) {
    RenderSource::CRenderSourceManager& s = Novel()->GetRenderSources();
    Allocate(s.singleTextures, single, NovelRender::kPictureSource);
    Allocate(s.partsTextures, parts, NovelRender::kPartsSource);
    Allocate(s.renderBuffers, buffers, NovelRender::kRenderBuffer);
}
void SetMeshRenderSourceCount(int n) { Allocate(Novel()->GetRenderSources().meshes, n, NovelRender::kMeshSource); }
void SetPuppetRenderSourceCount(int n) {
    Allocate(Novel()->GetRenderSources().puppetModels, n, NovelRender::kPuppetSource);
}

// Render buffer i becomes a width x height target, and a new layer of the current table is drawn into
// it each frame. The buffer's new texture needs a slot of the texture table: with it full, nothing changes.
void SetRenderBuffer(std::uint32_t i, float width, float height, std::uint32_t opaque) {
    CUSAppDeviceInfo* info = CUSSingleton<CUSAppDeviceInfo>::GetInstance();
    D3DFORMAT format = opaque == 0 ? info->alphaRenderTarget.GetFormat() : info->opaqueRenderTarget.GetFormat();
    RenderSource::CRenderBuffer* buffer = Novel()->GetRenderSources().renderBuffers.GetSource(i);
    RenderObjectTable* table = RenderObjectTable::GetCurrent();
    if (!buffer || !table) return;
    const std::optional<std::uint32_t> w = Pixels(width), h = Pixels(height);
    if (!w || !h) {
        LogScriptCallFault((boost::format("render buffer %1% cannot be %2% x %3% pixels") % i % width % height).str());
        return;
    }
    if (!HasRoom(GetTextureManager(), kTextureTable)) return;
    buffer->Create(format, *w, *h);
    const std::uint32_t layer = table->LayerCount();
    table->AddLayer(16);
    table->ReserveQueue();
    Novel()->AddRenderBufferPass(layer, i);
}

// A renderer that could not be made (its set-up told why) gets nothing.
template <class Create>
void WithSources(Create create) {
    if (IRenderer* made = create()) made->SetRenderSourceManager(&Novel()->GetRenderSources());
}
void AddSingleTextureRenderer(std::uint32_t id) {
    WithSources([id] { return Novel()->GetRenderers().CreateSingleTextureRenderer(id); });
}
void AddAlphaFadeTextureRenderer(std::uint32_t id) {
    WithSources([id] { return Novel()->GetRenderers().CreateAlphaFadeRenderer(id); });
}
void AddPartTextureRenderer(std::uint32_t id) {
    WithSources([id] { return Novel()->GetRenderers().CreateTexturePartRenderer(id); });
}
void AddRenderingBufferRenderer(std::uint32_t id) {
    WithSources([id] { return Novel()->GetRenderers().CreateRenderBufferRenderer(id); });
}
void AddMeshRenderer(std::uint32_t id) {
    WithSources([id] { return Novel()->GetRenderers().CreateMeshRenderer(id); });
}
void AddPuppetModelRenderer(std::uint32_t id) {
    WithSources([id] { return Novel()->GetRenderers().CreatePuppetRenderer(id); });
}
void AddPolygonRenderer(std::uint32_t id) { Novel()->GetRenderers().CreateAtmosphericPolygonRenderer(id); }
void AddTextRenderer(std::uint32_t id) { Novel()->GetRenderers().CreateStringRenderer(id); }

}  // namespace

bool RegisterRendererSettingFunctions(asIScriptEngine* engine) {
    return RegisterScriptFunctions(
        engine, {
                    {"void AddTextBuffer(int,int,int,int,int,int,int)", asFUNCTION(AddTextBuffer)},
                    {"void AddTextBufferFont(int,string &in,int,int,int,int,bool,int)", asFUNCTION(AddTextBufferFont)},
                    {"void SetTextBufferForMessageWindow(int,int)", asFUNCTION(SetTextBufferForMessageWindow)},
                    {"void SetRenderSourceCnt(int,int,int)", asFUNCTION(SetRenderSourceCnt)},
                    {"void SetMeshRenderSourceCount(int)", asFUNCTION(SetMeshRenderSourceCount)},
                    {"void SetPuppetRenderSourceCount(int)", asFUNCTION(SetPuppetRenderSourceCount)},
                    {"void SetRenderBuffer(uint32,float,float,uint32)", asFUNCTION(SetRenderBuffer)},
                    {"void AddSingleTextureRenderer(uint32)", asFUNCTION(AddSingleTextureRenderer)},
                    {"void AddAlphaFadeTextureRenderer(uint32)", asFUNCTION(AddAlphaFadeTextureRenderer)},
                    {"void AddPartTextureRenderer(uint32)", asFUNCTION(AddPartTextureRenderer)},
                    {"void AddRenderingBufferRenderer(uint32)", asFUNCTION(AddRenderingBufferRenderer)},
                    {"void AddMeshRenderer(uint32)", asFUNCTION(AddMeshRenderer)},
                    {"void AddPuppetModelRenderer(uint32)", asFUNCTION(AddPuppetModelRenderer)},
                    {"void AddTextRenderer(uint32)", asFUNCTION(AddTextRenderer)},
                    {"void AddPolygonRenderer(uint32)", asFUNCTION(AddPolygonRenderer)},
                });
}
