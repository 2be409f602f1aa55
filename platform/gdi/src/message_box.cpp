// Message boxes in a window of their own, their text drawn with this library's glyphs in a Japanese face
// (an X server's own fonts have no Japanese glyphs), ended by OK, Return, Escape, a close request or a
// termination signal.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <SDL2/SDL.h>
#include <windows.h>

namespace {

constexpr int kTextHeight = 18;     // the cell height of the text
constexpr int kMargin = 20;         // around the text, and between the button and the box's edges
constexpr int kLineGap = 4;         // between lines of text
constexpr int kMaxTextWidth = 520;  // longer lines wrap
constexpr int kMinWidth = 260;
constexpr int kButtonWidth = 88, kButtonHeight = 28;
constexpr int kBandHeight = kButtonHeight + 2 * 10;  // the grey band that holds the button
constexpr Uint32 kInk = 0xFF000000, kPaper = 0xFFFFFFFF, kBand = 0xFFF0F0F0;
constexpr Uint32 kButtonFace = 0xFFE1E1E1, kButtonEdge = 0xFF0078D7;  // the default button's edge

// The box's font selected into a memory device context; glyphs of CP932 codes in it.
class BoxFont {
public:
    BoxFont() : dc_(CreateCompatibleDC(nullptr)), font_(win32::CreateMessageBoxFont()) {
        if (font_) previous_ = SelectObject(dc_, font_);
        if (!GetTextMetricsA(dc_, &metrics_)) metrics_ = TEXTMETRICA{};
    }
    ~BoxFont() {
        if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
        if (font_) DeleteObject(font_);
        DeleteDC(dc_);
    }
    BoxFont(const BoxFont&) = delete;
    BoxFont& operator=(const BoxFont&) = delete;

    const TEXTMETRICA& Metrics() const { return metrics_; }
    // The glyph of a code: its metrics, and its 65-level bitmap with 4-byte rows (empty for a blank).
    // False when the code cannot be drawn; it then takes no room.
    bool Glyph(UINT code, GLYPHMETRICS& gm, std::vector<BYTE>* bits) const {
        static const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        DWORD size = GetGlyphOutlineA(dc_, code, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentity);
        if (size == GDI_ERROR) return false;
        if (!bits) return true;
        bits->assign(size, 0);
        return size == 0 || GetGlyphOutlineA(dc_, code, GGO_GRAY8_BITMAP, &gm, size, bits->data(), &kIdentity) == size;
    }
    int Advance(UINT code) const {
        GLYPHMETRICS gm{};
        return Glyph(code, gm, nullptr) ? gm.gmCellIncX : 0;
    }
    int Width(const std::vector<UINT>& codes) const {
        int width = 0;
        for (UINT code : codes) width += Advance(code);
        return width;
    }

private:
    HDC dc_;
    HFONT font_;
    HGDIOBJ previous_ = nullptr;
    TEXTMETRICA metrics_{};
};

// The CP932 text as lines of character codes: broken at line ends, and wrapped where a line grows wider
// than kMaxTextWidth.
std::vector<std::vector<UINT>> Lines(std::string_view text, const BoxFont& font) {
    std::vector<std::vector<UINT>> lines(1);
    int width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte == '\r') continue;
        if (byte == '\n') {
            lines.emplace_back();
            width = 0;
            continue;
        }
        UINT code = byte;
        if (win32::IsCp932LeadByte(byte) && i + 1 < text.size())
            code = (code << 8) | static_cast<unsigned char>(text[++i]);
        const int advance = font.Advance(code);
        if (width + advance > kMaxTextWidth && !lines.back().empty()) {
            lines.emplace_back();
            width = 0;
        }
        lines.back().push_back(code);
        width += advance;
    }
    return lines;
}

