// The code files a save's places point into, each with the identity of the build the game was running:
// a save file's record of its own ("CodeFiles", 0, sealed with the others by the check record), so that
// a load can tell which of them changed since. Saves made before it existed have no such record and
// load as ever; a game that does not know the record passes it by. The record only informs: whether a
// save loads is decided by the places it goes on in (ISavedObject::CheckPlaces), and the record names
// which of their files changed; one that cannot be read leaves the save to load as one without it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/save/SaveData.h"
#include "novel/vm/VirtualCode.h"

class CSavedCodeFiles {
public:
    struct File {
        std::string name;
        CCodeIdentity identity;
    };

    // While one gathers, every code cursor that writes or reads its place adds the code file it is in.
    class Gathering {
    public:
        explicit Gathering(CSavedCodeFiles& into) : previous_(gathering_) { gathering_ = &into; }
        ~Gathering() { gathering_ = previous_; }
        Gathering(const Gathering&) = delete;
        Gathering& operator=(const Gathering&) = delete;

    private:
        CSavedCodeFiles* previous_;
    };
    // Adds the code to the files being gathered, if any; a name already there is kept once.
    static void Note(const CVirtualCode& code);

    // The most files a record may name. A save's places lie in the code files of its two machines'
    // cursors (the scene code's and the novel scene's), one file a level and at most
    // CVCPointer::kMaxLevels (64) levels each: 128 files at most.
    static constexpr uint32_t kMostFiles = 1024;

    // Adds the record to a container filled for saving; throws save_error when a saved object holds
    // its key.
    void Write(SaveDataLoader4::SaveData& data) const;
    // The record of a container read from a file, in time proportional to its size; nothing when the
    // save has none. Throws std::runtime_error saying why when it cannot be read: a count above
    // kMostFiles or other than the entries it holds, an entry cut short, a name held twice.
    static std::optional<CSavedCodeFiles> Read(SaveDataLoader4::SaveData& data);
    // The names of the files of `places` (the code files a save goes on in, as the game has them now)
    // whose code is not the code this record says the save was made with. A file the record does not
    // name, and a name of the record that is no place of the save, say nothing.
    std::vector<std::string> ChangedAmong(const CSavedCodeFiles& places) const;

    const std::vector<File>& GetFiles() const { return files_; }

private:
    static inline CSavedCodeFiles* gathering_ = nullptr;
    std::vector<File> files_;
};
