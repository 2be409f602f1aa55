// The one form of the data tools' messages, which editors and terminals jump to:
// "path:line:column: severity: text", with the column left out when it is 0, and the line too for a message
// about a whole file ("path: error: text"), always on one line; and the reading of a tool's input file whole.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

inline std::string Diagnostic(std::string_view path, int line, int column, std::string_view severity,
                              std::string_view text) {
    std::string s(path);
    if (line > 0) s += ":" + std::to_string(line);
    if (line > 0 && column > 0) s += ":" + std::to_string(column);
    s += ": " + std::string(severity) + ": " + std::string(text);
    // One line whatever a file's name holds: a line break, a tab or another control character is shown
    // as its escape ("a\nb.png").
    std::string shown;
    for (const char c : s) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
        } else if (c == '\n' || c == '\t' || c == '\r') {
            shown += c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\r";
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    return shown;
}

// Prints a message in that form as a line of the standard error.
inline void PrintDiagnostic(std::string_view path, int line, int column, std::string_view severity,
                            std::string_view text) {
    std::fprintf(stderr, "%s\n", Diagnostic(path, line, column, severity, text).c_str());
}

// Prints an error of a reader that says where as "line N: what" in the one form; a line of 0 is the file's.
inline void PrintLineError(std::string_view path, const std::string& error) {
    int line = 0, used = 0;
    std::sscanf(error.c_str(), "line %d: %n", &line, &used);
    PrintDiagnostic(path, used ? line : 0, 0, "error", error.substr(static_cast<size_t>(used)));
}

// The bytes of a file; nothing when it cannot be read, with the reason in *why when given ("it is a
// folder", or the system's reason). A folder, or anything else that is not a file, is refused before it is
// read: reading one fails, or never ends.
inline std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::string* why = nullptr) {
    const auto fail = [why](std::string reason) -> std::optional<std::string> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return fail(std::strerror(errno));
    if (S_ISDIR(info.st_mode)) return fail("it is a folder");
    if (!S_ISREG(info.st_mode)) return fail("it is not a file");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const std::string reason = std::strerror(errno);
            ::close(fd);
            return fail(reason);
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// The bytes of a tool's input file; nothing when it cannot be read, said as
// "path: error: cannot read <what>: <why>".
inline std::optional<std::string> ReadInput(const std::string& path, std::string_view what) {
    std::string why;
    std::optional<std::string> bytes = ReadWholeFile(path, &why);
    if (!bytes) PrintDiagnostic(path, 0, 0, "error", "cannot read " + std::string(what) + ": " + why);
    return bytes;
}

}  // namespace tools
