// An archive file read through one handle kept open, and the check that it is still the file it was.
#include "engine/files/ArchiveFile.h"

#include "engine/util/USLogManager.h"

namespace {

std::uint64_t SizeOf(HANDLE file) {
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    return low | (std::uint64_t{high} << 32);
}

}  // namespace

CArchiveFile::CArchiveFile(std::string path) : path_(std::move(path)) {
    handle_ = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    if (!IsOpen()) return;
    size_ = SizeOf(handle_);
    GetFileTime(handle_, nullptr, nullptr, &written_);
}

CArchiveFile::~CArchiveFile() {
    if (IsOpen()) CloseHandle(handle_);
}

bool CArchiveFile::Seek(std::uint64_t offset) {
    LONG high = static_cast<LONG>(offset >> 32);
    return SetFilePointer(handle_, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN) !=
               INVALID_SET_FILE_POINTER ||
           GetLastError() == ERROR_SUCCESS;
}

bool CArchiveFile::ReadNext(void* into, std::uint32_t size) {
    DWORD got = 0;
    return ReadFile(handle_, into, size, &got, nullptr) && got == size;
}

// The check follows the read: a change made before the read ends, or during it, moves the last-write
// time, so bytes that passed it are the opened file's.
bool CArchiveFile::ReadAt(std::uint64_t offset, void* into, std::uint32_t size) {
    if (changed_ || !IsOpen()) return false;
    const bool read = Seek(offset) && ReadNext(into, size);
    return Unchanged() && read;
}

bool CArchiveFile::Unchanged() {
    FILETIME written{};
    if (SizeOf(handle_) == size_ && GetFileTime(handle_, nullptr, nullptr, &written) &&
        CompareFileTime(&written, &written_) == 0)
        return true;
    changed_ = true;
    US_LOG(
        "Archive %s was changed on the disk while the game runs; nothing more is read from it: start the game "
        "again to play the new one\n",
        path_.c_str());
    return false;
}
