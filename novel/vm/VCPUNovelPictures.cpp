// The novel machine's picture opcodes: loading render sources by index, exchanging them, setting
// the state of renderers addressed by id, and the Puppet models and their motion channels. Every
// opcode fetches all its operands first, so a renderer id or source index that no script made
// consumes them, is logged, and the instruction does nothing.
#include <string>

#include "engine/device/AppDeviceInfo.h"
#include "novel/novel/NovelSystem.h"
#include "novel/vm/VCPUNovel.h"

namespace {

// Lookups into the novel system's singletons, re-fetched on every call.
RenderSource::CRenderSourceManager& Sources() { return CNovelSystem::GetInstance()->GetRenderSources(); }
IRenderer* Renderer(uint32_t id) { return CNovelSystem::GetInstance()->GetRenderers().GetRenderer(id); }
PuppetRenderer* Puppet(uint32_t id) { return CNovelSystem::GetInstance()->GetRenderers().GetPuppetRenderer(id); }
// Every texture loaded below uses the device's alpha-texture format.
D3DFORMAT AlphaFormat() { return CUSSingleton<CUSAppDeviceInfo>::GetInstance()->alphaTexture.GetFormat(); }
// π/180; for example, 90 degrees becomes about 1.5708 radians.
constexpr float kDegToRad = 0.017453292f;
using NovelRender::kMeshSource;
using NovelRender::kPartsSource;
using NovelRender::kPictureSource;
using NovelRender::kPuppetSource;
using NovelRender::kRenderBuffer;

}  // namespace

// Registers 88-93, 97-98, 113-121 and 133-141 in the same way as the constructor's table.
void CVCPUNovel::RegisterPictureOpcodes() {
    struct Entry {
        uint32_t opcode;
        void (CVCPUNovel::*handler)();
    };
    const Entry entries[] = {
        {88, &CVCPUNovel::OpLoadSingleTexture},      {89, &CVCPUNovel::OpLoadSingleTextureAt},
        {90, &CVCPUNovel::OpLoadSingleTextureParts}, {91, &CVCPUNovel::OpLoadPartsTexture},
        {92, &CVCPUNovel::OpLoadMesh},               {93, &CVCPUNovel::OpLoadXMesh},
        {97, &CVCPUNovel::OpSwapSingleTexture},      {98, &CVCPUNovel::OpSwapRenderingBuffer},
        {113, &CVCPUNovel::OpSetSource},             {114, &CVCPUNovel::OpSetRegistTable},
        {115, &CVCPUNovel::OpSetRendering},          {116, &CVCPUNovel::OpSetPosition},
        {117, &CVCPUNovel::OpSetScale},              {118, &CVCPUNovel::OpSetRoll},
        {119, &CVCPUNovel::OpSetColor},              {120, &CVCPUNovel::OpSetBlendRenderState},
        {121, &CVCPUNovel::OpSetPatNo},              {133, &CVCPUNovel::OpLoadPuppetModel},
        {134, &CVCPUNovel::OpAddTexturePuppetModel}, {135, &CVCPUNovel::OpAddMotionPuppetModel},
        {136, &CVCPUNovel::OpSetMotionPuppetModel},  {137, &CVCPUNovel::OpBeginMotionPuppet},
        {138, &CVCPUNovel::OpDisableMotionQueuePuppet}, {139, &CVCPUNovel::OpPushMotionPuppet},
        {140, &CVCPUNovel::OpPushLoopMotionPuppet},  {141, &CVCPUNovel::OpSwapPuppetModel},
    };
    for (const Entry& e : entries) RegisterOpcode(e.opcode, static_cast<Handler>(e.handler));
}

// Opcodes 113-121 and 139-140 address renderers through this lookup, which logs "renderer <id>"
// when none exists.
IRenderer* CVCPUNovel::RendererFor(uint32_t id) {
    IRenderer* r = Renderer(id);
    if (!r) LogUnmade("renderer " + std::to_string(id));
    return r;
}

// Opcodes 137 and 138 need a Puppet renderer and are logged as "Puppet renderer <id>" when the id
// has none.
PuppetRenderer* CVCPUNovel::PuppetFor(uint32_t id) {
    PuppetRenderer* r = Puppet(id);
    if (!r) LogUnmade("Puppet renderer " + std::to_string(id));
    return r;
}

void CVCPUNovel::OpLoadSingleTexture() {
    uint32_t index = cursor_.ReadInt();
    const char* image = ReadString();
    // The image path comes from operands fetched before the lookup; the texture is created in the
    // alpha format.
    if (auto* s = SourceFor(Sources().singleTextures, kPictureSource, index)) s->Create(image, AlphaFormat());
}

