// Presentation through the SDL window: Present takes what changed in the back buffer into the kept frame
// and sends only those rectangles to the window's own surface; the window's mode, and its events (a
// full-screen device loses itself with the focus).
#include "device.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "changes.h"
#include "region.h"

namespace d3d9 {

void Device::ApplyWindowMode() {
    shown_ = false;
    SDL_Window* win = win32::SdlWindowOf(window_);
    if (!win) return;
    if (params_.Windowed) {
        SDL_SetWindowFullscreen(win, 0);
        return;
    }
    SDL_DisplayMode mode{SDL_PIXELFORMAT_ARGB8888, int(params_.BackBufferWidth), int(params_.BackBufferHeight),
                         int(params_.FullScreen_RefreshRateInHz), nullptr};
    SDL_SetWindowDisplayMode(win, &mode);
    // SDL asks the window manager to make the window cover the screen. With no window manager nobody
    // does: the window is put at the screen's top-left corner, at the size of the display mode SDL
    // switches to, while it is still a window. The caller puts the window back when it leaves full screen.
    SDL_DisplayMode used;
    if (SDL_GetWindowDisplayMode(win, &used) == 0) mode = used;
    SDL_Rect screen;
    if (!win32::WindowManagerMakesFullScreen(win) && SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(win), &screen) == 0)
        SDL_SetWindowPosition(win, screen.x, screen.y);
    // The window's own size becomes the mode's: the window shows its client area unscaled.
    SetWindowPos(window_, nullptr, 0, 0, mode.w, mode.h, SWP_NOMOVE | SWP_NOZORDER);
    SDL_SetWindowFullscreen(win, SDL_WINDOW_FULLSCREEN);
}

void Device::OnEvent(const SDL_Event& event, void* self) {
    auto* device = static_cast<Device*>(self);
    if (event.type != SDL_WINDOWEVENT) return;
    SDL_Window* win = win32::SdlWindowOf(device->window_);
    if (!win || SDL_GetWindowID(win) != event.window.windowID) return;
    switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
            if (!device->params_.Windowed) device->ForceLost();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED: device->RestoreFocus(); break;
        default: break;
    }
    // The window's contents were lost or rescaled: the next Present shows its frame even if unchanged.
    switch (event.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN: device->shown_ = false; break;
        default: break;
    }
}

HRESULT Device::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
    SDL_Window* win = win32::SdlWindowOf(window_);
    // SDL makes a resized window a new surface when next asked for it, and takes the old one with the
    // pixels the scaled pass drew into it: they are brought into the back buffer first. Should SDL make
    // a new one all the same, they are lost, and the frame is drawn whole.
    int windowWidth = 0, windowHeight = 0;
    if (win) SDL_GetWindowSize(win, &windowWidth, &windowHeight);
    if (windowWidth != int(frameWidth_) || windowHeight != int(frameHeight_)) RestoreFromWindow();
    SDL_Surface* surface = win ? SDL_GetWindowSurface(win) : nullptr;
    if (!EmptyRect(inWindow_) && (!surface || surface->pixels != kept_)) {
        inWindow_ = RECT{};
        backBuffer_->Touch();
    }
    FinishFrame(surface);
    drawsThisFrame_ = 0;
    if (lost_) return D3DERR_DEVICELOST;
    sent_.clear();
    const Surface& bb = *backBuffer_;
    if (shown_ && bb.Version() == presentedVersion_) return D3D_OK;  // nothing drawn since the last Present
    // Only the changed area needs comparing when the frame was drawn in part over the one presented.
    const bool inPart = changed_.before == presentedVersion_ && changed_.after == bb.Version();
    presentedVersion_ = bb.Version();
    // The frame is kept in the window's own surface where it can be: compared there with what the window
    // shows, its changes are copied once, and no second copy of the frame is read and written each frame.
    const UINT width = bb.Desc().Width, height = bb.Desc().Height;
    const bool direct = surface && surface->w == int(width) && surface->h == int(height) && !SDL_MUSTLOCK(surface) &&
                        surface->pitch % 4 == 0 &&
                        (surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                         surface->format->format == SDL_PIXELFORMAT_ARGB8888);
    DWORD* to = nullptr;
    size_t pitch = width;
    if (direct) {
        to = static_cast<DWORD*>(surface->pixels);
        pitch = size_t(surface->pitch) / 4;
    } else {
        if (frameCells_ != size_t(width) * height) {
            frameCells_ = 0;
            frame_ = MakePixels<DWORD>(size_t(width) * height);
            if (!frame_) throw std::bad_alloc();
            frameCells_ = size_t(width) * height;
        }
        to = frame_.get();
    }
    const bool whole = !shown_ || to != kept_ || pitch != keptPitch_ || width != frameWidth_ || height != frameHeight_;
    kept_ = to;
    keptPitch_ = pitch;
    frameWidth_ = width;
    frameHeight_ = height;
    if (inPart && changed_.inWindow)
        sent_ = changed_.rects;  // drawn into the window's surface, which keeps the frame
    else
        TakeFrame(whole, inPart ? &changed_.rects : nullptr, !whole && !(inPart && changed_.scaled));
    // Only what differs from the frame on screen is sent: presenting through the window system costs far
    // more than the comparison, a game waiting for a click presents the same frame for long, and text
    // appearing a glyph at a time changes a few hundred pixels of a frame.
    if (!sent_.empty()) ShowFrame(win, surface, direct);
    return D3D_OK;
}

