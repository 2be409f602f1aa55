// The scenario assembler: word layout, labels, the string pool in CP932, operand modes, the message
// macro, file names taken as written and texts with escapes, errors and warnings in the tools' one form,
// code that would run on into its data or start with it, operands held to their rules, the files the code
// names with the line that names them, and the line table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/ScratchDir.h"
#include "tools/vnasm/Assembler.h"

namespace {

std::vector<uint32_t> Words(const vnasm::Output& out) {
    std::vector<uint32_t> w(out.code.size() / 4);
    std::memcpy(w.data(), out.code.data(), w.size() * 4);
    return w;
}

// A piece of code that need not end its paths (most tests here look at other things).
vnasm::Output Fragment(std::string_view source, VCOpcodes::Machine machine = VCOpcodes::kNovel,
                       const vnasm::IncludeReader& reader = nullptr) {
    return vnasm::Assemble(source, machine, reader, vnasm::Unit::kFragment);
}

// Included files read from a map of names to texts.
vnasm::IncludeReader Reader(const std::map<std::string, std::string>& files) {
    return [files](const std::string& name) -> std::optional<std::string> {
        auto it = files.find(name);
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
}

// The first error and warning as the program says them, the source being t.vns.
std::string FirstError(const vnasm::Output& out) {
    return out.errors.empty() ? "" : vnasm::Describe(out.errors.front(), "t.vns", "error");
}
std::string FirstWarning(const vnasm::Output& out) {
    return out.warnings.empty() ? "" : vnasm::Describe(out.warnings.front(), "t.vns", "warning");
}

// Expects the one error an assembly gave to start as `error` says, or no error when it is null.
void ExpectError(const vnasm::Output& out, std::string_view source, const char* error) {
    if (!error) {
        EXPECT_TRUE(out.Ok()) << source << ": " << FirstError(out);
        return;
    }
    ASSERT_EQ(out.errors.size(), 1u) << source;
    EXPECT_EQ(FirstError(out).rfind(error, 0), 0u) << FirstError(out);
}

// The pooled string that code word `word` points at.
std::string StringOf(const vnasm::Output& out, size_t word) {
    return reinterpret_cast<const char*>(out.code.data() + Words(out).at(word));
}

TEST(Vnasm, InstructionsLabelsAndOperandModes) {
    vnasm::Output out = Fragment(R"(
    top: Push 5            ; comment
        Push [top]
        PopTo param[3]
        PopTo cfg[CFG_STOP_VOICE]
        JumpIfTrue top
        .word -1, 0x10, RESULT_CHOICE
        .float 1.5
    )");
    ASSERT_TRUE(out.Ok()) << FirstError(out);
    EXPECT_EQ(Words(out), (std::vector<uint32_t>{14, 0, 5, 14, 1, 0, 15, 2, 3, 15, 3, 7, 31, 0, 0xFFFFFFFF, 16, 4,
                                                 0x3FC00000}));
}

// A label may be named in Japanese wherever an ASCII name may stand: the code is the same word for word.
// Full-width forms of ASCII characters stay typing mistakes in a name too.
TEST(Vnasm, JapaneseLabelsAssembleAsAsciiOnesDo) {
    const std::string ascii = "top: Push [top]\nJumpIfTrue rain_2\nrain_2: Jump top\n.word top, rain_2\n";
    std::string japanese = ascii;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"rain_2", "雨の日_2"}, {"top", "はじめ"}})
        for (size_t at; (at = japanese.find(from)) != std::string::npos;) japanese.replace(at, from.size(), to);
    const vnasm::Output a = Fragment(ascii), j = Fragment(japanese);
    ASSERT_TRUE(a.Ok()) << FirstError(a);
    ASSERT_TRUE(j.Ok()) << FirstError(j);
    EXPECT_EQ(Words(j), Words(a));
    ExpectError(Fragment("雨の日：Yield"), "", "t.vns:1:4: error: full-width colon '：' at column 4 (write ':')");
    ExpectError(Fragment("Jump 雨ＡＢ"), "", "t.vns:1:7: error: full-width letter 'Ａ' at column 7");
    ExpectError(Fragment("Jump 雨の日"), "", "t.vns:1:6: error: unknown label or symbol '雨の日'");
}

TEST(Vnasm, StringsArePooledAlignedSharedAndStoredAsCp932) {
    vnasm::Output out = Fragment("SetMovieName \"あ\"\nSetMovieName \"movie\\op.mpg\"\nSetMovieName \"あ\"");
    ASSERT_TRUE(out.Ok());
    std::vector<uint32_t> w = Words(out);
    ASSERT_EQ(w.size(), 6u + 1 + 4);  // 3 instructions, "あ" + NUL in one word, "movie\op.mpg" + NUL in 4
    EXPECT_EQ(w[1], 24u);
    EXPECT_EQ(w[3], 28u);
    EXPECT_EQ(w[5], 24u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.code.data() + 24)), "\x82\xa0");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.code.data() + 28)), "movie\\op.mpg");
}

TEST(Vnasm, MessageMacroNumbersMessagesAndWaits) {
    vnasm::Output out = Fragment("msg \"a\", \"b\", \"c\", \"d\"\nmsg \"a\", \"b\", \"c\", \"e\"");
    ASSERT_TRUE(out.Ok());
    std::vector<uint32_t> w = Words(out);
    EXPECT_EQ(std::vector<uint32_t>(w.begin(), w.begin() + 14),
              (std::vector<uint32_t>{102, 0, 99, w[3], w[4], w[5], w[6], 103, 1, 3, 0, 1, 1, 0}));
    EXPECT_EQ(w[15], 1u);  // second message number
}

