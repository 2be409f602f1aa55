// The one form of the data tools' messages, which editors and terminals jump to:
// "path:line:column: severity: text", with the column left out when it is 0, and the line too for a message
// about a whole file ("path: error: text").
#pragma once
#include <string>
#include <string_view>

namespace tools {

inline std::string Diagnostic(std::string_view path, int line, int column, std::string_view severity,
                              std::string_view text) {
    std::string s(path);
    if (line > 0) s += ":" + std::to_string(line);
    if (line > 0 && column > 0) s += ":" + std::to_string(column);
    return s + ": " + std::string(severity) + ": " + std::string(text);
}

}  // namespace tools
