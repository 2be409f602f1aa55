// A window that the window manager shows at another size than the program gave it (its full-screen
// state, a tiling layout): the program still sees its own client size, the presented frame fills the
// window scaled with black bars, and the mouse is mapped back onto the client area, so that a point
// of the picture reads as the client point drawn there.
#include <d3d9.h>
#include <dinput_hooks.h>
#include <gtest/gtest.h>

#include <SDL.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "d3d9/testhooks.h"
#include "support/TestDevice.h"
#include "support/Windows.h"

namespace {

TEST(FitPicture, ScalesByTheLimitingSideAndCentres) {
    const struct {
        int w, h, areaW, areaH;
        RECT expected;
    } cases[] = {
        {800, 600, 800, 600, {0, 0, 800, 600}},
        {800, 600, 1280, 1024, {0, 32, 1280, 992}},    // bars above and below
        {800, 600, 1920, 1080, {240, 0, 1680, 1080}},  // bars at the sides
        {800, 600, 1000, 600, {100, 0, 900, 600}},     // wider, not taller: unscaled, centred
        {800, 600, 400, 400, {0, 50, 400, 350}},       // smaller
        {800, 600, 801, 600, {0, 0, 800, 600}},        // one column over: the odd one to the right
        {3, 2, 10, 10, {0, 1, 10, 8}},                 // 6.67 rounds to 7
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.areaW) + "x" + std::to_string(c.areaH));
        const RECT r = win32::FitPicture(c.w, c.h, c.areaW, c.areaH);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

// Four quadrants of their own colour on an 80 x 60 client area.
constexpr int kWidth = 80, kHeight = 60;
constexpr DWORD kQuadrants[4] = {0xFFE03020u, 0xFF20C040u, 0xFF3050E0u, 0xFFE0E0E0u};
DWORD QuadrantOf(int x, int y) { return kQuadrants[(x >= kWidth / 2) + 2 * (y >= kHeight / 2)]; }

// The window surface's pixel at a window point, alpha set.
DWORD Shown(SDL_Surface* s, int x, int y) {
    DWORD p = 0;
    SDL_ConvertPixels(1, 1, s->format->format, static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4, s->pitch,
                      SDL_PIXELFORMAT_ARGB8888, &p, 4);
    return p | 0xFF000000u;
}

TEST(WindowSizedByTheWindowManager, ShowsTheFrameScaledWithBarsAndMapsTheMouseOntoIt) {
    testsupport::TestWindow window("WindowSizedTest", kWidth, kHeight, DefWindowProcA, WS_POPUP | WS_CAPTION);
    HWND hwnd = window.Handle();
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    TestDevice device(kWidth, kHeight, D3DFMT_X8R8G8B8, false, hwnd);
    IDirect3DDevice9* dev = device.device;
    ASSERT_NE(dev, nullptr);
    SDL_Window* sdl = win32::SdlWindowOf(hwnd);
    int windowX = 0, windowY = 0;
    SDL_GetWindowPosition(sdl, &windowX, &windowY);

    // Sizes the window manager may give: larger with bars above and below or at the sides, smaller, and
    // the window's own size again.
    const SIZE sizes[] = {{128, 102}, {200, 60}, {57, 90}, {40, 30}, {kWidth, kHeight}};
    for (const SIZE& size : sizes) {
        SCOPED_TRACE(std::to_string(size.cx) + "x" + std::to_string(size.cy));
        SDL_SetWindowSize(sdl, size.cx, size.cy);
        win32::PumpEvents();
        for (int q = 0; q < 4; ++q) {
            const D3DRECT r{(q & 1) * kWidth / 2, (q >> 1) * kHeight / 2, (q & 1 ? 2 : 1) * kWidth / 2,
                            (q & 2 ? 2 : 1) * kHeight / 2};
            dev->Clear(1, &r, D3DCLEAR_TARGET, kQuadrants[q], 1.f, 0);
        }
        ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

        // The program's view of its window is unchanged.
        RECT client{}, outer{};
        ASSERT_TRUE(GetClientRect(hwnd, &client));
        ASSERT_TRUE(GetWindowRect(hwnd, &outer));
        EXPECT_EQ(client.right, kWidth);
        EXPECT_EQ(client.bottom, kHeight);
        EXPECT_EQ(outer.right - outer.left, kWidth);
        EXPECT_EQ(outer.bottom - outer.top, kHeight);

        SDL_Surface* surface = SDL_GetWindowSurface(sdl);
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->w, size.cx);
        ASSERT_EQ(surface->h, size.cy);
        const RECT picture = win32::FitPicture(kWidth, kHeight, size.cx, size.cy);
        // Every window pixel: black on the bars; in the picture, the client point it maps to was drawn in
        // the colour it shows, away from the quadrants' edges (where the filter blends two colours).
        int differing = 0;
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x) {
                POINT p{windowX + x, windowY + y};
                ASSERT_TRUE(ScreenToClient(hwnd, &p));
                const bool inPicture = x >= picture.left && x < picture.right && y >= picture.top && y < picture.bottom;
                EXPECT_EQ(inPicture, p.x >= 0 && p.x < kWidth && p.y >= 0 && p.y < kHeight) << x << "," << y;
                if (!inPicture) {
                    differing += Shown(surface, x, y) != 0xFF000000u;
                    continue;
                }
                const bool nearEdge = std::abs(2 * p.x + 1 - kWidth) <= 4 || std::abs(2 * p.y + 1 - kHeight) <= 4 ||
                                      p.x < 1 || p.y < 1 || p.x >= kWidth - 1 || p.y >= kHeight - 1;
                if (!nearEdge) differing += Shown(surface, x, y) != QuadrantOf(p.x, p.y);
            }
        EXPECT_EQ(differing, 0);

        // A client point goes to the screen and back unchanged where the picture is not made smaller, and
        // the game's cursor placed there reads back as the point.
        const bool larger = picture.right - picture.left >= kWidth;
        for (POINT c : {POINT{0, 0}, POINT{1, 1}, POINT{39, 29}, POINT{40, 30}, POINT{kWidth - 1, kHeight - 1}}) {
            POINT p = c;
            ASSERT_TRUE(ClientToScreen(hwnd, &p));
            EXPECT_GE(p.x - windowX, picture.left);
            EXPECT_LT(p.x - windowX, picture.right);
            ASSERT_TRUE(ScreenToClient(hwnd, &p));
            if (larger) {
                EXPECT_EQ(p.x, c.x);
                EXPECT_EQ(p.y, c.y);
            }
        }

        // A mouse move in the window comes as client coordinates, as ScreenToClient gives them.
        const POINT at{size.cx / 3, size.cy - 1};
        dinput::hooks::InjectMouseMove(hwnd, at.x, at.y);
        win32::PumpEvents();
        MSG msg{};
        bool moved = false;
        while (PeekMessageA(&msg, hwnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) moved = true;
        ASSERT_TRUE(moved);
        POINT expected{windowX + at.x, windowY + at.y};
        ScreenToClient(hwnd, &expected);
        EXPECT_EQ(GET_X_LPARAM(msg.lParam), expected.x);
        EXPECT_EQ(GET_Y_LPARAM(msg.lParam), expected.y);
    }
}

}  // namespace
