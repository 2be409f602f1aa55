// Window titles as X11's WM_NAME holds them: STRING for Latin-1 text, COMPOUND_TEXT, with the escape that
// names each character set, for Japanese; a character no set holds becomes '?'.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

namespace {

TEST(X11Title, LatinOneAsStringAndJapaneseAsCompoundText) {
    const struct {
        const char* title;  // UTF-8
        bool compound;
        std::string bytes;
    } cases[] = {
        {"Marlowe", false, "Marlowe"},
        {"Café\tMenu", false, "Caf\xE9\tMenu"},
        // JIS X 0208 in the right half: エラー.
        {"エラー", true, "\x1b$)B\xA5\xA8\xA5\xE9\xA1\xBC"},
        {"DirectXランタイムエラー", true, "DirectX\x1b$)B\xA5\xE9\xA5\xF3\xA5\xBF\xA5\xA4\xA5\xE0\xA5\xA8\xA5\xE9\xA1\xBC"},
        // Half-width kana (JIS X 0201), then Latin-1 again; ASCII needs no escape between them.
        {"ｱｲ é", true, "\x1b)I\xB1\xB2 \x1b-A\xE9"},
        // The full-width tilde of Windows text, and a kanji of JIS X 0212.
        {"～丂", true, "\x1b$)B\xA1\xC1\x1b$)D\xB0\xA1"},
        // No set holds an emoji; a control character and a byte that is not UTF-8 are not title text.
        {"A😀\x01\xFF", false, "A???"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const win32::X11Title title = win32::X11TitleOf(c.title);
        EXPECT_EQ(title.compound, c.compound);
        EXPECT_EQ(title.bytes, c.bytes);
    }
}

}  // namespace
