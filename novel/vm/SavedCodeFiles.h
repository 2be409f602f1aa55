// The code files a save's places point into, each with the identity of the build the game was running:
// a save file's record of its own ("CodeFiles", 0, sealed with the others by the check record), so that
// a load can tell which of them changed since. Saves made before it existed have no such record and
// load as ever; a game that does not know the record passes it by.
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

    // While one gathers, every code cursor that writes its place adds the code file it is in.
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

    // Adds the record to a container filled for saving; throws save_error when a saved object holds
    // its key.
    void Write(SaveDataLoader4::SaveData& data) const;
    // The record of a container read from a file; nothing when the save has none. Throws
    // USLib::stream_error when the record is cut short.
    static std::optional<CSavedCodeFiles> Read(SaveDataLoader4::SaveData& data);
    // The names of the files whose code the game would load now is not the code the save was made
    // with. A file the game no longer has is not among them: the load names it when it cannot open it.
    std::vector<std::string> Changed() const;

    const std::vector<File>& GetFiles() const { return files_; }

private:
    static inline CSavedCodeFiles* gathering_ = nullptr;
    std::vector<File> files_;
};
