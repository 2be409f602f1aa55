// Frames scaled in part against the same frames scaled whole, both ways a game is shown full screen: its
// picture drawn off screen and then scaled onto a back buffer the screen's size (as the resolution
// adjuster draws it), and its frame scaled by Present into a window the window manager sized. Seeded
// random pictures change from frame to frame (single pixels, areas at the edges, areas that touch, the
// whole picture, small sprites moving) at screen sizes that change between frames, on two devices: one
// following each frame from the last, the other drawing and scaling every frame whole (the test hook).
// What reaches the two windows' surfaces is compared pixel for pixel after every Present.
#include <SDL.h>
#include <d3d9.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3d9/testhooks.h"
#include "support/D3DDraw.h"
#include "support/picture_difference.h"
#include "support/TestDevice.h"
#include "support/Windows.h"

namespace {

constexpr UINT kWidth = 64, kHeight = 48;  // the game's picture

// Screen sizes: larger with one side limiting and then the other, odd sizes, one column over the
// picture's, smaller than the picture on both sides and on one.
constexpr SIZE kScreens[] = {{100, 61}, {64, 97}, {203, 152}, {65, 48}, {37, 29}, {48, 64}, {131, 131}};

enum class Way { kAdjuster, kWindowManager };

class Random {
public:
    explicit Random(uint32_t seed) : engine_(seed) {}
    int Below(int n) { return int(engine_() % uint32_t(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    DWORD Word() { return engine_(); }

private:
    std::mt19937 engine_;
};

struct Sprite {
    float x, y;  // top-left corner on the picture, in pixels
    int size;
};

// The picture as the game draws it: a background picture (kept here, opaque), small sprites over it, and
// a veil of translucent colour over a band of it (the picture's alpha falls below 255 there, as under the
// demo's message window). A fade drawn over the whole screen now and then changes the back buffer's pass.
struct Scene {
    std::vector<DWORD> background = std::vector<DWORD>(kWidth * kHeight);
    std::vector<RECT> written;  // the background's rectangles written since the last frame
    std::vector<Sprite> sprites;
    RECT veil{8, 36, LONG(kWidth) - 8, LONG(kHeight)};
    bool fade = false;
    std::vector<std::string> changes;  // for a failure's message
};

void Fill(Random& random, Scene& scene, const RECT& r) {
    const DWORD solid = random.Chance(40) ? random.Word() | 0xFF000000u : 0;
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x)
            scene.background[size_t(y) * kWidth + size_t(x)] = solid ? solid : random.Word() | 0xFF000000u;
    scene.written.push_back(r);
}

RECT RandomRect(Random& random) {
    const LONG x = random.Below(kWidth), y = random.Below(kHeight);
    return RECT{x, y, x + 1 + random.Below(int(kWidth) - x), y + 1 + random.Below(int(kHeight) - y)};
}

// Changes the scene as frames of a game follow each other.
void Change(Random& random, Scene& scene) {
    std::ostringstream what;
    switch (random.Below(8)) {
        case 0: {
            const LONG x = random.Below(kWidth), y = random.Below(kHeight);
            Fill(random, scene, RECT{x, y, x + 1, y + 1});
            what << "pixel " << x << "," << y;
            break;
        }
        case 1: {
            // A strip along one edge, or a corner.
            RECT r = RandomRect(random);
            const int edge = random.Below(4);
            if (edge == 0) r.left = 0;
            if (edge == 1) r.top = 0;
            if (edge == 2) r.right = kWidth;
            if (edge == 3) r.bottom = kHeight;
            if (random.Chance(30)) r.left = 0, r.top = 0;
            Fill(random, scene, r);
            what << "edge area " << r.left << "," << r.top << "-" << r.right << "," << r.bottom;
            break;
        }
        case 2: {
            // Two areas side by side or one above the other, sharing an edge.
            const RECT a = RandomRect(random);
            RECT b = a;
            if (random.Chance(50) && a.right < LONG(kWidth))
                b.left = a.right, b.right = std::min<LONG>(kWidth, a.right + 1 + random.Below(8));
            else if (a.bottom < LONG(kHeight))
                b.top = a.bottom, b.bottom = std::min<LONG>(kHeight, a.bottom + 1 + random.Below(8));
            Fill(random, scene, a);
            Fill(random, scene, b);
            what << "touching areas";
            break;
        }
        case 3:
            Fill(random, scene, RECT{0, 0, LONG(kWidth), LONG(kHeight)});
            what << "whole picture";
            break;
        case 4:
        case 5: {
            if (scene.sprites.empty()) return;
            Sprite& s = scene.sprites[size_t(random.Below(int(scene.sprites.size())))];
            if (random.Chance(70))
                s.x += float(random.Below(3) - 1), s.y += float(random.Below(5) - 2);
            else
                s.x = float(random.Below(kWidth + 4) - 4), s.y = float(random.Below(kHeight + 4) - 4);
            what << "sprite moves to " << s.x << "," << s.y;
            break;
        }
        case 6:
            scene.veil = RandomRect(random);
            what << "veil over " << scene.veil.left << "," << scene.veil.top << "-" << scene.veil.right << ","
                 << scene.veil.bottom;
            break;
        default:
            Fill(random, scene, RandomRect(random));
            what << "area";
            break;
    }
    scene.changes.push_back(what.str());
}

struct ScreenVertex {
    float x, y, z, rhw;
    DWORD colour;
    float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

void DrawRect(IDirect3DDevice9* d, float x0, float y0, float x1, float y1, DWORD colour) {
    const ScreenVertex v[4] = {{x0, y0, 0, 1, colour, 0, 0},
                               {x1, y0, 0, 1, colour, 1, 0},
                               {x0, y1, 0, 1, colour, 0, 1},
                               {x1, y1, 0, 1, colour, 1, 1}};
    const WORD corners[6] = {0, 1, 2, 2, 1, 3};
    d->SetFVF(kScreenFvf);
    d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, corners, D3DFMT_INDEX16, v, sizeof(ScreenVertex));
}

void SetBlend(IDirect3DDevice9* d, bool blend) {
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

// The texture stage's colour: the texture alone, or the vertex colour alone (no texture).
void SetStage(IDirect3DDevice9* d, IDirect3DBaseTexture9* texture, DWORD filter) {
    const DWORD arg = texture ? D3DTA_TEXTURE : D3DTA_DIFFUSE;
    d->SetTexture(0, texture);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, arg);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, arg);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}

// One device showing the scene full screen one way, in a window of its own.
class Player {
public:
    Player(Way way, bool whole, const char* name, SIZE screen)
        : way_(way),
          window_(name, int(kWidth), int(kHeight), DefWindowProcA, WS_POPUP | WS_CAPTION),
          device_(kWidth, kHeight, D3DFMT_X8R8G8B8, false, window_.Handle()) {
        ShowWindow(window_.Handle(), SW_SHOW);
        if (!device_.device) return;
        d3d9test::SetDrawWhole(device_.device, whole);
        IDirect3DDevice9* d = device_.device;
        d->CreateTexture(kWidth, kHeight, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &background_, nullptr);
        // A round sprite: opaque inside, transparent at its corners, half seen at its edge.
        std::vector<DWORD> sprite(16, 0xFFE0C020u);
        for (int i : {0, 3, 12, 15}) sprite[size_t(i)] = 0x00000000u;
        for (int i : {1, 4, 7, 13}) sprite[size_t(i)] = 0x80E0C020u;
        d->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &sprite_, nullptr);
        Write(sprite_, sprite, 4, RECT{0, 0, 4, 4});
        Resize(screen);
    }
    ~Player() {
        if (picture_) picture_->Release();
        if (sprite_) sprite_->Release();
        if (background_) background_->Release();
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    bool Ready() const { return background_ && sprite_ && (way_ == Way::kWindowManager || picture_); }

    // Shows the game on a screen of that size: the window manager's full screen sizes the window; for the
    // adjuster the device is reset to a back buffer of that size (its render target made again), in a
    // window of that size whose surface holds the frame as a full-screen window at a display mode of
    // that size does (the dummy video driver's full-screen windows keep its one mode's size).
    void Resize(SIZE screen) {
        HWND hwnd = window_.Handle();
        if (way_ == Way::kWindowManager) {
            SDL_SetWindowSize(win32::SdlWindowOf(hwnd), screen.cx, screen.cy);
            win32::PumpEvents();
            return;
        }
        if (picture_) picture_->Release();
        picture_ = nullptr;
        D3DPRESENT_PARAMETERS params = device_.params;
        params.BackBufferWidth = UINT(screen.cx);
        params.BackBufferHeight = UINT(screen.cy);
        if (device_->Reset(&params) != D3D_OK) return;
        SetWindowPos(hwnd, nullptr, 0, 0, screen.cx, screen.cy, SWP_NOMOVE | SWP_NOZORDER);
        win32::PumpEvents();
        device_->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &picture_,
                               nullptr);
        screen_ = screen;
    }

