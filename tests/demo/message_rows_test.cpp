// Messages longer than the demo's message window, shown by the game itself (its font, text buffers,
// word wrap and window): the characters drawn on the screen and the count that log.txt gives of those
// not shown make up the whole message, and no row is drawn over the window's frame.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "demo/support/demo_play.h"
#include "support/ScenarioCode.h"

namespace {

using demo::Frame;

// The message text's box on the screen: the window at (20, 440) (window.vns), its text at (40, 44) in
// it (MessageWindow.as), 680 x 90 with rows 30 pixels apart (InitNovel.as).
constexpr int kBoxX = 60, kBoxY = 484, kBoxW = 680, kBoxH = 90, kRowHeight = 30;

struct LongMessage {
    const char* name;
    const char* speaker;  // a named message's wrap indents every row after the first
    std::string text;
    int pitch;             // the advance of each of its characters: 24 full width, 12 half width
    std::uint32_t glyphs;  // characters that take a place on a row (spaces and line breaks do not)
    std::uint32_t shown;   // of them, on the screen
};

std::string Repeat(const std::string& unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
}

// Kana in turn, n of them.
std::string Kana(int n) {
    const char* const kana[] = {"あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ"};
    std::string out;
    for (int i = 0; i < n; ++i) out += kana[i % 10];
    return out;
}

class MessageRows : public demo::DemoPlay {
protected:
    // The wrap breaks rows of 26 full-width characters (52 bytes), after the first of a named message
    // 25 and the indent; the box has room for three rows; one frame draws at most 125 characters.
    const std::vector<LongMessage> cases_ = {
        {"just fitting", "", Repeat("あ", 78), 24, 78, 78},
        {"one over", "", Repeat("あ", 79), 24, 79, 78},
        {"named, just fitting", "ハル", Repeat("あ", 76), 24, 76, 76},
        {"named, one over", "ハル", Repeat("あ", 77), 24, 77, 76},
        {"90", "", Repeat("あ", 90), 24, 90, 78},
        {"20,000", "", Kana(20000), 24, 20000, 78},
        {"line breaks", "", "あ\\nい\\n\\nう\\nえお", 24, 5, 2},
        {"line breaks, three rows", "", "あい\\nう\\nえお", 24, 5, 5},
        {"half width", "", Repeat("0123456789", 20), 12, 200, 125},
    };
    // Source line of each case's message in the scenario.
    std::vector<int> lines_;

    // The cases' messages, one after another, each revealed and waiting for a click.
    void PrepareFolder() override {
        std::string source;
        int line = 1;
        for (const LongMessage& c : cases_) {
            lines_.push_back(line);
            source += "        Message \"" + std::string(c.speaker) + "\", \"\", \"\", \"" + c.text + "\"\n" +
                      "        SetResult RESULT_REVEAL_MESSAGE\n        Yield\n"
                      "        SetResult RESULT_CLICK_WAIT\n        Yield\n";
            line += 5;
        }
        source += "        Yield\n";
        const testsupport::CodeWithLines code = testsupport::BytesWithLines(source, "rows.vns");
        std::filesystem::create_directory("scenario");
        std::ofstream("scenario/rows.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(code.code.data()), std::streamsize(code.code.size()));
        std::ofstream("scenario/rows.bin.lines", std::ios::binary) << code.lines;
    }

    // The count log.txt gives of the characters not shown of the message at that source line; 0 when
    // it names none.
    std::uint32_t LoggedNotShown(int line) const {
        const std::string log = Log();
        const std::string mark =
            "(rows.vns:" + std::to_string(line) + "): a message longer than its message window holds: the last ";
        const size_t at = log.find(mark);
        return at == std::string::npos ? 0 : std::stoul(log.substr(at + mark.size()));
    }
};

// What differs between the frame with the message and the frame with the message buffer empty is the
// message's ink: the places of the rows (30 pixels apart from the box's top) and columns (a pitch
// apart from its left) that hold any count the characters drawn, and ink outside the box is drawn over
// the window's frame.
struct Ink {
    std::uint32_t characters = 0;
    std::uint32_t outsideBox = 0;
};

Ink MessageInk(const Frame& with, const Frame& without, int pitch) {
    Ink ink;
    std::set<std::pair<int, int>> places;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            if (with[y * 800 + x] == without[y * 800 + x]) continue;
            const int dx = x - kBoxX, dy = y - kBoxY;
            if (dx < 0 || dx >= kBoxW || dy < 0 || dy >= kBoxH) ++ink.outsideBox;
            if (dx >= 0 && dy >= 0) places.emplace(dy / kRowHeight, dx / pitch);
        }
    ink.characters = static_cast<std::uint32_t>(places.size());
    return ink;
}

TEST_F(MessageRows, TheLogCountsTheCharactersTheWindowDoesNotDraw) {
    CNovelSystem& novel = *CNovelSystem::GetInstance();
    StartFirstChapter();
    StopTheRain();
    MoveTo({400, 100});
    ASSERT_TRUE(RunUntil([&] { return novel.GetResumeCode() == CNovelSystem::kResumeClickWait; }, "the first line"));
    ASSERT_TRUE(novel.LoadScenario("scenario\\rows.bin"));
    CStringRenderTexture* box = novel.GetTextBuffers().Get(0);
    ASSERT_NE(box, nullptr);
    for (size_t i = 0; i < cases_.size(); ++i) {
        const LongMessage& c = cases_[i];
        SCOPED_TRACE(c.name);
        Click();
        Click();  // shows the whole message
        ASSERT_TRUE(RunUntil([&] { return novel.GetResumeCode() == CNovelSystem::kResumeClickWait; }, c.name));
        const Frame with = Settle();
        ASSERT_TRUE(box->CreateDC());
        box->ResetLayout();
        box->ClearTexture();
        box->DeleteDC();
        const Frame without = Settle();
        const Ink ink = MessageInk(with, without, c.pitch);
        const std::uint32_t notShown = LoggedNotShown(lines_[i]);
        EXPECT_EQ(ink.outsideBox, 0u);
        EXPECT_EQ(ink.characters, c.shown);
        EXPECT_EQ(ink.characters + notShown, c.glyphs) << Log();
    }
}

}  // namespace