TEST(Vnasm, MachinesHaveTheirOwnOpcodes) {
    vnasm::Output scene = Fragment(".machine scene\nSetSceneEntry 8\n");
    vnasm::Output novel = Fragment("LoadBGM \"a.ogg\"\n");
    ASSERT_TRUE(scene.Ok());
    ASSERT_TRUE(novel.Ok());
    EXPECT_EQ(Words(scene)[0], 44u);
    EXPECT_EQ(Words(novel)[0], 44u);
    EXPECT_FALSE(Fragment("SetSceneEntry 8").Ok());
    EXPECT_FALSE(Fragment(".machine scene\nMessage \"a\", \"b\", \"c\", \"d\"").Ok());
}

TEST(Vnasm, ErrorsNameTheLine) {
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"Yield\nFrobnicate 1", "t.vns:2:1: error: unknown instruction"},
        {"Jump", "t.vns:1:1: error: Jump takes 1 operands"},
        {"Jump nowhere", "t.vns:1:6: error: unknown label or symbol 'nowhere'"},
        {"a: Yield\na: Yield", "t.vns:2:1: error: label 'a' defined twice"},
        {"SetMovieName 5", "t.vns:1:14: error: string expected"},
        {"Push \"x\"", "t.vns:1:6: error: number or label expected"},
        {"SetMovieName \"open", "t.vns:1: error: string not terminated"},
        {".word 12ab", "t.vns:1:7: error: number expected: 12ab"},
    };
    for (const Case& k : cases) {
        vnasm::Output out = vnasm::Assemble(k.source);
        ASSERT_FALSE(out.Ok()) << k.source;
        EXPECT_EQ(FirstError(out).rfind(k.error, 0), 0u) << FirstError(out);
        EXPECT_TRUE(out.code.empty());
    }
}

// A character the game's text cannot hold (CP932 has no code for it) is named with its column, each of
// them; the error stands at the first.
TEST(Vnasm, TextWithoutACp932CodeNamesEachCharacterAndItsColumn) {
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"SetMovieName \"😀\"", "t.vns:1:15: error: text has characters without a CP932 code: '😀' at column 15"},
        {"  msg \"ハル\", \"\", \"\", \"雨ꙮ、😀\"",
         "t.vns:1:23: error: text has characters without a CP932 code: 'ꙮ' at column 23, '😀' at column 25"},
        {"LoadBGM \"bgm\\😀.ogg\"", "t.vns:1:14: error: text has characters without a CP932 code: '😀' at column 14"},
        // A kana written decomposed, as some editors and file systems store it, is named with the one
        // character to write (が is か and U+3099, ぽ is ほ and U+309A, ヴ is ウ and U+3099).
        {"  msg \"\", \"\", \"\", \"やんでいか\xE3\x82\x99た、ほ\xE3\x82\x9Aっと\"",
         "t.vns:1:24: error: text has characters without a CP932 code: 'か' + U+3099 at column 24 ('が' written "
         "decomposed, as some editors and file systems store it: write the one character 'が'), 'ほ' + U+309A at "
         "column 28 ('ぽ' written decomposed, as some editors and file systems store it: write the one character "
         "'ぽ')"},
        {"LoadBGM \"bgm\\ウ\xE3\x82\x99.ogg\"", "t.vns:1:14: error: text has characters without a CP932 code: 'ウ' + "
                                                   "U+3099 at column 14 ('ヴ' written decomposed"},
        // A mark after a character it does not combine with is itself the character without a code.
        {"Print \"a\xE3\x82\x99\"", "t.vns:1:9: error: text has characters without a CP932 code: '\xE3\x82\x99' at "
                                        "column 9"},
    };
    for (const Case& k : cases) {
        const vnasm::Output out = Fragment(k.source);
        ASSERT_EQ(out.errors.size(), 1u) << k.source;
        EXPECT_EQ(FirstError(out).rfind(k.error, 0), 0u) << FirstError(out);
    }
}

// A source that is not UTF-8 is one error, at the line of its first byte that is not, whatever it holds
// after: a source in Shift-JIS (the game's own code page, older files' and many editors' choice) is said to
// be, with the way to convert it; the assembly stops there, an included file's fault naming that file.
TEST(Vnasm, ASourceThatIsNotUtf8IsOneErrorForTheWholeFile) {
    const std::string shiftJis = "; \x96\xe9\x82\xcc\x89\x4a\n  msg \"\", \"\", \"\", \"\x82\xa0\x95\x5c\"\nYield\n";
    const std::string inShiftJis =
        ": error: the file is in Shift-JIS (CP932), and sources are read as UTF-8: convert it "
        "once, with iconv -f CP932 -t UTF-8";
    const struct {
        std::string source;
        std::string error;
    } cases[] = {
        {shiftJis, "t.vns:1" + inShiftJis},
        {"; 夜の雨\n.include \"window.vns\"\nPrint \"あ\"\nnowhere: Jump there\n", "window.vns:1" + inShiftJis},
        {"Print \"a\"\nPrint \"b\xFF\"\n",
         "t.vns:2: error: the file is not UTF-8 text: byte 0xFF starts no UTF-8 character; sources are read as "
         "UTF-8: save it as UTF-8"},
        // UTF-8 Japanese on one line, Shift-JIS on the next: converting the whole would spoil the first.
        {"Print \"夜の雨\"\n" + shiftJis, "t.vns:2: error: the file is not UTF-8 text: byte 0x96"},
    };
    for (const auto& k : cases) {
        const vnasm::Output out = Fragment(k.source, VCOpcodes::kNovel, Reader({{"window.vns", shiftJis}}));
        ASSERT_EQ(out.errors.size(), 1u) << k.source << ": " << FirstError(out);
        EXPECT_EQ(FirstError(out).rfind(k.error, 0), 0u) << FirstError(out);
        EXPECT_TRUE(out.code.empty() && out.lines.empty());
    }
}

