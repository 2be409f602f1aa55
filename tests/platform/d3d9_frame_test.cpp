// Frames drawn in part against the same frames drawn whole: seeded random scenes played for many frames
// on two devices, one following each frame from the last as the game's device does, the other drawing
// every frame whole (the test hook), compared pixel for pixel after every Present.
#include <d3d9.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ShaderAssembler.h"
#include "d3d9/testhooks.h"
#include "support/D3DDraw.h"
#include "support/picture_difference.h"
#include "support/TestDevice.h"

namespace {

constexpr UINT kWidth = 64, kHeight = 48;

// What a draw samples: three textures the scene refills (pictures that are opaque, pictures with holes,
// a glyph atlas) and two render targets drawn in the frame (a picture of the screen's size, X8R8G8B8 as
// the scene's picture is, and a small one with alpha).
enum Source { kOpaque, kHoles, kAtlas, kPicture, kSmall, kSourceCount };
constexpr int kNoSource = -1;
constexpr int kBackBuffer = -1;  // a pass's target: the back buffer, else kPicture or kSmall
struct SourceSize {
    UINT width, height;
    D3DFORMAT format;
};
constexpr SourceSize kSizes[kSourceCount] = {{16, 16, D3DFMT_A8R8G8B8},
                                             {8, 8, D3DFMT_A8R8G8B8},
                                             {32, 16, D3DFMT_A8R8G8B8},
                                             {kWidth, kHeight, D3DFMT_X8R8G8B8},
                                             {32, 32, D3DFMT_A8R8G8B8}};
// The size of a source or of a pass's target (the back buffer's is the picture's).
const SourceSize& SizeOf(int target) { return kSizes[target == kBackBuffer ? kPicture : target]; }

// Quads at screen positions (pre-transformed, some leaning back so that the texture is drawn in
// perspective), lines of text placed by a vertex program's constants as the game's text is, and a
// picture copied one to one onto the back buffer as the novel scene copies its picture.
enum Kind { kSprites, kText, kCopy };
// The shading set-ups the game uses, a second stage and a pixel program.
enum Shading { kModulate, kTextureOnly, kDiffuseOnly, kFactor, kTwoStages, kProgram, kShadingCount };

struct Quad {
    float x0, y0, x1, y1;  // the corners before turning (text: the cell's screen rectangle)
    float uv[2][4];        // each coordinate set's u0, v0, u1, v1 (text: set 0 only)
    float angle = 0.f;     // turned about its centre
    float far = 1.f;       // 1 / w of the lower corners (1: drawn flat)
    float z = 0.5f;
    DWORD colour = 0xFFFFFFFF;
};

struct Draw {
    Kind kind = kSprites;
    std::vector<Quad> quads;
    int source[2] = {kNoSource, kNoSource};
    Shading shading = kModulate;
    DWORD factor = 0xFFFFFFFF;
    bool linear = false;
    DWORD address[2] = {D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP};
    int blend = 0;  // a row of kBlends
    bool alphaTest = false;
    DWORD alphaRef = 0x80;
    bool zEnable = false, zWrite = true;
    DWORD zFunc = D3DCMP_LESSEQUAL;
    float constant[4] = {1, 1, 1, 1};  // the pixel program's c0
    bool narrow = false;               // drawn through a viewport smaller than the target
    D3DVIEWPORT9 viewport{};
};

constexpr DWORD kBlends[][2] = {{0, 0},
                                {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                                {D3DBLEND_ONE, D3DBLEND_ONE},
                                {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                                {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR}};

// A target cleared (whole, then rectangles of it to the other colour and half the depth) and drawn into.
struct Pass {
    int target = kBackBuffer;
    bool clearWhole = true;
    std::vector<D3DRECT> rects;
    DWORD colour = 0xFF000000;  // the whole clear's; the rectangles take ~colour
    float z = 1.f;
    std::vector<Draw> draws;
};

// Texels written into a source through a lock: the rectangle and its pixels row after row.
struct Fill {
    int source;
    RECT rect;
    std::vector<DWORD> texels;
};

class Random {
public:
    explicit Random(uint32_t seed) : engine_(seed) {}
    uint32_t Below(uint32_t n) { return engine_() % n; }
    bool Chance(uint32_t percent) { return Below(100) < percent; }
    float Between(float a, float b) { return a + (b - a) * float(engine_() >> 8) / float(1u << 24); }
    DWORD Word() { return engine_(); }

private:
    std::mt19937 engine_;
};

// One frame of the scene and what happens around it.
struct Frame {
    std::vector<Pass> passes;
    std::vector<Fill> fills;           // before the frame
    std::vector<Fill> midFills;        // between the last two passes (the frame's draws so far run first)
    std::vector<int> readBacks;        // sources and kBackBuffer read back after the frame
    std::vector<std::string> changes;  // what changed since the last frame, for the failure's message
};

// Texels for a source's rectangle: opaque colours, colours with alpha 0, 255 or between, or a glyph's
// coverage in alpha over white.
Fill MakeFill(Random& random, int source, RECT rect) {
    Fill f{source, rect, {}};
    const DWORD solid = random.Chance(30) ? random.Word() : 0;  // a plain colour now and then
    for (LONG i = 0; i < (rect.right - rect.left) * (rect.bottom - rect.top); ++i) {
        const DWORD c = solid ? solid : random.Word();
        const DWORD alphas[] = {0x00u, 0xFFu, c >> 24};
        switch (source) {
            case kOpaque: f.texels.push_back(c | 0xFF000000u); break;
            case kHoles: f.texels.push_back((c & 0xFFFFFF) | alphas[random.Below(3)] << 24); break;
            default: f.texels.push_back(0x00FFFFFFu | alphas[random.Below(3)] << 24); break;
        }
    }
    return f;
}

RECT RandomRect(Random& random, UINT width, UINT height) {
    const LONG x = LONG(random.Below(width)), y = LONG(random.Below(height));
    return RECT{x, y, x + 1 + LONG(random.Below(width - UINT(x))), y + 1 + LONG(random.Below(height - UINT(y)))};
}

// Places on screen: whole pixels (placed at x - 0.5, as sprites are), fractions, or a little off screen.
float Place(Random& random, float size) {
    const float whole = std::floor(random.Between(-4.f, size)) - 0.5f;
    return random.Chance(70) ? whole : whole + random.Between(0.f, 1.f);
}

Quad RandomQuad(Random& random, Kind kind, UINT width, UINT height) {
    Quad q;
    q.x0 = Place(random, float(width));
    q.y0 = Place(random, float(height));
    // Glyph-sized cells for text, anything up to the target's size for pictures.
    const float most = kind == kText ? 8.f : float(width) / 3;
    q.x1 = q.x0 + std::floor(random.Between(1.f, most));
    q.y1 = q.y0 + std::floor(random.Between(1.f, kind == kText ? 10.f : float(height) / 3));
    for (auto& uv : q.uv) {
        // A texel-sized cell of the atlas, the whole texture, or a stretch past its edges.
        const int how = int(random.Below(3));
        uv[0] = how == 1 ? 0.f : random.Between(how == 2 ? -1.f : 0.f, 0.9f);
        uv[1] = how == 1 ? 0.f : random.Between(how == 2 ? -1.f : 0.f, 0.9f);
        uv[2] = how == 1 ? 1.f : uv[0] + random.Between(0.05f, how == 2 ? 2.5f : 0.5f);
        uv[3] = how == 1 ? 1.f : uv[1] + random.Between(0.05f, how == 2 ? 2.5f : 0.5f);
    }
    if (kind == kSprites && random.Chance(15)) q.angle = random.Between(-1.f, 1.f);
    if (kind == kSprites && random.Chance(15)) q.far = random.Between(0.3f, 0.9f);
    q.z = random.Between(0.f, 1.f);
    q.colour = random.Chance(50) ? 0xFFFFFFFF : random.Word();
    return q;
}

// The sources a draw in a pass may sample: textures, and render targets drawn earlier in the frame; now
// and then one drawn later (it reads what the last frame left there).
int RandomSource(Random& random, int target) {
    if (random.Chance(40)) return int(random.Below(kPicture));
    if (target == kBackBuffer) return int(random.Below(kSourceCount));
    if (target == kPicture) return random.Chance(50) ? int(kSmall) : int(random.Below(kPicture));
    return random.Chance(3) ? int(kPicture) : int(random.Below(kPicture));
}

void RandomState(Random& random, Draw& d, int target) {
    const UINT width = SizeOf(target).width, height = SizeOf(target).height;
    d.shading = Shading(random.Below(d.kind == kText ? kDiffuseOnly + 1 : kShadingCount));
    if (d.kind == kText && d.shading == kDiffuseOnly) d.shading = kFactor;
    d.source[0] = d.kind == kText && random.Chance(70) ? int(kAtlas) : RandomSource(random, target);
    d.source[1] = RandomSource(random, target);
    d.factor = random.Word();
    d.linear = random.Chance(40);
    const DWORD modes[] = {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR};
    d.address[0] = modes[random.Below(3)];
    d.address[1] = modes[random.Below(3)];
    d.blend = int(random.Below(std::size(kBlends)));
    d.alphaTest = random.Chance(25);
    d.alphaRef = random.Below(256);
    d.zEnable = random.Chance(40);
    d.zWrite = random.Chance(70);
    const DWORD funcs[] = {D3DCMP_LESS, D3DCMP_LESSEQUAL, D3DCMP_GREATER, D3DCMP_ALWAYS};
    d.zFunc = funcs[random.Below(4)];
    for (float& c : d.constant) c = random.Between(0.f, 1.f);
    d.narrow = random.Chance(20);
    const RECT vp = RandomRect(random, width, height);
    d.viewport =
        D3DVIEWPORT9{DWORD(vp.left), DWORD(vp.top), DWORD(vp.right - vp.left), DWORD(vp.bottom - vp.top), 0.f, 1.f};
}

Draw RandomDraw(Random& random, int target) {
    const UINT width = SizeOf(target).width, height = SizeOf(target).height;
    Draw d;
    d.kind = random.Chance(35) ? kText : kSprites;
    RandomState(random, d, target);
    const UINT quads = 1 + random.Below(d.kind == kText ? 12 : 4);
    for (UINT i = 0; i < quads; ++i) d.quads.push_back(RandomQuad(random, d.kind, width, height));
    return d;
}

// The picture of the screen's size copied onto the back buffer one to one, or shifted by whole pixels.
Draw CopyDraw(Random& random) {
    Draw d;
    d.kind = kCopy;
    d.shading = kTextureOnly;
    d.source[0] = kPicture;
    Quad q;
    const float dx = random.Chance(70) ? 0.f : float(int(random.Below(5)) - 2);
    const float dy = random.Chance(70) ? 0.f : float(int(random.Below(5)) - 2);
    q.x0 = -0.5f + dx, q.y0 = -0.5f + dy, q.x1 = kWidth - 0.5f + dx, q.y1 = kHeight - 0.5f + dy;
    for (auto& uv : q.uv) uv[0] = uv[1] = 0.f, uv[2] = uv[3] = 1.f;
    d.quads.push_back(q);
    return d;
}

// Most passes start with a clear of the whole target, as the game's do; some clear only rectangles, and
// some clear rectangles again over the whole clear.
void RandomClear(Random& random, Pass& p) {
    const UINT width = SizeOf(p.target).width, height = SizeOf(p.target).height;
    p.clearWhole = !random.Chance(5);
    p.rects.clear();
    for (UINT i = 0, n = p.clearWhole && random.Chance(70) ? 0 : 1 + random.Below(3); i < n; ++i) {
        const RECT r = RandomRect(random, width, height);
        p.rects.push_back(D3DRECT{r.left, r.top, r.right, r.bottom});
    }
    p.colour = random.Word();
    p.z = random.Chance(80) ? 1.f : random.Between(0.f, 1.f);
}

// The first frame: the small target, then the picture, then the back buffer (maybe starting with a copy
// of the picture), each cleared and drawn into.
std::vector<Pass> RandomScene(Random& random) {
    std::vector<Pass> passes;
    for (int target : {int(kSmall), int(kPicture), kBackBuffer}) {
        Pass p;
        p.target = target;
        RandomClear(random, p);
        // Over a copy of the picture, few draws or none, so that much of the back buffer is the copy alone.
        const bool copy = target == kBackBuffer && random.Chance(60);
        if (copy) p.draws.push_back(CopyDraw(random));
        for (UINT i = 0, n = random.Below(3) + !copy; i < n; ++i) p.draws.push_back(RandomDraw(random, target));
        passes.push_back(std::move(p));
    }
    return passes;
}

const char* TargetName(int target) {
    switch (target) {
        case kBackBuffer: return "the back buffer";
        case kPicture: return "the picture";
        case kSmall: return "the small target";
        default: return "a texture";
    }
}

// Changes the scene a little, as frames of the game follow each other: a picture or a glyph moves by a
// pixel or far, a texture is refilled under triangles that stand still, a state changes, draws and quads
// come and go.
void Change(Random& random, Frame& f) {
    Pass& pass = f.passes[random.Below(UINT(f.passes.size()))];
    const UINT width = SizeOf(pass.target).width, height = SizeOf(pass.target).height;
    Draw* draw = pass.draws.empty() ? nullptr : &pass.draws[random.Below(UINT(pass.draws.size()))];
    Quad* quad = draw && !draw->quads.empty() ? &draw->quads[random.Below(UINT(draw->quads.size()))] : nullptr;
    std::ostringstream what;
    what << TargetName(pass.target) << ": ";
    auto shift = [&](Quad& q) {
        const int how = int(random.Below(4));
        const float dx = how == 0 ? 1.f : how == 1 ? -1.f : how == 2 ? random.Between(-0.75f, 0.75f) : 0.f;
        const float dy = how == 3 ? std::floor(random.Between(-3.f, 4.f)) : float(int(random.Below(3)) - 1);
        q.x0 += dx, q.x1 += dx, q.y0 += dy, q.y1 += dy;
    };
    switch (random.Below(12)) {
        case 0:
        case 1:
            if (!quad) return;
            shift(*quad);
            what << "a quad moves";
            break;
        case 2:
            if (!quad) return;
            {
                const Quad moved = RandomQuad(random, draw->kind, width, height);
                quad->x1 += moved.x0 - quad->x0, quad->y1 += moved.y0 - quad->y0;
                quad->x0 = moved.x0, quad->y0 = moved.y0;
            }
            what << "a quad moves far";
            break;
        case 3:
            if (!draw) return;
            for (Quad& q : draw->quads) shift(q);
            what << "a draw moves";
            break;
        case 4:
        case 5: {
            const int source = int(random.Below(kPicture));
            const SourceSize& s = kSizes[source];
            f.fills.push_back(MakeFill(
                random, source,
                random.Chance(30) ? RECT{0, 0, LONG(s.width), LONG(s.height)} : RandomRect(random, s.width, s.height)));
            what.str("");
            what << "texture " << source << " refilled";
            break;
        }
        case 6:
            if (!draw || draw->kind == kCopy) return;
            {
                // One state of the draw changes: the others are kept.
                Draw other = *draw;
                RandomState(random, other, pass.target);
                switch (random.Below(9)) {
                    case 0: draw->shading = other.shading, draw->source[0] = other.source[0]; break;
                    case 1: draw->source[1] = other.source[1]; break;
                    case 2: draw->factor = other.factor; break;
                    case 3: draw->linear = !draw->linear; break;
                    case 4: draw->address[0] = other.address[0], draw->address[1] = other.address[1]; break;
                    case 5: draw->blend = other.blend; break;
                    case 6: draw->alphaTest = other.alphaTest, draw->alphaRef = other.alphaRef; break;
                    case 7:
                        draw->zEnable = other.zEnable, draw->zWrite = other.zWrite, draw->zFunc = other.zFunc;
                        break;
                    default: std::copy(other.constant, other.constant + 4, draw->constant); break;
                }
                if (random.Chance(20)) draw->narrow = other.narrow, draw->viewport = other.viewport;
            }
            what << "a state changes";
            break;
        case 7:
            if (!quad) return;
            {
                const Quad other = RandomQuad(random, draw->kind, width, height);
                switch (random.Below(4)) {
                    case 0: quad->colour = other.colour; break;
                    case 1: std::copy(&other.uv[0][0], &other.uv[0][0] + 8, &quad->uv[0][0]); break;
                    case 2: quad->z = other.z; break;
                    default: quad->angle = other.angle, quad->far = other.far; break;
                }
            }
            what << "a quad's look changes";
            break;
        case 8:
            RandomClear(random, pass);
            what << "the clear changes";
            break;
        case 9:
            if (!draw || draw->kind == kCopy) return;
            if (random.Chance(50) || draw->quads.size() < 2)
                draw->quads.push_back(RandomQuad(random, draw->kind, width, height));
            else
                draw->quads.erase(draw->quads.begin() + random.Below(UINT(draw->quads.size())));
            what << "a quad comes or goes";
            break;
        case 10:
            if (random.Chance(50) || pass.draws.size() < 2)
                pass.draws.insert(pass.draws.begin() + random.Below(UINT(pass.draws.size() + 1)),
                                  RandomDraw(random, pass.target));
            else
                pass.draws.erase(pass.draws.begin() + random.Below(UINT(pass.draws.size())));
            what << "a draw comes or goes";
            break;
        default:
            // A line of text rewritten: its glyphs drawn into the atlas, its cells placed anew.
            if (!draw || draw->kind != kText) return;
            f.fills.push_back(
                MakeFill(random, kAtlas, RandomRect(random, kSizes[kAtlas].width, kSizes[kAtlas].height)));
            for (Quad& q : draw->quads)
                if (random.Chance(50)) q = RandomQuad(random, kText, width, height);
            what << "a line of text is rewritten";
            break;
    }
    f.changes.push_back(what.str());
}

const char* const kPixelProgram = R"(ps_2_0
dcl t0.xy
dcl t1.xy
dcl v0
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
texld r1, t1, s1
mul r0, r0, c0
mad r0.xyz, r1, v0, r0
mov oC0, r0
)";

// Text as the game draws it: cell i of a draw takes its screen rectangle (left, top, right, bottom) from
// c[8 + 2i] and its texture rectangle from c[9 + 2i]; c0..c3 hold the screen projection, c4 (1, 0, z, 0)
// and c5 the colour. A vertex is (x, y, i) with x and y 0 or 1.
const char* const kTextProgram = R"(vs_2_0
dcl_position v0
add r0.x, v0.z, v0.z
mova a0.x, r0.x
mov r1, c[a0.x + 8]
sub r2.xy, r1.zw, r1.xy
mad r2.xy, r2.xy, v0.xy, r1.xy
mov r2.z, c4.z
mov r2.w, c4.x
m4x4 oPos, r2, c0
mov r3, c[a0.x + 9]
sub r4.xy, r3.zw, r3.xy
mad oT0.xy, r4.xy, v0.xy, r3.xy
mov oT0.zw, c4.yyyx
mov oD0, c5
)";

struct PlacedVertex {
    float x, y, z, rhw;
    DWORD colour;
    float uv[2][2];
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2;

// One device playing the scene, with its sources.
class Player {
public:
    Player(bool whole, const std::vector<uint32_t>& pixelProgram, const std::vector<uint32_t>& textProgram) {
        d3d9test::SetDrawWhole(dev_.device, whole);
        for (int s = 0; s < kSourceCount; ++s) {
            const bool target = s >= kPicture;
            dev_->CreateTexture(kSizes[s].width, kSizes[s].height, 1, target ? D3DUSAGE_RENDERTARGET : 0,
                                kSizes[s].format, target ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &sources_[s], nullptr);
            sources_[s]->GetSurfaceLevel(0, &surfaces_[s]);
        }
        dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer_);
        dev_->GetDepthStencilSurface(&depth_);
        dev_->CreateDepthStencilSurface(kSizes[kSmall].width, kSizes[kSmall].height, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0,
                                        FALSE, &smallDepth_, nullptr);
        dev_->CreatePixelShader(reinterpret_cast<const DWORD*>(pixelProgram.data()), &pixelProgram_);
        dev_->CreateVertexShader(reinterpret_cast<const DWORD*>(textProgram.data()), &textProgram_);
    }
    ~Player() {
        for (IUnknown* o : surfaces_) o->Release();
        for (IUnknown* o : sources_) o->Release();
        backBuffer_->Release();
        depth_->Release();
        smallDepth_->Release();
        pixelProgram_->Release();
        textProgram_->Release();
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    bool Ready() const {
        return backBuffer_ && depth_ && smallDepth_ && pixelProgram_ && textProgram_ && sources_[kSourceCount - 1];
    }

    void Write(const Fill& f) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(sources_[f.source]->LockRect(0, &lr, &f.rect, 0), D3D_OK);
        const LONG w = f.rect.right - f.rect.left;
        for (LONG y = 0; y < f.rect.bottom - f.rect.top; ++y)
            std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, &f.texels[size_t(y * w)], size_t(w) * 4);
        sources_[f.source]->UnlockRect(0);
    }
    // Draws the frame and gives what was presented.
    std::vector<DWORD> Play(const Frame& f) {
        IDirect3DDevice9* d = dev_.device;
        for (const Fill& fill : f.fills) Write(fill);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        d->BeginScene();
        for (size_t i = 0; i < f.passes.size(); ++i) {
            if (i + 1 == f.passes.size())
                for (const Fill& fill : f.midFills) Write(fill);
            PlayPass(f.passes[i]);
        }
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        std::vector<DWORD> frame;
        UINT w = 0, h = 0;
        d3d9test::ReadPresentedFrame(d, frame, w, h);
        return frame;
    }
    std::vector<DWORD> ReadBack(int source) {
        return ReadTarget(dev_.device, source == kBackBuffer ? backBuffer_ : surfaces_[source]);
    }

private:
    void PlayPass(const Pass& p) {
        IDirect3DDevice9* d = dev_.device;
        d->SetRenderTarget(0, p.target == kBackBuffer ? backBuffer_ : surfaces_[p.target]);
        d->SetDepthStencilSurface(p.target == kSmall ? smallDepth_ : depth_);
        const DWORD flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
        if (p.clearWhole) d->Clear(0, nullptr, flags, p.colour, p.z, 0);
        if (!p.rects.empty()) d->Clear(DWORD(p.rects.size()), p.rects.data(), flags, ~p.colour, p.z / 2, 0);
        D3DVIEWPORT9 whole;
        d->GetViewport(&whole);
        for (const Draw& draw : p.draws) {
            d->SetViewport(draw.narrow ? &draw.viewport : &whole);
            SetStates(draw);
            if (draw.kind == kText)
                DrawText(draw, whole);
            else
                DrawQuads(draw);
        }
        d->SetViewport(&whole);
    }
    void SetStates(const Draw& draw) {
        IDirect3DDevice9* d = dev_.device;
        const auto* blend = kBlends[draw.blend];
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, draw.blend != 0);
        if (draw.blend) {
            d->SetRenderState(D3DRS_SRCBLEND, blend[0]);
            d->SetRenderState(D3DRS_DESTBLEND, blend[1]);
        }
        d->SetRenderState(D3DRS_ALPHATESTENABLE, draw.alphaTest);
        d->SetRenderState(D3DRS_ALPHAREF, draw.alphaRef);
        d->SetRenderState(D3DRS_ZENABLE, draw.zEnable ? D3DZB_TRUE : D3DZB_FALSE);
        d->SetRenderState(D3DRS_ZWRITEENABLE, draw.zWrite);
        d->SetRenderState(D3DRS_ZFUNC, draw.zFunc);
        d->SetRenderState(D3DRS_TEXTUREFACTOR, draw.factor);
        auto stage = [&](DWORD s, DWORD op, DWORD arg1, DWORD arg2, DWORD alphaOp) {
            d->SetTextureStageState(s, D3DTSS_COLOROP, op);
            d->SetTextureStageState(s, D3DTSS_COLORARG1, arg1);
            d->SetTextureStageState(s, D3DTSS_COLORARG2, arg2);
            d->SetTextureStageState(s, D3DTSS_ALPHAOP, alphaOp);
            d->SetTextureStageState(s, D3DTSS_ALPHAARG1, arg1);
            d->SetTextureStageState(s, D3DTSS_ALPHAARG2, arg2);
            d->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, s);
        };
        stage(1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE);
        switch (draw.shading) {
            case kModulate: stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE); break;
            case kTextureOnly: stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1); break;
            case kDiffuseOnly: stage(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2); break;
            case kFactor: stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_MODULATE); break;
            default:
                stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE);
                stage(1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG2);
                break;
        }
        const bool second = draw.shading == kTwoStages || draw.shading == kProgram;
        for (DWORD s = 0; s < 2; ++s) {
            const int source = s == 0 ? (draw.shading == kDiffuseOnly ? kNoSource : draw.source[0])
                                      : (second ? draw.source[1] : kNoSource);
            d->SetTexture(s, source == kNoSource ? nullptr : sources_[source]);
            const DWORD filter = draw.linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
            d->SetSamplerState(s, D3DSAMP_MINFILTER, filter);
            d->SetSamplerState(s, D3DSAMP_MAGFILTER, filter);
            d->SetSamplerState(s, D3DSAMP_ADDRESSU, draw.address[0]);
            d->SetSamplerState(s, D3DSAMP_ADDRESSV, draw.address[1]);
        }
        d->SetPixelShader(draw.shading == kProgram ? pixelProgram_ : nullptr);
        d->SetPixelShaderConstantF(0, draw.constant, 1);
    }
    void DrawQuads(const Draw& draw) {
        std::vector<PlacedVertex> v;
        std::vector<WORD> corners;
        for (const Quad& q : draw.quads) {
            const float cx = (q.x0 + q.x1) / 2, cy = (q.y0 + q.y1) / 2, c = std::cos(q.angle), s = std::sin(q.angle);
            for (const WORD k : {0, 1, 2, 2, 1, 3}) corners.push_back(WORD(v.size() + k));
            for (int k = 0; k < 4; ++k) {
                const float x = (k & 1 ? q.x1 : q.x0) - cx, y = (k & 2 ? q.y1 : q.y0) - cy;
                const float rhw = k & 2 ? q.far : 1.f;
                PlacedVertex p{cx + c * x - s * y, cy + s * x + c * y, q.z, rhw, q.colour, {}};
                for (int set = 0; set < 2; ++set)
                    p.uv[set][0] = q.uv[set][k & 1 ? 2 : 0], p.uv[set][1] = q.uv[set][k & 2 ? 3 : 1];
                v.push_back(p);
            }
        }
        dev_->SetVertexShader(nullptr);
        dev_->SetFVF(kScreenFvf);
        dev_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(v.size()), UINT(corners.size() / 3), corners.data(),
                                     D3DFMT_INDEX16, v.data(), sizeof(PlacedVertex));
    }
    void DrawText(const Draw& draw, const D3DVIEWPORT9& target) {
        IDirect3DDevice9* d = dev_.device;
        // The screen projection of the target, rows of m4x4.
        const float w = float(target.Width), h = float(target.Height);
        const float projection[4][4] = {{2 / w, 0, 0, -1}, {0, -2 / h, 0, 1}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        const Quad& first = draw.quads[0];
        const float fixed[4] = {1, 0, first.z, 0};
        const DWORD c = first.colour;
        const float colour[4] = {float(c >> 16 & 255) / 255, float(c >> 8 & 255) / 255, float(c & 255) / 255,
                                 float(c >> 24) / 255};
        d->SetVertexShaderConstantF(0, &projection[0][0], 4);
        d->SetVertexShaderConstantF(4, fixed, 1);
        d->SetVertexShaderConstantF(5, colour, 1);
        std::vector<float> v;
        std::vector<WORD> corners;
        for (size_t i = 0; i < draw.quads.size(); ++i) {
            const Quad& q = draw.quads[i];
            const float cell[2][4] = {{q.x0, q.y0, q.x1, q.y1}, {q.uv[0][0], q.uv[0][1], q.uv[0][2], q.uv[0][3]}};
            d->SetVertexShaderConstantF(UINT(8 + 2 * i), &cell[0][0], 2);
            for (const WORD k : {0, 1, 2, 2, 1, 3}) corners.push_back(WORD(4 * i + k));
            for (int k = 0; k < 4; ++k) v.insert(v.end(), {float(k & 1), float(k >> 1), float(i)});
        }
        d->SetVertexShader(textProgram_);
        d->SetFVF(D3DFVF_XYZ);
        d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(v.size() / 3), UINT(corners.size() / 3), corners.data(),
                                  D3DFMT_INDEX16, v.data(), 3 * sizeof(float));
        d->SetVertexShader(nullptr);
    }

    TestDevice dev_{kWidth, kHeight};
    std::array<IDirect3DTexture9*, kSourceCount> sources_{};
    std::array<IDirect3DSurface9*, kSourceCount> surfaces_{};
    IDirect3DSurface9* backBuffer_ = nullptr;
    IDirect3DSurface9* depth_ = nullptr;       // the back buffer's, which the picture's pass shares
    IDirect3DSurface9* smallDepth_ = nullptr;  // the small target's
    IDirect3DPixelShader9* pixelProgram_ = nullptr;
    IDirect3DVertexShader9* textProgram_ = nullptr;
};

