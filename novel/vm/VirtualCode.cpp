// Loading of scenario code files.
#include "novel/vm/VirtualCode.h"

#include <strings.h>

#include <cstring>

#include <boost/crc.hpp>

#include "engine/files/USFile.h"
#include "engine/files/USFileArchiveSystem.h"
#include "engine/util/USLogManager.h"

// Zero bytes are never passed to the CRC, so an empty file gets size 0 and the checksum of no
// data.
CCodeIdentity CCodeIdentity::Of(const void* bytes, uint32_t size) {
    boost::crc_32_type crc;
    if (size) crc.process_bytes(bytes, size);
    return {size, crc.checksum()};
}

// Null when Load fails, so callers test the pointer rather than a status.
VirtualCodePtr CVirtualCode::Create(const std::string& name) {
    auto code = std::make_shared<CVirtualCode>();
    if (!code->Load(name)) return nullptr;
    return code;
}

// An archive entry is taken as it stands. Any other name with a colon (a drive) is refused before
// the path is looked at.
bool CVirtualCode::IsCodeFileName(const std::string& name) {
    if (USFileArchiveSystem::GetInstance()->Exists(name)) return true;
    if (name.find(':') != std::string::npos) return false;
    // Folder and file components, split at either slash; none may be empty, "." or "..".
    std::size_t count = 0, start = 0;
    bool inCodeFolder = false;
    // "scenario\ch1.bin" passes. "bin" alone has only one part, and "/scenario/x", "scenario//x"
    // and "scenario/../x" each have a bad part. The folder test ignores case.
    for (;;) {
        const std::size_t end = name.find_first_of("\\/", start);
        const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (count++ == 0)
            inCodeFolder = strcasecmp(part.c_str(), "scenario") == 0 || strcasecmp(part.c_str(), "bin") == 0;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return inCodeFolder && count >= 2;
}

// Both tests must hold: the name must be a code file name, and ArchiveFileExists must report it.
bool CVirtualCode::IsInGame(const std::string& name) { return IsCodeFileName(name) && ArchiveFileExists(name.c_str()); }

// The result has no line table, and it cannot fail.
VirtualCodePtr CVirtualCode::CreateFromBytes(const std::string& name, const void* bytes, uint32_t size) {
    auto code = std::make_shared<CVirtualCode>();
    code->Assign(name, bytes, size);
    return code;
}

// shrink_to_fit gives the image's memory back, and the identity is reset so that a released code
// matches no build.
void CVirtualCode::Release() {
    image_.clear();
    image_.shrink_to_fit();
    size_ = 0;
    name_.clear();
    identity_ = {};
    lines_.reset();
}

// Release runs first, so a file that cannot be read leaves this object empty and the result is
// false.
bool CVirtualCode::Load(const std::string& name) {
    Release();
    CUSFile file;
    if (!file.Load(name.c_str())) return false;
    Assign(name, file.data, file.size);
    // The line table is optional: without it, or with a bad one, places in the code are offsets only. One
    // larger than the code file can need is not read at all.
    const std::string table = CCodeLines::NameFor(name);
    // The table's size is checked before it is read; a missing table still counts as a successful
    // load.
    const std::optional<std::uint64_t> tableSize = ArchiveFileSize(table.c_str());
    if (!tableSize) return true;
    if (*tableSize > CCodeLines::LargestFor(size_)) {
        US_LOG("Line table [%s] is %llu bytes, more than its code file can need; faults name offsets only\n",
               table.c_str(), static_cast<unsigned long long>(*tableSize));
        return true;
    }
    CUSFile text;
    if (text.LoadText(table.c_str())) {
        lines_ = CCodeLines::Read(std::string_view(reinterpret_cast<const char*>(text.data), text.size), size_);
        if (!lines_) US_LOG("Line table [%s] does not fit its code file; faults name offsets only\n", table.c_str());
    }
    return true;
}

// The line text is added in parentheses only when the table exists and Find returns something.
std::string CVirtualCode::Describe(uint32_t offset) const {
    std::string place = "[" + name_ + "] at " + std::to_string(offset);
    const std::string line = lines_ ? lines_->Find(offset) : "";
    return line.empty() ? place : place + " (" + line + ")";
}

// For a size of 10, 10 / 4 + 2 gives 4 words (16 bytes), so the last 6 stay zero. Every size
// leaves at least 5 zero bytes past the end.
void CVirtualCode::Assign(const std::string& name, const void* bytes, uint32_t size) {
    // Whole words plus one zero word of padding (see GetWords).
    image_.assign(size / 4 + 2, 0);
    if (size) std::memcpy(image_.data(), bytes, size);
    size_ = size;
    name_ = name;
    identity_ = CCodeIdentity::Of(bytes, size);
}