// In a string that names a file a backslash is a folder separator, never an escape: the string is taken
// as written up to its closing quote. Texts keep \n, \" and \\.
TEST(Vnasm, FileNamesAreTakenAsWrittenAndTextsKeepTheirEscapes) {
    struct Case {
        const char* source;
        size_t word;  // the code word that points at the string
        const char* bytes;
    } cases[] = {
        {R"(LoadSingleTexture 0, "image\new.png")", 2, R"(image\new.png)"},
        {R"(LoadBGM "bgm\" ; a quote ends a file name)", 1, R"(bgm\)"},
        {R"(msg "", "", "voice\new.ogg", "a\nb \"c\" \\ C:\temp")", 5, R"(voice\new.ogg)"},
        {R"(msg "", "", "voice\new.ogg", "a\nb \"c\" \\ C:\temp")", 6, "a\nb \"c\" \\ C:\\temp"},
        {R"(Print "one\ntwo")", 1, "one\ntwo"},
        {".machine scene\nx: .word SCENE_NOVEL, \"scenario\\next.bin\"", 1, R"(scenario\next.bin)"},
        {".machine scene\nx: .word \"no path\\nhere\"", 0, "no path\nhere"},
        // The gallery's names: what SetCGShown records is what JumpIfCGShown looks for.
        {R"(SetCGShown "image\cg\new.png")", 1, R"(image\cg\new.png)"},
        {R"(JumpIfCGShown "image\cg\new.png", 0)", 1, R"(image\cg\new.png)"},
    };
    for (const Case& k : cases) {
        vnasm::Output out = Fragment(k.source);
        ASSERT_TRUE(out.Ok()) << k.source << ": " << FirstError(out);
        EXPECT_EQ(StringOf(out, k.word), k.bytes) << k.source;
        EXPECT_TRUE(out.warnings.empty()) << k.source << ": " << FirstWarning(out);
    }
}

// Traps of a new author, each warned of with its line (the code is still made): a text that reads as a
// file name yet holds a line break, a file name with the doubled backslash of a text's escape (taken as
// written, it names another file), and msg numbers that collide with read marks given before.
TEST(Vnasm, WarnsOfLineBreaksInTextsThatReadAsFileNamesDoubledBackslashesAndReusedMessageNumbers) {
    struct Case {
        const char* source;
        const char* warning;  // null: none
    } cases[] = {
        {"JumpIfFileExists \"save\\next.sav\", x\nx: Yield",
         "t.vns:1: warning: text \"save\\next.sav\" reads as a file name"},
        {"JumpIfFileExists \"save\\\\next.sav\", x\nx: Yield", nullptr},
        {"LoadBGM \"bgm\\next.ogg\"", nullptr},
        {"LoadSingleTexture 0, \"image\\\\bg.png\"",
         "t.vns:1: warning: file name \"image\\\\bg.png\" holds a doubled backslash"},
        {"RunSubCode \"scenario\\\\ch1.bin\"",
         "t.vns:1: warning: file name \"scenario\\\\ch1.bin\" holds a doubled backslash"},
        {"msg \"\", \"\", \"voice\\\\a.ogg\", \"a\\\\b\"", "t.vns:1: warning: file name \"voice\\\\a.ogg\" holds"},
        {".machine scene\nx: .word SCENE_NOVEL, \"scenario\\\\ch1.bin\"",
         "t.vns:2: warning: file name \"scenario\\\\ch1.bin\""},
        {"Print \"a\\\\b.png\"", nullptr},
        {"SetMessageNumber 4\nmsg \"\", \"\", \"\", \"a\"",
         "t.vns:2: warning: msg numbers this line 0 though message 4"},
        {"msg \"\", \"\", \"\", \"a\"\nmsg \"\", \"\", \"\", \"b\"", nullptr},
        {"msg \"\", \"\", \"\", \"a\"\nSetMessageNumber 9\nmsg \"\", \"\", \"\", \"b\"",
         "t.vns:3: warning: msg numbers this line 1"},
    };
    for (const Case& k : cases) {
        vnasm::Output out = Fragment(k.source);
        ASSERT_TRUE(out.Ok()) << k.source << ": " << FirstError(out);
        if (!k.warning) {
            EXPECT_TRUE(out.warnings.empty()) << k.source << ": " << FirstWarning(out);
            continue;
        }
        ASSERT_EQ(out.warnings.size(), 1u) << k.source;
        EXPECT_EQ(FirstWarning(out).rfind(k.warning, 0), 0u) << FirstWarning(out);
    }
}

// Each use of a file name, with the source and line that name it (the build's check reports them).
TEST(Vnasm, ListsTheFilesTheCodeNamesWithTheirLines) {
    vnasm::IncludeReader reader = [](const std::string& name) -> std::optional<std::string> {
        if (name != "part.vns") return std::nullopt;
        return "; the part\nRunDirection \"AS\\Fade.as\"\n";
    };
    vnasm::Output novel = Fragment(
        "LoadSingleTexture 0, \"image\\bg\\a.png\"\nmsg \"ハル\", \"haru\", \"voice\\h1.ogg\", \"text.png\"\n"
        "msg \"\", \"\", \"\", \"x\"\nLoadSingleTexture 1, \"image\\bg\\a.png\"\nSetCGShown \"cg\\a.png\"\n"
        ".include \"part.vns\"\nSetDialog1 \"AS\\Save.as\"",
        VCOpcodes::kNovel, reader);
    ASSERT_TRUE(novel.Ok()) << FirstError(novel);
    EXPECT_EQ(novel.files, (std::vector<vnasm::NamedFile>{{"image\\bg\\a.png", "", 1},
                                                          {"voice\\h1.ogg", "", 2},
                                                          {"image\\bg\\a.png", "", 4},
                                                          {"cg\\a.png", "", 5},
                                                          {"AS\\Fade.as", "part.vns", 2},
                                                          {"AS\\Save.as", "", 7}}));
    vnasm::Output scene = Fragment(".machine scene\nm: .word SCENE_MOVIE, \"movie\\op.mpg\", \"not a path\"");
    ASSERT_TRUE(scene.Ok());
    EXPECT_EQ(scene.files, (std::vector<vnasm::NamedFile>{{"movie\\op.mpg", "", 2}}));
}

