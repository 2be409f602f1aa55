// Message boxes: the text is drawn with the glyphs of a face that has Japanese characters, one glyph per
// CP932 character, and a long text wraps to fit the game's screen; with no Japanese face installed the
// box is still drawn at its size, its button labelled, and that is said once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <windows.h>

namespace {

// Pixels that are ink, as a mask over their bounding box.
struct Ink {
    int width = 0, height = 0;
    std::vector<bool> mask;
    bool operator==(const Ink&) const = default;
};

// The ink among width x height values (row by row) that isInk picks.
template <typename IsInk>
Ink InkOf(int width, int height, IsInk isInk) {
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (isInk(x, y)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    Ink ink;
    if (right < 0) return ink;
    ink.width = right - left + 1;
    ink.height = bottom - top + 1;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) ink.mask.push_back(isInk(x, y));
    return ink;
}

// The text's ink in a box: the pixels above the button's band (which spans the box's width, unlike the
// text) that differ from the paper.
Ink TextInk(const win32::MessageBoxPicture& box) {
    const std::uint32_t paper = box.pixels[0];
    int band = 0;
    while (band < box.height && box.pixels[static_cast<size_t>(band) * box.width] == paper) ++band;
    return InkOf(box.width, band,
                 [&](int x, int y) { return box.pixels[static_cast<size_t>(y) * box.width + x] != paper; });
}

// The glyphs of the box's face as the glyph renderer draws them.
class BoxFace {
public:
    BoxFace() : dc_(CreateCompatibleDC(nullptr)), font_(win32::CreateMessageBoxFont()) {
        previous_ = SelectObject(dc_, font_);
    }
    ~BoxFace() {
        SelectObject(dc_, previous_);
        DeleteObject(font_);
        DeleteDC(dc_);
    }
    Ink Glyph(UINT code) const {
        static const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        GLYPHMETRICS gm{};
        const DWORD size = GetGlyphOutlineA(dc_, code, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentity);
        EXPECT_NE(size, GDI_ERROR);
        if (size == 0 || size == GDI_ERROR) return Ink{};
        std::vector<BYTE> bits(size);
        GetGlyphOutlineA(dc_, code, GGO_GRAY8_BITMAP, &gm, size, bits.data(), &kIdentity);
        const int pitch = static_cast<int>((gm.gmBlackBoxX + 3) & ~3u);
        return InkOf(static_cast<int>(gm.gmBlackBoxX), static_cast<int>(gm.gmBlackBoxY),
                     [&](int x, int y) { return bits[static_cast<size_t>(y) * pitch + x] != 0; });
    }

private:
    HDC dc_;
    HFONT font_;
    HGDIOBJ previous_;
};

// The CP932 characters of a text, each as its own string.
std::vector<std::string> Characters(const std::string& cp932) {
    std::vector<std::string> characters;
    for (size_t i = 0; i < cp932.size(); ++i) {
        const size_t length = win32::IsCp932LeadByte(static_cast<unsigned char>(cp932[i])) ? 2 : 1;
        characters.push_back(cp932.substr(i, length));
        i += length - 1;
    }
    return characters;
}

UINT CodeOf(const std::string& character) {
    UINT code = 0;
    for (unsigned char byte : character) code = (code << 8) | byte;
    return code;
}

TEST(MessageBox, DrawsEachCharacterWithItsJapaneseGlyph) {
    const BoxFace face;
    const Ink missing = face.Glyph(0x8540);  // a CP932 code with no character: the face's missing glyph
    const char* const messages[] = {
        "セーブフォルダの生成に失敗しました。",
        "データファイル「data.arc」が見つかりません。",
        "必要なDirectXランタイムが見つかりません。",
    };
    std::set<std::string> seen;
    for (const char* message : messages)
        for (const std::string& character : Characters(win32::Utf8ToCp932(message))) {
            if (!seen.insert(character).second) continue;
            SCOPED_TRACE(win32::Cp932ToUtf8(character));
            const Ink glyph = face.Glyph(CodeOf(character));
            EXPECT_FALSE(glyph.mask.empty());
            EXPECT_NE(glyph, missing);
            EXPECT_EQ(TextInk(win32::DrawMessageBox(character.c_str())), glyph);
        }
}

TEST(MessageBox, LongTextWrapsToFitTheScreen) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += win32::Utf8ToCp932("表示先のディスプレイがないか、開けません。");
    const win32::MessageBoxPicture box = win32::DrawMessageBox(text.c_str());
    const win32::MessageBoxPicture line = win32::DrawMessageBox(win32::Utf8ToCp932("表示先").c_str());
    EXPECT_LE(box.width, 800);
    EXPECT_LE(box.height, 600);
    EXPECT_GT(TextInk(box).height, 4 * TextInk(line).height);
}

// The report lines of the glyph library, while a check listens.
std::vector<std::string> g_reports;

// Run in a process of its own, with fontconfig reading config first: draws the box twice and says on
// stderr what is wrong. Its exit status is the number of faults.
int CheckBoxWithFonts(const std::string& config, bool someFont) {
    setenv("FONTCONFIG_FILE", config.c_str(), 1);
    win32::SetFontReport([](const char* line) { g_reports.push_back(line); });
    const std::string text = win32::Utf8ToCp932("セーブフォルダの生成に失敗しました。");
    win32::DrawMessageBox(text.c_str());
    const win32::MessageBoxPicture box = win32::DrawMessageBox(text.c_str());
    int faults = 0;
    auto fault = [&](const char* what) {
        std::fprintf(stderr, "fault: %s\n", what);
        ++faults;
    };
    if (g_reports.size() != 1) fault("not one report line");
    // The button's label: pixels inside the button darker than its face.
    const RECT& b = box.button;
    const Ink label = InkOf(b.right - b.left - 4, b.bottom - b.top - 4, [&](int x, int y) {
        return (box.pixels[static_cast<size_t>(b.top + 2 + y) * box.width + b.left + 2 + x] & 0xFF) < 0x80;
    });
    const Ink textInk = TextInk(box);
    if (someFont) {
        if (label.mask.empty()) fault("the button has no label");
        // Drawn at the box's size (an 18-pixel cell), not a few pixels high.
        if (textInk.height < 9) fault("the text is not drawn at its size");
    } else if (!label.mask.empty() || !textInk.mask.empty()) {
        fault("ink with no font");
    }
    return faults;
}

// A fontconfig that finds no Japanese face (only the DejaVu faces, no configuration of the system's), and
// one that finds no font at all: the box is drawn either way, readable where any face is, and one line
// says once that a Japanese font is needed. Each runs in a new process: fontconfig reads its
// configuration once.
TEST(MessageBox, WithoutAJapaneseFontTheBoxIsDrawnAndSaysSoOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "fonts_without_japanese";
    std::filesystem::create_directories(folder);
    const struct {
        const char* name;
        const char* fonts;  // the one font folder, or none
        const char* said;
    } cases[] = {
        {"no_japanese", "/usr/share/fonts/truetype/dejavu",
         "no installed font has Japanese characters: face \"IPAPGothic\" is drawn with \"DejaVu Sans\""},
        {"no_font", nullptr, "no font is installed to draw face \"IPAPGothic\"; a Japanese font is needed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string config = (folder / (std::string(c.name) + ".conf")).string();
        std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                              << (c.fonts ? std::string("<dir>") + c.fonts + "</dir>\n" : "") << "<cachedir>"
                              << (folder / "cache").string() << "</cachedir>\n</fontconfig>\n";
        EXPECT_EXIT(std::exit(CheckBoxWithFonts(config, c.fonts != nullptr)), testing::ExitedWithCode(0), c.said);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
