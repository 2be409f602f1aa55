// The renderer manager: lists, id map, per-frame queueing and the saved record.
#include "novel/render/RendererManager.h"

#include <angelscript.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// Clears the id map together with the lists, so that no id is left naming a position whose
// renderer has been destroyed.
void CRendererManager::DeleteAll() {
    for (auto& list : lists_) list.clear();
    map_.clear();
}

BaseNovelRenderObject* CRendererManager::At(const Entry& entry) const {
    // Entries read by Load are not checked against the lists, so any kind of 8 or more, or any
    // index past its list's end (for example, index 3 in a list of 3), yields null instead of an
    // out-of-range access.
    if (entry.kind >= kKinds || entry.index >= lists_[entry.kind].size()) return nullptr;
    return lists_[entry.kind][entry.index].get();
}

void CRendererManager::UpdatePuppet() {
    // Only Create<PuppetRenderer> appends to list 6, so the cast holds for every element of that
    // list.
    for (const auto& r : lists_[6]) static_cast<PuppetRenderer*>(r.get())->UpdateMotion();
}

void CRendererManager::RenderAll() {
    // Drawing follows the hash map's iteration order rather than id order. A renderer whose id was
    // re-used by a later create stays in its list but is not drawn.
    for (const auto& [id, entry] : map_)
        if (BaseNovelRenderObject* r = At(entry)) r->Render();
}

bool CRendererManager::DrawsTextBuffer(std::uint32_t index) {
    for (const auto& [id, entry] : map_) {
        // Kind 5 is the CStringRenderer list; entries of every other kind are skipped without a
        // lookup.
        BaseNovelRenderObject* r = entry.kind == 5 ? At(entry) : nullptr;
        if (r && r->IsRendering() && r->GetSource() == index) return true;
    }
    return false;
}

IRenderer* CRendererManager::GetRenderer(std::uint32_t id) {
    if (map_.empty()) return nullptr;
    auto it = map_.find(id);
    return it == map_.end() ? nullptr : At(it->second);
}

void CRendererManager::SwapSingleTextureRenderers(std::uint32_t a, std::uint32_t b) {
    auto& list = lists_[0];
    // Out-of-range positions change nothing. The map is not touched, so an id that named position
    // a now reaches the renderer that was at b.
    if (a < list.size() && b < list.size()) std::swap(list[a], list[b]);
}

void CRendererManager::Save(RenderSource::OStream& out) {
    // Ids in ascending order, not the hash map's: the same renderers always save to the same bytes.
    std::vector<std::uint32_t> ids;
    ids.reserve(map_.size());
    for (const auto& item : map_) ids.push_back(item.first);
    std::sort(ids.begin(), ids.end());
    SaveIO::WriteU32(out, static_cast<std::uint32_t>(ids.size()));
    for (std::uint32_t id : ids) {
        const Entry& entry = map_.at(id);
        SaveIO::WriteU32(out, id);
        SaveIO::WriteU32(out, entry.kind);
        SaveIO::WriteU32(out, entry.index);
    }
    // Records follow the map in kind order, then list order. Load reads them back by position, so
    // the lists must have the same counts when loading.
    for (auto& list : lists_)
        for (const auto& r : list) r->Save(out);
}

void CRendererManager::Load(RenderSource::IStream& in, std::uint32_t version) {
    // Only the map is replaced; the lists keep their renderers. An entry naming a position that no
    // longer exists makes At return null.
    map_.clear();
    std::uint32_t n = SaveIO::ReadU32(in);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t id = SaveIO::ReadU32(in);
        std::uint32_t kind = SaveIO::ReadU32(in);
        std::uint32_t index = SaveIO::ReadU32(in);
        // When an id appears twice, the later entry wins.
        map_[id] = Entry{kind, index};
    }
    for (auto& list : lists_)
        for (const auto& r : list) r->Load(in, version);
}

void CRendererManager::RestoreAll() {
    for (auto& list : lists_)
        for (const auto& r : list) r->Restore();
}

IRenderer* CRendererManager::GetRendererForScript(std::uint32_t id) {
    IRenderer* r = GetRenderer(id);
    if (!r) {
        // The exception is raised only while a script is running; a caller with no active script
        // context just gets null.
        if (AngelScript::asIScriptContext* context = AngelScript::asGetActiveContext())
            context->SetException(NovelRender::Unmade("renderer " + std::to_string(id)).c_str());
    }
    return r;
}
