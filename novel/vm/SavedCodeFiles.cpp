// The save record of the code files a save's places point into: gathering, writing, reading and the
// comparison with the code the game has now.
#include "novel/vm/SavedCodeFiles.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

#include "novel/vm/SaveIO.h"

namespace {

// The function-local static builds the key once, on first use.
const CSaveDataKey& RecordKey() {
    static const CSaveDataKey key("CodeFiles", 0);
    return key;
}

}  // namespace

void CSavedCodeFiles::Note(const CVirtualCode& code) {
    // Outside any Gathering, gathering_ is null and the note is dropped.
    if (!gathering_) return;
    std::vector<File>& files = gathering_->files_;
    const auto same = [&code](const File& f) { return f.name == code.GetName(); };
    // Files are matched by name alone. The first identity noted for a name is kept, and a later
    // code of the same name with another identity adds nothing.
    if (std::none_of(files.begin(), files.end(), same)) files.push_back({code.GetName(), code.GetIdentity()});
}

// u32 count, then for each file its zero-terminated name, u32 size and u32 CRC-32.
void CSavedCodeFiles::Write(SaveDataLoader4::SaveData& data) const {
    SaveDataLoader4::DataNode* node = data.CreateNode(RecordKey());
    // CreateNode gives null when a saved object already holds the record's key.
    if (!node) throw SaveDataLoader4::save_error("the code files record's key is held by a saved object");
    USLib::binary_ostream<256>& out = node->GetWriter();
    SaveIO::WriteU32(out, static_cast<uint32_t>(files_.size()));
    for (const File& f : files_) {
        SaveIO::WriteString(out, f.name);
        SaveIO::WriteU32(out, f.identity.size);
        SaveIO::WriteU32(out, f.identity.crc);
    }
}

std::optional<CSavedCodeFiles> CSavedCodeFiles::Read(SaveDataLoader4::SaveData& data) {
    if (!data.Has(RecordKey())) return std::nullopt;
    SaveDataLoader4::save_istream in = data.OpenReader(RecordKey());
    const auto unreadable = [](const std::string& why) { return std::runtime_error(why); };
    // The four bytes of the count are checked before ReadU32 touches them.
    if (in.GetSize() < 4) throw unreadable("it ends before its count");
    const uint32_t count = SaveIO::ReadU32(in);
    // An oversized count is refused before any entry is read.
    if (count > kMostFiles)
        throw unreadable("it counts " + std::to_string(count) + " code files, more than the " +
                         std::to_string(kMostFiles) + " a save can name");
    // The entries are counted as they are read, apart from the count the record gives.
    CSavedCodeFiles saved;
    std::unordered_set<std::string> names;
    // The loop is driven by the bytes left, not by the count, so entries beyond the count are
    // caught here and too few are caught after the loop.
    while (in.GetPosition() < in.GetSize()) {
        if (saved.files_.size() == count)
            throw unreadable("it counts " + std::to_string(count) + " code files but holds more");
        const uint32_t left = in.GetSize() - in.GetPosition();
        const auto* start = in.GetData() + in.GetPosition();
        const auto* end = static_cast<const unsigned char*>(std::memchr(start, 0, left));
        // memchr looks for the name's terminator only within the bytes left. After it, 8 bytes
        // must remain for size and CRC. Example: left 10 with a one-byte name gives 10 - 1 - 1 =
        // 8, which is accepted.
        if (!end || left - static_cast<uint32_t>(end - start) - 1 < 8)
            throw unreadable("it is cut short inside its entry " + std::to_string(saved.files_.size() + 1));
        File f;
        f.name.assign(reinterpret_cast<const char*>(start), static_cast<size_t>(end - start));
        in.Skip(static_cast<uint32_t>(end - start) + 1);
        f.identity.size = SaveIO::ReadU32(in);
        f.identity.crc = SaveIO::ReadU32(in);
        // A duplicate name makes the whole record unreadable, not just that entry.
        if (!names.insert(f.name).second) throw unreadable("it names [" + f.name + "] twice");
        saved.files_.push_back(std::move(f));
    }
    if (saved.files_.size() != count)
        throw unreadable("it counts " + std::to_string(count) + " code files but holds " +
                         std::to_string(saved.files_.size()));
    return saved;
}

// The result follows the order of places. A place that the record does not name, or whose identity
// matches, adds nothing.
std::vector<std::string> CSavedCodeFiles::ChangedAmong(const CSavedCodeFiles& places) const {
    std::vector<std::string> changed;
    for (const File& place : places.files_) {
        const auto same = [&place](const File& f) { return f.name == place.name; };
        const auto saved = std::find_if(files_.begin(), files_.end(), same);
        if (saved != files_.end() && !(saved->identity == place.identity)) changed.push_back(place.name);
    }
    return changed;
}