void CVCPUNovel::OpLoadSingleTextureAt() {
    uint32_t index = cursor_.ReadInt();
    const char* image = ReadString();
    float x = cursor_.ReadFloat();
    float y = cursor_.ReadFloat();
    // The two floats form the offset passed to Create, unlike opcode 88, which passes none.
    const RenderSource::Offset at{x, y};
    if (auto* s = SourceFor(Sources().singleTextures, kPictureSource, index)) s->Create(image, AlphaFormat(), &at);
}

void CVCPUNovel::OpLoadSingleTextureParts() {
    uint32_t index = cursor_.ReadInt();
    const char* image = ReadString();
    const char* parts = ReadString();
    // The parts string is handed to the single texture's CreateWithParts, not to the parts-texture
    // table used by opcode 91.
    if (auto* s = SourceFor(Sources().singleTextures, kPictureSource, index))
        s->CreateWithParts(image, parts, AlphaFormat());
}

void CVCPUNovel::OpLoadPartsTexture() {
    uint32_t index = cursor_.ReadInt();
    const char* image = ReadString();
    const char* parts = ReadString();
    if (auto* s = SourceFor(Sources().partsTextures, kPartsSource, index)) s->Create(image, AlphaFormat(), parts);
}

void CVCPUNovel::OpLoadMesh() {
    uint32_t index = cursor_.ReadInt();
    const char* mesh = ReadString();
    const char* texture = ReadString();
    // The mesh is loaded before its texture, both into the same mesh-source entry.
    if (auto* s = SourceFor(Sources().meshes, kMeshSource, index)) {
        s->LoadMesh(mesh);
        s->LoadTexture(texture, AlphaFormat());
    }
}

void CVCPUNovel::OpLoadXMesh() {
    uint32_t index = cursor_.ReadInt();
    const char* mesh = ReadString();
    const char* texture = ReadString();
    if (auto* s = SourceFor(Sources().meshes, kMeshSource, index)) {
        // Same as opcode 92, but the mesh is read through LoadXMesh.
        s->LoadXMesh(mesh);
        s->LoadTexture(texture, AlphaFormat());
    }
}

void CVCPUNovel::OpSwapSingleTexture() {
    uint32_t a = cursor_.ReadInt();
    uint32_t b = cursor_.ReadInt();
    auto& table = Sources().singleTextures;
    // SwapOrder runs only when both indices name sources. Because && short-circuits, a missing
    // first index is logged alone and the second is not checked.
    if (SourceFor(table, kPictureSource, a) && SourceFor(table, kPictureSource, b)) table.SwapOrder(a, b);
}

void CVCPUNovel::OpSwapRenderingBuffer() {
    uint32_t a = cursor_.ReadInt();
    uint32_t b = cursor_.ReadInt();
    auto& table = Sources().renderBuffers;
    if (SourceFor(table, kRenderBuffer, a) && SourceFor(table, kRenderBuffer, b)) table.SwapOrder(a, b);
}

// Both words are consumed before the renderer is looked up.
void CVCPUNovel::OpSetSource() {
    uint32_t id = cursor_.ReadInt();
    uint32_t source = cursor_.ReadInt();
    IRenderer* r = RendererFor(id);
    if (!r) return;
    // A source number that names nothing: the renderer keeps the source it had, or keeps the number and
    // draws nothing from it, as its kind takes a source.
    if (const std::optional<NovelRender::SourceFault> f =
            NovelRender::TrySetSource(*r, "renderer " + std::to_string(id), source))
        LogFault(f->fault, f->kept ? NovelRender::kSourceKept : kDoesNothing);
}

void CVCPUNovel::OpSetRegistTable() {
    uint32_t id = cursor_.ReadInt();
    uint32_t table = cursor_.ReadInt();
    if (IRenderer* r = RendererFor(id)) r->SetRegistTable(table);
}

void CVCPUNovel::OpSetRendering() {
    uint32_t id = cursor_.ReadInt();
    uint32_t flag = cursor_.ReadInt();
    // Only the value 1 turns drawing on; 0 or any other value turns it off.
    if (IRenderer* r = RendererFor(id)) r->SetRendering(flag == 1);
}

void CVCPUNovel::OpSetPosition() {
    uint32_t id = cursor_.ReadInt();
    float x = cursor_.ReadFloat(), y = cursor_.ReadFloat(), z = cursor_.ReadFloat();
    if (IRenderer* r = RendererFor(id)) r->SetPosition(x, y, z);
}

