// Messages the player cannot read are named in log.txt with their place in the code, once: a scene
// whose messages no message window draws (a chapter that never opens its window) at its first
// message, and each message longer than its window holds, with how many of its characters are not
// shown.
#include <gtest/gtest.h>

#include <string>

#include "novel/novel/NovelSystem.h"
#include "support/GameState.h"
#include "support/RenderDevice.h"
#include "support/ScenarioCode.h"
#include "support/ScratchDir.h"

namespace {

const char* const kGothic = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック in CP932

// How many times text occurs in log.
std::size_t Count(const std::string& log, const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

class MessageFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device.Ok());
        dir_.OpenLog();
        testsupport::ResetGameState();
        Reset();
        dir_.Write("AS/Window.as", R"(
void Initialize() { AddUIText(1, 40, 44, -0.5, 0, DirectPatNo(0)); AddUIText(2, 24, 10, -0.5, 1, DirectPatNo(0)); }
)");
        dir_.Write("AS/NameOnly.as", "void Initialize() { AddUIText(2, 24, 10, -0.5, 1, DirectPatNo(0)); }\n");
    }
    void TearDown() override { Clear(); }
    // No code, windows, renderers or text buffers left from before; then the message buffer, which holds
    // two rows of three full-width characters (pitch 16 in a box 56 wide, rows 20 apart in a box 40
    // high), the name buffer, and line breaking too wide to break the tests' messages.
    void Reset() {
        Clear();
        novel.GetTextBuffers().CreateStringRenderTexture(16, kGothic, 56, 40, 16, 20, 0, true);
        novel.GetTextBuffers().CreateStringRenderTexture(16, kGothic, 128, 20, 16, 20, 0, true);
        novel.SetMessageBuffers(0, 1);
        novel.SetWordWrap(40, 2, true);
    }
    void Clear() {
        testsupport::ResetNovelMachine();
        novel.GetWindowManager().Initialize();
        novel.GetRenderers().DeleteAll();
        novel.GetTextBuffers().DeleteAll();
        novel.SetMessageBuffers(0, 0);
    }

    // Starts the scenario (a code file with its line table, as the build packs them) and runs it to its
    // first yield.
    void Run(const std::string& name, const std::string& source) {
        const testsupport::CodeWithLines code = testsupport::BytesWithLines(source, name + ".vns");
        dir_.Write("scenario/" + name + ".bin", code.code);
        dir_.Write("scenario/" + name + ".bin.lines", code.lines);
        ASSERT_TRUE(novel.LoadScenario("scenario\\" + name + ".bin"));
        testsupport::RunSlice(novel.GetMachine());
    }

    testsupport::RenderDevice device;
    ScratchDir dir_;
    CNovelSystem& novel = *CNovelSystem::GetInstance();
};

const char* const kNoWindow = "a message with no message window open";

// The end of the line of a message at that source line of which n characters are not shown.
std::string NotShown(const std::string& line, std::uint32_t n) {
    return "(ch3.vns:" + line + "): a message longer than its message window holds: the last " + std::to_string(n) +
           " of its characters are not shown\n";
}

// Three messages of a chapter; the window, if any, opens before them.
const std::string kChapter = R"(
        Message "", "", "", "雨。"
        Message "ハル", "", "", "まだ降る。"
        Message "", "", "", "雨。"
        Yield)";

TEST_F(MessageFaultsTest, AChapterWhoseMessagesNoWindowDrawsSaysSoOnceAtItsFirstMessage) {
    const struct {
        const char* name;
        const char* opening;  // what the chapter does before its messages
        const char* place;    // of the first message, as the log names it; none when nothing is logged
    } cases[] = {
        {"no window", "", "[scenario\\ch3.bin] at 0 (ch3.vns:3)"},
        {"the message window", R"(OpenUIWindow 0, "AS\Window.as", 20, 440, 0, 1)", nullptr},
        {"a window with the name only", R"(OpenUIWindow 0, "AS\NameOnly.as", 20, 440, 0, 1)",
         "[scenario\\ch3.bin] at 28 (ch3.vns:3)"},
        {"a window closed again", R"(OpenUIWindow 0, "AS\Window.as", 20, 440, 0, 1
        CloseUIWindow 0)", "[scenario\\ch3.bin] at 36 (ch3.vns:4)"},
    };
    for (const auto& k : cases) {
        dir_.OpenLog();
        Reset();
        Run("ch3", std::string("\n        ") + k.opening + kChapter);
        const std::string log = dir_.Log();
        EXPECT_EQ(Count(log, kNoWindow), k.place ? 1u : 0u) << k.name << "\n" << log;
        if (k.place) {
            EXPECT_EQ(Count(log, "CVCPUNovel :: Message in " + std::string(k.place) + ": " + kNoWindow + "\n"), 1u)
                << k.name << "\n" << log;
        }
    }
}

