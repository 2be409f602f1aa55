// UTF-8 text and names into the game's code page, with each piece that has no code found and named.
#include "tools/GameText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "win32/codepage.h"

namespace tools {

namespace {

constexpr char32_t kVoicedMark = 0x3099;      // the combining voiced mark: か + it is が
constexpr char32_t kSemiVoicedMark = 0x309A;  // the combining semi-voiced mark: は + it is ぱ

std::string Encode(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | c >> 18);
        s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// The one character that a kana and a combining mark after it stand for, or 0 when they make none. The
// voiced hiragana follow their bases (か が き ぎ ... ち ぢ, つ づ て で と ど), the は row has its two marked
// forms after each base (は ば ぱ ひ び ぴ ...); katakana are the same 0x60 on.
char32_t ComposedKana(char32_t base, char32_t mark) {
    const char32_t kana = base >= 0x30A1 && base <= 0x30F6 ? base - 0x60 : base;
    const bool haRow = kana >= 0x306F && kana <= 0x307B && (kana - 0x306F) % 3 == 0;
    if (mark == kSemiVoicedMark) return haRow ? base + 2 : 0;
    if (mark != kVoicedMark) return 0;
    if ((kana >= 0x304B && kana <= 0x3061 && kana % 2 == 1) || (kana >= 0x3064 && kana <= 0x3068 && kana % 2 == 0) ||
        haRow)
        return base + 1;
    if (base == 0x3046) return 0x3094;                      // う ゔ
    if (base == 0x30A6) return 0x30F4;                      // ウ ヴ
    if (base == 0x309D || base == 0x30FD) return base + 1;  // ゝ ゞ, ヽ ヾ
    if (base >= 0x30EF && base <= 0x30F2) return base + 8;  // ワ ヷ, ヰ ヸ, ヱ ヹ, ヲ ヺ
    return 0;
}

}  // namespace

int Characters(std::string_view s) {
    int count = 0;
    for (size_t i = 0; i < s.size(); i += std::max<size_t>(1, win32::Utf8Length(s.substr(i)))) ++count;
    return count;
}

std::vector<Uncodable> ToCp932(std::string_view utf8, std::string& out) {
    std::vector<Uncodable> pieces;
    if (win32::Utf8ToCp932(utf8, out)) return pieces;
    // Character by character, to find each piece that has no code.
    out.clear();
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = win32::Utf8Length(utf8.substr(i));
        if (n == 0) {
            char byte[32];
            std::snprintf(byte, sizeof byte, "byte 0x%02X (not UTF-8)", static_cast<unsigned char>(utf8[i]));
            pieces.push_back({i, 1, byte, ""});
            out += '?';
            ++i;
            continue;
        }
        const std::string_view c = utf8.substr(i, n);
        const size_t m = win32::Utf8Length(utf8.substr(i + n));
        const char32_t mark = m ? win32::DecodeUtf8(utf8.substr(i + n, m)) : 0;
        if (const char32_t composed = ComposedKana(win32::DecodeUtf8(c), mark)) {
            const std::string one = Encode(composed);
            std::string code;
            const std::string written = "'" + one + "' written decomposed, as some editors and file systems store it";
            pieces.push_back({i, n + m, "'" + std::string(c) + "' + U+" + (mark == kVoicedMark ? "3099" : "309A"),
                              win32::Utf8ToCp932(one, code) ? written + ": write the one character '" + one + "'"
                                                            : written + "; CP932 has no code for it either"});
            out += '?';
            i += n + m;
            continue;
        }
        std::string code;
        if (win32::Utf8ToCp932(c, code)) {
            out += code;
        } else {
            pieces.push_back({i, n, "'" + std::string(c) + "'", ""});
            out += '?';
        }
        i += n;
    }
    return pieces;
}

std::string Describe(const std::vector<Uncodable>& pieces, const std::function<int(size_t)>& column) {
    std::string text;
    for (const Uncodable& p : pieces) {
        if (!text.empty()) text += ", ";
        text += p.shown;
        if (const int c = column(p.offset)) text += " at column " + std::to_string(c);
        if (!p.note.empty()) text += " (" + p.note + ")";
    }
    return text;
}

std::string GameNameFault(std::string_view utf8) {
    if (utf8.empty()) return "is empty";
    if (utf8[0] == '/' || utf8[0] == '\\')
        return "starts at the top of the file system, outside the game folder: the game's names are relative to it";
    if (utf8.size() >= 2 && std::isalpha(static_cast<unsigned char>(utf8[0])) && utf8[1] == ':')
        return "starts with a drive, outside the game folder: the game's names are relative to it";
    if (std::any_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return "has a line break or another control character, which the game's file names cannot hold";
    for (size_t start = 0; start <= utf8.size();) {
        const size_t end = std::min(utf8.find_first_of("/\\", start), utf8.size());
        if (utf8.substr(start, end - start) == "..")
            return "has a '..' folder, which leads out of the folder before it: the game's names stay inside the game "
                   "folder";
        start = end + 1;
    }
    std::string cp932;
    const std::vector<Uncodable> pieces = ToCp932(utf8, cp932);
    if (pieces.empty()) return "";
    return "has characters without a CP932 code, which the game's file names cannot hold: " +
           Describe(pieces, [](size_t) { return 0; });
}

std::string SourceEncodingFault(std::string_view text, int& line) {
    // The first byte that starts no UTF-8 character, and whether a line with characters beyond ASCII is UTF-8
    // throughout: Shift-JIS text reads as UTF-8 on such a line only by chance, a file of both has one.
    size_t bad = std::string_view::npos;
    bool utf8Line = false;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        bool beyondAscii = false, whole = true;
        for (size_t i = start; i < end;) {
            if (static_cast<unsigned char>(text[i]) < 0x80) {
                ++i;
                continue;
            }
            beyondAscii = true;
            const size_t n = win32::Utf8Length(text.substr(i, end - i));
            if (n == 0) {
                whole = false;
                if (bad == std::string_view::npos) bad = i;
                break;
            }
            i += n;
        }
        utf8Line = utf8Line || (beyondAscii && whole);
        start = end + 1;
    }
    if (bad == std::string_view::npos) return "";
    line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(bad), '\n'));
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(text[bad]));
    if (!utf8Line && win32::Cp932ToUtf8(text).find("\xEF\xBF\xBD") == std::string::npos)
        return "the file is in Shift-JIS (CP932), and sources are read as UTF-8: convert it once, with "
               "iconv -f CP932 -t UTF-8";
    return std::string("the file is not UTF-8 text: byte ") + byte +
           " starts no UTF-8 character; sources are read as UTF-8: save it as UTF-8";
}

}  // namespace tools
