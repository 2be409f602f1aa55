// Configuration values by index, the volume formula and the configuration file "cfg.cfg".
#include "novel/state/ConfigDataManager.h"

#include <sstream>
#include <utility>

#include "engine/files/USPath.h"
#include "engine/input/AppCommonInfo.h"
#include "engine/util/USLogManager.h"
#include "novel/state/SaveFile.h"
#include "novel/vm/SaveIO.h"

const char* const CConfigDataManager::kFileName = "cfg.cfg";

// An index the set-up script never registered is not added, so a script cannot create new keys
// through this call.
void CConfigDataManager::SetConfigValue(int32_t index, int32_t value) {
    auto it = values_.find(index);
    if (it != values_.end()) it->second = value;
}

int32_t CConfigDataManager::GetConfigValue(int32_t index) const {
    auto it = values_.find(index);
    if (it != values_.end()) return it->second;
    US_LOG("CConfigDataManager::GetConfigValue :: 未登録のコンフィグインデックス%dでコンフィグ値を取得しようとした\n", index);
    return 0;
}

// Worked example: value c is 80, a is 1 and b is 2, which gives 40. With a master maximum of 100
// and a master value of 50, this becomes 0.5 × 40 = 20, and a maximum of 100 for m gives 0.2. With
// b equal to 1, the result would be 80 / 100 = 0.8.
float CConfigDataManager::GetVolume(int32_t c, uint32_t m, uint32_t a, uint32_t b) const {
    float v = static_cast<float>(GetConfigValue(c));
    // A scale of a / 0 (a speaker whose maximum the set-up script made 0) is silence, not an infinite gain.
    if (b == 0) return 0.0f;
    if (b != 1) {
        v = (static_cast<float>(a) * v) / static_cast<float>(b);
        const float master = GetMaxVolume(MAX_VOL_INDEX_MASTER);
        v = master > 0.0f ? (static_cast<float>(GetConfigValue(CFG_MASTER_VOLUME)) / master) * v : 0.0f;
    }
    const float max = GetMaxVolume(m);
    return max > 0.0f ? v / max : 0.0f;
}

// Signed indexes and values are written as their u32 bit patterns, and Load casts them back to
// int32.
void CConfigDataManager::Save(USLib::binary_ostream<256>& out) {
    SaveIO::WriteU32(out, static_cast<uint32_t>(values_.size()));
    for (const auto& [index, value] : values_) {
        SaveIO::WriteU32(out, static_cast<uint32_t>(index));
        SaveIO::WriteU32(out, static_cast<uint32_t>(value));
    }
    SaveIO::WriteU32(out, CUSSingleton<CAppCommonInfo>::GetInstance()->IsFullScreen());
}

// The version is ignored. Pairs are merged with operator[]: indexes in the file overwrite or add
// values, and indexes absent from the file keep their current values.
void CConfigDataManager::Load(USLib::binary_istream& in, uint32_t) {
    // Read everything before applying anything: a damaged record changes nothing.
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (uint32_t n = SaveIO::ReadU32(in); n > 0; --n) {
        const int32_t index = static_cast<int32_t>(SaveIO::ReadU32(in));
        pairs.emplace_back(index, static_cast<int32_t>(SaveIO::ReadU32(in)));
    }
    const uint32_t fullScreen = SaveIO::ReadU32(in);
    for (const auto& [index, value] : pairs) values_[index] = value;
    CUSSingleton<CAppCommonInfo>::GetInstance()->SetFullScreen(fullScreen);
}

// Clearing loadRan_ keeps SaveConfigFile from writing until LoadConfigFile runs again.
void CConfigDataManager::Reset() {
    readed_.Clear();
    cgShown_.Clear();
    values_.clear();
    maxVolumes_.clear();
    intervals_.clear();
    autoWaits_.clear();
    stateAtRefusal_.clear();
    loadRan_ = false;
}

// The file's bytes for a container filled by SaveAll.
static std::string ConfigFileBytes(SaveDataLoader4::SaveData& data) {
    // The container is serialized to a string so that it can be compared byte for byte with
    // stateAtRefusal_.
    std::ostringstream out;
    data.Save(out);
    return out.str();
}

void CConfigDataManager::SaveConfigFile() {
    CConfigDataManager* self = GetInstance();
    if (!self->loadRan_) return;
    try {
        SaveDataLoader4::SaveData data;
        // SaveAll fills the container from every object registered under _tagConfigData, not only
        // this one.
        ISavedObject<_tagConfigData>::SaveAll(data);
        // An unchanged state after a refused read skips the write, so the unreadable file stays on
        // disk. The first differing state is written.
        if (!self->stateAtRefusal_.empty() && ConfigFileBytes(data) == self->stateAtRefusal_) return;
        SaveFile::Write(kFileName, data);
        // The marker is cleared only after Write succeeds; a throwing Write leaves it in place.
        self->stateAtRefusal_.clear();
    } catch (const std::exception& e) {
        US_LOG("Failed to write %s (%s)\n", kFileName, e.what());
    }
}

void CConfigDataManager::LoadConfigFile() {
    CConfigDataManager* self = GetInstance();
    // This is set first, so a run that finds no file still saves later.
    self->loadRan_ = true;
    if (!PathExists(kFileName, false)) return;
    try {
        SaveDataLoader4::SaveData defaults, data;
        // The defaults are captured before reading and given to LoadAll as the state it applies
        // against.
        ISavedObject<_tagConfigData>::Snapshot(defaults, 0);
        SaveFile::Read(kFileName, data);
        ISavedObject<_tagConfigData>::LoadAll(data, defaults);
        self->stateAtRefusal_.clear();
    } catch (const std::exception& e) {
        US_LOG("Failed to read %s, the defaults stay (%s)\n", kFileName, e.what());
        // The current state is serialized so that SaveConfigFile can recognize it unchanged.
        try {
            SaveDataLoader4::SaveData data;
            ISavedObject<_tagConfigData>::SaveAll(data);
            self->stateAtRefusal_ = ConfigFileBytes(data);
        } catch (const std::exception&) {
            // When even that fails, no marker is kept and the next save writes.
            self->stateAtRefusal_.clear();
        }
    }
}
