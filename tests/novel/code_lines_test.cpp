// The line table of a code file: what the game reads back of it, and the tables it refuses (a refused
// table leaves the places in the code as offsets), a table cut short at a line's end among them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "novel/vm/CodeLines.h"

namespace {

TEST(CodeLines, FindsTheLineOfEachOffsetOfTheCode) {
    const std::string text = "lines 40 24\n0 3 ch2.vns\n8 2 window.vns\r\n20 9 my chapter.vns\nend\r\n";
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
    EXPECT_EQ(CCodeLines::Read("lines 8 8\n4 1 a.vns\nend\n", 8)->Find(0), "");
}

TEST(CodeLines, RefusesTablesThatDoNotFitTheirCodeFile) {
    const std::string longName(CCodeLines::kMaxSource + 1, 'a');
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"written for another file size", "lines 44 24\n0 3 ch2.vns\nend\n"},
        {"code larger than the file", "lines 40 48\n0 3 ch2.vns\nend\n"},
        {"offsets not rising", "lines 40 24\n8 3 ch2.vns\n8 4 ch2.vns\nend\n"},
        {"an offset past the code", "lines 40 24\n0 3 ch2.vns\n24 4 ch2.vns\nend\n"},
        {"an offset inside a word", "lines 40 24\n0 3 ch2.vns\n6 4 ch2.vns\nend\n"},
        {"no source", "lines 40 24\n0 3\nend\n"},
        {"a source name longer than a path", "lines 40 24\n0 3 " + longName + "\nend\n"},
        {"not a number", "lines 40 24\n0 x ch2.vns\nend\n"},
        {"a negative line", "lines 40 24\n0 -3 ch2.vns\nend\n"},
        {"cut short", "lines 40 24\n0 3 ch2.vns\n8 4 ch2"},
        // Cut at the end of a line, it would read as a whole table whose last entry covers the rest.
        {"cut after a line", "lines 40 24\n0 3 ch2.vns\n8 4 ch2.vns\n"},
        {"cut in its end", "lines 40 24\n0 3 ch2.vns\nen"},
        {"lines after its end", "lines 40 24\n0 3 ch2.vns\nend\n8 4 ch2.vns\n"},
        {"no head", "0 3 ch2.vns\nend\n"},
        {"a head with more", "lines 40 24 7\n0 3 ch2.vns\nend\n"},
        {"empty", ""},
        {"another file", "\x89PNG\r\n\x1a\n"},
    };
    for (const auto& k : cases) EXPECT_FALSE(CCodeLines::Read(k.text, 40)) << k.what;
    // The same table whole is read.
    EXPECT_TRUE(CCodeLines::Read("lines 40 24\n0 3 ch2.vns\n8 4 ch2.vns\nend\n", 40));
}

}  // namespace
