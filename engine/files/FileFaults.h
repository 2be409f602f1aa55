// Where the faults of game files are told: a file that cannot be read or used is one line of log.txt.
// Work done for a line of a source (a scenario instruction) sets a teller on its thread while it runs,
// so that the line names the source's place as well.
#pragma once
#include <cstdio>
#include <string>

#include "engine/util/USLogManager.h"

class IFileFaultTeller {
public:
    virtual ~IFileFaultTeller() = default;
    // A file's fault: CP932 text that names the file, without a line break.
    virtual void TellFileFault(const std::string& fault) = 0;
};

// Makes the teller (null: none) the one of this thread while the scope lives; the previous one after.
class CFileFaultScope {
public:
    explicit CFileFaultScope(IFileFaultTeller* teller);
    ~CFileFaultScope();
    CFileFaultScope(const CFileFaultScope&) = delete;
    CFileFaultScope& operator=(const CFileFaultScope&) = delete;

private:
    IFileFaultTeller* previous_;
};

// Gives a file's printf-style fault (naming the file, no line break) to this thread's teller, or writes it
// to the log as a line of its own; nothing once an archive has changed under the game
// (USFileArchiveSystem::HasChangedArchive), whose line says why files cannot be read.
void TellFileFault(const char* format, ...) __attribute__((format(printf, 1, 2)));

// TellFileFault with a UTF-8 literal format, taken as CP932 like US_LOG's.
#define US_FILE_FAULT(format, ...)                                 \
    ((void)sizeof(std::printf(format __VA_OPT__(, ) __VA_ARGS__)), \
     TellFileFault(US_SYSTEM_TEXT(format) __VA_OPT__(, ) __VA_ARGS__))
