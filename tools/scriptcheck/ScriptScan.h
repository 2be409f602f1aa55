// What scriptcheck reads in a script's text besides compiling it: the files it "#include"s, the file names
// it gives as string constants to the calls that read a file, and the function declarations it gives as
// string constants to "GetFunctionID", each with its line and column.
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

}  // namespace scriptcheck
