// Files named in Japanese, made by the data tools as the build runs them, are where the game looks: the
// archive holds a code file and a picture under their CP932 names, the parts file of a sheet lies loose
// under its own name, and the code's line table names its Japanese source in the game's log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/files/USFile.h"
#include "engine/files/USFileArchiveSystem.h"
#include "novel/vm/VirtualCode.h"
#include "support/ScratchDir.h"
#include "win32/codepage.h"

namespace {

const char kKey[] = "qT7mRw2Z";
// The head of a PNG picture 64 by 32, as much as its size is read from.
const std::string kSheet64x32("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x40\0\0\0\x20\x08\x06\0\0\0\0\0\0\0", 33);

int RunTool(const std::string& tool, const std::string& arguments) {
    return std::system((tool + " " + arguments + " 2>> err.txt").c_str());
}

// Whether the game's file layer reads a file by its name (given in UTF-8, read in CP932).
bool GameReads(const std::string& name) {
    CUSFile file;
    return file.Load(win32::Utf8ToCp932(name).c_str()) != nullptr;
}

class GameNames : public ::testing::Test {
protected:
    void SetUp() override { dir.OpenLog(); }
    void TearDown() override { USFileArchiveSystem::GetInstance()->Init(kKey, false, false); }
    ScratchDir dir;
};

TEST_F(GameNames, JapaneseNamedFilesAreMadeWhereTheGameFindsThem) {
    dir.Write("src/窓.vns", "        Print \"窓\"\n");
    dir.Write("src/第三章.vns", ".include \"窓.vns\"\n"
                                "        LoadPartsTexture 0, \"ui\\ゆうぐれ.png\", \"ui\\ゆうぐれ.parts\"\n"
                                "        ReturnGameStart\n"
                                "        Yield\n");
    dir.Write("src/ui/ゆうぐれ.txt", "0 0 64 32 0 0 64 32\n");
    dir.Write("src/arc/image/bg/夕焼け.png", kSheet64x32);
    dir.Write("ui/ゆうぐれ.png", kSheet64x32);
    ASSERT_EQ(0, RunTool(VNASM_PATH, "--lines src/第三章.bin.lines src/第三章.vns src/第三章.bin")) << dir.Read("err.txt");
    ASSERT_EQ(0, RunTool(ARCPACK_PATH, std::string("--key ") + kKey +
                                       " --out data.arc --dir src/arc scenario/第三章.bin=src/第三章.bin "
                                       "scenario/第三章.bin.lines=src/第三章.bin.lines"))
        << dir.Read("err.txt");
    ASSERT_EQ(0, RunTool(PARTSGEN_PATH, "--picture ui/ゆうぐれ.png src/ui/ゆうぐれ.txt ui/ゆうぐれ.parts"))
        << dir.Read("err.txt");

    USFileArchiveSystem::GetInstance()->Init(kKey, false, true);
    // The archive's names are the CP932 bytes the game asks for, and nothing else.
    EXPECT_TRUE(GameReads("image\\bg\\夕焼け.png"));
    EXPECT_TRUE(GameReads("ui\\ゆうぐれ.parts"));
    EXPECT_TRUE(USFileArchiveSystem::GetInstance()->Exists(win32::Utf8ToCp932("scenario\\第三章.bin")));
    EXPECT_FALSE(USFileArchiveSystem::GetInstance()->Exists("scenario\\第三章.bin"));
    const VirtualCodePtr code = CVirtualCode::Create(win32::Utf8ToCp932("scenario\\第三章.bin"));
    ASSERT_TRUE(code);
    EXPECT_EQ("[scenario\\第三章.bin] at 0 (窓.vns:1)", win32::Cp932ToUtf8(code->Describe(0)));
    EXPECT_EQ("[scenario\\第三章.bin] at 8 (第三章.vns:2)", win32::Cp932ToUtf8(code->Describe(8)));
}

}  // namespace
