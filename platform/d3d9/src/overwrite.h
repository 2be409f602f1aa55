// What a draw's state and texels say about the pixels it writes: whether it writes every pixel of a
// rectangle with colours that owe nothing to what its target held there (a clear of those pixels just
// before it need not run), whether it copies its texture one to one, and whether its blend changes
// nothing.
#pragma once
#include <d3d9.h>

#include <cstdint>
#include <vector>

#include "raster.h"

namespace d3d9 {

// Remembers, for the last texel boxes looked at, whether every texel in them has alpha 255: a picture
// drawn each frame from the same contents is scanned once. It holds more boxes than a frame asks about
// (the scene's pictures, a window's parts and buttons): a frame that asks about more than it holds would
// scan every picture again, a whole background among them, each time it is drawn in part.
class OpaqueTexels {
public:
    // Whether every texel of box has alpha 255, remembered for the texture's present contents unless keep
    // is false (a box asked about once, whose answer would only push out those asked about every frame).
    bool Opaque(const Surface& texture, const RECT& box, bool keep = true);
    // Whether the answer for box is remembered for the texture's present contents.
    bool Knows(const Surface& texture, const RECT& box) const;

private:
    struct Seen {
        uint64_t version;  // the texture's contents (no two contents of any surface share one)
        RECT box;
        bool opaque;
    };
    static constexpr size_t kKept = 64;
    std::vector<Seen> seen_;  // the least recently asked about first
};

// Whether the draw writes every pixel of r in its target, each with a colour that does not depend on
// the target's: it is a rectangle (two triangles) over all of r, passes its alpha and depth tests
// everywhere, and replaces the target's colour or blends over it a source whose alpha is 255 (there,
// with `within`: only the texels read in r are looked at, and the answer is not remembered).
bool Overwrites(const PixelState& state, const std::vector<ScreenVertex>& vertices, const D3DRECT& r,
                OpaqueTexels& texels, bool within = false);

// Whether the draw blends SRCALPHA over INVSRCALPHA a source whose alpha is 255 at every pixel (its
// alpha test, if any, passing at 255): it then writes what the same draw writes unblended and
// untested (Unblended), which the fast paths copy without arithmetic. With `within` (a part of the
// draw's clip), only the pixels there count: the texels they read are looked at, and the answer is not
// remembered.
bool BlendChangesNothing(const PixelState& state, const std::vector<ScreenVertex>& vertices, OpaqueTexels& texels,
                         const RECT* within = nullptr);
// The draw's state unblended and untested.
void Unblended(const PixelState& state, PixelState& unblended);
// Where BlendChangesNothing holds over the whole draw: nowhere, everywhere, or, when the texels it reads
// changed since they were last looked at (a picture drawn again each frame), to be asked part by part of
// the draw (BlendChangesNothing within each part) rather than over every texel it reads.
enum class BlendLeftOut { kNowhere, kEverywhere, kPartByPart };
BlendLeftOut WhereBlendChangesNothing(const PixelState& state, const std::vector<ScreenVertex>& vertices,
                                      OpaqueTexels& texels);

// Whether the draw, over all of r, writes each pixel (x, y) of its X8R8G8B8 target as texel
// (x + offset.x, y + offset.y) of its X8R8G8B8 texture with alpha 255, as CopyRow copies them: a
// picture drawn one to one, point-sampled, untinted. offset is set where it does.
bool CopiesTexels(const PixelState& state, const std::vector<ScreenVertex>& vertices, const RECT& r,
                  OpaqueTexels& texels, POINT& offset);

}  // namespace d3d9
