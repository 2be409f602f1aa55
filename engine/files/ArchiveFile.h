// One archive file held open from the reading of its index until the archives are unmounted, so that
// every entry is read from the very file its index was taken from. A build that puts a new archive in
// place by renaming it over the old name leaves a running game reading the old file whole. A file
// changed in place under the open handle (its size or last-write time moved) is noticed at the next
// read, named once in log.txt, and read no more.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

class CArchiveFile {
public:
    // Opens the file for reading; IsOpen tells whether it could be.
    explicit CArchiveFile(std::string path);
    ~CArchiveFile();
    CArchiveFile(const CArchiveFile&) = delete;
    CArchiveFile& operator=(const CArchiveFile&) = delete;

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    const std::string& GetPath() const { return path_; }
    // Whether a read found the file changed since it was opened (it is read no more).
    bool IsChanged() const { return changed_; }
    // The size the file had when it was opened.
    std::uint64_t GetSize() const { return size_; }
    // Reads size bytes at offset into `into`. False when they cannot be read whole, or when the file has
    // changed since it was opened (logged the first time): the bytes would belong to another archive.
    bool ReadAt(std::uint64_t offset, void* into, std::uint32_t size);
    // Reads size bytes at the current position (the indexing walks the file front to back).
    bool ReadNext(void* into, std::uint32_t size);
    bool Seek(std::uint64_t offset);

private:
    // False once the file's size or last-write time is not what it was at opening.
    bool Unchanged();

    std::string path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::uint64_t size_ = 0;
    FILETIME written_{};
    bool changed_ = false;
};
