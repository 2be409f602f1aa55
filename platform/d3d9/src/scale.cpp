// The reach of texels in a scaled picture, and the window's scaled picture.
#include "scale.h"

#include <algorithm>
#include <cstring>

#include "pixelmath.h"
#include "region.h"

namespace d3d9 {

void TexelReach::Set(LONG first, const int64_t* positions, LONG n, int size) {
    first_ = first;
    low_.resize(size_t(n));
    high_.resize(size_t(n));
    for (LONG i = 0; i < n; ++i) {
        const int64_t at = FloorDiv(positions[i], kSub);
        // A position on a texel's centre gives the next texel a weight of 0: it is not read.
        const int64_t next = (positions[i] & (kSub - 1)) ? at + 1 : at;
        low_[size_t(i)] = LONG(std::clamp<int64_t>(at, 0, size - 1));
        high_[size_t(i)] = LONG(std::clamp<int64_t>(next, 0, size - 1));
    }
    // Positions worked out in floating point may step back by a rounding: each pixel is taken to read
    // from the least texel of any pixel after it to the greatest of any before it, which keeps both
    // ends in order (and takes in every pixel of a picture drawn mirrored).
    for (size_t i = 1; i < high_.size(); ++i) high_[i] = std::max(high_[i], high_[i - 1]);
    for (size_t i = low_.size(); i-- > 1;) low_[i - 1] = std::min(low_[i - 1], low_[i]);
}

void TexelReach::Pixels(LONG a, LONG b, LONG& from, LONG& to) const {
    // From the first pixel whose greatest texel is a or more to the last whose least is below b.
    const auto start = std::lower_bound(high_.begin(), high_.end(), a);
    const auto end = std::lower_bound(low_.begin() + (start - high_.begin()), low_.end(), b);
    from = first_ + LONG(start - high_.begin());
    to = a < b ? first_ + LONG(end - low_.begin()) : from;
}

void ScaledPicture::Fit(int width, int height, const RECT& fit) {
    if (width == width_ && height == height_ && std::memcmp(&fit, &fit_, sizeof fit) == 0) return;
    width_ = width;
    height_ = height;
    fit_ = fit;
    // (i + 0.5) size / length - 0.5 in 1/256 texels, rounded half up, in whole numbers.
    auto position = [](LONG i, int size, LONG length) {
        return FloorDiv((2 * int64_t(i) + 1) * size * kSub - int64_t(kSub) * length + length, 2 * int64_t(length));
    };
    const LONG w = fit.right - fit.left, h = fit.bottom - fit.top;
    columns_.xmin = fit.left;
    columns_.xmax = fit.right - 1;
    columns_.U.resize(size_t(w));
    for (LONG i = 0; i < w; ++i) columns_.U[size_t(i)] = position(i, width, w);
    BilinearColumns(columns_, width);
    rows_.resize(size_t(h));
    for (LONG i = 0; i < h; ++i) rows_[size_t(i)] = position(i, height, h);
    across_.Set(fit.left, columns_.U.data(), w, width);
    down_.Set(fit.top, rows_.data(), h, height);
}

RECT ScaledPicture::Reach(const RECT& r) const {
    RECT out;
    across_.Pixels(r.left, r.right, out.left, out.right);
    down_.Pixels(r.top, r.bottom, out.top, out.bottom);
    return EmptyRect(out) ? RECT{} : out;
}

void ScaledPicture::Scale(const DWORD* picture, size_t pitch, const RECT& r, DWORD* out, size_t outPitch) const {
    const auto* bits = reinterpret_cast<const BYTE*>(picture);
    auto* row = reinterpret_cast<BYTE*>(out);
    for (LONG y = r.top; y < r.bottom; ++y, row += outPitch) {
        const BilinearRow samples(bits, pitch, width_, height_, 0u, rows_[size_t(y - fit_.top)], columns_, r.left,
                                  r.right - 1);
        samples.Across(0, r.right - r.left, reinterpret_cast<DWORD*>(row), 0xFF000000u);
    }
}

}  // namespace d3d9
