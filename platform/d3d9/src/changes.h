// Where a picture differs from a kept copy of it: the changed columns of a row, compared four pixels at a
// time, the changed pixels taken into the copy, and changed rows gathered into rectangles.
#pragma once
#include <d3d9.h>

#include <vector>

namespace d3d9 {

// Narrows left..right to the columns where row `from` (each pixel ORed with force: 0xFF000000 reads
// alpha as 255) differs from row `kept`; left == right when nothing differs.
void ChangedColumns(const DWORD* from, const DWORD* kept, DWORD force, LONG& left, LONG& right);
// Copies n pixels of row `from`, each ORed with force, into `kept`.
void TakeColumns(const DWORD* __restrict from, DWORD* __restrict kept, DWORD force, LONG n);

// Rows of a rectangle looked at from top to bottom, each changed in columns left..right - 1 (none when
// left >= right), gathered into out: rows next to each other make one rectangle spanning their changed
// columns.
class RowBands {
public:
    explicit RowBands(std::vector<RECT>& out) : out_(out) {}
    ~RowBands() { End(); }
    RowBands(const RowBands&) = delete;
    RowBands& operator=(const RowBands&) = delete;
    void Row(LONG y, LONG left, LONG right);
    // Ends the rectangle being gathered (the next row starts another).
    void End();

private:
    std::vector<RECT>& out_;
    RECT band_{};
    bool inBand_ = false;
};

}  // namespace d3d9