void Device::TakeFrame(bool whole, const std::vector<RECT>* only, bool compare) {
    const Surface& bb = *backBuffer_;
    const UINT width = frameWidth_, height = frameHeight_;
    const bool x8 = bb.Desc().Format == D3DFMT_X8R8G8B8;
    const RECT all{0, 0, LONG(width), LONG(height)};
    // Rows are converted into line_ unless the back buffer's rows can be read as they are.
    if (!(x8 && bb.Pitch() % 4 == 0) && line_.size() < width) line_.resize(width);
    DWORD* line = line_.data();
    for (const RECT& look : only && !whole ? std::span<const RECT>(*only) : std::span<const RECT>(&all, 1)) {
        mirror_.Crossing(look, held_);
        RowBands bands(sent_);
        for (UINT y = UINT(look.top); y < UINT(look.bottom); ++y) {
            const BYTE* row = bb.Bits() + size_t(y) * bb.Pitch();
            DWORD* out = kept_ + size_t(y) * keptPitch_;
            // Takes the changed columns of part l..r - 1 of the row (from holds them), widening the
            // row's changed columns left..right - 1 to hold them.
            LONG left = look.right, right = look.left;
            auto take = [&](const DWORD* from, LONG l, LONG r) {
                if (compare) ChangedColumns(from, out, 0xFF000000u, l, r);
                if (l == r) return;
                TakeColumns(from + l, out + l, 0xFF000000u, r - l);
                left = std::min(left, l), right = std::max(right, r);
            };
            if (x8 && bb.Pitch() % 4 == 0) {
                mirror_.ForEachPart(bb, held_, LONG(y), look.left, look.right, take);
            } else {
                if (x8)
                    std::memcpy(line, row, size_t(width) * 4);
                else
                    for (UINT x = 0; x < width; ++x) line[x] = ReadPixel(bb.Desc().Format, row + x * bb.Bpp());
                take(line, look.left, look.right);
            }
            bands.Row(LONG(y), left, right);
        }
    }
}

