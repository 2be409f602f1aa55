// The archive half of the virtual file system: mounts every "*.arc" of the current directory into
// one index of entry names (byte-exact) and reads entries back deciphered and decompressed. Each
// archive stays open from its indexing on, and its entries are read from that open file only.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/unordered_map.hpp>

#include "engine/files/ArchiveFile.h"
#include "engine/files/USEncryption.h"
#include "engine/util/USSingleton.h"

class USFileArchiveSystem : public USLib::singleton<USFileArchiveSystem> {
public:
    // Where one entry's stored bytes are.
    struct IndexRecord {
        std::uint32_t archive;  // Which of the open archives holds it, in the order they were indexed.
        std::uint32_t offset;
        std::uint32_t storedSize;
        std::uint32_t unpackedSize;  // 0: stored uncompressed.
        std::uint32_t reservedA;
        std::uint32_t reservedB;
    };

    USFileArchiveSystem();
    ~USFileArchiveSystem() override = default;

    // Rebuilds the index: stores the key and the archive-first flag, then (with useArchives) indexes
    // every "*.arc" of the current directory, oldest last-write time first, so that the newest
    // archive provides a name held by several (equal times: the one listed later).
    void Init(std::string key, bool archiveFirst, bool useArchives);
    void Clear();
    // Indexes one archive and keeps it open for the reads of its entries; true when its end marker was
    // reached. A wrong magic registers nothing; an archive cut short keeps the entries indexed before
    // the cut. Either is logged with the archive's name and the reason.
    bool LoadArchiveIndex(const std::string& path);
    // Adds a record, or overwrites the one held under that name.
    virtual void RegisterEntry(const std::string& name, std::uint32_t archive, std::uint32_t offset,
                               std::uint32_t storedSize, std::uint32_t unpackedSize, std::uint32_t reservedA,
                               std::uint32_t reservedB);
    virtual bool Exists(const std::string& name) const;
    // Whether Init indexed the archive of that file name (any case) whole: false for one missing,
    // unreadable, of a wrong magic or cut short.
    bool IsMounted(const std::string& path) const;

    // The entry's bytes (null when absent or unreadable); the size goes to GetLastSize. ReadEntry and
    // ReadEntryText give a new std::malloc block (ReadEntryText with a zero byte after the data);
    // ReadEntryShared gives a pointer into the shared buffers, valid until the next shared load.
    unsigned char* ReadEntry(const std::string& name);
    unsigned char* ReadEntryText(const std::string& name);
    unsigned char* ReadEntryShared(const std::string& name);

    // The archive (its file name) found changed on the disk since it was indexed, from which nothing more
    // is read; null while every archive is as it was. A file that cannot be read from then on is no fault
    // of its own: the file layer says nothing of it (TellFileFault, which any thread may call, asks
    // HasChangedArchive).
    const char* GetChangedArchive() const { return changed_.load() ? changedName_.c_str() : nullptr; }
    bool HasChangedArchive() const { return changed_.load(); }

    std::uint32_t GetLastSize() const { return lastSize_; }
    bool IsArchiveFirst() const { return archiveFirst_; }
    const IndexRecord* Find(const std::string& name) const;

private:
    // LoadArchiveIndex without the log line: null when the end marker was reached, else why the index
    // stopped; indexed counts the entries registered, each as held by archive number `archive`.
    const char* IndexArchive(CArchiveFile& file, std::uint32_t archive, std::uint32_t& indexed);
    // Reads the record's stored bytes into `into` and deciphers them.
    bool ReadStored(const IndexRecord& record, unsigned char* into);

    boost::unordered_map<std::string, IndexRecord> index_;
    std::vector<std::string> mounted_;  // archives Init indexed whole
    std::vector<std::unique_ptr<CArchiveFile>> archives_;  // every archive an entry was indexed from
    std::uint32_t lastSize_ = 0;
    // Set once the name of the first archive found changed is in changedName_; cleared by Clear.
    std::atomic<bool> changed_ = false;
    std::string changedName_;
    bool archiveFirst_ = false;
    std::string key_;
    CUSXOREncryption cipher_;
};

// True when name is an archive entry, or else a loose file (not a directory) of that name exists.
bool ArchiveFileExists(const char* name);
// The size of what a load of name reads (the loose file or the archive entry, in the mounted order),
// found without reading it (a loose file may be 4 GiB or more); nothing when there is neither.
std::optional<std::uint64_t> ArchiveFileSize(const char* name);
