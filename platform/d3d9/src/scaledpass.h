// A frame that ends by drawing a picture scaled onto the back buffer with the bilinear filter, as the full
// screen's resolution adjuster draws the game's picture onto a back buffer the screen's size. That pass
// (the back buffer's clears and the scaled draw) runs last, and only over the back buffer's pixels that
// read a texel of the picture that differs from the texels it was last drawn from, which are kept here:
// the pass costs what changed on the screen, not every pixel that the picture's changed area could reach.
#pragma once
#include <d3d9.h>

#include <cstdint>
#include <vector>

#include "frame.h"
#include "pixelmemory.h"
#include "region.h"
#include "scale.h"

namespace d3d9 {

class ScaledPass {
public:
    // The picture that the frame's back-buffer pass scales, or null when the frame has no such pass:
    // every command that writes the back buffer clears it or draws it from the one picture, sampled
    // bilinear with clamping, with no pixel program, no depth test and no second texture; the frame
    // draws the picture first (a render target), and nothing writes it after the first of those draws.
    static Surface* PictureOf(const FrameRecord& frame, const Surface* backBuffer);
    // Whether the back buffer holds what this frame's pass would draw from the texels kept here: the
    // pass ran last on the back buffer, as the last frame's, and this frame's is the same.
    bool Follows(const FrameRecord& frame, const FrameRecord& last, const Surface& backBuffer,
                 const Surface& picture) const;
    // Whether the picture holds the texels kept here (nothing has written it since the pass last ran).
    bool Holds(const Surface& picture) const { return &picture == picture_ && picture.Version() == pictureVersion_; }
    // Compares the picture, within `area` (every texel when null), with the texels kept, keeps those
    // that differ, and adds to out the back buffer's pixels that read one of them.
    void Changes(const Surface& picture, const Region* area, Region& out);
    // Once the frame has run: remembers its pass (the picture's texels, taken whole unless Changes took
    // what changed of them, and where each of its triangles reads them), or forgets the pass when the
    // frame had none or one this cannot follow.
    void Finished(const FrameRecord& frame, const Surface* picture, const Surface& backBuffer, bool changesTaken);
    void Forget() { picture_ = nullptr; }

private:
    // Where one triangle of the pass reads the picture: its pixels, and the texels each column and
    // row of them reads.
    struct Reach {
        RECT box;
        TexelReach across, down;
    };
    bool Remember(const FrameRecord& frame, const Surface& backBuffer);

    const Surface* picture_ = nullptr;  // null when no pass is remembered
    uint64_t pictureVersion_ = 0, backBufferVersion_ = 0;
    PixelBuffer<DWORD> texels_;  // the picture's texels the back buffer was drawn from, row after row
    size_t cells_ = 0;
    std::vector<Reach> reach_;
    std::vector<RECT> bands_;  // Changes' rectangles of changed texels
    std::vector<int64_t> rows_;
};

}  // namespace d3d9