    // Draws and presents the scene's frame; gives what the window's surface holds.
    std::vector<DWORD> Play(const Scene& scene) {
        IDirect3DDevice9* d = device_.device;
        for (const RECT& r : scene.written) Write(background_, scene.background, kWidth, r);
        IDirect3DSurface9* backBuffer = nullptr;
        d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
        d->SetRenderTarget(0, backBuffer);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
        d->BeginScene();
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        d->SetRenderState(D3DRS_ALPHAREF, 0);
        if (way_ == Way::kWindowManager) {
            DrawPicture(scene);
        } else {
            // The picture off screen, then scaled onto the back buffer by one factor, centred, with bars.
            IDirect3DSurface9* target = nullptr;
            picture_->GetSurfaceLevel(0, &target);
            d->SetRenderTarget(0, target);
            d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
            DrawPicture(scene);
            d->SetRenderTarget(0, backBuffer);
            target->Release();
            const float scale = std::min(float(screen_.cx) / kWidth, float(screen_.cy) / kHeight);
            const float w = kWidth * scale, h = kHeight * scale;
            const float left = (float(screen_.cx) - w) * 0.5f, top = (float(screen_.cy) - h) * 0.5f;
            SetBlend(d, true);
            d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
            SetStage(d, picture_, D3DTEXF_LINEAR);
            DrawRect(d, left - 0.5f, top - 0.5f, left + w - 0.5f, top + h - 0.5f, 0xFFFFFFFF);
        }
        if (scene.fade) {
            SetBlend(d, true);
            SetStage(d, nullptr, D3DTEXF_POINT);
            DrawRect(d, -0.5f, -0.5f, 4096.f, 4096.f, 0x60000000);
        }
        backBuffer->Release();
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        return Shown();
    }

