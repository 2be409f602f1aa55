// The game log: lines formatted from the system's CP932 text reach "log.txt" in UTF-8, and bytes that
// are not CP932 text are replaced instead of cutting the line short; lines from many threads arrive
// whole; the file stops at its limit; a file removed while the game runs starts again without a gap; a
// line too long is cut and the lines after it stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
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

// Every line is one write; the file holds each line once, none torn by another's or lost.
TEST(LogManager, LinesFromManyThreadsArriveWhole) {
    ScratchDir dir;
    dir.OpenLog();
    constexpr int kThreads = 4, kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) US_LOG("line %d of thread %d\n", i, t);
        });
    for (std::thread& thread : threads) thread.join();
    std::vector<int> seen(kThreads * kLines);
    std::istringstream log(dir.Log());
    for (std::string line; std::getline(log, line);) {
        int i = -1, t = -1;
        char more = 0;
        if (std::sscanf(line.c_str(), "line %d of thread %d%c", &i, &t, &more) == 2 && i >= 0 && i < kLines && t >= 0 &&
            t < kThreads)
            ++seen[t * kLines + i];
        else
            ADD_FAILURE() << "a torn line: " << line;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kThreads * kLines);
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
    // The lines the log still held go back in before the new one.
    EXPECT_EQ(dir.Log(), "first\nsecond\n");
}

// A line too long to read is cut, so that the faults after it and the shut-down lines still fit.
TEST(LogManager, AnOverlongLineLeavesRoomForTheLinesAfterIt) {
    ScratchDir dir;
    dir.OpenLog();
    const std::string name(2u << 20, 'a');
    US_LOG("Line table [%s] does not fit its code file; faults name offsets only\n", name.c_str());
    US_LOG("division by zero in [scenario\\t.bin] at 24; the scenario stops\n");
    US_LOG("Release DirectXGraphics Device\n");
    const std::string log = dir.Log();
    EXPECT_LT(log.size(), 2 * LogFold::kMaxLine);
    EXPECT_TRUE(
        log.ends_with(" more bytes of this line)\n"
                      "division by zero in [scenario\\t.bin] at 24; the scenario stops\n"
                      "Release DirectXGraphics Device\n"))
        << log.substr(log.size() > 300 ? log.size() - 300 : 0);
}
