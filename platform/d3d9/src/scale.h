// Pictures scaled with the bilinear filter: which pixels of a scaled picture read a rectangle of its
// texels (how far a change reaches, with the margin the filter reads), and a picture scaled into the
// rows of a window by the rasteriser's own bilinear rows, so that a window's scaled picture is filtered
// as a scaled draw is.
#pragma once
#include <d3d9.h>

#include <cstdint>
#include <vector>

#include "fastpath.h"

namespace d3d9 {

// Along one axis of a scaled picture, the texels each pixel reads: the texel at or before its position
// and, where the position lies past that texel's centre, the next one, both clamped into the texture as
// the bilinear samples with clamping read them. Neither goes back as the pixel goes on.
class TexelReach {
public:
    // Pixels first .. first + n - 1 at texel positions `positions` (in 1/256 texels, half a texel less,
    // as the bilinear samples take them) in a texture `size` texels long.
    void Set(LONG first, const int64_t* positions, LONG n, int size);
    // The pixels [from, to) that read one of texels [a, b); from == to when none does.
    void Pixels(LONG a, LONG b, LONG& from, LONG& to) const;
    bool operator==(const TexelReach& other) const = default;

private:
    LONG first_ = 0;
    std::vector<LONG> low_, high_;  // the least and the greatest texel each pixel reads
};

// A picture scaled into an area of a window (its fit), filtered as the bilinear fast path filters.
class ScaledPicture {
public:
    // Maps a width x height picture onto the window pixels of fit: the centre of window pixel x samples
    // the picture at texel position (x - fit.left + 0.5) width / (fit's width) - 0.5, rounded to 1/256
    // texel (and y likewise). Nothing is worked out again while the three stay the same.
    void Fit(int width, int height, const RECT& fit);
    // The window pixels that read texels r of the picture.
    RECT Reach(const RECT& r) const;
    // Writes window pixels r (within the fit) of the picture, whose rows of 32-bit pixels (alpha 255)
    // lie pitch bytes apart, to `out` (pixel r.left, r.top) and the rows outPitch bytes after it.
    void Scale(const DWORD* picture, size_t pitch, const RECT& r, DWORD* out, size_t outPitch) const;

private:
    int width_ = 0, height_ = 0;
    RECT fit_{};
    ColumnTable columns_;        // the fit's columns
    std::vector<int64_t> rows_;  // the texel row position of each of the fit's rows
    TexelReach across_, down_;
};

}  // namespace d3d9