    // The back buffer as a read of it finds it (alpha 255).
    std::vector<DWORD> BackBuffer() const {
        std::vector<DWORD> pixels = ReadTarget(device_.device);
        for (DWORD& p : pixels) p |= 0xFF000000u;
        return pixels;
    }
    // The window's surface as X8R8G8B8 words (alpha 255), row after row.
    std::vector<DWORD> Shown() const {
        SDL_Surface* s = SDL_GetWindowSurface(win32::SdlWindowOf(window_.Handle()));
        if (!s) return {};
        std::vector<DWORD> shown(size_t(s->w) * size_t(s->h));
        SDL_ConvertPixels(s->w, s->h, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_ARGB8888, shown.data(),
                          s->w * 4);
        for (DWORD& p : shown) p |= 0xFF000000u;
        return shown;
    }
    // How many of the screen's pixels the last Present sent or drew again, against the whole screen's.
    int64_t Sent() const {
        int64_t n = 0;
        std::vector<RECT> rects = d3d9test::SentRects(device_.device);
        if (way_ == Way::kAdjuster && !d3d9test::RedrawnRects(device_.device, rects)) return ScreenPixels();
        for (const RECT& r : rects) n += int64_t(r.right - r.left) * (r.bottom - r.top);
        return n;
    }
    int64_t ScreenPixels() const {
        SDL_Surface* s = SDL_GetWindowSurface(win32::SdlWindowOf(window_.Handle()));
        return s ? int64_t(s->w) * s->h : 0;
    }

private:
    static void Write(IDirect3DTexture9* texture, const std::vector<DWORD>& pixels, UINT width, const RECT& r) {
        D3DLOCKED_RECT lr;
        if (texture->LockRect(0, &lr, &r, 0) != D3D_OK) return;
        for (LONG y = r.top; y < r.bottom; ++y)
            std::memcpy(static_cast<BYTE*>(lr.pBits) + (y - r.top) * lr.Pitch,
                        &pixels[size_t(y) * width + size_t(r.left)], size_t(r.right - r.left) * 4);
        texture->UnlockRect(0);
    }
    // The background one texel to a pixel, the sprites blended over it, the veil over a band.
    void DrawPicture(const Scene& scene) {
        IDirect3DDevice9* d = device_.device;
        SetBlend(d, false);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        SetStage(d, background_, D3DTEXF_POINT);
        DrawRect(d, -0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f, 0xFFFFFFFF);
        SetBlend(d, true);
        SetStage(d, sprite_, D3DTEXF_POINT);
        for (const Sprite& s : scene.sprites)
            DrawRect(d, s.x - 0.5f, s.y - 0.5f, s.x + float(s.size) - 0.5f, s.y + float(s.size) - 0.5f, 0xFFFFFFFF);
        SetStage(d, nullptr, D3DTEXF_POINT);
        DrawRect(d, float(scene.veil.left) - 0.5f, float(scene.veil.top) - 0.5f, float(scene.veil.right) - 0.5f,
                 float(scene.veil.bottom) - 0.5f, 0x80203040);
    }

