// Scenario code that repeats a failing instruction, pass after pass, with or without a yield between
// passes: log.txt holds one pass's lines and a count, not a line per pass.
#include <gtest/gtest.h>

#include <string>

#include "novel/novel/NovelSystem.h"
#include "support/RenderDevice.h"
#include "support/ScenarioCode.h"
#include "support/ScratchDir.h"

namespace {

// Counts param[0] up to `passes`, loading a picture that is not there each pass.
std::string MissingPictureLoop(int passes, bool yield) {
    return std::string(R"(
        Push 0
        PopTo param[0]
    loop:
        LoadSingleTexture 0, "image\bg\missing.png"
)") + (yield ? "        Yield\n" : "") +
           R"(
        Push param[0]
        Push 1
        Add
        PopTo param[0]
        Push )" + std::to_string(passes) +
           R"(
        Push param[0]
        Less                  ; param[0] < passes
        JumpIfTrue loop
    )";
}

TEST(RepeatedFaultLog, ALoopOverAMissingPictureLeavesOnePassAndACount) {
    testsupport::RenderDevice device;
    ASSERT_TRUE(device.Ok());
    testsupport::ResetGameState();
    CNovelSystem& novel = *CNovelSystem::GetInstance();
    novel.SetupSceneServices();
    novel.GetRenderSources().singleTextures.Allocate(1);
    constexpr int kPasses = 3000;
    for (bool yield : {false, true}) {
        SCOPED_TRACE(yield ? "a yield each pass" : "no yield");
        ScratchDir folder;
        folder.OpenLog();
        testsupport::RunNovel(MissingPictureLoop(kPasses, yield));
        if (yield)
            for (int pass = 1; pass < kPasses; ++pass) testsupport::RunSlice(novel.GetMachine());
        const std::string log = folder.Log();
        EXPECT_EQ(
            log,
            "CVCPUNovel :: LoadSingleTexture in [test.bin] at 24: ファイル[image\\bg\\missing.png]の読み込みに失敗\n"
            "(the line above was repeated 2999 more times)\n");
    }
    testsupport::ResetNovelMachine();
    novel.GetRenderSources().ReleaseAll();
}

}  // namespace
