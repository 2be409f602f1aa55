// Text and names as the data tools hand them to the game: UTF-8 as the author writes it, CP932 as the game
// reads it. A character the game's code page has no code for is found with its place, and a kana written
// decomposed (a base and a combining voiced or semi-voiced mark, as some editors and file systems store
// it) is named with the one character to write instead.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The UTF-8 byte-order mark some editors put at the start of a file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The number of characters in s (a byte that starts no UTF-8 character counts as one).
int Characters(std::string_view s);

// A piece of UTF-8 text that CP932 cannot hold.
struct Uncodable {
    size_t offset;      // where it starts in the text
    size_t size;        // its bytes: one character, or a kana and its combining mark
    std::string shown;  // how a message shows it: "'🌙'", "'か' + U+3099", "byte 0x80 (not UTF-8)"
    std::string note;   // for a decomposed kana, what it is and what to write; else empty
};

// UTF-8 -> CP932; each piece that has no code is listed (and stands as one '?' in out).
std::vector<Uncodable> ToCp932(std::string_view utf8, std::string& out);

// The pieces one after the other, as "'🌙' at column 3, 'か' + U+3099 at column 7 (が written ...)";
// `column` gives the column of an offset, or 0 to leave columns out.
std::string Describe(const std::vector<Uncodable>& pieces, const std::function<int(size_t)>& column);

// What is wrong with a file's name (UTF-8, '/' or '\\' between folders) as a name the game opens it by, to
// follow the name in a message, or nothing: "has characters without a CP932 code, which the game's file names
// cannot hold: '🌙'". A name is relative to the game folder and stays inside it: one that is empty, starts
// at the top of the file system or with a drive ("C:"), or has a ".." folder is refused, and so is one with
// a control character (a line break, a tab).
std::string GameNameFault(std::string_view utf8);

// What is wrong with a source's bytes as UTF-8 text, to follow its path in a message, or nothing; `line`
// gets the line (from 1) of the first byte that is not UTF-8. A source saved in Shift-JIS (CP932), as older
// files and many Japanese editors' defaults are, is said to be so in one message with the way to convert
// it, rather than character by character.
std::string SourceEncodingFault(std::string_view text, int& line);

}  // namespace tools