// Puts the changed rectangles of the frame into the window's own surface (shared memory with the X
// server where it has it) without any GL stack: where the frame was kept in that surface it is there
// already. A window of another size than the frame (one the window manager sized, a full-screen window
// the display could not make the frame's size) gets the frame scaled, filtered as the resolution
// adjuster's full screen is, with black bars where it does not reach.
void Device::ShowFrame(SDL_Window* win, SDL_Surface* surface, bool direct) {
    if (!win || !surface) return;
    const int width = int(frameWidth_), height = int(frameHeight_);
    // A new surface (the window changed size or mode) holds nothing yet.
    const bool fresh = surface != windowSurface_;
    if (fresh && !direct) sent_.assign(1, RECT{0, 0, width, height});
    windowSurface_ = surface;
    if (surface->w != width || surface->h != height) {
        ShowScaledFrame(win, surface, fresh);
        return;
    }
    std::vector<SDL_Rect>& rects = sdlRects_;
    rects.clear();
    if (!direct && SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    for (const RECT& r : sent_) {
        const int w = int(r.right - r.left), h = int(r.bottom - r.top);
        rects.push_back(SDL_Rect{int(r.left), int(r.top), w, h});
        if (direct) continue;
        const DWORD* from = frame_.get() + size_t(r.top) * width + r.left;
        BYTE* to = static_cast<BYTE*>(surface->pixels) + size_t(r.top) * surface->pitch +
                   size_t(r.left) * surface->format->BytesPerPixel;
        SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, from, width * 4, surface->format->format, to, surface->pitch);
    }
    if (!direct && SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    shown_ = SDL_UpdateWindowSurfaceRects(win, rects.data(), int(rects.size())) == 0;
}

void Device::ShowScaledFrame(SDL_Window* win, SDL_Surface* surface, bool fresh) {
    const int width = int(frameWidth_), height = int(frameHeight_);
    const RECT fit = win32::FitPicture(width, height, surface->w, surface->h);
    windowPicture_.Fit(width, height, fit);
    // The window pixels that read a changed pixel of the frame (sent_), with the margin the filter reads;
    // the whole window when it holds nothing of the frame yet.
    const bool whole = fresh || !shown_ || drawWhole_;
    std::vector<RECT>& area = scaledRects_;
    area.clear();
    if (whole) {
        area.push_back(fit);
    } else {
        for (const RECT& r : sent_)
            if (const RECT reach = windowPicture_.Reach(r); !EmptyRect(reach)) area.push_back(reach);
    }
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    if (whole) {
        const SDL_Rect to{int(fit.left), int(fit.top), int(fit.right - fit.left), int(fit.bottom - fit.top)};
        const SDL_Rect bars[] = {{0, 0, surface->w, to.y},
                                 {0, to.y, to.x, to.h},
                                 {to.x + to.w, to.y, surface->w - to.x - to.w, to.h},
                                 {0, to.y + to.h, surface->w, surface->h - to.y - to.h}};
        SDL_FillRects(surface, bars, 4, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    // The kept frame's rows (alpha 255) are scaled straight into a surface of 32-bit pixels; another
    // layout takes them converted from a scaled copy.
    const Uint32 format = surface->format->format;
    const bool same = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
    for (const RECT& r : area) {
        BYTE* to = static_cast<BYTE*>(surface->pixels) + size_t(r.top) * surface->pitch +
                   size_t(r.left) * surface->format->BytesPerPixel;
        if (same) {
            windowPicture_.Scale(frame_.get(), size_t(width) * 4, r, reinterpret_cast<DWORD*>(to),
                                 size_t(surface->pitch));
            continue;
        }
        const LONG w = r.right - r.left, h = r.bottom - r.top;
        line_.resize(std::max(line_.size(), size_t(w) * size_t(h)));
        windowPicture_.Scale(frame_.get(), size_t(width) * 4, r, line_.data(), size_t(w) * 4);
        SDL_ConvertPixels(int(w), int(h), SDL_PIXELFORMAT_ARGB8888, line_.data(), int(w) * 4, format, to,
                          surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole) {
        sent_.assign(1, RECT{0, 0, surface->w, surface->h});
        shown_ = SDL_UpdateWindowSurface(win) == 0;
        return;
    }
    sent_ = area;
    std::vector<SDL_Rect>& rects = sdlRects_;
    rects.clear();
    for (const RECT& r : area)
        rects.push_back(SDL_Rect{int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)});
    shown_ = rects.empty() || SDL_UpdateWindowSurfaceRects(win, rects.data(), int(rects.size())) == 0;
}

bool Device::RedrawnRects(std::vector<RECT>& rects) const {
    if (changed_.after == 0 || changed_.after != backBuffer_->Version()) return false;
    rects = changed_.rects;
    return true;
}

bool Device::ReadPresentedFrame(std::vector<DWORD>& pixels, UINT& width, UINT& height) {
    // A frame kept in the window's surface lives as long as the window.
    if (!kept_ || (kept_ != frame_.get() && !win32::SdlWindowOf(window_))) return false;
    pixels.resize(size_t(frameWidth_) * frameHeight_);
    for (UINT y = 0; y < frameHeight_; ++y)
        std::memcpy(pixels.data() + size_t(y) * frameWidth_, kept_ + size_t(y) * keptPitch_, size_t(frameWidth_) * 4);
    width = frameWidth_;
    height = frameHeight_;
    return true;
}

}  // namespace d3d9
