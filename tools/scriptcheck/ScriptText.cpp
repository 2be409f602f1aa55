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
        if (IsIncludeName(tokens, i))
            IncludeNameFault(utf8, t);
        else if (IsString(t) && !t.text.starts_with("\"\"\""))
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
    std::stable_sort(faults_.begin(), faults_.end(),
                     [](const TextFault& a, const TextFault& b) { return a.line < b.line; });
}

void ScriptText::IncludeNameFault(std::string_view utf8, const Token& name) {
    // The script engine reads the name up to the first quote that no backslash byte escapes, and the builder
    // then takes the bytes between as written: only the closing quote can be lost, when the name's CP932
    // bytes end in an odd run of '\' bytes.
    const std::string_view written = name.text.substr(1, name.text.size() - 2);
    std::string code;
    if (!win32::Utf8ToCp932(std::string(written), code)) return;  // a fault of the text, told as such
    size_t run = 0;
    while (run < code.size() && code[code.size() - 1 - run] == '\\') ++run;
    if (run % 2 == 0) return;
    size_t last = written.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(written[last]) & 0xC0) == 0x80) --last;
    const std::string_view before = utf8.substr(0, name.offset);
    const size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    faults_.push_back({1 + static_cast<int>(std::count(before.begin(), before.end(), '\n')),
                       1 + tools::Characters(before.substr(lineStart)),
                       "#include " + std::string(name.text) + ": in CP932 '" + std::string(written.substr(last)) +
                           "' ends in the byte of '\\', and at the end of the name the script engine reads that byte "
                           "as an escape of the closing quote, so the game cannot include a file by this name: end "
                           "the name with another character (its extension, as \"" + std::string(written) +
                           ".as\")"});
}

int ScriptText::SourceColumn(int line, int column) const {
    if (line < 1 || static_cast<size_t>(line) > starts_.size() || column < 1) return column;
    const std::vector<size_t>& starts = starts_[line - 1];
    const auto after = std::upper_bound(starts.begin(), starts.end(), static_cast<size_t>(column - 1));
    return std::max(1, static_cast<int>(after - starts.begin()));
}

}  // namespace scriptcheck