class Canvas {
public:
    explicit Canvas(win32::MessageBoxPicture& picture) : picture_(picture) {}
    void Fill(int left, int top, int right, int bottom, Uint32 colour) {
        for (int y = std::max(top, 0); y < std::min(bottom, picture_.height); ++y)
            for (int x = std::max(left, 0); x < std::min(right, picture_.width); ++x)
                picture_.pixels[static_cast<size_t>(y) * picture_.width + x] = colour;
    }
    // Draws the codes from pen position x on the baseline y, in ink over what is there.
    void Text(const BoxFont& font, const std::vector<UINT>& codes, int x, int baseline) {
        GLYPHMETRICS gm{};
        std::vector<BYTE> bits;
        for (UINT code : codes) {
            if (!font.Glyph(code, gm, &bits)) continue;
            const int pitch = static_cast<int>((gm.gmBlackBoxX + 3) & ~3u);
            for (int row = 0; !bits.empty() && row < static_cast<int>(gm.gmBlackBoxY); ++row)
                for (int col = 0; col < static_cast<int>(gm.gmBlackBoxX); ++col)
                    Blend(x + gm.gmptGlyphOrigin.x + col, baseline - gm.gmptGlyphOrigin.y + row,
                          bits[static_cast<size_t>(row) * pitch + col]);
            x += gm.gmCellIncX;
        }
    }

private:
    // Mixes ink into the pixel by a coverage of 0..64.
    void Blend(int x, int y, int coverage) {
        if (coverage == 0 || x < 0 || y < 0 || x >= picture_.width || y >= picture_.height) return;
        Uint32& pixel = picture_.pixels[static_cast<size_t>(y) * picture_.width + x];
        Uint32 mixed = 0xFF000000;
        for (int shift = 0; shift < 24; shift += 8) {
            const int under = (pixel >> shift) & 0xFF, ink = (kInk >> shift) & 0xFF;
            mixed |= static_cast<Uint32>((under * (64 - coverage) + ink * coverage + 32) / 64) << shift;
        }
        pixel = mixed;
    }

    win32::MessageBoxPicture& picture_;
};

// How the box was ended: by the player (button, key, close request) or a termination signal, or by a quit
// event that is none of these (the display going away).
enum class BoxEnd { kAnswered, kQuit };

// Shows the picture in the window until the box is ended. Events of the program's other windows are
// taken too: the box is modal.
BoxEnd RunBox(SDL_Window* window, const win32::MessageBoxPicture& picture) {
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<Uint32*>(picture.pixels.data()), picture.width, picture.height,
                                           32, picture.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (source) SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    auto show = [&] {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (!source || !surface) return;
        SDL_BlitSurface(source, nullptr, surface, nullptr);
        SDL_UpdateWindowSurface(window);
    };
    auto onButton = [&](int x, int y) {
        return x >= picture.button.left && x < picture.button.right && y >= picture.button.top &&
               y < picture.button.bottom;
    };
    show();
    const Uint32 id = SDL_GetWindowID(window);
    bool pressed = false;
    BoxEnd end = BoxEnd::kAnswered;
    for (bool open = true; open;) {
        // A termination signal, caught before the box opened or while it is open, is seen within a short
        // wait.
        if (win32::CaughtTerminationSignal()) break;
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, 100)) continue;
        switch (e.type) {
            case SDL_QUIT:
                end = BoxEnd::kQuit;
                open = false;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
                if (e.window.windowID == id && e.window.event == SDL_WINDOWEVENT_EXPOSED) show();
                break;
            case SDL_KEYDOWN:
                switch (e.key.keysym.sym) {
                    case SDLK_RETURN:
                    case SDLK_KP_ENTER:
                    case SDLK_ESCAPE: open = false; break;
                    default: break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.windowID == id && e.button.button == SDL_BUTTON_LEFT)
                    pressed = onButton(e.button.x, e.button.y);
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.windowID == id && e.button.button == SDL_BUTTON_LEFT)
                    open = !(pressed && onButton(e.button.x, e.button.y));
                break;
            default: break;
        }
    }
    if (source) SDL_FreeSurface(source);
    return end;
}

