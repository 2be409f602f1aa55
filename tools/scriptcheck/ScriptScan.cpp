// Scans a script's tokens for "#include" directives and for string constants passed, as a whole
// argument, in the place of a file name to one of the script interface's calls that read a file, or of
// the declaration that "GetFunctionID" looks up in the script.
#include "tools/scriptcheck/ScriptScan.h"

#include <algorithm>
#include <initializer_list>

namespace scriptcheck {

using namespace AngelScript;

namespace {

// The script interface's calls whose arguments name something the build can check, with the places (from
// 0) of those arguments: the calls that read a file from the game folder or its archive (calls that name
// a file the game writes, the save files, are not among them), and the call that looks up a function of
// the script by its declaration.
struct NamingCall {
    std::string_view name;
    std::initializer_list<int> arguments;
    std::vector<NameAt> ScriptScan::*names;
};
const NamingCall kNamingCalls[] = {
    {"LoadResource", {0, 1}, &ScriptScan::files},
    {"OpenChildDialog", {0}, &ScriptScan::files},
    {"PlaySE", {1}, &ScriptScan::files},
    {"LoadSEBuffer", {1}, &ScriptScan::files},
    {"LoadPuppetModel", {1}, &ScriptScan::files},
    {"AddTexturePuppetModel", {1}, &ScriptScan::files},
    {"AddMotionPuppetModel", {1}, &ScriptScan::files},
    {"GetFunctionID", {0}, &ScriptScan::functions},
};

// The value of a string constant: a heredoc ("""...""") as written, any other with its escapes undone.
std::string StringValue(std::string_view token) {
    if (token.size() >= 6 && token.substr(0, 3) == "\"\"\"") return std::string(token.substr(3, token.size() - 6));
    const std::string_view body = token.substr(1, token.size() >= 2 ? token.size() - 2 : 0);
    std::string value;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\' || i + 1 == body.size()) {
            value += body[i];
            continue;
        }
        switch (const char c = body[++i]) {
            case 'n': value += '\n'; break;
            case 'r': value += '\r'; break;
            case 't': value += '\t'; break;
            case '0': value += '\0'; break;
            case '\\': case '"': case '\'': value += c; break;
            default: value += '\\'; value += c; break;
        }
    }
    return value;
}

// The 1-based line and column of a byte offset.
NameAt At(std::string_view text, size_t offset, std::string name) {
    const std::string_view before = text.substr(0, offset);
    const size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    const int line = 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
    return {std::move(name), line, static_cast<int>(offset - lineStart) + 1};
}

}  // namespace

std::vector<Token> Tokens(const asIScriptEngine& engine, std::string_view text) {
    std::vector<Token> tokens;
    for (size_t at = 0; at < text.size();) {
        asUINT length = 0;
        const asETokenClass kind = engine.ParseToken(text.data() + at, text.size() - at, &length);
        if (length == 0) length = 1;
        if (kind != asTC_WHITESPACE && kind != asTC_COMMENT) tokens.push_back({kind, text.substr(at, length), at});
        at += length;
    }
    return tokens;
}

ScriptScan ScanScript(const asIScriptEngine& engine, std::string_view text) {
    const std::vector<Token> tokens = Tokens(engine, text);
    ScriptScan scan;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (i + 2 < tokens.size() && IsIncludeName(tokens, i + 2)) {
            scan.includes.push_back(At(text, t.offset, StringValue(tokens[i + 2].text)));
            continue;
        }
        const auto call = std::find_if(std::begin(kNamingCalls), std::end(kNamingCalls),
                                       [&](const NamingCall& c) { return c.name == t.text; });
        if (t.kind != asTC_IDENTIFIER || call == std::end(kNamingCalls) || i + 1 == tokens.size() ||
            tokens[i + 1].text != "(")
            continue;
        // The call's arguments, split at the commas outside brackets.
        int depth = 0, argument = 0;
        size_t start = i + 2;
        for (size_t j = i + 2; j < tokens.size() && depth >= 0; ++j) {
            const std::string_view s = tokens[j].text;
            if (s == "(" || s == "[" || s == "{") ++depth;
            if (s == ")" || s == "]" || s == "}") --depth;
            if (depth > 0 || (depth == 0 && s != ",")) continue;
            const auto& places = call->arguments;
            if (j == start + 1 && IsString(tokens[start]) &&
                std::find(places.begin(), places.end(), argument) != places.end())
                (scan.*(call->names)).push_back(At(text, tokens[start].offset, StringValue(tokens[start].text)));
            ++argument;
            start = j + 1;
        }
    }
    return scan;
}

}  // namespace scriptcheck
