// The game log: lines formatted from the system's CP932 text reach "log.txt" in UTF-8, and bytes that
// are not CP932 text are replaced instead of cutting the line short; lines from many threads arrive
// whole; the file stops at its limit; a file removed while the game runs starts again without a gap.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine/util/USLogManager.h"
#include "support/ScratchDir.h"

TEST(LogManager, LinesAreWrittenInUtf8) {
    ScratchDir dir;
    dir.OpenLog();
    const std::string name = win32::Utf8ToCp932("画像\\背景.png");
    US_LOG("読み込めません [%s] %d\n", name.c_str(), 7);
    US_LOG("bad [%s]\n", "\xA0x");
    EXPECT_EQ(dir.Log(), "読み込めません [画像\\背景.png] 7\nbad [\xEF\xBF\xBDx]\n");
}

TEST(LogManager, LinesFromManyThreadsArriveWhole) {
    ScratchDir dir;
    dir.OpenLog();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) {
                US_LOG("thread %d: ", t);
                US_LOG("line %d of thread %d\n", i, t);
            }
        });
    for (std::thread& thread : threads) thread.join();
    // Pieces of one line may meet pieces of another's, but every write is whole and none is lost.
    const std::string log = dir.Log();
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(count("thread " + std::to_string(t) + ": "), 500u) << t;
        for (int i = 0; i < 500; i += 7) EXPECT_EQ(count(" " + std::to_string(i) + " of thread " + std::to_string(t) + "\n"), 1u);
    }
}

TEST(LogManager, StopsAtItsLimitWithALastLine) {
    ScratchDir dir;
    dir.OpenLog();
    for (int i = 0; i < 40000; ++i) US_LOG("Picture image\\bg\\missing%05d.png cannot be shown\n", i);
    const std::string log = dir.Log();
    const std::string end = "(log.txt stops here: it has reached its limit of 1048576 bytes)\n";
    EXPECT_LE(log.size(), CUSLogManager::kLimit);
    EXPECT_GT(log.size(), CUSLogManager::kLimit - 100);
    ASSERT_GT(log.size(), end.size());
    EXPECT_EQ(log.substr(log.size() - end.size()), end);
}

TEST(LogManager, AFileRemovedMeanwhileStartsAgainWithoutAGap) {
    ScratchDir dir;
    dir.OpenLog();
    US_LOG("first\n");
    std::remove((dir.Path() + "/log.txt").c_str());
    US_LOG("second\n");
    const std::string log = dir.Log();
    EXPECT_EQ(log.find('\0'), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 7), "second\n");
}