void CVCPUNovel::OpSetScale() {
    uint32_t id = cursor_.ReadInt();
    float x = cursor_.ReadFloat(), y = cursor_.ReadFloat(), z = cursor_.ReadFloat();
    if (IRenderer* r = RendererFor(id)) r->SetScale(x, y, z);
}

void CVCPUNovel::OpSetRoll() {
    uint32_t id = cursor_.ReadInt();
    float a = cursor_.ReadFloat(), b = cursor_.ReadFloat(), c = cursor_.ReadFloat();
    // Angles are given in degrees and passed in radians; for example, 180 becomes about 3.14159.
    if (IRenderer* r = RendererFor(id)) r->SetRoll(a * kDegToRad, b * kDegToRad, c * kDegToRad);
}

void CVCPUNovel::OpSetColor() {
    uint32_t id = cursor_.ReadInt();
    float red = cursor_.ReadFloat(), green = cursor_.ReadFloat(), blue = cursor_.ReadFloat(),
          alpha = cursor_.ReadFloat();
    if (IRenderer* r = RendererFor(id)) r->SetColor(red, green, blue, alpha);
}

void CVCPUNovel::OpSetBlendRenderState() {
    uint32_t id = cursor_.ReadInt();
    uint32_t mode = cursor_.ReadInt();
    // The two-entry table {0, 1}; a mode outside it keeps the renderer's state.
    if (mode > 1) return;
    // Because the mode is checked first, an out-of-range mode returns without looking up or
    // logging the renderer id.
    if (IRenderer* r = RendererFor(id)) r->SetBlendRenderState(mode);
}

void CVCPUNovel::OpSetPatNo() {
    uint32_t id = cursor_.ReadInt();
    uint32_t pattern = cursor_.ReadInt();
    if (IRenderer* r = RendererFor(id)) r->SetPatNo(pattern);
}

void CVCPUNovel::OpLoadPuppetModel() {
    uint32_t index = cursor_.ReadInt();
    const char* model = ReadString();
    if (auto* s = SourceFor(Sources().puppetModels, kPuppetSource, index)) s->LoadModel(model);
}

void CVCPUNovel::OpAddTexturePuppetModel() {
    uint32_t index = cursor_.ReadInt();
    const char* texture = ReadString();
    if (auto* s = SourceFor(Sources().puppetModels, kPuppetSource, index)) s->AddTexture(texture);
}

void CVCPUNovel::OpAddMotionPuppetModel() {
    uint32_t index = cursor_.ReadInt();
    const char* motion = ReadString();
    if (auto* s = SourceFor(Sources().puppetModels, kPuppetSource, index)) s->AddMotion(motion);
}

void CVCPUNovel::OpSetMotionPuppetModel() {
    uint32_t index = cursor_.ReadInt();
    uint32_t number = cursor_.ReadInt();
    const char* motion = ReadString();
    if (auto* s = SourceFor(Sources().puppetModels, kPuppetSource, index)) s->SetMotion(number, motion);
}

void CVCPUNovel::OpBeginMotionPuppet() {
    uint32_t id = cursor_.ReadInt();
    uint32_t queue = cursor_.ReadInt();
    // The queue number is passed to the Puppet renderer unchanged.
    if (PuppetRenderer* r = PuppetFor(id)) r->BeginMotion(queue);
}

void CVCPUNovel::OpDisableMotionQueuePuppet() {
    uint32_t id = cursor_.ReadInt();
    uint32_t queue = cursor_.ReadInt();
    if (PuppetRenderer* r = PuppetFor(id)) r->DisableMotionQueue(queue);
}

void CVCPUNovel::OpPushMotionPuppet() {
    uint32_t id = cursor_.ReadInt();
    uint32_t motion = cursor_.ReadInt();
    // Unlike opcodes 137 and 138, this goes through the general renderer lookup, so the fault
    // names a renderer, not a Puppet renderer.
    if (IRenderer* r = RendererFor(id)) r->PushMotion(motion);
}

void CVCPUNovel::OpPushLoopMotionPuppet() {
    uint32_t id = cursor_.ReadInt();
    uint32_t motion = cursor_.ReadInt();
    // Pushes a looping motion through the same general lookup as opcode 139.
    if (IRenderer* r = RendererFor(id)) r->PushLoopMotion(motion);
}

void CVCPUNovel::OpSwapPuppetModel() {
    uint32_t a = cursor_.ReadInt();
    uint32_t b = cursor_.ReadInt();
    auto& table = Sources().puppetModels;
    // Swaps two Puppet model entries under the same both-must-exist rule as opcodes 97 and 98.
    if (SourceFor(table, kPuppetSource, a) && SourceFor(table, kPuppetSource, b)) table.SwapOrder(a, b);
}
