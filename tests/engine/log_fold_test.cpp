// The log's folding: a line or a cycle of lines that repeats is kept once with a count (a cycle that
// holds a shorter one included), two passes stay as they are, a broken cycle leaves the count and the
// part of a pass seen, a line too long is cut with a mark, and the file stops at its limit with a line
// that says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/util/LogFold.h"

namespace {

// The file that the fold's changes make from an empty one.
std::string Apply(LogFold& fold, const std::vector<std::string>& writes) {
    // Builds the file an empty one becomes under the fold's changes: each change names an offset,
    // everything from that offset on is dropped and its bytes are appended, so the fold can
    // rewrite its count line in place; an offset past the end would leave a gap.
    std::string file;
    for (const std::string& text : writes) {
        if (auto change = fold.Add(text)) {
            EXPECT_LE(change->offset, file.size()) << "a gap before " << text;
            // Truncating first lets a count line such as "(the line above was repeated 2 more
            // times)\n" be replaced by its next version rather than followed by it.
            file.resize(change->offset);
            file += change->bytes;
        }
        // Checked after every write, even one that brings no change, so the fold's own idea of the
        // file's size never drifts from the bytes it has handed out.
        EXPECT_EQ(file.size(), fold.Size()) << text;
    }
    return file;
}

// The pass written `times` times in order: Repeat({a, b}, 2) gives a, b, a, b.
std::vector<std::string> Repeat(const std::vector<std::string>& pass, int times) {
    std::vector<std::string> all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), pass.begin(), pass.end());
    return all;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(LogFold, RepeatsAreKeptOnceWithACount) {
    const std::string a = "no picture a.png\n", b = "no renderer 3\n", c = "no source 4\n";
    struct Case {
        const char* what;
        std::vector<std::string> writes;
        std::string file;
    };
    // Case "broken after part of a pass": after three passes of a, b, c the count says 2 more; the
    // lone a that follows is written as itself once "end" shows the pass is not completed.
    const Case cases[] = {
        {"one line", Repeat({a}, 5), a + "(the line above was repeated 4 more times)\n"},
        {"twice stays as it is", Repeat({a}, 2), a + a},
        {"three times", Repeat({a}, 3), a + "(the line above was repeated 2 more times)\n"},
        {"blank lines", {"x\n", "\n\n"}, "x\n\n\n"},
        {"two lines a pass", Repeat({a, b}, 4), a + b + "(the 2 lines above were repeated 3 more times)\n"},
        {"a pass that holds a repeat", Repeat({a, a, b}, 4),
         a + a + b + "(the 3 lines above were repeated 3 more times)\n"},
        {"a pass of eight", Repeat({"1\n", "2\n", "3\n", "4\n", "5\n", "6\n", "7\n", "8\n"}, 3),
         "1\n2\n3\n4\n5\n6\n7\n8\n(the 8 lines above were repeated 2 more times)\n"},
        {"broken after part of a pass", Join({{"start\n"}, Repeat({a, b, c}, 3), {a, "end\n"}}),
         "start\n" + a + b + c + "(the 3 lines above were repeated 2 more times)\n" + a + "end\n"},
        {"a long run, another line, a new run", Join({Repeat({a}, 40), {b}, Repeat({a}, 3)}),
         a + "(the line above was repeated 39 more times)\n" + b + a + "(the line above was repeated 2 more times)\n"},
        {"lines written in pieces", Repeat({"WHQL [ ", "no", " ]\n"}, 3),
         "WHQL [ no ]\n(the line above was repeated 2 more times)\n"},
        {"several lines in one write", {a + a + a + b + b + b}, a + "(the line above was repeated 2 more times)\n" + b +
                                                                  "(the line above was repeated 2 more times)\n"},
        {"an unfinished line after a run", Join({Repeat({a}, 3), {"half"}}),
         a + "(the line above was repeated 2 more times)\nhalf"},
        {"different lines", {a, b, c, a, b}, a + b + c + a + b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fold for each case, with a 1 MiB limit that none of these writes comes near.
        LogFold fold(1u << 20);
        EXPECT_EQ(Apply(fold, c.writes), c.file);
    }
}

TEST(LogFold, CountsManyPassesWithoutGrowing) {
    LogFold fold(1u << 20);
    const std::string pass = "SetRendering in [scenario\\ch1.bin] at 12: no renderer 99\n";
    // Three passes are needed before a count line appears, since two stay as they are; 3 + 100000
    // writes give 100002 more.
    std::string file = Apply(fold, {pass, pass, pass});
    for (int i = 0; i < 100000; ++i) {
        auto change = fold.Add(pass);
        // Every further repeat must change the count's text, so each Add returns a change, and the
        // file stays one line plus its count.
        ASSERT_TRUE(change);
        file.resize(change->offset);
        file += change->bytes;
    }
    EXPECT_EQ(file, pass + "(the line above was repeated 100002 more times)\n");
}

TEST(LogFold, StopsAtItsLimitWithALastLine) {
    const std::string end = "(log.txt stops here: it has reached its limit of 300 bytes)\n";
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i) lines.push_back("line " + std::to_string(i) + "\n");
    for (const auto& [what, last] : {std::pair<const char*, std::string>{"after whole lines", ""},
                                     {"after an unfinished line", "half"}}) {
        SCOPED_TRACE(what);
        // The 20 lines take 10 * 7 + 10 * 8 = 150 bytes; the 401-byte line of x's cannot fit in
        // 300, so the fold must end the file with its last line.
        LogFold fold(300);
        std::vector<std::string> writes(lines.begin(), lines.begin() + 20);
        writes.push_back(last);
        writes.push_back(std::string(400, 'x') + "\n");
        const std::string file = Apply(fold, writes);
        EXPECT_LE(file.size(), 300u);
        ASSERT_GE(file.size(), end.size());
        EXPECT_EQ(file.substr(file.size() - end.size()), end);
        EXPECT_EQ(file.find("line 0\nline 1\n"), 0u);
        if (!last.empty()) {
            // An unfinished line is closed with a newline before the last line goes in.
            EXPECT_NE(file.find("half\n" + end), std::string::npos) << file;
        }
        // Once the last line is written, the fold accepts nothing more.
        EXPECT_FALSE(fold.Add("more\n")) << "nothing after the last line";
    }
}

