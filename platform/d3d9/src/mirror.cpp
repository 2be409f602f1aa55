// The back buffer's rectangles held in the render-target picture: noting them, reading their rows for
// Present, and copying them into the back buffer as the skipped copy would have.
#include "mirror.h"

#include "combine.h"
#include "region.h"

namespace d3d9 {

// Only the first rectangle binds the source and sets the offset; later ones just add to the list.
// The single bind keeps the source alive until Forget unbinds it.
bool BackBufferMirror::Add(Surface* source, POINT offset, const RECT& r) {
    // One offset serves every held rectangle in SourceRow, so a rectangle from another source or
    // at another offset cannot be held alongside.
    if (source_ && (source_ != source || offset_.x != offset.x || offset_.y != offset.y)) return false;
    if (!source_) {
        source->Bind();
        source_ = source;
        offset_ = offset;
    }
    rects_.push_back(r);
    return true;
}

void BackBufferMirror::Crossing(const RECT& r, std::vector<RECT>& out) const {
    out.clear();
    // Held rectangles are kept whole, not cut to r; ForEachPart tests each row against their own
    // top and bottom.
    for (const RECT& held : rects_)
        if (!EmptyRect(Intersect(held, r))) out.push_back(held);
}

const DWORD* BackBufferMirror::SourceRow(LONG y) const {
    // Reads 4-byte cells. Example: offset (10, 5) and y = 0 gives source row 5, starting at column
    // 10.
    return reinterpret_cast<const DWORD*>(source_->Bits() + size_t(y + offset_.y) * source_->Pitch()) + offset_.x;
}

void BackBufferMirror::Restore(Surface& backBuffer, const std::vector<RECT>& redrawn) {
    Combine copy;
    copy.targetX8 = true;
    std::vector<RECT> parts, left;
    // Each held rectangle is cut by every redrawn one in turn, and the pieces left are carried to
    // the next cut.
    for (const RECT& held : rects_) {
        parts.assign(1, held);
        for (const RECT& cut : redrawn) {
            left.clear();
            for (const RECT& p : parts) Subtract(p, cut, left);
            parts.swap(left);
        }
        for (const RECT& r : parts)
            for (LONG y = r.top; y < r.bottom; ++y) {
                DWORD* out = reinterpret_cast<DWORD*>(backBuffer.Bits() + size_t(y) * backBuffer.Pitch());
                CopyRow(copy, SourceRow(y) + r.left, 0xFF000000u, out + r.left, int(r.right - r.left));
            }
    }
    // The pixels are now in the back buffer, so the source is released.
    Forget();
}

void BackBufferMirror::Forget() {
    rects_.clear();
    // The test keeps Unbind matched to the one Bind made in Add.
    if (source_) source_->Unbind();
    source_ = nullptr;
}

}  // namespace d3d9
