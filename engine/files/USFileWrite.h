// Replacing a file safely: saves and configuration files are written to a temporary file in the same
// folder, flushed to disk and renamed over the old file, so that a crash or a failed write never
// leaves a half-written file in place of a good one.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Writes size bytes to path (a Windows-style name). False on any failure: the old file is then
// untouched and the temporary file removed.
bool WriteFileAtomic(const char* path, const void* data, std::size_t size);

// Removes from folder (a Windows-style name; empty: the current folder) the temporary files of writes that
// never finished (the process was killed between the temporary file and the rename; the old file is whole)
// of the files whose names match names ('*' and '?' as FindFirstFileA takes them), and returns their
// names. Only the one process that writes those files may call it, before it writes them.
std::vector<std::string> RemoveUnfinishedWrites(const char* folder, const char* names = "*");