// A scene record's file is a file name whatever its form, listed with its line for the build's check of
// named files (which calls out a '/' in it), and taken as written.
TEST(Vnasm, ListsTheFileOfEverySceneRecord) {
    const vnasm::Output out = Fragment(
        ".machine scene\nchapter2: .word SCENE_NOVEL, \"scenario/ch2.bin\"\n"
        "opening: .word SCENE_MOVIE, \"op.mpg\"\nnext: .word SCENE_NOVEL, \"a\\next.bin\"");
    ASSERT_TRUE(out.Ok()) << FirstError(out);
    EXPECT_EQ(out.files, (std::vector<vnasm::NamedFile>{
                             {"scenario/ch2.bin", "", 2}, {"op.mpg", "", 3}, {"a\\next.bin", "", 4}}));
    EXPECT_EQ(StringOf(out, 1), "scenario/ch2.bin");
    EXPECT_EQ(StringOf(out, 5), "a\\next.bin");
}

TEST(Vnasm, IncludedFilesShareLabelsAndReportTheirLines) {
    const std::map<std::string, std::string> files = {
        {"common.vns", "helper: Return\n"},
        {"broken.vns", "Yield\nJump\n"},
        {"loop.vns", ".include \"loop.vns\"\n"},
    };
    const vnasm::IncludeReader reader = Reader(files);
    vnasm::Output out = vnasm::Assemble("Call helper\nYield\n.include \"common.vns\"", VCOpcodes::kNovel, reader);
    ASSERT_TRUE(out.Ok());
    EXPECT_EQ(Words(out), (std::vector<uint32_t>{4, 12, 0, 5}));
    // The line table holds a source's name in at most 259 bytes.
    const std::string longInclude = ".include \"" + std::string(260, 'a') + "\"";
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"Yield\n.include \"broken.vns\"", "broken.vns:2:1: error: Jump takes 1 operands"},
        {".include \"gone.vns\"", "t.vns:1:10: error: cannot read the included file gone.vns"},
        {".include \"loop.vns\"", "loop.vns:1: error: .include nested too deeply"},
        {longInclude.c_str(), "t.vns:1:10: error: an included file's name is at most 259 bytes long"},
    };
    for (const Case& k : cases) {
        vnasm::Output bad = vnasm::Assemble(k.source, VCOpcodes::kNovel, reader);
        ASSERT_FALSE(bad.Ok()) << k.source;
        EXPECT_EQ(FirstError(bad).rfind(k.error, 0), 0u) << FirstError(bad);
    }
}

// A code file has no header: code that can go on past its last instruction, or into a .word or .float
// table, runs its data as instructions. Each path must end in a jump, a return, EndSubCode, or a Yield
// after which the game leaves the code; the error names the instruction that goes on, and its line.
TEST(Vnasm, CodeThatCanRunOnIntoItsDataIsAnError) {
    const std::map<std::string, std::string> files = {{"tail.vns", "; the end of a chapter\nPush 1\n"},
                                                      {"data.vns", "t: .word 5\n"}};
    const vnasm::IncludeReader reader = Reader(files);
    struct Case {
        const char* source;
        const char* error;  // null: none
    } cases[] = {
        // A chapter without its ending: its last line is a message.
        {"LoadBGM \"a.ogg\"\nmsg \"\", \"\", \"\", \"おわり\"\n; the end",
         "t.vns:2: error: msg is the last instruction and goes on"},
        {"SetResult RESULT_CLICK_WAIT\nYield",
         "t.vns:2: error: Yield is the last instruction and goes on into the file's strings"},
        {"Push 1\nt: .word 5", "t.vns:1: error: Push goes on into the data of line 2"},
        {"x: Push 1\nJumpIfTrue x\n.float 1.5", "t.vns:2: error: JumpIfTrue goes on into the data of line 3"},
        {"Push 1\n.include \"data.vns\"", "t.vns:1: error: Push goes on into the data of data.vns line 1"},
        {"SetResult RESULT_SCENE_END\nagain: Yield", "t.vns:2: error: Yield is the last instruction"},
        {"SetResult RESULT_SCENE_END\nYield\nYield", "t.vns:3: error: Yield is the last instruction"},
        {"SetResult RESULT_SCENE_END\nSetResult RESULT_CLICK_WAIT\nYield",
         "t.vns:3: error: Yield is the last instruction"},
        {".machine scene\nSetResult RESULT_START_SCENE\nYield", "t.vns:3: error: Yield is the last instruction"},
        {"Jump x\nx:\n.include \"tail.vns\"", "tail.vns:2: error: Push is the last instruction"},
        {"SetResult RESULT_SCENE_END\nYield", nullptr},
        {"ReturnGameStart\nFadeOutBGM 0, 60\nYield", nullptr},
        {"ExitGame\nYield\nt: .word 1", nullptr},
        {"SetResult RESULT_CHOICE\nYield", nullptr},
        {"SetResult RESULT_END_INTERRUPT\nYield", nullptr},
        {"x: Jump x\n.word 7", nullptr},
        {"Return", nullptr},
        {"EndSubCode", nullptr},
        {"Push 0\nJumpPop", nullptr},
        {"SwitchJump t, 1, 0\nt: .word t", nullptr},
        {".machine scene\nx: SetResult RESULT_START_SCENE\nYield\nJump x\nr: .word SCENE_NOVEL, \"a\\b.bin\"", nullptr},
    };
    for (const Case& k : cases) {
        vnasm::Output out = vnasm::Assemble(k.source, VCOpcodes::kNovel, reader);
        ExpectError(out, k.source, k.error);
        if (!k.error) continue;
        EXPECT_TRUE(out.code.empty());
        // A fragment that a test runs in pieces may end anywhere.
        EXPECT_TRUE(Fragment(k.source, VCOpcodes::kNovel, reader).Ok()) << k.source;
    }
}

