// Replacing a file: the new bytes arrive whole, and a failed write leaves the old file as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/files/USFileWrite.h"
#include "support/ScratchDir.h"

namespace {

// Checks WriteFileAtomic and RemoveUnfinishedWrites against files laid out in a ScratchDir. The
// engine calls take backslash paths, while the checks read the same files through forward-slash
// paths under dir.Path(). Each test either reads back the contents or lists what is left on disk.
TEST(FileWrite, ReplacesTheOldFile) {
    ScratchDir dir;
    // The old contents are longer than "new", so reading back exactly "new" shows the file was
    // truncated, not overwritten in place.
    dir.Write("save/save_001.sav", "old contents, longer than the new");
    const std::string fresh = "new";
    ASSERT_TRUE(WriteFileAtomic("save\\save_001.sav", fresh.data(), fresh.size()));
    EXPECT_EQ("new", dir.Read("save/save_001.sav"));
    ASSERT_TRUE(WriteFileAtomic("cfg.cfg", fresh.data(), fresh.size()));
    EXPECT_EQ("new", dir.Read("cfg.cfg"));
    // A successful write leaves no "<name>.tmp" beside the target.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/save/save_001.sav.tmp"));
}

TEST(FileWrite, AFailedWriteKeepsTheOldFile) {
    ScratchDir dir;
    const std::string old(4096, 'o');
    const std::string fresh(8192, 'n');
    struct {
        const char* what;
        void (*before)(const ScratchDir&);
        void (*after)();
    } cases[] = {
        {"the disk fills up in the middle of the write",
         [](const ScratchDir&) {
             // Going past RLIMIT_FSIZE raises SIGXFSZ, which would kill the test process; ignored,
             // the write fails with an error instead.
             std::signal(SIGXFSZ, SIG_IGN);
             // The 1000-byte soft limit is below the 8192 new bytes, so the write stops partway
             // through.
             rlimit limit{1000, RLIM_INFINITY};
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         [] {
             // Lifts the limit so the next case, and later tests, can write freely.
             rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
             setrlimit(RLIMIT_FSIZE, &limit);
         }},
        {"the temporary file cannot be made", [](const ScratchDir& d) { d.Write("q.sav.tmp/blocker", "x"); }, [] {}},
    };
    for (const auto& c : cases) {
        // Each case starts again from the same 4096-byte old file.
        dir.Write("q.sav", old);
        c.before(dir);
        bool ok = WriteFileAtomic("q.sav", fresh.data(), fresh.size());
        c.after();
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(old, dir.Read("q.sav")) << c.what;
    }
    // In the second case "q.sav.tmp" is a directory, so the check is for a regular file, not for
    // any entry.
    EXPECT_FALSE(std::filesystem::is_regular_file(dir.Path() + "/q.sav.tmp"));
}

// A write killed between its temporary file and the rename leaves the temporary: the game removes those
// of its save folder and of "cfg.cfg" at start, and nothing else (the settings dialog's "config.xml" is
// another program's).
TEST(FileWrite, UnfinishedWritesAreRemovedAndNothingElse) {
    ScratchDir dir;
    for (const char* file : {"save/q.sav", "save/q.sav.tmp", "save/save_003.sav.tmp", "save/notes.txt",
                             "save/folder.tmp/kept", "cfg.cfg.tmp", "config.xml.tmp"})
        dir.Write(file, "x");
    // Only regular ".tmp" files are removed; "folder.tmp" is a directory and is kept.
    EXPECT_EQ((std::vector<std::string>{"save\\q.sav.tmp", "save\\save_003.sav.tmp"}), RemoveUnfinishedWrites("save"));
    // With an empty folder and a file name, only that file's ".tmp" goes, so "config.xml.tmp"
    // stays.
    EXPECT_EQ((std::vector<std::string>{"cfg.cfg.tmp"}), RemoveUnfinishedWrites("", "cfg.cfg"));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
        left.push_back(std::filesystem::relative(entry.path(), dir.Path()).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ((std::vector<std::string>{"config.xml.tmp", "save", "save/folder.tmp", "save/folder.tmp/kept",
                                        "save/notes.txt", "save/q.sav"}),
              left);
    // A missing folder yields an empty list.
    EXPECT_TRUE(RemoveUnfinishedWrites("no such folder").empty());
}

}  // namespace
