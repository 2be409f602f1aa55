// kernel32 stand-in: files and directory search, file times, named mutexes, events and waits,
// module and current directory, a thread's processor time, debug output and MulDiv, over POSIX; tests can replace the flush to
// disk and the folder named mutexes belong to (win32::hooks).
#pragma once
#include <string>

#include "win32/types.h"

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

// CreateFileA access, sharing, disposition and attributes.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define MOVEFILE_REPLACE_EXISTING 0x1u
#define MOVEFILE_WRITE_THROUGH 0x8u

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
BOOL FlushFileBuffers(HANDLE file);
BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME access, LPFILETIME write);
BOOL CloseHandle(HANDLE object);
BOOL DeleteFileA(LPCSTR name);
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
DWORD GetFileAttributesA(LPCSTR name);
BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES sa);

// Directory search: patterns with '*' and '?' match without regard to case; entries come back
// sorted by their upper-cased names, as NTFS lists them, so that listing order is stable.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
BOOL FindClose(HANDLE find);

LONG CompareFileTime(const FILETIME* a, const FILETIME* b);
BOOL FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local);
BOOL FileTimeToSystemTime(const FILETIME* time, LPSYSTEMTIME system);

// Module and working directory (paths are CP932 with '\' separators).
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
HMODULE GetModuleHandleA(LPCSTR name);
BOOL SetCurrentDirectoryA(LPCSTR path);
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);

// Named mutex: a flock'ed lock file in the program's folder, ".<name>.lock", so that a name is one mutex a
// game folder whatever the session; where the folder cannot be written, a lock file named after the mutex
// and the folder in $XDG_RUNTIME_DIR (else the temp folder). A second holder, in this or another process,
// gets ERROR_ALREADY_EXISTS.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);

// Events and waits.
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
// Wait-any returns WAIT_OBJECT_0 + the lowest signalled index and resets only that (auto-reset) event.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);

// Threads: the current thread's pseudo-handle, and the processor time a thread has used (the current
// thread's only), in 100 ns units.
HANDLE GetCurrentThread();
BOOL GetThreadTimes(HANDLE thread, LPFILETIME creation, LPFILETIME exit, LPFILETIME kernel, LPFILETIME user);

void OutputDebugStringA(LPCSTR text);
// a * b / c with a 64-bit intermediate, rounded to nearest; -1 when c is 0 or the result overflows.
int MulDiv(int a, int b, int c);

namespace win32 {
// What a last-error value says, in a few English words for a log line ("the file system is read-only").
std::string ErrorText(DWORD error);
// The process that holds the named mutex a handle found held (CreateMutexA's ERROR_ALREADY_EXISTS); 0
// when it cannot be told.
DWORD MutexHolderProcessId(HANDLE mutex);
}  // namespace win32

namespace win32::hooks {
// Replaces the fsync under FlushFileBuffers and under a write-through MoveFileExA (null restores it). A
// test's stand-in can make each flush take long on a test clock, or fail.
using FsyncFn = int (*)(int fd);
void SetFsync(FsyncFn fsync);
// Replaces the read under ReadFile (null restores it). A test's stand-in can change a file on the disk
// while a read of it is under way, between the reader's checks.
using ReadFn = long (*)(int fd, void* buffer, unsigned long size);
void SetRead(ReadFn read);
// Named mutexes belong to this folder instead of the program's (null restores it), as if the program ran
// from there; ProgramFolder says which folder was set (empty: none).
void SetProgramFolder(const char* folder);
std::string ProgramFolder();
}  // namespace win32::hooks
