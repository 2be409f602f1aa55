// WriteFileAtomic over the Win32 file calls: temporary file, flush, rename over the target; and the
// temporaries a write cut short leaves behind, removed.
#include "engine/files/USFileWrite.h"

#include <windows.h>

#include <string>

namespace {
// What a file's temporary adds to its name.
constexpr char kTemporarySuffix[] = ".tmp";
}  // namespace

bool WriteFileAtomic(const char* path, const void* data, std::size_t size) {
    if (!path || size > 0xFFFFFFFFu) return false;
    const std::string temp = std::string(path) + kTemporarySuffix;
    HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = (size == 0 || (WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written == size)) &&
              FlushFileBuffers(file);
    CloseHandle(file);
    // The rename replaces the old file in one step; write-through makes the new name itself durable.
    ok = ok && MoveFileExA(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileA(temp.c_str());
    return ok;
}

std::vector<std::string> RemoveUnfinishedWrites(const char* folder, const char* names) {
    std::vector<std::string> removed;
    const std::string prefix = *folder ? std::string(folder) + "\\" : "";
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((prefix + names + kTemporarySuffix).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return removed;
    do {
        const std::string name = prefix + found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && DeleteFileA(name.c_str())) removed.push_back(name);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return removed;
}
