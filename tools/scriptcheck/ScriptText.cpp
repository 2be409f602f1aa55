// Converts a script from the author's UTF-8 into the game's CP932, keeping what each string constant stands
// for, and keeps where each of the author's characters went so that places can be taken back.
#include "tools/scriptcheck/ScriptText.h"

#include <algorithm>
#include <utility>

#include "tools/GameText.h"
#include "tools/scriptcheck/ScriptScan.h"
#include "win32/codepage.h"

namespace scriptcheck {

ScriptText::ScriptText(const AngelScript::asIScriptEngine& engine, std::string_view utf8) {
    if (utf8.starts_with(tools::kByteOrderMark)) utf8.remove_prefix(tools::kByteOrderMark.size());
    // The string constants whose backslash bytes are escapes: all but heredocs and "#include" names.
    std::vector<std::pair<size_t, size_t>> escaped;
    const std::vector<Token> tokens = Tokens(engine, utf8);
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (IsString(t) && !t.text.starts_with("\"\"\"") && !IsIncludeName(tokens, i))
            escaped.emplace_back(t.offset, t.offset + t.text.size());
    }
    std::string converted;
    const std::vector<tools::Uncodable> pieces = tools::ToCp932(utf8, converted);

    // The author's characters and the converted ones, side by side: a piece that has no code became one
    // '?', any other character one CP932 character.
    std::vector<tools::Uncodable> linePieces;
    size_t lineStart = 0;  // where the line starts in utf8
    size_t lineOut = 0;    // and in cp932_
    size_t piece = 0, region = 0;
    const auto endLine = [&](size_t end) {
        if (!linePieces.empty()) {
            const std::string_view line = utf8.substr(lineStart, end - lineStart);
            const auto column = [&](size_t offset) { return 1 + tools::Characters(line.substr(0, offset)); };
            faults_.push_back({static_cast<int>(starts_.size()), column(linePieces[0].offset),
                               "text has characters without a CP932 code: " + tools::Describe(linePieces, column)});
            linePieces.clear();
        }
    };
    starts_.emplace_back();
    for (size_t i = 0, j = 0; i < utf8.size();) {
        starts_.back().push_back(cp932_.size() - lineOut);
        size_t n = 1, m = 1;  // the character's bytes in utf8 and in converted
        if (piece < pieces.size() && pieces[piece].offset == i) {
            n = pieces[piece].size;
            linePieces.push_back(pieces[piece++]);
            linePieces.back().offset -= lineStart;
        } else {
            n = std::max<size_t>(1, win32::Utf8Length(utf8.substr(i)));
            if (win32::IsCp932LeadByte(static_cast<unsigned char>(converted[j])) && j + 1 < converted.size()) m = 2;
        }
        cp932_.append(converted, j, m);
        while (region < escaped.size() && escaped[region].second <= i) ++region;
        if (m == 2 && converted[j + 1] == '\\' && region < escaped.size() && escaped[region].first <= i) cp932_ += '\\';
        if (utf8[i] == '\n') {
            endLine(i);
            starts_.emplace_back();
            lineStart = i + 1;
            lineOut = cp932_.size();
        }
        i += n;
        j += m;
    }
    endLine(utf8.size());
}

int ScriptText::SourceColumn(int line, int column) const {
    if (line < 1 || static_cast<size_t>(line) > starts_.size() || column < 1) return column;
    const std::vector<size_t>& starts = starts_[line - 1];
    const auto after = std::upper_bound(starts.begin(), starts.end(), static_cast<size_t>(column - 1));
    return std::max(1, static_cast<int>(after - starts.begin()));
}

}  // namespace scriptcheck
