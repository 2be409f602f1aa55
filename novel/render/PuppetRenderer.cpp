// PuppetRenderer: motion channels, drawing through the Puppet render model, and the saved record.
#include "novel/render/PuppetRenderer.h"

#include "novel/vm/SaveIO.h"
#include "puppet/RenderPuppetModel.h"

using namespace NovelRender;

bool PuppetRenderer::Setup() {
    // Element 1 and mesh -1: no shared mesh is attached, because the mesh model that
    // CreateRenderObject adds is replaced just below. A full render-object table gives null, and
    // Setup reports false.
    RenderSystem::CBaseRenderObject* object = CreateRenderObject(&object_, 1, -1, 0);
    if (!object) return false;
    object->Stage(0).SetEnabled(0);  // the model sets its own textures
    // The Puppet render model takes the place of CreateRenderObject's CRenderMesh. Render points
    // it at the source's model every frame.
    object->SetModel(std::make_unique<RenderSystem::RenderPuppetModel>());
    object->SetShader(nullptr);
    return true;
}

DXPuppetModel* PuppetRenderer::Model() {
    // SetSource casts the index to int32, so any index at or above 2^31, 0xFFFFFFFF among them,
    // counts here as no source.
    if (!sources_ || source_ < 0) return nullptr;
    RenderSource::PuppetModelSource* s = sources_->puppetModels.GetSource(static_cast<std::uint32_t>(source_));
    return s ? GetPuppetModel(s->model) : nullptr;
}

void PuppetRenderer::Render() {
    if (!IsRendering() || !sources_ || source_ < 0) return;
    RenderSource::PuppetModelSource* s = sources_->puppetModels.GetSource(static_cast<std::uint32_t>(source_));
    RenderSystem::CBaseRenderObject* object = GetBaseRenderObject();
    if (!s || !object) return;
    object->blendState = blend_;
    ApplyScaleAndRoll(*object);
    // Example: position (10.7, 20.2, 5) is drawn at (9.5, 19.5, 5).
    object->position = SnapToPixel(position_);
    // Pointed at the source every frame, so a swapped or reloaded source is drawn as it now is.
    if (auto* model = dynamic_cast<RenderSystem::RenderPuppetModel*>(object->GetModel())) model->model = s->model;
    Queue(registTable_, object_);
}

void PuppetRenderer::SetPatNo(std::uint32_t n) {
    // The motion starts on the model at once. The looped entry below is never popped, so
    // UpdateMotion starts motion n again each time queue 0 finishes.
    if (DXPuppetModel* m = Model()) m->StartMotion(0, static_cast<int>(n));
    channels_[0].enabled = true;
    channels_[0].restart = true;
    channels_[0].queue.clear();
    channels_[0].queue.push_back({n, true});
    // Channels 1 to 3 keep their entries but are skipped by UpdateMotion until BeginMotion enables
    // them again.
    for (std::uint32_t c = 1; c < kChannels; ++c) channels_[c].enabled = false;
}

void PuppetRenderer::BeginMotion(std::uint32_t c) {
    // An out-of-range channel or no source is ignored, and current_ stays as it was, so later
    // pushes still go to the earlier channel.
    if (source_ < 0 || c >= kChannels) return;
    current_ = c;
    channels_[c].enabled = true;
    channels_[c].queue.clear();
    if (DXPuppetModel* m = Model())
        if (puppet::MotionQueueManager* q = m->GetMotionQueue(static_cast<int>(c))) q->stopAllMotions();
    // Restart lets the first UpdateMotion after the pushes start the front entry without popping
    // it and without waiting for the stopped model queue.
    channels_[c].restart = true;
}

// The entry goes to the channel BeginMotion last chose (0 before any call), with no limit on queue
// length.
void PuppetRenderer::Push(std::uint32_t motion, bool loop) { channels_[current_].queue.push_back({motion, loop}); }

void PuppetRenderer::UpdateMotion() {
    if (!IsRendering()) return;
    DXPuppetModel* m = Model();
    if (!m) return;
    for (std::uint32_t c = 0; c < kChannels; ++c) {
        Channel& ch = channels_[c];
        if (!ch.enabled) continue;
        if (!m->IsQueueFinished(static_cast<int>(c)) && !ch.restart) continue;
        // A one-shot front entry that has played out goes; the next one starts.
        if (!ch.queue.empty() && !ch.queue.front().loop && !ch.restart) ch.queue.pop_front();
        // An empty channel stays idle until entries are pushed.
        if (ch.queue.empty()) continue;
        // The front entry stays queued while it plays. Example: queue [2 one-shot, 5 loop] starts
        // 2; when 2 ends it is popped and 5 starts; 5 is then restarted each time it ends, so
        // entries behind a loop never play.
        m->StartMotion(static_cast<int>(c), static_cast<int>(ch.queue.front().motion));
        ch.restart = false;
    }
    m->Update();
}

void PuppetRenderer::Save(RenderSource::OStream& out) {
    BaseNovelRenderObject::Save(out);
    // The int32 is written as its bit pattern, so -1 is stored as 0xFFFFFFFF and Load turns it
    // back into -1.
    SaveIO::WriteU32(out, static_cast<std::uint32_t>(source_));
    SaveIO::WriteU32(out, blend_);
    // For each channel: a flag byte, a u32 count, then per entry a u32 motion and a loop byte
    // (five bytes). Neither current_ nor restart is saved.
    for (const Channel& ch : channels_) {
        std::uint8_t enabled = ch.enabled ? 1 : 0;
        out.Write(&enabled, 1);
        SaveIO::WriteU32(out, static_cast<std::uint32_t>(ch.queue.size()));
        for (const Entry& e : ch.queue) {
            SaveIO::WriteU32(out, e.motion);
            std::uint8_t loop = e.loop ? 1 : 0;
            out.Write(&loop, 1);
        }
    }
}

void PuppetRenderer::Load(RenderSource::IStream& in, std::uint32_t version) {
    BaseNovelRenderObject::Load(in, version);
    source_ = static_cast<std::int32_t>(SaveIO::ReadU32(in));
    blend_ = SaveIO::ReadU32(in);
    for (Channel& ch : channels_) {
        std::uint8_t enabled = 0;
        SaveIO::ReadBytes(in, &enabled, 1);
        ch.enabled = enabled != 0;
        // Loading replaces the queue. If the length check throws, the channels read before it are
        // already replaced.
        ch.queue.clear();
        std::uint32_t n = SaveIO::ReadU32(in);
        // Every entry takes five bytes: a count beyond the data is a broken record.
        if (n > (in.GetSize() - in.GetPosition()) / 5) throw USLib::stream_error("Puppet channel too long");
        for (; n > 0; --n) {
            Entry e{SaveIO::ReadU32(in), false};
            std::uint8_t loop = 0;
            SaveIO::ReadBytes(in, &loop, 1);
            e.loop = loop != 0;
            ch.queue.push_back(e);
        }
    }
}

void PuppetRenderer::Restore() {
    BaseNovelRenderObject::Restore();
    if (source_ < 0) return;
    DXPuppetModel* m = Model();
    for (std::uint32_t c = 0; c < kChannels; ++c) {
        if (m) {
            if (puppet::MotionQueueManager* q = m->GetMotionQueue(static_cast<int>(c))) q->stopAllMotions();
        }
        // With no model, restart makes the first UpdateMotion that finds a model start each loaded
        // front entry at once. With a model, its queues are stopped and each channel goes on once
        // the model reports queue c finished.
        channels_[c].restart = m == nullptr;
    }
}
