// The device's recorded commands: Clear records one, and Flush and FinishFrame run them on the
// rasteriser, a frame that repeats the last left out and one that differs in part drawn only there.
#include "device.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <SDL.h>

#include "depth.h"
#include "raster.h"

namespace d3d9 {

Raster& Device::RasterOf() {
    if (!raster_) raster_ = std::make_unique<Raster>(rasterThreads_);
    return *raster_;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD) {
    if (lost_) return D3D_OK;
    DrawState& s = *state_;
    const D3DVIEWPORT9& vp = s.viewport;
    D3DRECT whole{LONG(vp.X), LONG(vp.Y), LONG(vp.X + vp.Width), LONG(vp.Y + vp.Height)};
    if (!rects) count = 0;
    Surface* target = (flags & D3DCLEAR_TARGET) ? s.renderTarget : nullptr;
    Surface* depth = (flags & D3DCLEAR_ZBUFFER) ? s.depth : nullptr;
    if (!target && !depth) return D3D_OK;
    ClearCommand& clear = pending_.Next(true).clear;
    clear.target = target;
    clear.depth = depth;
    clear.flags = flags;
    clear.colour = color;
    clear.z = z;
    for (DWORD i = 0; i < std::max<DWORD>(count, 1); ++i) {
        D3DRECT r = whole;
        if (count) {
            r.x1 = std::max(r.x1, rects[i].x1);
            r.y1 = std::max(r.y1, rects[i].y1);
            r.x2 = std::min(r.x2, rects[i].x2);
            r.y2 = std::min(r.y2, rects[i].y2);
        }
        clear.rects.push_back(r);
    }
    pending_.Add();
    LimitPending();
    return D3D_OK;
}

void Device::AddClearRows(const ClearCommand& clear, std::vector<RasterItem>& items,
                          std::deque<std::function<void(int)>>& tasks) {
    for (const D3DRECT& r : clear.rects) {
        // One row's bytes are made once, then copied into each row of the rectangle.
        auto fill = [&](Surface* target, auto store) {
            if (!target) return;
            LONG x2 = std::min<LONG>(r.x2, LONG(target->Desc().Width));
            LONG y2 = std::min<LONG>(r.y2, LONG(target->Desc().Height));
            if (r.x1 >= x2 || r.y1 >= y2) return;
            const UINT bpp = target->Bpp();
            BYTE cell[4] = {};
            store(*target, cell);
            // A whole surface cleared again to the value it already holds throughout stays as it is.
            DWORD value;
            std::memcpy(&value, cell, 4);
            const bool whole = CoversWhole(r, *target);
            if (whole && target->ClearedTo(value)) return;
            if (whole)
                target->MarkCleared(value);
            else
                target->Touch();
            auto line = std::make_shared<std::vector<BYTE>>(size_t(x2 - r.x1) * bpp);
            for (LONG x = 0; x < x2 - r.x1; ++x) std::memcpy(line->data() + size_t(x) * bpp, cell, bpp);
            const size_t offset = size_t(r.x1) * bpp;
            tasks.emplace_back([target, line, offset](int y) {
                std::memcpy(target->Bits() + size_t(y) * target->Pitch() + offset, line->data(), line->size());
            });
            RasterItem item;
            item.rows = &tasks.back();
            item.top = int(r.y1);
            item.bottom = int(y2) - 1;
            item.width = int(x2 - r.x1);
            items.push_back(item);
        };
        fill(clear.target, [&](Surface& t, BYTE* p) { WritePixel(t.Desc().Format, p, clear.colour); });
        // Clears store depth as draws do (a value that is not a number clears to 0, one beyond 0..1 to
        // the nearer end).
        fill(clear.depth, [&](Surface& t, BYTE* p) {
            const DepthRow cell(t, p);
            cell.Store(0, cell.Value(clear.z));
        });
    }
}

void Device::Run(const FrameRecord& frame, const std::vector<ChangedArea>* areas, RunPart part) {
    // Clears are split per surface. With changed areas, each surface is cleared and drawn only inside
    // its own region: the frame's commands cut to it (draws clipped once per rectangle they touch), and
    // commands left with nothing dropped. The rectangles do not overlap, so no pixel is drawn twice.
    // Only the part of the frame asked for runs: what it writes into the back buffer, or the rest.
    auto runs = [&](const Surface* s) {
        return part == RunPart::kWhole || (s == backBuffer_) == (part == RunPart::kBackBuffer);
    };
    using Step = RunStep;
    std::vector<Step> steps;
    std::deque<ClearCommand> cutClears;
    const Region none;
    auto areaOf = [&](const Surface* s) -> const Region& {
        for (const ChangedArea& a : *areas)
            if (a.surface == s) return a.region;
        return none;
    };
    unblendedUsed_ = 0;
    // The back buffer's pixels held elsewhere are put into it, those held in the picture but for the parts
    // this run draws again whole (a part of a frame leaves that to its caller).
    if (part == RunPart::kWhole) {
        RestoreFromWindow();
        if (areas && mirror_.Active())
            mirror_.Restore(*backBuffer_, areaOf(backBuffer_).Rects());
        else
            RestoreMirror();
    }
    for (size_t i = 0; i < frame.Commands().size(); ++i) {
        const Command& c = frame.Commands()[i];
        if (c.isClear) {
            // A surface written over before anything uses it skips the clear: the back buffer and
            // depth that a scene clears and its render target's clear then clears again, a render
            // target under an opaque background or a copy of the scene's picture.
            for (Surface* s : {c.clear.target, c.clear.depth}) {
                if (!s || !runs(s) || frame.Overwritten(i, s, opaque_)) continue;
                ClearCommand cut = c.clear;
                cut.target = s == c.clear.target ? s : nullptr;
                cut.depth = s == c.clear.target ? nullptr : s;
                if (areas) {
                    // A part written over where the surface is drawn again (by an opaque part of a
                    // picture that is not opaque throughout) skips its clear too.
                    cut.rects.clear();
                    for (const RECT& area : areaOf(s).Rects())
                        for (const D3DRECT& r : c.clear.rects) {
                            const RECT in = Intersect(RECT{r.x1, r.y1, r.x2, r.y2}, area);
                            const D3DRECT part{in.left, in.top, in.right, in.bottom};
                            if (!EmptyRect(in) && !frame.Overwritten(i, s, opaque_, &part)) cut.rects.push_back(part);
                        }
                }
                if (cut.rects.empty()) continue;
                cutClears.push_back(std::move(cut));
                steps.push_back(Step{&cutClears.back()});
            }
        } else if (!runs(c.state->target)) {
            continue;
        } else if (!areas) {
            steps.push_back(Step{nullptr, Unblend(*c.state, c.vertices), &c.vertices, c.state->clip});
        } else {
            const RECT drawn = DrawnBox(*c.state, c.vertices);
            const PixelState* state = nullptr;
            // A picture that changed since its texels were last looked at (one drawn again each frame) is
            // looked at only where each rectangle reads it, rather than wherever the draw reads it.
            BlendLeftOut leftOut = BlendLeftOut::kNowhere;
            const PixelState* unblended = nullptr;
            for (const RECT& area : areaOf(c.state->target).Rects()) {
                if (EmptyRect(Intersect(drawn, area))) continue;
                const RECT clip = Intersect(c.state->clip, area);
                if (!state) {
                    leftOut = WhereBlendChangesNothing(*c.state, c.vertices, opaque_);
                    state = leftOut == BlendLeftOut::kEverywhere ? UnblendedState(*c.state) : c.state.get();
                }
                if (leftOut == BlendLeftOut::kPartByPart && BlendChangesNothing(*c.state, c.vertices, opaque_, &clip)) {
                    if (!unblended) unblended = UnblendedState(*c.state);
                    steps.push_back(Step{nullptr, unblended, &c.vertices, clip});
                    continue;
                }
                steps.push_back(Step{nullptr, state, &c.vertices, clip});
            }
        }
    }

    if (areas) MirrorCopies(steps, areaOf(backBuffer_));

    // Commands go to the rasteriser in runs that share out rows together: a run ends where a command
    // writes other surfaces than the run's, or reads a surface the run writes.
    std::vector<RasterItem> items;
    std::deque<std::function<void(int)>> tasks;
    std::vector<const Surface*> written;
    auto finish = [&] {
        RasterOf().Run(items);
        items.clear();
        tasks.clear();
        written.clear();
    };
    auto has = [&](const Surface* s) { return std::find(written.begin(), written.end(), s) != written.end(); };
    for (const Step& c : steps) {
        if (!c.clear && !c.state) continue;  // left out
        const Surface* target = c.clear ? c.clear->target : c.state->target;
        const Surface* depth = c.clear ? c.clear->depth : c.state->depth;
        bool fits = true;
        for (const Surface* w : written) fits &= w == target || w == depth;
        if (c.state)
            for (const Surface* t : c.state->textures) fits &= !t || !has(t);
        if (!fits) finish();
        for (const Surface* s : {target, depth})
            if (s && !has(s)) written.push_back(s);
        if (c.clear) {
            AddClearRows(*c.clear, items, tasks);
            continue;
        }
        c.state->target->Touch();
        if (c.state->depth) c.state->depth->Touch();
        RasterItem item;
        item.state = c.state;
        item.vertices = c.vertices;
        item.clip = c.clip;
        items.push_back(item);
    }
    finish();
}

void Device::MirrorCopies(std::vector<RunStep>& steps, const Region& area) {
    const Surface* bb = backBuffer_;
    if (bb->Desc().Format != D3DFMT_X8R8G8B8 || bb->Pitch() % 4 != 0) return;
    bool left = false;
    for (const RECT& a : area.Rects()) {
        // The one step that writes the rectangle, which must be a draw.
        RunStep* only = nullptr;
        int writers = 0;
        for (RunStep& s : steps) {
            if (s.clear && s.clear->target == bb)
                for (const D3DRECT& r : s.clear->rects) writers += !EmptyRect(Intersect(RECT{r.x1, r.y1, r.x2, r.y2}, a));
            if (s.state && s.state->target == bb && !EmptyRect(Intersect(s.clip, a))) {
                only = &s;
                ++writers;
            }
        }
        if (writers != 1 || !only) continue;
        // The picture must still hold at Present what the draw reads: nothing after it draws into it.
        Surface* picture = only->state->textures[0];
        bool drawnAfter = false;
        for (const RunStep* s = only + 1; s != steps.data() + steps.size(); ++s)
            drawnAfter |= (s->clear && s->clear->target == picture) || (s->state && s->state->target == picture);
        POINT offset;
        if (!picture || drawnAfter || !CopiesTexels(*only->state, *only->vertices, a, opaque_, offset) ||
            !mirror_.Add(picture, offset, a))
            continue;
        only->state = nullptr;
        left = true;
    }
    if (left) backBuffer_->Touch();
}

const PixelState* Device::Unblend(const PixelState& state, const std::vector<ScreenVertex>& vertices) {
    return BlendChangesNothing(state, vertices, opaque_) ? UnblendedState(state) : &state;
}

const PixelState* Device::UnblendedState(const PixelState& state) {
    if (unblendedUsed_ == unblended_.size()) unblended_.push_back(std::make_unique<PixelState>());
    Unblended(state, *unblended_[unblendedUsed_]);
    return unblended_[unblendedUsed_++].get();
}

void Device::Flush() {
    if (pending_.Empty()) return;
    Run(pending_);
    pending_.Drop();
}

void Device::LimitPending() {
    // A caller that draws on and on without presenting or reading back must not pile up memory.
    constexpr size_t kMostPending = 4096;
    if (pending_.Commands().size() >= kMostPending) Flush();
}

void Device::FlushIfUses(const Surface* surface) {
    if (surface == backBuffer_) RestoreFromWindow();
    if (surface == backBuffer_ || surface == mirror_.Source()) RestoreMirror();
    if (pending_.Uses(surface)) Flush();
}

void Device::RestoreMirror() {
    if (mirror_.Active()) mirror_.Restore(*backBuffer_);
}

void Device::RestoreFromWindow() {
    if (EmptyRect(inWindow_)) return;
    // The window's surface lives as long as the window, until SDL is asked for a new one, which Present
    // does only after bringing these pixels in. Without the window they are lost: the next frame, which
    // then finds the back buffer changed, is drawn whole.
    if (!win32::SdlWindowOf(window_)) {
        backBuffer_->Touch();
    } else {
        const RECT& r = inWindow_;
        for (LONG y = r.top; y < r.bottom; ++y)
            std::memcpy(backBuffer_->Bits() + size_t(y) * backBuffer_->Pitch() + size_t(r.left) * 4,
                        kept_ + size_t(y) * keptPitch_ + r.left, size_t(r.right - r.left) * 4);
    }
    inWindow_ = RECT{};
}

void Device::FinishFrame(const SDL_Surface* window) {
    if (pending_.Empty()) return;
    if (!drawWhole_ && pending_.Repeats(last_)) {
        pending_.Drop();
        return;
    }
    // A frame that differs from the last in part (a character moving, text appearing) is drawn again
    // only where it differs; Present then compares only that part of the back buffer with what it showed.
    std::vector<ChangedArea> areas;
    const bool inPart = !drawWhole_ && pending_.ChangedAreas(last_, areas);
    const uint64_t before = backBuffer_->Version();
    // A picture scaled onto the back buffer (full screen) is drawn again only where its texels changed:
    // the rest of the frame runs first, then the back buffer's pass over the pixels that read them.
    Surface* picture = drawWhole_ ? nullptr : ScaledPass::PictureOf(pending_, backBuffer_);
    const bool scaledInPart = inPart && picture && scaled_.Follows(pending_, last_, *backBuffer_, *picture);
    changed_ = ChangedBackBuffer{};
    if (scaledInPart) {
        const bool held = scaled_.Holds(*picture);
        // Where the window's surface holds the frame the back buffer holds, at its size and layout, the
        // pass is drawn straight into it: Present then has nothing to take, and the back buffer's own
        // pixels there are brought in only when something else reads or draws them.
        const bool intoWindow = window && kept_ == static_cast<const DWORD*>(window->pixels) && shown_ &&
                                presentedVersion_ == before && frameWidth_ == backBuffer_->Desc().Width &&
                                frameHeight_ == backBuffer_->Desc().Height && keptPitch_ * 4 == size_t(window->pitch);
        RestoreMirror();
        if (!intoWindow) RestoreFromWindow();
        Run(pending_, &areas, RunPart::kAllButBackBuffer);
        // The picture's texels are compared where it changed in this frame, when it held the kept ones
        // before; the back buffer is drawn again only where they reach.
        if (std::none_of(areas.begin(), areas.end(), [&](const ChangedArea& a) { return a.surface == backBuffer_; }))
            areas.push_back(ChangedArea{backBuffer_, Region{}});
        const Region none;
        const Region* texels = held ? &none : nullptr;
        Region* redrawn = nullptr;
        for (ChangedArea& a : areas) {
            if (a.surface == picture && held) texels = &a.region;
            if (a.surface == backBuffer_) redrawn = &a.region;
        }
        *redrawn = Region{};
        scaled_.Changes(*picture, texels, *redrawn);
        if (intoWindow) backBuffer_->Borrow(reinterpret_cast<BYTE*>(kept_), UINT(keptPitch_ * 4));
        Run(pending_, &areas, RunPart::kBackBuffer);
        if (intoWindow) {
            backBuffer_->Return();
            for (const RECT& r : redrawn->Rects()) inWindow_ = Unite(inWindow_, r);
        }
        changed_ = ChangedBackBuffer{before, backBuffer_->Version(), redrawn->Rects(), true, intoWindow};
    } else {
        Run(pending_, inPart ? &areas : nullptr);
        if (inPart)
            for (const ChangedArea& a : areas)
                if (a.surface == backBuffer_)
                    changed_ = ChangedBackBuffer{before, backBuffer_->Version(), a.region.Rects()};
    }
    scaled_.Finished(pending_, picture, *backBuffer_, scaledInPart);
    pending_.Finished();
    last_.Drop();
    last_.Swap(pending_);
}

}  // namespace d3d9
