// The line table of a code file: what the game reads back of it, and the tables it refuses (a refused
// table leaves the places in the code as offsets).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "novel/vm/CodeLines.h"

namespace {

TEST(CodeLines, FindsTheLineOfEachOffsetOfTheCode) {
    const std::string text = "lines 40 24\n0 3 ch2.vns\n8 2 window.vns\r\n20 9 my chapter.vns\n";
    const std::optional<CCodeLines> table = CCodeLines::Read(text, 40);
    ASSERT_TRUE(table);
    const struct {
        uint32_t offset;
        const char* line;
    } places[] = {{0, "ch2.vns:3"}, {7, "ch2.vns:3"},  {8, "window.vns:2"}, {20, "my chapter.vns:9"},
                  {23, "my chapter.vns:9"}, {24, ""}, {39, ""}, {0xFFFFFFFF, ""}};
    for (const auto& p : places) EXPECT_EQ(table->Find(p.offset), p.line) << p.offset;
    EXPECT_EQ(CCodeLines::Read(CCodeLines::Write({{0, "a.vns", 1}, {4, "b.vns", 7}}, 8, 12), 12)->Find(4), "b.vns:7");
    // Code that starts with lines of no instruction has no line for its first offsets.
    EXPECT_EQ(CCodeLines::Read("lines 8 8\n4 1 a.vns\n", 8)->Find(0), "");
}

TEST(CodeLines, RefusesTablesThatDoNotFitTheirCodeFile) {
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"written for another file size", "lines 44 24\n0 3 ch2.vns\n"},
        {"code larger than the file", "lines 40 48\n0 3 ch2.vns\n"},
        {"offsets not rising", "lines 40 24\n8 3 ch2.vns\n8 4 ch2.vns\n"},
        {"an offset past the code", "lines 40 24\n0 3 ch2.vns\n24 4 ch2.vns\n"},
        {"no source", "lines 40 24\n0 3\n"},
        {"not a number", "lines 40 24\n0 x ch2.vns\n"},
        {"a negative line", "lines 40 24\n0 -3 ch2.vns\n"},
        {"cut short", "lines 40 24\n0 3 ch2.vns\n8 4 ch2"},
        {"no head", "0 3 ch2.vns\n"},
        {"a head with more", "lines 40 24 7\n0 3 ch2.vns\n"},
        {"empty", ""},
        {"another file", "\x89PNG\r\n\x1a\n"},
    };
    for (const auto& k : cases) EXPECT_FALSE(CCodeLines::Read(k.text, 40)) << k.what;
}

}  // namespace
