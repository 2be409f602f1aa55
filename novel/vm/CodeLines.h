// The line table of a code file: the source file and line each stretch of the code came from. The
// assembler writes it beside the code file ("<code file>.lines"); the game reads it to name the source
// line of a fault in its log.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CCodeLines {
public:
    // The code from offset on, up to the next entry's offset, came from that line of that source.
    struct Entry {
        uint32_t offset = 0;
        std::string source;
        uint32_t line = 0;
        bool operator==(const Entry&) const = default;
    };

    // The longest source name a table holds: a Windows path.
    static constexpr size_t kMaxSource = 259;

    // The text of a table: "lines <file size> <code size>", then "<offset> <line> <source>" a line with
    // rising offsets of instructions (whole words), then "end", which closes the last entry's stretch at
    // the end of the code. The code is the part of the file before its strings.
    static std::string Write(const std::vector<Entry>& entries, uint32_t codeSize, uint32_t fileSize);
    // The table of a code file of fileSize bytes; nothing when the text is not a whole table (one cut
    // short lacks its "end") or was written for a file of another size (a code file rebuilt without its
    // table).
    static std::optional<CCodeLines> Read(std::string_view text, uint32_t fileSize);
    // The most bytes the table of a code file of fileSize bytes can take: an entry for every word, each
    // with the longest source name and CR LF line ends. A larger file is no table of it and need not be read.
    static uint64_t LargestFor(uint32_t fileSize);
    // The table's name for a code file's name.
    static std::string NameFor(const std::string& codeFile) { return codeFile + ".lines"; }

    // "ch2.vns:31" for an offset inside the code, "" for one past it.
    std::string Find(uint32_t offset) const;

private:
    std::vector<Entry> entries_;
    uint32_t codeSize_ = 0;
};
