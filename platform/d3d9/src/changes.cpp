// Rows compared with their kept copy, and changed rows gathered into rectangles.
#include "changes.h"

#include <emmintrin.h>

#include <algorithm>

namespace d3d9 {

// Trims equal pixels from both ends, four at a time while four remain, then one by one. With left
// 0, right 10 and the first six pixels equal, the four-pixel step passes 0..3, fails at 4..7, and
// the single steps stop at 6.
void ChangedColumns(const DWORD* from, const DWORD* kept, DWORD force, LONG& left, LONG& right) {
    const __m128i forced = _mm_set1_epi32(int(force));
    auto same = [&](LONG x) {
        const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x)), forced);
        return _mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept + x)))) ==
               0xFFFF;
    };
    while (left + 4 <= right && same(left)) left += 4;
    while (left < right && (from[left] | force) == kept[left]) ++left;
    while (right - 4 >= left && same(right - 4)) right -= 4;
    while (right > left && (from[right - 1] | force) == kept[right - 1]) --right;
}

void TakeColumns(const DWORD* __restrict from, DWORD* __restrict kept, DWORD force, LONG n) {
    for (LONG x = 0; x < n; ++x) kept[x] = from[x] | force;
}

// A row with no change ends the band, so the next changed row starts a new rectangle. Otherwise
// the band widens: row 3 at columns 2..5 and row 4 at 4..9 give {2, 3, 9, 5}.
void RowBands::Row(LONG y, LONG left, LONG right) {
    if (left >= right) {
        End();
        return;
    }
    if (!inBand_) band_ = RECT{left, y, right, y};
    band_.left = std::min(band_.left, left);
    band_.right = std::max(band_.right, right);
    band_.bottom = y + 1;
    inBand_ = true;
}

// Also called by the destructor, so a band still open is never lost.
void RowBands::End() {
    if (inBand_) out_.push_back(band_);
    inBand_ = false;
}

}  // namespace d3d9
