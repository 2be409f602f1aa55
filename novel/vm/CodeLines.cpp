// Writing and reading the line table of a code file.
#include "novel/vm/CodeLines.h"

#include <algorithm>
#include <charconv>

namespace {

// The head keeps its trailing space, so once Read strips it the head line begins straight at the
// file size.
constexpr std::string_view kHead = "lines ";
constexpr std::string_view kEnd = "end";
// The longest decimal number of 32 bits.
constexpr uint64_t kNumberDigits = 10;

// The next space-separated number of a line, moving past it and the space after it.
bool ReadNumber(std::string_view& s, uint32_t& value) {
    // from_chars takes no sign and no leading space, and it fails on a value that does not fit 32
    // bits, so such a number makes the whole table unreadable.
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end == s.data()) return false;
    s.remove_prefix(static_cast<size_t>(end - s.data()));
    if (!s.empty()) {
        // A number must end the line or be followed by exactly one space: "12x" and "12  3" both
        // fail. A line's last number leaves it empty, which the head check then requires.
        if (s.front() != ' ') return false;
        s.remove_prefix(1);
    }
    return true;
}

}  // namespace

std::string CCodeLines::Write(const std::vector<Entry>& entries, uint32_t codeSize, uint32_t fileSize) {
    std::string text = std::string(kHead) + std::to_string(fileSize) + " " + std::to_string(codeSize) + "\n";
    for (const Entry& e : entries) {
        text += std::to_string(e.offset) + " " + std::to_string(e.line) + " " + e.source + "\n";
    }
    return text + std::string(kEnd) + "\n";
}

uint64_t CCodeLines::LargestFor(uint32_t fileSize) {
    // The head is "lines " plus two 10-digit numbers, the space between them and CR LF (3). An
    // entry is two numbers, two spaces, the longest source and CR LF. Example: fileSize 8 gives 29
    // + 2 * 283 + 5 = 600 bytes.
    const uint64_t head = kHead.size() + 2 * kNumberDigits + 3;
    const uint64_t entry = 2 * kNumberDigits + 2 + kMaxSource + 2;
    return head + (fileSize / 4) * entry + kEnd.size() + 2;
}

std::optional<CCodeLines> CCodeLines::Read(std::string_view text, uint32_t fileSize) {
    if (text.substr(0, kHead.size()) != kHead) return std::nullopt;
    text.remove_prefix(kHead.size());
    CCodeLines table;
    bool head = true, ended = false;
    while (!text.empty()) {
        if (ended) return std::nullopt;  // lines after the end
        const size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;  // cut short
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        // CR LF endings are taken by dropping the CR. A line without any '\n' was cut short and
        // fails above.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (head) {
            uint32_t size = 0;
            // A table written for a file of another size is refused here, as is a code size larger
            // than the file.
            if (!ReadNumber(line, size) || size != fileSize || !ReadNumber(line, table.codeSize_) || !line.empty() ||
                table.codeSize_ > fileSize) {
                return std::nullopt;
            }
            head = false;
            continue;
        }
        if (line == kEnd) {
            ended = true;
            continue;
        }
        Entry e;
        // The source is the rest of the line, spaces included. It must be non-empty and at most
        // kMaxSource characters.
        if (!ReadNumber(line, e.offset) || !ReadNumber(line, e.line) || line.empty() || line.size() > kMaxSource)
            return std::nullopt;
        // Offsets must lie inside the code, fall on whole words and rise strictly. Find's binary
        // search depends on this order.
        if (e.offset >= table.codeSize_ || e.offset % 4 != 0 ||
            (!table.entries_.empty() && e.offset <= table.entries_.back().offset)) {
            return std::nullopt;
        }
        e.source = line;
        table.entries_.push_back(std::move(e));
    }
    // Text that ends after "lines " with no head line also stops here, because nothing set ended.
    if (!ended) return std::nullopt;
    return table;
}

std::string CCodeLines::Find(uint32_t offset) const {
    if (offset >= codeSize_) return "";
    // upper_bound finds the first entry past offset, and the one before it covers offset. Example:
    // with entries at 0 and 16, offset 20 names the entry at 16. With a first entry at 8, offset 4
    // gets "".
    auto after = std::upper_bound(entries_.begin(), entries_.end(), offset,
                                  [](uint32_t o, const Entry& e) { return o < e.offset; });
    if (after == entries_.begin()) return "";
    const Entry& e = *(after - 1);
    return e.source + ":" + std::to_string(e.line);
}