// A text renderer on the message buffer is a message window too, while it is on.
TEST_F(MessageFaultsTest, ATextRendererThatDrawsTheMessageBufferIsAWindow) {
    for (bool on : {true, false}) {
        dir_.OpenLog();
        CStringRenderer* text = novel.GetRenderers().CreateStringRenderer(30);
        text->SetSource(0);
        text->SetRendering(on);
        Run("ch3", kChapter);
        EXPECT_EQ(Count(dir_.Log(), kNoWindow), on ? 0u : 1u) << on << "\n" << dir_.Log();
        novel.GetRenderers().DeleteAll();
    }
}

// Each scene starts afresh: the next chapter without its window says so again, at its own first message.
TEST_F(MessageFaultsTest, EachSceneWithoutAWindowSaysSo) {
    Run("ch3", kChapter);
    Run("ch4", kChapter);
    const std::string log = dir_.Log();
    EXPECT_EQ(Count(log, kNoWindow), 2u) << log;
    EXPECT_NE(log.find("[scenario\\ch4.bin] at 0 (ch4.vns:2): " + std::string(kNoWindow)), std::string::npos) << log;
}

// A message of more characters than the window holds names its place and how many characters are not
// shown, once however often it shows; one that fits says nothing.
TEST_F(MessageFaultsTest, AMessageLongerThanItsWindowSaysHowManyCharactersAreNotShown) {
    Run("ch3", R"(
        OpenUIWindow 0, "AS\Window.as", 20, 440, 0, 1
        Push 0
        PopTo param[1]
    again:
        Message "", "", "", "あいうえおかきくけこ"
        Message "", "", "", "あいう\nえおか"
        Message "", "", "", "あいう　えおかきく"
        Message "", "", "", "あ\nい\nう\nえ"
        Push param[1]
        Push 1
        Add
        PopTo param[1]
        Push 3
        Push param[1]
        Less
        JumpIfTrue again
        Yield)");
    const std::string log = dir_.Log();
    EXPECT_EQ(Count(log, "a message longer than its message window holds"), 3u) << log;
    // Six of ten fit: four are not shown. Spaces take no cell, so the third message's rest is two. The
    // fourth's line break to a third row ends it there.
    for (const auto& [line, n] : {std::pair{"6", 4u}, std::pair{"8", 2u}, std::pair{"9", 2u}})
        EXPECT_EQ(Count(log, NotShown(line, n)), 1u) << line << "\n" << log;
    EXPECT_EQ(Count(log, kNoWindow), 0u) << log;
}

// Twenty thousand characters in a window of the demo's size: what the window shows and what the log
// says is not shown make up the whole message.
TEST_F(MessageFaultsTest, ATwentyThousandCharacterMessageCountsEveryCharacterNotShown) {
    novel.GetTextBuffers().DeleteAll();
    novel.GetTextBuffers().CreateStringRenderTexture(24, kGothic, 680, 100, 24, 30, 0, true);
    novel.GetTextBuffers().CreateStringRenderTexture(20, kGothic, 240, 24, 20, 24, 0, true);
    novel.SetWordWrap(26, 2, true);
    const char* const kana[] = {"あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ"};
    std::string text;
    for (int i = 0; i < 20000; ++i) text += kana[i % 10];
    Run("ch3", "\n        OpenUIWindow 0, \"AS\\Window.as\", 20, 440, 0, 1\n"
               "        Message \"\", \"\", \"\", \"" + text + "\"\n        Yield");
    // What the window shows: the cells, every one on a row that starts inside the box, 100 high (a glyph's
    // top lies a few pixels below its row's).
    CStringRenderTexture* buffer = novel.GetTextBuffers().Get(0);
    const uint32_t shown = buffer->GetCharCount();
    for (uint32_t i = 0; i < shown; ++i) EXPECT_LT(buffer->GetChar(i).top, 100) << i;
    ASSERT_GT(shown, 0u);
    ASSERT_LT(shown, 20000u);
    EXPECT_EQ(Count(dir_.Log(), NotShown("3", 20000 - shown)), 1u) << dir_.Log();
}

}  // namespace
