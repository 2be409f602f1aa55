// CUSLogManager: "log.txt" in the program's folder, one open-write-close per write, under one lock.
// The system's text is CP932; the file is written in the platform's own encoding (UTF-8), so that a
// terminal or an editor here shows it as it is.
#include "engine/util/USLogManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "engine/files/USPath.h"
#include "win32/path.h"

std::string FormatText(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int size = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (size <= 0) return {};
    std::string line(static_cast<size_t>(size) + 1, '\0');
    std::vsnprintf(line.data(), line.size(), format, args);
    line.resize(static_cast<size_t>(size));
    return line;
}

int CUSLogManager::Open(const char* name) {
    std::lock_guard<std::mutex> lock(mutex_);
    path_ = BuildModulePath(name);
    nativePath_ = win32::NativePath(path_);
    fold_.Reset();
    FILE* f = std::fopen(nativePath_.c_str(), "w");
    if (!f) return errno;
    return std::fclose(f);
}

int CUSLogManager::Write(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = win32::Cp932ToUtf8(FormatText(format, args));
    va_end(args);
    std::lock_guard<std::mutex> lock(mutex_);
    if (path_.empty()) return ENOENT;
    std::optional<LogFold::Change> change = fold_.Add(text);
    return change ? Apply(std::move(*change)) : 0;
}

int CUSLogManager::Apply(LogFold::Change change) {
    const int fd = ::open(nativePath_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    // A file shorter than the log has written (a write that failed, a file removed meanwhile) gets
    // the held lines after what it has, never a gap.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_size) < change.offset)
        change = fold_.Resync(static_cast<std::uint64_t>(info.st_size));
    int error = 0;
    for (std::size_t done = 0; done < change.bytes.size() && !error;) {
        const ssize_t n = ::pwrite(fd, change.bytes.data() + done, change.bytes.size() - done,
                                   static_cast<off_t>(change.offset + done));
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR)
            error = n == 0 ? EIO : errno;
    }
    if (!error && ::ftruncate(fd, static_cast<off_t>(change.offset + change.bytes.size())) != 0) error = errno;
    ::close(fd);
    return error;
}
