// The back buffer's scaled pass: recognising it, following it from frame to frame, and finding the back
// buffer's pixels that read the picture's changed texels.
#include "scaledpass.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include "changes.h"
#include "fastpath.h"
#include "triangle.h"

namespace d3d9 {

namespace {
// Texels as the pass reads them: an X8R8G8B8 picture's alpha reads as 255.
DWORD ForceOf(const Surface& picture) { return picture.Desc().Format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u; }
}  // namespace

Surface* ScaledPass::PictureOf(const FrameRecord& frame, const Surface* backBuffer) {
    Surface* picture = nullptr;
    bool drawn = false;  // the picture was drawn in the frame before the pass read it
    std::span<const Command> commands = frame.Commands();
    auto writes = [&](const Command& c, const Surface* s) { return (c.isClear ? c.clear.target : c.state->target) == s; };
    for (size_t i = 0; i < commands.size(); ++i) {
        const Command& c = commands[i];
        if (!writes(c, backBuffer)) {
            if (picture && writes(c, picture)) return nullptr;
            continue;
        }
        if (c.isClear) continue;
        const PixelState& st = *c.state;
        const FastPlan f = PlanFast(st);
        if (f.kind != FastKind::kBilinear || !f.aligned || f.depthTest || !f.tex || f.tex == backBuffer) return nullptr;
        for (uint32_t s = 1; s < kSamplerCount; ++s)
            if (st.textures[s]) return nullptr;
        if (picture && f.tex != picture) return nullptr;
        if (!picture)
            drawn = std::any_of(commands.begin(), commands.begin() + long(i), [&](const Command& e) { return writes(e, f.tex); });
        picture = st.textures[0];
    }
    // A picture the frame does not draw itself (a movie's frame written into its texture) changes by other
    // means, most of it at a time: comparing it each frame would cost more than it saves.
    return drawn ? picture : nullptr;
}

bool ScaledPass::Follows(const FrameRecord& frame, const FrameRecord& last, const Surface& backBuffer,
                         const Surface& picture) const {
    if (&picture != picture_ || backBuffer.Version() != backBufferVersion_ ||
        frame.Commands().size() != last.Commands().size())
        return false;
    auto writes = [&](const Command& c) { return (c.isClear ? c.clear.target : c.state->target) == &backBuffer; };
    for (size_t i = 0; i < frame.Commands().size(); ++i) {
        const Command& now = frame.Commands()[i];
        const Command& before = last.Commands()[i];
        if ((writes(now) || writes(before)) && !SameCommand(now, before)) return false;
    }
    return true;
}

void ScaledPass::Changes(const Surface& picture, const Region* area, Region& out) {
    const DWORD force = ForceOf(picture);
    const LONG width = LONG(picture.Desc().Width), height = LONG(picture.Desc().Height);
    const RECT all{0, 0, width, height};
    bands_.clear();
    for (const RECT& look : area ? std::span<const RECT>(area->Rects()) : std::span<const RECT>(&all, 1)) {
        RowBands bands(bands_);
        for (LONG y = look.top; y < look.bottom; ++y) {
            const DWORD* from = reinterpret_cast<const DWORD*>(picture.Bits() + size_t(y) * picture.Pitch());
            DWORD* kept = texels_.get() + size_t(y) * size_t(width);
            LONG left = look.left, right = look.right;
            ChangedColumns(from, kept, force, left, right);
            if (left < right) TakeColumns(from + left, kept + left, force, right - left);
            bands.Row(y, left, right);
        }
    }
    for (const RECT& band : bands_)
        for (const Reach& r : reach_) {
            RECT pixels;
            r.across.Pixels(band.left, band.right, pixels.left, pixels.right);
            r.down.Pixels(band.top, band.bottom, pixels.top, pixels.bottom);
            out.Add(Intersect(pixels, r.box));
        }
}

void ScaledPass::Finished(const FrameRecord& frame, const Surface* picture, const Surface& backBuffer,
                          bool changesTaken) {
    if (!picture) return Forget();
    if (!changesTaken || picture != picture_) {
        picture_ = picture;
        if (!Remember(frame, backBuffer)) return Forget();
        const size_t width = picture->Desc().Width, height = picture->Desc().Height;
        if (cells_ != width * height) {
            cells_ = 0;
            texels_ = MakePixels<DWORD>(width * height);
            if (!texels_) throw std::bad_alloc();
            cells_ = width * height;
        }
        const DWORD force = ForceOf(*picture);
        for (size_t y = 0; y < height; ++y)
            TakeColumns(reinterpret_cast<const DWORD*>(picture->Bits() + y * picture->Pitch()),
                        texels_.get() + y * width, force, LONG(width));
    }
    pictureVersion_ = picture->Version();
    backBufferVersion_ = backBuffer.Version();
}

bool ScaledPass::Remember(const FrameRecord& frame, const Surface& backBuffer) {
    reach_.clear();
    for (const Command& c : frame.Commands()) {
        if (c.isClear || c.state->target != &backBuffer) continue;
        const PixelState& st = *c.state;
        const FastPlan f = PlanFast(st);
        const Usage use = UsageOf(st);
        const int w = int(f.tex->Desc().Width), h = int(f.tex->Desc().Height);
        for (size_t i = 0; i + 2 < c.vertices.size(); i += 3) {
            Triangle t;
            if (!Setup(&c.vertices[i], st.clip, use, t)) continue;
            // The texels of a column or a row are those of every pixel in it only where u runs along
            // the rows (and v down the columns), as the fast path's column tables take them.
            if (!TakesColumns(f, t)) return false;
            Reach& r = reach_.emplace_back();
            r.box = RECT{t.xmin, t.ymin, t.xmax + 1, t.ymax + 1};
            ColumnTable columns;
            MakeColumnTable(columns, t.xmin, t.xmax, f.kind, t.attr[kAttrTex + 4 * f.set], t.ymin, w,
                            st.samp[0][D3DSAMP_ADDRESSU]);
            r.across.Set(t.xmin, columns.U.data(), t.xmax - t.xmin + 1, w);
            rows_.clear();
            for (int y = t.ymin; y <= t.ymax; ++y)
                rows_.push_back(
                    BilinearRowPosition(t.attr[kAttrTex + 4 * f.set + 1], t.xmin, y, h, st.samp[0][D3DSAMP_ADDRESSV]));
            r.down.Set(t.ymin, rows_.data(), t.ymax - t.ymin + 1, h);
            // The two halves of a quad read alike: one of them serves.
            for (size_t k = 0; k + 1 < reach_.size(); ++k)
                if (std::memcmp(&reach_[k].box, &r.box, sizeof r.box) == 0 && reach_[k].across == r.across &&
                    reach_[k].down == r.down) {
                    reach_.pop_back();
                    break;
                }
        }
    }
    return true;
}

}  // namespace d3d9
