// Archive mounting, indexing and entry reads. An archive is the magic "BRAMBLE_ARC_FILE" followed by
// entries (five u32: stored size, unpacked size, name length, two reserved; the name; the stored
// bytes) and ends with a header whose stored size is 0. Stored bytes are XOR-enciphered and, when
// the unpacked size is not 0, LZSS-compressed first.
#include "engine/files/USFileArchiveSystem.h"

#include <strings.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "engine/files/LZSS.h"
#include "engine/files/USPath.h"
#include "engine/files/USSharedBuffers.h"
#include "engine/util/USLogManager.h"

namespace {

// The 16 bytes every archive must begin with, compared byte for byte by IndexArchive; it has no
// terminating zero, so sizeof kMagic is 16 and the first entry header starts at offset 16.
constexpr char kMagic[16] = {'B', 'R', 'A', 'M', 'B', 'L', 'E', '_', 'A', 'R', 'C', '_', 'F', 'I', 'L', 'E'};
// Five little-endian u32 per entry header: stored size at byte 0, unpacked size at 4, name length
// at 8, and the two reserved words at 12 and 16.
constexpr std::uint32_t kHeaderSize = 20;

// The one process-wide archive system, built before the program's entry runs.
USFileArchiveSystem g_archiveSystem;

// Builds a little-endian u32 from single bytes, so host order and alignment play no part; the top
// byte is widened before its shift so that a value of 0x80 or more lands in bit 31 of an unsigned
// value. Example: bytes 10 00 00 00 give 16.
std::uint32_t ReadU32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

// Starts the index with at least 11 buckets and a load factor of 1, so the table adds buckets once
// it holds more names than buckets.
USFileArchiveSystem::USFileArchiveSystem() {
    index_.rehash(11);
    index_.max_load_factor(1.0f);
}

// Clear runs first, so a repeated Init drops every earlier record, mounted name and open archive,
// and archive numbers start again at 0; the key reaches the cipher even when useArchives is false.
void USFileArchiveSystem::Init(std::string key, bool archiveFirst, bool useArchives) {
    Clear();
    archiveFirst_ = archiveFirst;
    key_ = std::move(key);
    cipher_.SetKey(key_.data(), static_cast<std::uint32_t>(key_.size()));
    if (!useArchives) return;

    WIN32_FIND_DATAA found;
    // Only the current directory is searched; when nothing matches, the shared buffers are left at
    // their present size.
    HANDLE find = FindFirstFileA("*.arc", &found);
    if (find == INVALID_HANDLE_VALUE) return;
    // Oldest first; a multimap places an equal time after those already held, keeping listing order.
    auto older = [](const FILETIME& a, const FILETIME& b) { return CompareFileTime(&a, &b) < 0; };
    std::multimap<FILETIME, std::string, decltype(older)> byTime(older);
    do {
        byTime.emplace(found.ftLastWriteTime, found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    // RegisterEntry overwrites, so a name held by several archives ends up pointing at the newest
    // one. Only archives indexed up to their end marker go into mounted_, but a damaged archive's
    // earlier entries stay in the index.
    for (const auto& [time, path] : byTime)
        if (LoadArchiveIndex(path)) mounted_.push_back(path);

    // Each shared buffer whose capacity is 1024 or less is asked for 1024 bytes up front.
    for (auto* buffer : {&files_shared::ReadBuffer(), &files_shared::OutputBuffer()})
        if (buffer->capacity() <= 1024) buffer->request(1024);
}

// Also resets the changed-archive state, so GetChangedArchive gives null afterwards. Destroying
// the CArchiveFile objects leaves every IndexRecord pointer from Find dangling.
void USFileArchiveSystem::Clear() {
    changed_ = false;
    changedName_.clear();
    index_.clear();
    mounted_.clear();
    archives_.clear();
}

// A linear, case-insensitive comparison with the names as FindFirstFileA listed them, which carry
// no directory; a path that includes one never matches.
bool USFileArchiveSystem::IsMounted(const std::string& path) const {
    for (const std::string& m : mounted_)
        if (strcasecmp(m.c_str(), path.c_str()) == 0) return true;
    return false;
}

bool USFileArchiveSystem::LoadArchiveIndex(const std::string& path) {
    auto file = std::make_unique<CArchiveFile>(path);
    std::uint32_t indexed = 0;
    // The number this archive receives if it is kept. It equals archives_.size() before the push,
    // so it matches the record.archive that ReadStored uses as an index.
    const auto number = static_cast<std::uint32_t>(archives_.size());
    const char* damage = file->IsOpen() ? IndexArchive(*file, number, indexed) : "it cannot be opened";
    // Kept when at least one entry points at it, even if the index stopped early. One with no
    // entries is destroyed, and the next archive reuses its number.
    if (indexed > 0) archives_.push_back(std::move(file));
    if (!damage) return true;
    if (indexed == 0)
        US_LOG("Archive %s skipped: %s\n", path.c_str(), damage);
    else
        US_LOG("Archive %s is damaged: %s; the entries before the damage (%u) are used\n", path.c_str(), damage,
               indexed);
    return false;
}

const char* USFileArchiveSystem::IndexArchive(CArchiveFile& file, std::uint32_t archive, std::uint32_t& indexed) {
    // Nothing past the mark is read from a file that does not begin with it (a file of zeros, however
    // large, is turned down here).
    char magic[16];
    if (!file.ReadNext(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0)
        return "it does not begin with the archive mark";
    // The size is asked for only after the magic matched.
    const std::uint64_t fileSize = file.GetSize();

    // The offset of the next entry header.
    std::uint64_t running = sizeof kMagic;
    std::string name;
    for (;;) {
        unsigned char header[kHeaderSize];
        if (!file.ReadNext(header, kHeaderSize)) return "it ends before its end marker";
        const std::uint32_t stored = ReadU32(header);
        // A stored size of 0 ends the archive, so no entry with zero stored bytes can be indexed.
        if (stored == 0) return nullptr;
        const std::uint32_t nameLength = ReadU32(header + 8);
        // An entry must lie inside the file (and inside the 32-bit offsets of the index); one that
        // does not is where the archive was cut short or damaged: the index ends before it.
        const std::uint64_t dataOffset = running + kHeaderSize + nameLength;
        if (dataOffset + stored > fileSize || dataOffset > 0xFFFFFFFFu)
            return "an entry reaches past the end of the file (cut short or damaged)";
        // The bounds check above limits nameLength to what fits in the file, so a damaged length
        // cannot ask for more memory than the file's size.
        name.resize(nameLength);
        if (!file.ReadNext(name.data(), nameLength)) return "it cannot be read";
        RegisterEntry(name, archive, static_cast<std::uint32_t>(dataOffset), stored, ReadU32(header + 4),
                      ReadU32(header + 12), ReadU32(header + 16));
        ++indexed;
        running = dataOffset + stored;
        // The stored bytes are skipped, not read; only headers and names are read while indexing.
        if (!file.Seek(running)) return "it cannot be read";
    }
}

void USFileArchiveSystem::RegisterEntry(const std::string& name, std::uint32_t archive, std::uint32_t offset,
                                        std::uint32_t storedSize, std::uint32_t unpackedSize, std::uint32_t reservedA,
                                        std::uint32_t reservedB) {
    // Within one archive too, the last entry of a name replaces any earlier one.
    index_[name] = IndexRecord{archive, offset, storedSize, unpackedSize, reservedA, reservedB};
}

// Exact, case-sensitive byte comparison of the whole name.
bool USFileArchiveSystem::Exists(const std::string& name) const { return index_.find(name) != index_.end(); }

const USFileArchiveSystem::IndexRecord* USFileArchiveSystem::Find(const std::string& name) const {
    if (index_.empty()) return nullptr;
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &it->second;
}

bool USFileArchiveSystem::ReadStored(const IndexRecord& record, unsigned char* into) {
    // A null buffer (a failed malloc) or an archive number past archives_ is refused before any
    // read.
    if (!into || record.archive >= archives_.size()) return false;
    CArchiveFile& file = *archives_[record.archive];
    // On a failed read, the first archive that reports a change is recorded. changedName_ is
    // written before the atomic flag, so a thread that sees changed_ true also sees the name.
    if (!file.ReadAt(record.offset, into, record.storedSize)) {
        if (file.IsChanged() && !changed_) {
            changedName_ = file.GetPath();
            changed_ = true;
        }
        return false;
    }
    // The whole stored block is deciphered in place, before any decompression.
    cipher_.Decrypt(into, record.storedSize);
    return true;
}

// A compressed entry's claimed size must be one its stored bytes can produce; a larger claim is
// damage, and allocating it could exhaust memory.
static bool PlausibleUnpacked(const USFileArchiveSystem::IndexRecord& record) {
    return record.unpackedSize <= CLZSS::MaxUnpackedSize(record.storedSize);
}

unsigned char* USFileArchiveSystem::ReadEntry(const std::string& name) {
    const IndexRecord* record = Find(name);
    // Plausibility is checked before any allocation, so a damaged size claim allocates nothing.
    if (!record || (record->unpackedSize && !PlausibleUnpacked(*record))) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(record->storedSize));
    if (!ReadStored(*record, block)) {
        std::free(block);
        return nullptr;
    }
    // Uncompressed: the deciphered block is the result, and the caller frees it with std::free.
    if (record->unpackedSize == 0) {
        lastSize_ = record->storedSize;
        return block;
    }
    unsigned char* out = nullptr;
    CLZSS lzss;
    // out is passed to Decode while still null. After a successful Decode, ReadEntry returns
    // whatever out then holds, and the stored block is freed either way.
    bool ok = lzss.Decode(block, record->storedSize, out, record->unpackedSize, true);
    std::free(block);
    if (!ok) return nullptr;
    lastSize_ = record->unpackedSize;
    return out;
}

unsigned char* USFileArchiveSystem::ReadEntryText(const std::string& name) {
    const IndexRecord* record = Find(name);
    if (!record || (record->unpackedSize && !PlausibleUnpacked(*record))) return nullptr;
    // Widened before the +1, so a stored size of 0xFFFFFFFF does not wrap to 0; the extra byte
    // holds the terminating zero.
    auto* block = static_cast<unsigned char*>(std::malloc(std::size_t{record->storedSize} + 1));
    if (!ReadStored(*record, block)) {
        std::free(block);
        return nullptr;
    }
    if (record->unpackedSize == 0) {
        // The zero goes after the data; lastSize_ does not count it.
        block[record->storedSize] = 0;
        lastSize_ = record->storedSize;
        return block;
    }
    auto* out = static_cast<unsigned char*>(std::malloc(std::size_t{record->unpackedSize} + 1));
    CLZSS lzss;
    // A failed malloc makes ok false without calling Decode, and free(nullptr) below does nothing.
    bool ok = out && lzss.Decode(block, record->storedSize, out, record->unpackedSize, false);
    std::free(block);
    if (!ok) {
        std::free(out);
        return nullptr;
    }
    out[record->unpackedSize] = 0;
    lastSize_ = record->unpackedSize;
    return out;
}

unsigned char* USFileArchiveSystem::ReadEntryShared(const std::string& name) {
    const IndexRecord* record = Find(name);
    if (!record || (record->unpackedSize && !PlausibleUnpacked(*record))) return nullptr;
    auto& readBuffer = files_shared::ReadBuffer();
    // ReadStored refuses a null pointer from request, so a failed request ends here.
    if (!ReadStored(*record, readBuffer.request(record->storedSize))) return nullptr;
    if (record->unpackedSize == 0) {
        lastSize_ = record->storedSize;
        return readBuffer.data();
    }
    unsigned char* out = files_shared::OutputBuffer().request(record->unpackedSize);
    CLZSS lzss;
    // The input stays in ReadBuffer while Decode writes to OutputBuffer; the two must be distinct
    // for the input to survive. The result is valid only until the next shared load.
    if (!out || !lzss.Decode(readBuffer.data(), record->storedSize, out, record->unpackedSize, false)) return nullptr;
    lastSize_ = record->unpackedSize;
    return out;
}

bool ArchiveFileExists(const char* name) {
    // The archive index is consulted first; the loose file is checked only when no entry has that
    // exact name.
    return name && (USFileArchiveSystem::GetInstance()->Exists(name) || PathExists(name, false));
}

std::optional<std::uint64_t> ArchiveFileSize(const char* name) {
    if (!name) return std::nullopt;
    const USFileArchiveSystem& archives = *USFileArchiveSystem::GetInstance();
    std::optional<std::uint64_t> entry, loose;
    if (const USFileArchiveSystem::IndexRecord* record = archives.Find(name))
        entry = record->unpackedSize ? record->unpackedSize : record->storedSize;
    WIN32_FIND_DATAA data;
    if (HANDLE find = FindFirstFileA(name, &data); find != INVALID_HANDLE_VALUE) {
        FindClose(find);
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            loose = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    }
    // Example: entry 100 bytes, loose file 200 bytes gives 100 when archive-first, else 200; when
    // only one exists, that one is returned.
    return archives.IsArchiveFirst() ? (entry ? entry : loose) : (loose ? loose : entry);
}