// The machine starts a code file at its first word: a file with no instruction there (nothing, only
// comments and labels, or data first) is refused, named as a whole when it has no code at all.
TEST(Vnasm, AFileThatDoesNotStartWithAnInstructionIsRefused) {
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"", "t.vns: error: the file has no instructions, only comments and labels"},
        {"; the chapter\nstart:\n\nend: ; nothing yet\n", "t.vns: error: the file has no instructions"},
        {"table: .word 1, 2\nstart: Jump start", "t.vns:1: error: the file starts with data"},
        {".float 0.5\nReturn", "t.vns:1: error: the file starts with data"},
    };
    for (const Case& k : cases) {
        const vnasm::Output out = vnasm::Assemble(k.source);
        ASSERT_FALSE(out.Ok()) << k.source;
        EXPECT_EQ(FirstError(out).rfind(k.error, 0), 0u) << FirstError(out);
        EXPECT_TRUE(Fragment(k.source).Ok()) << k.source;
    }
}

// The byte-order mark some editors write at the start of a UTF-8 file is nothing, in the main source and
// in an included one; columns count from after it, and CR LF ends lines as LF does.
TEST(Vnasm, AByteOrderMarkIsNothingAndCrLfEndsLines) {
    const vnasm::IncludeReader reader = Reader({{"end.vns", "\xEF\xBB\xBFSetResult RESULT_SCENE_END\r\nYield\r\n"}});
    const vnasm::Output plain = vnasm::Assemble("Print \"a\"\nSetResult RESULT_SCENE_END\nYield\n");
    const vnasm::Output marked = vnasm::Assemble("\xEF\xBB\xBFPrint \"a\"\r\n.include \"end.vns\"\r\n",
                                                 VCOpcodes::kNovel, reader);
    ASSERT_TRUE(plain.Ok()) << FirstError(plain);
    ASSERT_TRUE(marked.Ok()) << FirstError(marked);
    EXPECT_EQ(marked.code, plain.code);
    EXPECT_EQ(FirstError(Fragment("\xEF\xBB\xBFJump nowhere")), "t.vns:1:6: error: unknown label or symbol 'nowhere'");
}

// Every operand where execution goes on (a jump, a call, an interrupt routine, a choice's label, the scene
// code's restart) must be code: a label of .word or .float data there would run the data as instructions.
// A table's label, a scene record's and a code word's are data by right.
TEST(Vnasm, AJumpOrCallToDataIsRefused) {
    struct Case {
        const char* source;
        const char* error;  // null: none
    } cases[] = {
        {"Jump t\nt: .word 1, 2", "t.vns:1:6: error: 't' marks data (line 2), not code"},
        {"Call t\nt:\n  .word \"a text\"", "t.vns:1:6: error: 't' marks data (line 3), not code"},
        {"Push 1\nJumpIfTrue f\nf: .float 1.5", "t.vns:2:12: error: 'f' marks data (line 3), not code"},
        {"Push 1\nJumpIfFalse t\n.include \"data.vns\"", "t.vns:2:13: error: 't' marks data (data.vns line 1)"},
        {"JumpIfFileExists \"a.txt\", t\nt: .word 0", "t.vns:1:27: error: 't' marks data (line 2)"},
        {"SetInterrupt t\nt: .word 0", "t.vns:1:14: error: 't' marks data (line 2)"},
        {"JumpIfCodeReaded \"a.bin\", t\nt: .word 0", "t.vns:1:27: error: 't' marks data (line 2)"},
        {"JumpIfCGNotShown \"cg\\a.png\", t\nt: .word 0", "t.vns:1:30: error: 't' marks data (line 2)"},
        {"JumpIfMessageReaded 3, t\nt: .word 0", "t.vns:1:24: error: 't' marks data (line 2)"},
        {"AddChoice 0, 0, 0, 1, t, 0, 0, 9, 9, 0, 0, 0, 0\nt: .word 0",
         "t.vns:1:23: error: 't' marks data (line 2)"},
        {"SetChoiceTimeOut 60, t\nt: .word 0", "t.vns:1:22: error: 't' marks data (line 2)"},
        {".machine scene\nSetRestartEntry r\nr: .word SCENE_NOVEL, \"a\\b.bin\"",
         "t.vns:2:17: error: 'r' marks data (line 3)"},
        {"Jump t\nt: Return\n.word 1", nullptr},
        {"SwitchJump t, 1, 0\nt: .word c\nc: Return", nullptr},
        {"PushTableValue t, 1, 0\nPush [t]\nt: .word 4", nullptr},
        {".machine scene\nSetSceneEntry r\nr: .word SCENE_NOVEL, \"a\\b.bin\"", nullptr},
        {"SetChoiceTimeOut -1, 0", nullptr},
    };
    const vnasm::IncludeReader reader = Reader({{"data.vns", "t: .word 5\n"}});
    for (const Case& k : cases) {
        const vnasm::Output out = Fragment(k.source, VCOpcodes::kNovel, reader);
        ExpectError(out, k.source, k.error);
    }
}