std::string Difference(const std::vector<DWORD>& inPart, const std::vector<DWORD>& whole, UINT width) {
    return PictureDifference(inPart, whole, width, "drawn in part", "drawn whole");
}

// Plays a seed's scene on the two devices, frame after frame; gives where the first frame that differs
// does, and what changed before it, or nothing when every frame is the same.
std::string PlaySeed(uint32_t seed, int frames, const std::vector<uint32_t>& pixelProgram,
                     const std::vector<uint32_t>& textProgram) {
    Random random(seed);
    Player inPart(false, pixelProgram, textProgram), whole(true, pixelProgram, textProgram);
    if (!inPart.Ready() || !whole.Ready()) return "no device";
    Frame frame;
    frame.passes = RandomScene(random);
    for (int s = 0; s < kPicture; ++s)
        frame.fills.push_back(MakeFill(random, s, RECT{0, 0, LONG(kSizes[s].width), LONG(kSizes[s].height)}));
    for (int k = 0; k < frames; ++k) {
        if (k > 0) {
            frame.fills.clear();
            frame.midFills.clear();
            frame.readBacks.clear();
            frame.changes.clear();
            // Now and then a frame repeats the last.
            for (UINT i = 0, n = random.Chance(10) ? 0 : 1 + random.Below(3); i < n; ++i) Change(random, frame);
            if (random.Chance(5)) {
                const int source = int(random.Below(kPicture));
                const SourceSize& size = kSizes[source];
                frame.midFills.push_back(MakeFill(random, source, RandomRect(random, size.width, size.height)));
                frame.changes.push_back("texture " + std::to_string(source) +
                                        " refilled before the back buffer's pass");
            }
            if (random.Chance(10)) {
                const int targets[] = {kBackBuffer, kPicture, kSmall};
                frame.readBacks.push_back(targets[random.Below(3)]);
            }
        }
        std::string where = Difference(inPart.Play(frame), whole.Play(frame), kWidth);
        for (int target : frame.readBacks) {
            if (!where.empty()) break;
            where = Difference(inPart.ReadBack(target), whole.ReadBack(target), SizeOf(target).width);
            if (!where.empty()) where = std::string(TargetName(target)) + " read back: " + where;
        }
        if (where.empty()) continue;
        std::ostringstream out;
        out << "seed " << seed << ", frame " << k << ": " << where << "; after:";
        for (const std::string& c : frame.changes) out << "\n  " << c;
        return out.str();
    }
    return {};
}

// Every frame of many seeded scenes, drawn in part on one device and whole on another, is the same to
// the last pixel; so is every render target read back after a frame.
TEST(FramesDrawnInPart, EqualTheSameFramesDrawnWhole) {
    std::vector<uint32_t> pixelProgram, textProgram;
    std::string error;
    ASSERT_TRUE(shaderasm::Assemble(kPixelProgram, pixelProgram, error)) << error;
    ASSERT_TRUE(shaderasm::Assemble(kTextProgram, textProgram, error)) << error;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        const std::string first = PlaySeed(seed, 60, pixelProgram, textProgram);
        EXPECT_TRUE(first.empty()) << first;
    }
}

}  // namespace
