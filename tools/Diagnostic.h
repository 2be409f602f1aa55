// The one form of the data tools' messages, which editors and terminals jump to:
// "path:line:column: severity: text", with the column left out when it is 0, and the line too for a message
// about a whole file ("path: error: text"); and the reading of a tool's input file whole.
#pragma once
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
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

// Prints a message in that form as a line of the standard error.
inline void PrintDiagnostic(std::string_view path, int line, int column, std::string_view severity,
                            std::string_view text) {
    std::fprintf(stderr, "%s\n", Diagnostic(path, line, column, severity, text).c_str());
}

// The bytes of a file; nothing when it cannot be opened.
inline std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace tools