// A constant channel, index, frame count or result code outside what the game gives it is refused with the
// range: the instruction would act on nothing, wait for ever, or leave the scene a code it has no meaning
// for. The ends of each range are taken.
TEST(Vnasm, ConstantOperandsOutsideTheirRangeAreRefusedWithTheRange) {
    struct Case {
        const char* source;
        const char* error;  // null: none
    } cases[] = {
        {"SetResult 11", "t.vns:1:11: error: 11 is outside the range of a novel scene's result code, 0 to 10"},
        {"SetResult RESULT_PLAY_MOVIE", nullptr},
        {".machine scene\nSetResult 2",
         "t.vns:2:11: error: 2 is outside the range of a scene code's result code, 0 to 1"},
        {".machine scene\nSetResult RESULT_START_SCENE", nullptr},
        {"Wait -1", "t.vns:1:6: error: -1 is outside the range of a frame count, 0 to 2147483647"},
        {"Wait 0xFFFFFFFF", "t.vns:1:6: error: 0xFFFFFFFF is outside the range of a frame count"},
        {"SetWaitFrames -30", "t.vns:1:15: error: -30 is outside the range of a frame count"},
        {"FadeOutBGM 0, -60", "t.vns:1:15: error: -60 is outside the range of a frame count"},
        {"FadeInLoopSE 3, -1", "t.vns:1:17: error: -1 is outside the range of a frame count"},
        {"Wait 0\nFadeInBGM 1, 0", nullptr},
        {"StopLoopSE 16", "t.vns:1:12: error: 16 is outside the range of a looping-effect channel, 0 to 15"},
        {"LoadLoopSE -1, \"se\\rain.ogg\"", "t.vns:1:12: error: -1 is outside the range of a looping-effect channel"},
        {"StopLoopSE 15\nStopLoopSE 0", nullptr},
        {"PlaySE 64, \"se\\a.ogg\", 2, 2",
         "t.vns:1:8: error: 64 is outside the range of a sound-effect channel, 0 to 63"},
        {"StopSE 63\nLoadSE 0, \"se\\a.ogg\"", nullptr},
        {"PlayLoadedSE 0, -1, 2", "t.vns:1:17: error: -1 is outside the range of a configuration index"},
        {"PlayBGM 0, 65536, CFG_VOLUME_BGM, -2, 0, 0, 0",
         "t.vns:1:35: error: -2 is outside the range of a max-volume index"},
        {"PlayLoopSE 0, 65536, USER_CFG_INDEX, USER_MAX_VOLUME", nullptr},
        {"Push param[-1]", "t.vns:1:12: error: -1 is outside the range of a game parameter index, 0 to 2147483647"},
        {"PopTo cfg[-3]", "t.vns:1:11: error: -3 is outside the range of a configuration index"},
        {"Push param[0]\nPopTo cfg[CFG_STOP_VOICE]\nPush -1", nullptr},
        {"SetMessageNumber 1048576",
         "t.vns:1:18: error: 1048576 is outside the range of a message number, 0 to 1048575"},
        {"x: JumpIfMessageNotReaded -1, x", "t.vns:1:27: error: -1 is outside the range of a message number"},
        {"SetMessageNumber 1048575", nullptr},
    };
    for (const Case& k : cases) {
        const vnasm::Output out = Fragment(k.source);
        ExpectError(out, k.source, k.error);
    }
}

// An operand typed in a form the game's word cannot hold, or with a Japanese keyboard's full-width
// characters outside quotes, is named: the range a number or float must keep to, and each full-width
// character with its column and the ASCII one to write. Inside quotes and comments they are text.
TEST(Vnasm, OperandsOutOfRangeOrTypedFullWidthAreNamed) {
    struct Case {
        const char* source;
        const char* error;  // null: none
    } cases[] = {
        {"Push 4294967296", "t.vns:1:6: error: 4294967296 does not fit 32 bits: a number is -2147483648 to 4294967295"},
        {".word -2147483649", "t.vns:1:7: error: -2147483649 does not fit 32 bits"},
        {"Push [0x100000000]", "t.vns:1:7: error: 0x100000000 does not fit 32 bits"},
        {"SkipWord 99999999999999999999", "t.vns:1:10: error: 99999999999999999999 does not fit 32 bits"},
        {"Push 4294967295\nPush -2147483648\n.word 0xFFFFFFFF", nullptr},
        {"SetPosition 10, 1e999, 300, 0", "t.vns:1:17: error: 1e999 is outside the range of a float, -3.40282e+38 to "
                                          "3.40282e+38"},
        {".float -1e39", "t.vns:1:8: error: -1e39 is outside the range of a float"},
        {"PushDirectionFloatParam inf", "t.vns:1:25: error: inf is outside the range of a float"},
        {".float 3.4e38, -3.4e38, 1e-50, 0x1p-3", nullptr},
        {"SetPosition 10、 400, 300, 0",
         "t.vns:1:15: error: full-width comma '、' at column 15 (write ','): outside quotes the assembler reads ASCII "
         "only"},
        {"SetPosition　10, 400, 300, 0", "t.vns:1:12: error: full-width space '　' at column 12 (write ' ')"},
        {"SetColor 10， 1, 1, 1, 1", "t.vns:1:12: error: full-width comma '，' at column 12 (write ',')"},
        {"Push １０", "t.vns:1:6: error: full-width digit '１' at column 6 (write '1'), digit '０' at column 7"},
        {"  msg \"ハル\", \"\", \"\", \"雨、やまないね。\"　；ひとこと",
         "t.vns:1:31: error: full-width space '　' at column 31 (write ' '), semicolon '；' at column 32 (write ';')"},
        {"start：Yield", "t.vns:1:6: error: full-width colon '：' at column 6 (write ':')"},
        {"msg \"ハル\", \"\", \"voice\\雨　一.ogg\", \"雨、　やまない，１\" ; 雨、そして　晴れ", nullptr},
    };
    for (const Case& k : cases) ExpectError(Fragment(k.source), k.source, k.error);
}

