// kernel32 process calls: last error, module and working directory, named mutexes over flock'ed
// lock files, events with Win32 wait semantics, CloseHandle, debug output and MulDiv.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "handles.h"
#include "win32/codepage.h"
#include "win32/path.h"

using namespace win32;

namespace {

thread_local DWORD g_lastError = 0;

struct MutexObject : KernelObject {
    MutexObject() : KernelObject(Kind::Mutex) {}
    ~MutexObject() override {
        // The holder's process id goes with the lock, so that no later reader takes it for a holder.
        if (locked && ::ftruncate(fd, 0) != 0) std::perror("A lock file cannot be cleared");
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
    bool locked = false;  // this handle holds the lock file's lock
    bool owned = false;
};

// All events share one lock and one condition variable: waits are rare and short-lived (the
// streaming-sound workers), and one lock makes wait-any over several events simple and exact.
std::mutex g_eventLock;
std::condition_variable g_eventChanged;

struct EventObject : KernelObject {
    EventObject() : KernelObject(Kind::Event) {}
    bool manualReset = false;
    bool signalled = false;
};

// The folder named mutexes belong to (set by a test; empty: the program's own folder).
std::string& ProgramFolderSet() {
    static std::string folder;
    return folder;
}

// The folder of the running program, links resolved, so that two ways to one folder are one folder.
std::string ProgramFolder() {
    if (!ProgramFolderSet().empty()) return ProgramFolderSet();
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    const std::string path(exe, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

// A mutex name as part of a file name.
std::string FileNamePart(LPCSTR name) {
    std::string part = Cp932ToUtf8(name);
    for (char& c : part)
        if (c == '/') c = '_';
    return part;
}

// The folder of this user's lock files, so that another user's program never holds a mutex of ours:
// XDG_RUNTIME_DIR (the user's own by definition), else a folder of the user's in the temporary
// folder, made with mode 0700 and taken only when it is a real folder of this user that no one else
// can enter. Empty when there is no such folder.
std::string RuntimeLockFolder() {
    struct stat st;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) return runtime;
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/marlowe-" + std::to_string(::getuid());
    ::mkdir(dir.c_str(), 0700);
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
    if ((st.st_mode & 077) && ::chmod(dir.c_str(), 0700) != 0) return {};
    return dir;
}

// A lock file in the runtime folder, named after the mutex and the program's folder (as a hash, for a
// file name cannot hold every path). Empty when there is no runtime folder.
std::string RuntimeLockFile(LPCSTR name) {
    const std::string dir = RuntimeLockFolder();
    if (dir.empty()) return {};
    std::uint64_t hash = 0xcbf29ce484222325ull;  // 64-bit FNV-1a
    for (unsigned char c : ProgramFolder()) hash = (hash ^ c) * 0x100000001b3ull;
    char key[17];
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(hash));
    return dir + "/" + FileNamePart(name) + "." + key + ".lock";
}

int OpenLockFile(const std::string& file, mode_t mode) {
    return ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
}

// The open lock file of a named mutex, -1 when none can be made. Every game made with this engine runs the
// same program from its own game folder: the lock file lives there (".<name>.lock"), so that one game
// folder holds one mutex of a name whoever starts its program, from whatever session. A game folder where
// no file can be made (one the player cannot write: a game installed for every user of the machine) keeps
// its lock in the player's runtime folder instead, as one player's; a lock held with a folder that every
// player shares would let one player keep all others out.
int OpenMutexLock(LPCSTR name, std::string& file) {
    if (const std::string folder = ProgramFolder(); !folder.empty()) {
        file = folder + "/." + FileNamePart(name) + ".lock";
        if (const int fd = OpenLockFile(file, 0644); fd >= 0) return fd;
    }
    file = RuntimeLockFile(name);
    return file.empty() ? -1 : OpenLockFile(file, 0600);
}

}  // namespace

DWORD GetLastError() { return g_lastError; }
void SetLastError(DWORD code) { g_lastError = code; }

std::string win32::ErrorText(DWORD error) {
    switch (error) {
        case ERROR_SUCCESS: return "no error";
        case ERROR_FILE_NOT_FOUND: return "no such file or folder";
        case ERROR_PATH_NOT_FOUND: return "no such folder";
        case ERROR_ACCESS_DENIED: return "permission denied";
        case ERROR_WRITE_PROTECT: return "the file system is read-only";
        case ERROR_DISK_FULL: return "no space left on the disk";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return "a file or folder of that name is in the way";
        default: return "error " + std::to_string(error);
    }
}

BOOL CloseHandle(HANDLE object) {
    if (!object || object == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete static_cast<KernelObject*>(object);
    return TRUE;
}

DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) {
    char exe[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0 || size == 0) return 0;
    exe[n] = 0;
    std::string path;
    if (Utf8ToCp932(exe, path)) {
        path = WindowsPath(exe);
    } else {
        // The folder cannot be written in CP932: report a path relative to the working directory.
        const char* slash = std::strrchr(exe, '/');
        path = ".\\" + WindowsPath(slash ? slash + 1 : exe);
    }
    DWORD len = static_cast<DWORD>(path.size());
    if (len >= size) {
        std::memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = 0;
        SetLastError(122);
        return size;
    }
    std::memcpy(buffer, path.c_str(), len + 1);
    return len;
}

HMODULE GetModuleHandleA(LPCSTR) {
    static char self;
    return reinterpret_cast<HMODULE>(&self);
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
    if (!path || ::chdir(NativePath(path).c_str()) != 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return 0;
    std::string path = WindowsPath(cwd);
    if (path.size() + 1 > size) return static_cast<DWORD>(path.size() + 1);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
    auto* m = new MutexObject;
    SetLastError(ERROR_SUCCESS);
    if (!name) {
        m->owned = initialOwner != FALSE;
        return m;
    }
    std::string file;
    m->fd = OpenMutexLock(name, file);
    if (m->fd < 0) {
        // No lock file can be made: behave as a private, unnamed mutex.
        m->owned = initialOwner != FALSE;
        return m;
    }
    if (::flock(m->fd, LOCK_EX | LOCK_NB) != 0) {
        // Someone holds it: this handle refers to an existing mutex.
        SetLastError(ERROR_ALREADY_EXISTS);
        return m;
    }
    // The lock stays while the handle lives, owned or not, so that others see the mutex as existing. The
    // file says which process holds it.
    m->locked = true;
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(m->fd, 0) != 0 || ::pwrite(m->fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
        std::fprintf(stderr, "The lock file %s cannot say which process holds it: %s\n", file.c_str(),
                     std::strerror(errno));
    m->owned = initialOwner != FALSE;
    return m;
}

DWORD win32::MutexHolderProcessId(HANDLE h) {
    auto* m = As<MutexObject>(h, KernelObject::Kind::Mutex);
    if (!m || m->fd < 0) return 0;
    // The holder writes its process id just after it takes the lock: a reader that comes in between
    // finds the file empty (or the id of an earlier holder being replaced) and looks again.
    for (int attempt = 0; attempt < 50; ++attempt) {
        char text[32] = {};
        const ssize_t n = ::pread(m->fd, text, sizeof text - 1, 0);
        char* end = nullptr;
        const unsigned long pid = n > 0 ? std::strtoul(text, &end, 10) : 0;
        if (pid > 0 && end && *end == '\n' && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM))
            return static_cast<DWORD>(pid);
        ::usleep(2000);
    }
    return 0;
}

void win32::hooks::SetProgramFolder(const char* folder) {
    char resolved[PATH_MAX];
    ProgramFolderSet() = !folder ? "" : ::realpath(folder, resolved) ? resolved : folder;
}

std::string win32::hooks::ProgramFolder() { return ProgramFolderSet(); }

BOOL ReleaseMutex(HANDLE h) {
    auto* m = As<MutexObject>(h, KernelObject::Kind::Mutex);
    if (!m || !m->owned) return FALSE;
    m->owned = false;
    return TRUE;
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR) {
    auto* e = new EventObject;
    e->manualReset = manualReset != FALSE;
    e->signalled = initialState != FALSE;
    return e;
}

BOOL SetEvent(HANDLE h) {
    auto* e = As<EventObject>(h, KernelObject::Kind::Event);
    if (!e) return FALSE;
    {
        std::lock_guard<std::mutex> lock(g_eventLock);
        e->signalled = true;
    }
    g_eventChanged.notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE h) {
    auto* e = As<EventObject>(h, KernelObject::Kind::Event);
    if (!e) return FALSE;
    std::lock_guard<std::mutex> lock(g_eventLock);
    e->signalled = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !objects || waitAll) return WAIT_FAILED;
    EventObject* events[MAXIMUM_WAIT_OBJECTS];
    for (DWORD i = 0; i < count; ++i) {
        events[i] = As<EventObject>(objects[i], KernelObject::Kind::Event);
        if (!events[i]) return WAIT_FAILED;
    }
    std::unique_lock<std::mutex> lock(g_eventLock);
    auto ready = [&]() -> int {
        for (DWORD i = 0; i < count; ++i)
            if (events[i]->signalled) return static_cast<int>(i);
        return -1;
    };
    int index = ready();
    if (index < 0) {
        if (milliseconds == INFINITE) {
            g_eventChanged.wait(lock, [&] { return (index = ready()) >= 0; });
        } else if (!g_eventChanged.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                            [&] { return (index = ready()) >= 0; })) {
            return WAIT_TIMEOUT;
        }
    }
    if (!events[index]->manualReset) events[index]->signalled = false;
    return WAIT_OBJECT_0 + static_cast<DWORD>(index);
}

void OutputDebugStringA(LPCSTR text) {
    if (!text) return;
    std::string utf8 = Cp932ToUtf8(text);
    std::fputs(utf8.c_str(), stderr);
    if (utf8.empty() || utf8.back() != '\n') std::fputc('\n', stderr);
}

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    long long num = static_cast<long long>(a) * b;
    long long den = c;
    // Round half away from zero.
    bool negative = (num < 0) != (den < 0);
    long long q = (std::llabs(num) + std::llabs(den) / 2) / std::llabs(den);
    if (negative) q = -q;
    if (q > INT_MAX || q < INT_MIN) return -1;
    return static_cast<int>(q);
}
