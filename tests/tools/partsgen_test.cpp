// The parts writer as the build runs it: a list whose every line is a part on its sheet's picture becomes
// a parts file, under its name as the game opens it; a line that is not a part, or a part that lies off the
// picture, stops it with the list's line and column in the tools' one form, and no parts file is written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "support/ScratchDir.h"

namespace {

// The head of a PNG picture 64 by 32, as much as its size is read from.
const std::string kSheet64x32("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x40\0\0\0\x20\x08\x06\0\0\0\0\0\0\0", 33);

int Partsgen(const std::string& arguments) {
    return std::system((std::string(PARTSGEN_PATH) + " " + arguments + " 2> err.txt").c_str());
}

TEST(PartsgenTool, RefusesWhatIsNotAPartOnItsSheet) {
    ScratchDir dir;
    dir.Write("ui/sheet.png", kSheet64x32);
    const char* const run = "--picture ui/sheet.png ui/parts.txt out.parts";
    const char* const part = "0 0 8 8 0 0 8 8\n";
    const struct {
        const char* list;
        const char* arguments;
        const char* said;
    } cases[] = {
        {"0 0 8 8 0 0 8 8 9\n", run, "ui/parts.txt:1:17: error: more than eight numbers: a part has eight"},
        {"# a part\n0 0 8 8 0 0 8\n", run, "ui/parts.txt:2: error: eight numbers expected"},
        {"0 0 8 8 0 0 8 x\n", run, "ui/parts.txt:1:15: error: 'x' is not a number"},
        {"0 0 8 8 0 0 8 8  # the first\n", run, "ui/parts.txt:1:18: error: a comment takes a line of its own"},
        {"0 0 8 8 0 0 8 8\n0 0 8 8 60 0 72 8\n", run,
         "ui/parts.txt:2:14: error: part 1's place on the sheet (60 0 72 8) lies outside the picture ui/sheet.png "
         "(64 by 32)"},
        {"0 0 8 8 0 -1 8 8\n", run, "ui/parts.txt:1:11: error: part 0's place on the sheet (0 -1 8 8) lies outside"},
        {"0 0 8 8 0 0 8 33\n", run, "ui/parts.txt:1:15: error: part 0's place on the sheet (0 0 8 33) lies outside"},
        // Whole files that cannot be had.
        {part, "--picture ui/sheet.png ui/gone.txt out.parts",
         "ui/gone.txt: error: cannot read the list of parts: No such file or directory\n"},
        {part, "--picture ui/parts.txt ui/parts.txt out.parts",
         "ui/parts.txt: error: cannot read the sheet's picture: it is not a picture the game can decode\n"},
        {part, "--picture ui/sheet.png ui/parts.txt no/out.parts", "no/out.parts: error: cannot write the parts file"},
        // The game opens the parts file by its CP932 name: one CP932 cannot hold is named.
        {part, "--picture ui/sheet.png ui/parts.txt ui/\xF0\x9F\x8C\x99.parts",
         "ui/\xF0\x9F\x8C\x99.parts: error: cannot write the parts file: its name has characters without a CP932 "
         "code, which the game's file names cannot hold: '\xF0\x9F\x8C\x99'"},
    };
    for (const auto& k : cases) {
        dir.Write("ui/parts.txt", k.list);
        EXPECT_NE(0, Partsgen(k.arguments)) << k.list;
        EXPECT_EQ(dir.Read("err.txt").rfind(k.said, 0), 0u) << dir.Read("err.txt");
        EXPECT_FALSE(std::filesystem::exists("out.parts")) << k.list;
    }
}

// Parts that reach the picture's edges are on it; comments, blank lines, CR LF ends and a byte-order mark
// are taken. A sheet named in Japanese, in a folder named so, gets its parts file under that very name.
TEST(PartsgenTool, WritesAListWhosePartsAreOnTheirSheet) {
    ScratchDir dir;
    dir.Write("夕方/ゆうぐれ.png", kSheet64x32);
    dir.Write("夕方/ゆうぐれ.txt", "\xEF\xBB\xBF# the sheet\r\n0 0 64 32 0 0 64 32\r\n   \r\n-4 -4 4 4 56.5 24 64 32\r\n");
    ASSERT_EQ(0, Partsgen("--picture 夕方/ゆうぐれ.png 夕方/ゆうぐれ.txt 夕方/ゆうぐれ.parts")) << dir.Read("err.txt");
    EXPECT_EQ(dir.Read("夕方/ゆうぐれ.parts").size(), 24u + 2 * 32);
    EXPECT_EQ(3, std::distance(std::filesystem::directory_iterator("夕方"), std::filesystem::directory_iterator()));
}

}  // namespace
