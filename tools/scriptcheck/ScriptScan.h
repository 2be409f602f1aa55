// What scriptcheck reads in a script's text besides compiling it: the files it "#include"s, the file names
// it gives as string constants to the calls that read a file, and the function declarations it gives as
// string constants to "GetFunctionID", each with its line and column; and the engine's tokens it reads them
// from.
#pragma once
#include <angelscript.h>

#include <string>
#include <string_view>
#include <vector>

namespace scriptcheck {

// A name in a script's text (as the game takes it: escapes of string constants undone) and its place.
struct NameAt {
    std::string name;
    int line;
    int column;
};

struct ScriptScan {
    std::vector<NameAt> includes;
    std::vector<NameAt> files;
    std::vector<NameAt> functions;
};

// Scans a script's text with the engine's own tokenizer, so that comments and strings are read as the
// compiler reads them.
ScriptScan ScanScript(const AngelScript::asIScriptEngine& engine, std::string_view text);

// A token of a script's text and where it starts.
struct Token {
    AngelScript::asETokenClass kind;
    std::string_view text;
    size_t offset;
};
// The text's tokens as the engine's tokenizer reads them, whitespace and comments left out.
std::vector<Token> Tokens(const AngelScript::asIScriptEngine& engine, std::string_view text);
// Whether a token is a string constant.
inline bool IsString(const Token& t) {
    return t.kind == AngelScript::asTC_VALUE && (t.text[0] == '"' || t.text[0] == '\'');
}
// Whether a token is "#include"'s file name: a string constant after "#" and "include".
inline bool IsIncludeName(const std::vector<Token>& tokens, size_t i) {
    return i >= 2 && IsString(tokens[i]) && tokens[i - 1].text == "include" && tokens[i - 2].text == "#";
}

}  // namespace scriptcheck