// A table that SwitchJump, SwitchCall or PushTableValue reads with a constant count, where the table is a
// label of .word data, must have as many entries as the count: up to the next label or the end of the
// data. A count past the next label is taken while the data lasts (one table under two names).
TEST(Vnasm, ATableCountThatDoesNotMatchItsTableIsRefused) {
    const std::string table = "\nt: .word a, a, a, a\na: Return";
    struct Case {
        std::string source;
        const char* error;  // null: none
    } cases[] = {
        {"SwitchJump t, 3, param[0]" + table,
         "t.vns:1:15: error: SwitchJump's count is 3, but its table 't' (line 2) has 4 entries: an index of 3 or more "
         "takes entry 0, and entry 3 is never used"},
        {"SwitchJump t, 1, param[0]" + table, "t.vns:1:15: error: SwitchJump's count is 1, but its table 't' (line 2) "
                                              "has 4 entries: an index of 1 or more takes entry 0, and entries 1 to 3"},
        {"SwitchJump t, 5, param[0]" + table,
         "t.vns:1:15: error: SwitchJump's count is 5, but its table 't' (line 2) has 4 entries: an index of 4 or more "
         "would read what follows the table as an entry"},
        {"SwitchCall t, 0, 1" + table, "t.vns:1:15: error: SwitchCall's count is 0"},
        {"PushTableValue t, 2, [a]" + table, "t.vns:1:19: error: PushTableValue's count is 2"},
        {"SwitchJump t, 4, param[0]" + table, nullptr},
        // Over two lines, the entries of both count.
        {"SwitchJump t, 4, 0\nt: .word a, a\n.word a, a\na: Return", nullptr},
        {"SwitchJump t, 2, 0\nt: .word a, a\n.word a, a\na: Return", "t.vns:1:15: error: SwitchJump's count is 2"},
        // A second label ends the first table, yet a count may run on through it.
        {"SwitchJump t, 2, 0\nPushTableValue u, 2, 0\nt: .word a, a\nu: .word 5, 6\na: Return", nullptr},
        {"SwitchJump t, 4, 0\nt: .word a, a\nu: .word 5, 6\na: Return", nullptr},
        {"SwitchJump t, 1, 0\nt: .word a, a\nu: .word 5, 6\na: Return", "t.vns:1:15: error: SwitchJump's count is 1"},
        {"SwitchJump t, 5, 0\nt: .word a, a\nu: .word 5, 6\na: Return",
         "t.vns:1:15: error: SwitchJump's count is 5, but its table 't' (line 2) has 4 entries"},
        {"Push 1\nSwitchJump t, 2, 0\n.include \"data.vns\"\na: Return",
         "t.vns:2:15: error: SwitchJump's count is 2, but its table 't' (data.vns line 1) has 3 entries"},
        // A table the assembler cannot see is the author's: a number, or a label of code.
        {"SwitchJump 4000, 2, 1", nullptr},
        {"SwitchJump a, 7, 1\na: Return", nullptr},
    };
    const vnasm::IncludeReader reader = Reader({{"data.vns", "t: .word a, a, a\n"}});
    for (const Case& k : cases) ExpectError(Fragment(k.source, VCOpcodes::kNovel, reader), k.source, k.error);
}

// Mnemonics, msg and the directives are all compared without regard to case; labels are not.
TEST(Vnasm, MnemonicsMessagesAndDirectivesAreCaseBlind) {
    const std::map<std::string, std::string> files = {{"end.vns", "eNdSuBcOdE\n"}};
    const vnasm::IncludeReader reader = Reader(files);
    const vnasm::Output exact = vnasm::Assemble(
        "msg \"\", \"\", \"\", \"a\"\nJump 0\n.word 3\n.float 1.5\n.machine scene\nSetSceneEntry 0\n.machine novel\n"
        ".include \"end.vns\"",
        VCOpcodes::kNovel, reader);
    const vnasm::Output blind = vnasm::Assemble(
        "MSG \"\", \"\", \"\", \"a\"\njump 0\n.Word 3\n.FLOAT 1.5\n.MACHINE Scene\nsetsceneentry 0\n.machine NOVEL\n"
        ".Include \"end.vns\"",
        VCOpcodes::kNovel, reader);
    ASSERT_TRUE(exact.Ok()) << FirstError(exact);
    ASSERT_TRUE(blind.Ok()) << FirstError(blind);
    EXPECT_EQ(blind.code, exact.code);
    const vnasm::Output label = Fragment("top: Jump TOP");
    ASSERT_FALSE(label.Ok());
    EXPECT_EQ(FirstError(label), "t.vns:1:11: error: unknown label or symbol 'TOP'");
}

