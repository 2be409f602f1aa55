// The save record of the code files a save's places point into: gathering, writing, reading and the
// comparison with the code the game has now.
#include "novel/vm/SavedCodeFiles.h"

#include <algorithm>

#include "novel/vm/SaveIO.h"

namespace {

const CSaveDataKey& RecordKey() {
    static const CSaveDataKey key("CodeFiles", 0);
    return key;
}

}  // namespace

void CSavedCodeFiles::Note(const CVirtualCode& code) {
    if (!gathering_) return;
    std::vector<File>& files = gathering_->files_;
    const auto same = [&code](const File& f) { return f.name == code.GetName(); };
    if (std::none_of(files.begin(), files.end(), same)) files.push_back({code.GetName(), code.GetIdentity()});
}

// u32 count, then for each file its zero-terminated name, u32 size and u32 CRC-32.
void CSavedCodeFiles::Write(SaveDataLoader4::SaveData& data) const {
    SaveDataLoader4::DataNode* node = data.CreateNode(RecordKey());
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
    CSavedCodeFiles saved;
    // A count larger than the record holds ends in a stream_error at the record's end.
    for (uint32_t n = SaveIO::ReadU32(in); n > 0; --n) {
        File f;
        f.name = SaveIO::ReadString(in);
        f.identity.size = SaveIO::ReadU32(in);
        f.identity.crc = SaveIO::ReadU32(in);
        saved.files_.push_back(std::move(f));
    }
    return saved;
}

std::vector<std::string> CSavedCodeFiles::Changed() const {
    std::vector<std::string> changed;
    for (const File& f : files_) {
        const std::optional<CCodeIdentity> now = CVirtualCode::IdentityOfFile(f.name);
        if (now && !(*now == f.identity)) changed.push_back(f.name);
    }
    return changed;
}