// A line longer than the bound keeps its start, whole characters only, and says how much it left out;
// the lines after it follow as ever.
TEST(LogFold, ALineTooLongIsCutWithAMark) {
    // Exactly kMaxLine bytes, the start any longer line keeps.
    const std::string start(LogFold::kMaxLine, 'x');
    const auto mark = [](int bytes) {
        return " (log.txt left out the " + std::to_string(bytes) + " more bytes of this line)\n";
    };
    struct Case {
        const char* what;
        std::vector<std::string> writes;
        std::string file;
    };
    // The mark counts the bytes left out, newline excluded: "in pieces" writes 4000 + 200 + 1
    // bytes before its newline, so the expected 105 equals 4201 - kMaxLine; "a character across
    // the bound" keeps kMaxLine - 1 bytes, since the two-byte character would cross the bound, and
    // leaves out those 2 bytes and the z; a line of exactly kMaxLine bytes is not cut.
    const Case cases[] = {
        {"in one write",
         {"before\n", start + std::string(2u << 20, 'y') + "\n", "after\n"},
         "before\n" + start + mark(2 << 20) + "after\n"},
        {"in pieces", {start.substr(0, 4000), std::string(200, 'x'), "y\nafter\n"}, start + mark(105) + "after\n"},
        {"a character across the bound", {start.substr(1) + "\xC3\xA9z\n"}, start.substr(1) + mark(3)},
        {"exactly the bound", {start + "\n"}, start + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogFold fold(1u << 20);
        EXPECT_EQ(Apply(fold, c.writes), c.file);
    }
}

}  // namespace