// The box's window, marked as a dialog for window managers and kept above its owner.
SDL_Window* OpenBoxWindow(const std::string& title, const win32::MessageBoxPicture& picture, SDL_Window* owner) {
    // The picture goes to the window's own surface, as the game's frames do: a GL renderer behind it
    // would cost a GL stack and make the window anew, without the title set below.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const char* hint = SDL_GetHint(SDL_HINT_X11_WINDOW_TYPE);
    const std::string previous = hint ? hint : "";
    SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE_DIALOG");
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          picture.width, picture.height, SDL_WINDOW_HIDDEN);
    if (hint)
        SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, previous.c_str());
    else
        SDL_ResetHint(SDL_HINT_X11_WINDOW_TYPE);
    if (!window) return nullptr;
    // The title in the forms every window manager reads, and the owner, before the window is shown.
    win32::SetWindowTitle(window, title.c_str());
    if (owner) SDL_SetWindowModalFor(window, owner);
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    return window;
}

}  // namespace

HFONT win32::CreateMessageBoxFont() {
    return CreateFontA(kTextHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, "IPAPGothic");
}

win32::MessageBoxPicture win32::DrawMessageBox(LPCSTR text) {
    const BoxFont font;
    const TEXTMETRICA& tm = font.Metrics();
    const std::vector<std::vector<UINT>> lines = Lines(text ? text : "", font);
    int textWidth = 0;
    for (const std::vector<UINT>& line : lines) textWidth = std::max(textWidth, font.Width(line));
    const int lineHeight = tm.tmHeight + kLineGap;

    MessageBoxPicture picture;
    picture.width = std::max(kMinWidth, textWidth + 2 * kMargin);
    const int bandTop = 2 * kMargin + static_cast<int>(lines.size()) * lineHeight - kLineGap;
    picture.height = bandTop + kBandHeight;
    picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, kPaper);
    Canvas canvas(picture);
    for (size_t i = 0; i < lines.size(); ++i)
        canvas.Text(font, lines[i], kMargin, kMargin + static_cast<int>(i) * lineHeight + tm.tmAscent);

    canvas.Fill(0, bandTop, picture.width, picture.height, kBand);
    const int left = picture.width - kMargin - kButtonWidth, top = bandTop + (kBandHeight - kButtonHeight) / 2;
    picture.button = RECT{left, top, left + kButtonWidth, top + kButtonHeight};
    canvas.Fill(left, top, left + kButtonWidth, top + kButtonHeight, kButtonEdge);
    canvas.Fill(left + 1, top + 1, left + kButtonWidth - 1, top + kButtonHeight - 1, kButtonFace);
    const std::vector<UINT> label = {'O', 'K'};
    canvas.Text(font, label, left + (kButtonWidth - font.Width(label)) / 2,
                top + (kButtonHeight - tm.tmHeight) / 2 + tm.tmAscent);
    return picture;
}

int MessageBoxA(HWND hwnd, LPCSTR text, LPCSTR caption, UINT) {
    const std::string title = win32::Cp932ToUtf8(caption ? caption : "");
    std::fprintf(stderr, "[%s] %s\n", title.c_str(), win32::Cp932ToUtf8(text ? text : "").c_str());
    // With no display to show it on, the line above is the box.
    if (win32::HeadlessVideo()) return IDOK;
    // No message pump of the program runs while the box is open: the box itself ends on a termination signal,
    // over the program's window (which has caught them since its video started) or alone (catching them as it
    // starts the video, and letting them go as it ends, for a program that goes on without its video).
    const bool ownsVideo = SDL_WasInit(SDL_INIT_VIDEO) == 0;
    BoxEnd end = BoxEnd::kAnswered;
    if (win32::StartVideo()) {
        const win32::MessageBoxPicture picture = win32::DrawMessageBox(text);
        if (SDL_Window* window = OpenBoxWindow(title, picture, win32::SdlWindowOf(hwnd))) {
            end = RunBox(window, picture);
            SDL_DestroyWindow(window);
        } else {
            std::fprintf(stderr, "The message box's window cannot open: %s\n", SDL_GetError());
        }
        if (ownsVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (ownsVideo) win32::LeaveTerminationSignals();
    // A termination signal that came before the box or while it was open goes on to end the program as that
    // signal, so that whoever started it can tell which (128 + its number).
    if (win32::CaughtTerminationSignal()) {
        win32::EndAsCaughtSignal();
    } else if (end == BoxEnd::kQuit && !ownsVideo) {
        // The program's own message pump sees the quit again.
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
    return IDOK;
}