// The line table names the source and line of every stretch of the code, included files by their
// names; written and read back, it turns an offset into "file:line", and nothing past the code (its
// strings).
TEST(Vnasm, LineTableTurnsOffsetsIntoSourceLines) {
    vnasm::IncludeReader reader = [](const std::string& name) -> std::optional<std::string> {
        if (name != "window.vns") return std::nullopt;
        return "; the window\n        SetFeatureMask 0x239\n";
    };
    const vnasm::Output out = vnasm::Assemble(
        "; chapter\n        LoadBGM \"a.ogg\"\n        .include \"window.vns\"\n\n"
        "        msg \"\", \"\", \"\", \"x\"\n        SetResult RESULT_SCENE_END\n        Yield\n",
        VCOpcodes::kNovel, reader);
    ASSERT_TRUE(out.Ok()) << FirstError(out);
    EXPECT_EQ(out.lines, (std::vector<CCodeLines::Entry>{
                             {0, "", 2}, {8, "window.vns", 2}, {16, "", 5}, {72, "", 6}, {80, "", 7}}));
    EXPECT_EQ(out.codeSize, 84u);
    std::vector<CCodeLines::Entry> named = out.lines;
    for (CCodeLines::Entry& e : named) {
        if (e.source.empty()) e.source = "ch3.vns";
    }
    const uint32_t size = static_cast<uint32_t>(out.code.size());
    const std::optional<CCodeLines> table = CCodeLines::Read(CCodeLines::Write(named, out.codeSize, size), size);
    ASSERT_TRUE(table);
    const struct {
        uint32_t offset;
        const char* line;
    } places[] = {{0, "ch3.vns:2"}, {4, "ch3.vns:2"}, {8, "window.vns:2"}, {44, "ch3.vns:5"},
                  {80, "ch3.vns:7"}, {84, ""},         {size, ""}};
    for (const auto& p : places) EXPECT_EQ(table->Find(p.offset), p.line) << p.offset;
}

// The program as the build runs it: a chapter whose last line goes on into its strings stops with the
// source file and line and leaves no code file; once it ends, the code file and its line table are
// written, and the table turns the code's offsets into the chapter's lines.
TEST(Vnasm, ProgramStopsOnCodeThatRunsOnAndWritesTheLineTable) {
    ScratchDir dir;
    const std::string chapter =
        "; Chapter 3\n        LoadBGM \"bgm\\a.ogg\"\n        msg \"\", \"\", \"\", \"おわり\"\n";
    const std::string run = std::string(VNASM_PATH) + " --lines ch3.bin.lines ch3.vns ch3.bin 2> err.txt";
    dir.Write("ch3.vns", chapter);
    EXPECT_NE(0, std::system(run.c_str()));
    EXPECT_EQ(dir.Read("err.txt").rfind("ch3.vns:3: error: msg is the last instruction and goes on into the file's "
                                        "strings: end every path with a jump, a return, EndSubCode, or a scene end",
                                        0),
              0u)
        << dir.Read("err.txt");
    EXPECT_FALSE(std::filesystem::exists("ch3.bin"));
    dir.Write("ch3.vns", chapter + "        ReturnGameStart\n        Yield\n");
    ASSERT_EQ(0, std::system(run.c_str())) << dir.Read("err.txt");
    const std::string code = dir.Read("ch3.bin");
    const std::optional<CCodeLines> table =
        CCodeLines::Read(dir.Read("ch3.bin.lines"), static_cast<uint32_t>(code.size()));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->Find(4), "ch3.vns:2");
    EXPECT_EQ(table->Find(8), "ch3.vns:3");
    EXPECT_EQ(table->Find(64), "ch3.vns:4");
    EXPECT_EQ(table->Find(68), "ch3.vns:5");
}

// The program says where in the one form an editor or a terminal jumps to, "path:line:column: error:",
// naming each file by the path it was given (an included file beside its source), and "path: error:" for
// a whole file; the list of named files names sources the same way.
TEST(Vnasm, ProgramSaysWhereInTheOneForm) {
    ScratchDir dir;
    dir.Write("story/ch.vns",
              "; chapter\nRunSubCode \"a\\\\b.bin\"\n.include \"part.vns\"\nSetResult RESULT_SCENE_END\nYield\n");
    dir.Write("story/part.vns", "; part\nRunDirection \"AS/Fade.as\"\nStopLoopSE 20\n");
    dir.Write("story/empty.vns", "; to be written\n");
    dir.Write("story/good.vns", ".machine scene\nSetSceneEntry r\nSetResult RESULT_START_SCENE\nYield\nReturn\n"
                                "r: .word SCENE_NOVEL, \"scenario/ch2.bin\"\n");
    const struct {
        const char* arguments;
        const char* said;
    } cases[] = {
        {"story/ch.vns ch.bin",
         "story/ch.vns:2: warning: file name \"a\\\\b.bin\" holds a doubled backslash"},
        {"story/ch.vns ch.bin", "story/part.vns:3:12: error: 20 is outside the range of a looping-effect channel"},
        {"story/empty.vns empty.bin", "story/empty.vns: error: the file has no instructions"},
        {"story/gone.vns gone.bin", "story/gone.vns: error: cannot read the source"},
        {"--scene story/good.vns nowhere/good.bin", "nowhere/good.bin: error: cannot write the code file"},
    };
    for (const auto& k : cases) {
        const std::string run = std::string(VNASM_PATH) + " " + k.arguments + " 2> err.txt";
        EXPECT_NE(0, std::system(run.c_str())) << k.arguments;
        const std::string said = dir.Read("err.txt");
        EXPECT_NE(said.find(std::string(k.said)), std::string::npos) << said;
        EXPECT_EQ(said.find("line "), std::string::npos) << said;
    }
    EXPECT_FALSE(std::filesystem::exists("ch.bin"));
    const std::string run = std::string(VNASM_PATH) + " --scene --names good.names story/good.vns good.bin";
    ASSERT_EQ(0, std::system(run.c_str()));
    EXPECT_EQ(dir.Read("good.names"), "story/good.vns:6\tscenario/ch2.bin\n");
}

}  // namespace
