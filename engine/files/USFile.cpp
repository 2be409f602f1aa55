// CUSFile loads: the loose file and the archive entry tried in the mounted order, the failure logged.
#include "engine/files/USFile.h"

#include <windows.h>

#include <cstdlib>

#include "engine/files/FileFaults.h"
#include "engine/files/USFileArchiveSystem.h"
#include "engine/files/USPath.h"
#include "engine/files/USSharedBuffers.h"
#include "win32/path.h"

namespace files_shared {
USLib::recycle_vector<unsigned char>& ReadBuffer() {
    // There is one buffer for the whole process, built on first use. ReadLooseFileShared takes its
    // blocks from it, and LoadShared clears owned so that Release does not free them.
    static USLib::recycle_vector<unsigned char> buffer;
    return buffer;
}
USLib::recycle_vector<unsigned char>& OutputBuffer() {
    static USLib::recycle_vector<unsigned char> buffer;
    return buffer;
}
}  // namespace files_shared

namespace {


// Reads a loose file into a block from `allocate(size)`; the block, or null when the file cannot be
// opened or read in full.
template <class Allocate>
unsigned char* ReadLoose(const char* name, std::uint32_t* size, Allocate allocate) {
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    // The file is opened with FILE_SHARE_READ, so other readers are allowed while it is read.
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    DWORD fileSize = GetFileSize(file, nullptr);
    // allocate is not called when the size cannot be had.
    unsigned char* block = fileSize == INVALID_FILE_SIZE ? nullptr : allocate(fileSize);
    DWORD got = 0;
    bool ok = block && ReadFile(file, block, fileSize, &got, nullptr) && got == fileSize;
    CloseHandle(file);
    // On failure *size is left as it was, and the caller still holds whatever allocate returned.
    if (!ok) return nullptr;
    *size = fileSize;
    return block;
}

}  // namespace

unsigned char* ReadWholeFile(const char* name, std::uint32_t* size) {
    unsigned char* block = nullptr;
    unsigned char* result = ReadLoose(name, size, [&](std::uint32_t n) {
        // An empty file gets a 1-byte block rather than malloc(0), so it still counts as read.
        return block = static_cast<unsigned char*>(std::malloc(n ? n : 1));
    });
    // free(nullptr) does nothing, so a failed open needs no special case.
    if (!result) std::free(block);
    return result;
}

void ReadLooseFileText(const char* name, CUSFile& file) {
    unsigned char* block = nullptr;
    std::uint32_t size = 0;
    unsigned char* result = ReadLoose(name, &size, [&](std::uint32_t n) {
        // The extra byte holds the terminator. For example, a 10-byte file gets 11 bytes with
        // result[10] = 0.
        return block = static_cast<unsigned char*>(std::malloc(std::size_t{n} + 1));
    });
    if (!result) {
        std::free(block);
        return;
    }
    result[size] = 0;
    file.data = result;
    file.size = size;
}

void ReadLooseFileShared(const char* name, CUSFile& file) {
    // A missing path returns before anything is read, leaving file empty as Release left it.
    if (!PathExists(name, false)) return;
    std::uint32_t size = 0;
    file.data = ReadLoose(name, &size, [](std::uint32_t n) { return files_shared::ReadBuffer().request(n); });
    file.size = file.data ? size : 0;
}

CUSFile::~CUSFile() { Release(); }

void CUSFile::Release() {
    if (stream) std::fclose(stream);
    stream = nullptr;
    // Only an owned block outside stream mode is freed; a shared block belongs to ReadBuffer.
    if (!streamMode && owned == 1) std::free(data);
    streamMode = false;
    data = nullptr;
    size = 0;
    // owned goes back to 1, so the next load owns its block unless LoadShared clears it again.
    owned = 1;
}

// Tries the loose file and the archive entry in the mounted order; logs when neither gives the image.
template <class Loose, class Entry>
unsigned char* LoadInOrder(CUSFile& file, const char* name, Loose loose, Entry entry) {
    // A null name yields null without any fault line.
    if (!name) return nullptr;
    USFileArchiveSystem& archives = *USFileArchiveSystem::GetInstance();
    auto fromArchive = [&] {
        // The size is taken from GetLastSize straight after the entry read that set it.
        if ((file.data = entry(archives))) file.size = archives.GetLastSize();
    };
    // The second source is tried only when the first gave no data.
    if (archives.IsArchiveFirst()) {
        fromArchive();
        if (!file.data) loose();
    } else {
        loose();
        if (!file.data) fromArchive();
    }
    // The fault is told once, after both sources have failed.
    if (!file.data) US_FILE_FAULT("ファイル[%s]の読み込みに失敗", name);
    return file.data;
}

unsigned char* CUSFile::Load(const char* name) {
    Release();
    auto loose = [&] {
        std::uint32_t n = 0;
        if (PathExists(name, false) && (data = ReadWholeFile(name, &n))) size = n;
    };
    return LoadInOrder(*this, name, loose, [&](USFileArchiveSystem& a) { return a.ReadEntry(name); });
}

unsigned char* CUSFile::LoadText(const char* name) {
    Release();
    return LoadInOrder(*this, name, [&] { ReadLooseFileText(name, *this); },
                       [&](USFileArchiveSystem& a) { return a.ReadEntryText(name); });
}

unsigned char* CUSFile::LoadShared(const char* name) {
    Release();
    // This is set after Release, which has just reset owned to 1.
    owned = 0;
    return LoadInOrder(*this, name, [&] { ReadLooseFileShared(name, *this); },
                       [&](USFileArchiveSystem& a) { return a.ReadEntryShared(name); });
}

bool CUSFile::OpenStream(const char* name) {
    Release();
    // A directory opens as a stream on Linux, not on Windows: refuse it here.
    DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    stream = std::fopen(win32::NativePath(name).c_str(), "rb");
    // streamMode is true only when the file opened, so a failed open leaves Release nothing to
    // close.
    streamMode = stream != nullptr;
    return streamMode;
}

std::FILE* CUSFile::DetachStream() {
    // The caller now owns the stream and must close it; Release will not, as WaveLoader::Close
    // shows.
    std::FILE* s = stream;
    stream = nullptr;
    return s;
}
