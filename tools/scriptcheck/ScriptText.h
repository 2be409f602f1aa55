// A script as the author writes it (UTF-8) made into the text the game reads (CP932). String constants keep
// their meaning: the script engine reads a backslash byte as an escape even where it is the second byte of a
// CP932 character (ソ is 0x83 0x5C), so there that byte is doubled; an "#include" name, which the script
// builder takes as written, cannot end in such a character (the byte would escape the closing quote), and
// one that does is a fault. A place in the text made is taken back to the author's column.
#pragma once
#include <angelscript.h>

#include <string>
#include <string_view>
#include <vector>

#include "tools/scriptcheck/ScriptScan.h"

namespace scriptcheck {

// A line of the author's text that could not be converted, at the column of its first fault.
struct TextFault {
    int line;
    int column;
    std::string text;
};

class ScriptText {
public:
    // Converts a script, its UTF-8 byte-order mark passed over; Faults() names what could not be converted.
    ScriptText(const AngelScript::asIScriptEngine& engine, std::string_view utf8);

    const std::string& Cp932() const { return cp932_; }
    const std::vector<TextFault>& Faults() const { return faults_; }
    // The author's column (in characters, from 1) of a byte column (from 1) of the text made, on a line.
    int SourceColumn(int line, int column) const;

private:
    // Adds a fault when an "#include" name ends in a character whose CP932 code ends in the byte of '\': the
    // script engine reads that byte as an escape of the closing quote, and the name runs on past it.
    void IncludeNameFault(std::string_view utf8, const Token& name);

    std::string cp932_;
    std::vector<TextFault> faults_;
    // For each line, where each of the author's characters starts in that line of the text made.
    std::vector<std::vector<size_t>> starts_;
};

}  // namespace scriptcheck