    Way way_;
    testsupport::TestWindow window_;
    TestDevice device_;
    IDirect3DTexture9* background_ = nullptr;
    IDirect3DTexture9* sprite_ = nullptr;
    IDirect3DTexture9* picture_ = nullptr;  // the adjuster's off-screen picture
    SIZE screen_{};
};

std::string Difference(const std::vector<DWORD>& inPart, const std::vector<DWORD>& whole, LONG width) {
    return PictureDifference(inPart, whole, size_t(width), "scaled in part", "scaled whole");
}

// Plays a seed's scene one way on the two devices; gives where the first screen that differs does, and
// what changed before it, or nothing when every screen is the same. Counts the frames shown in part.
std::string PlaySeed(Way way, uint32_t seed, int frames, int& inPart, int& shown) {
    Random random(seed);
    SIZE screen = kScreens[random.Below(int(std::size(kScreens)))];
    Player part(way, false, "ScaledInPart", screen), whole(way, true, "ScaledWhole", screen);
    if (!part.Ready() || !whole.Ready()) return "no device";
    Scene scene;
    Fill(random, scene, RECT{0, 0, LONG(kWidth), LONG(kHeight)});
    for (int i = 0, n = 1 + random.Below(4); i < n; ++i)
        scene.sprites.push_back(Sprite{float(random.Below(kWidth)), float(random.Below(kHeight)), 1 + random.Below(4)});
    for (int k = 0; k < frames; ++k) {
        if (k > 0) {
            scene.written.clear();
            scene.changes.clear();
            for (int i = 0, n = random.Chance(10) ? 0 : 1 + random.Below(3); i < n; ++i) Change(random, scene);
            scene.fade = random.Chance(5);
            if (scene.fade) scene.changes.push_back("a fade over the screen");
            if (random.Chance(8)) {
                screen = kScreens[random.Below(int(std::size(kScreens)))];
                part.Resize(screen);
                whole.Resize(screen);
                scene.changes.push_back("screen " + std::to_string(screen.cx) + "x" + std::to_string(screen.cy));
            }
        }
        const std::vector<DWORD> a = part.Play(scene), b = whole.Play(scene);
        ++shown;
        // Now and then the back buffer is read, as a snapshot of the screen reads it.
        if (random.Chance(15)) {
            if (const std::string where = Difference(part.BackBuffer(), whole.BackBuffer(), screen.cx); !where.empty())
                return "seed " + std::to_string(seed) + ", frame " + std::to_string(k) +
                       ", the back buffer read: " + where;
        }
        if (part.ScreenPixels() != int64_t(screen.cx) * screen.cy) return "the window is not the screen's size";
        inPart += part.Sent() < part.ScreenPixels();
        const std::string where = Difference(a, b, screen.cx);
        if (where.empty()) continue;
        std::ostringstream out;
        out << "seed " << seed << ", frame " << k << " at " << screen.cx << "x" << screen.cy << ": " << where
            << "; after:";
        for (const std::string& c : scene.changes) out << "\n  " << c;
        return out.str();
    }
    return {};
}

class ScaledFrames : public ::testing::TestWithParam<Way> {};

// Every screen of many seeded scenes, shown full screen with each frame scaled in part as far as it
// changed, is the screen shown with every frame scaled whole; most frames are shown in part.
TEST_P(ScaledFrames, InPartEqualTheSameFramesScaledWhole) {
    int inPart = 0, shown = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        const std::string first = PlaySeed(GetParam(), seed, 40, inPart, shown);
        ASSERT_TRUE(first.empty()) << first;
    }
    EXPECT_GT(inPart, shown / 2) << "frames shown in part";
}

INSTANTIATE_TEST_SUITE_P(BothWays, ScaledFrames, ::testing::Values(Way::kAdjuster, Way::kWindowManager),
                         [](const ::testing::TestParamInfo<Way>& way) {
                             return way.param == Way::kAdjuster ? "ResolutionAdjuster" : "WindowManager";
                         });

}  // namespace
