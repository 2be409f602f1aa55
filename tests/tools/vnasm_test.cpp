// The scenario assembler: word layout, labels, the string pool in CP932, operand modes, the message
// macro, file names taken as written and texts with escapes, errors and warnings, code that would run on
// into its data, the files the code names with the line that names them, and the line table.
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
    ASSERT_TRUE(out.Ok()) << out.errors.front();
    EXPECT_EQ(Words(out), (std::vector<uint32_t>{14, 0, 5, 14, 1, 0, 15, 2, 3, 15, 3, 7, 31, 0, 0xFFFFFFFF, 16, 4,
                                                 0x3FC00000}));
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
        {"Yield\nFrobnicate 1", "line 2: unknown instruction"},
        {"Jump", "line 1: Jump takes 1 operands"},
        {"Jump nowhere", "line 1: unknown label or symbol 'nowhere'"},
        {"a: Yield\na: Yield", "line 2: label 'a' defined twice"},
        {"SetMovieName 5", "line 1: string expected"},
        {"Push \"x\"", "line 1: number or label expected"},
        {"SetMovieName \"😀\"", "line 1: text has characters without a CP932 code"},
        {"SetMovieName \"open", "line 1: string not terminated"},
        {".word 99999999999", "line 1: number expected"},
    };
    for (const Case& k : cases) {
        vnasm::Output out = vnasm::Assemble(k.source);
        ASSERT_FALSE(out.Ok()) << k.source;
        EXPECT_EQ(out.errors.front().rfind(k.error, 0), 0u) << out.errors.front();
        EXPECT_TRUE(out.code.empty());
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
    };
    for (const Case& k : cases) {
        vnasm::Output out = Fragment(k.source);
        ASSERT_TRUE(out.Ok()) << k.source << ": " << out.errors.front();
        EXPECT_EQ(StringOf(out, k.word), k.bytes) << k.source;
        EXPECT_TRUE(out.warnings.empty()) << k.source << ": " << out.warnings.front();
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
        {"JumpIfFileExists \"save\\next.sav\", x\nx: Yield", "line 1: text \"save\\next.sav\" reads as a file name"},
        {"JumpIfFileExists \"save\\\\next.sav\", x\nx: Yield", nullptr},
        {"LoadBGM \"bgm\\next.ogg\"", nullptr},
        {"LoadSingleTexture 0, \"image\\\\bg.png\"", "line 1: file name \"image\\\\bg.png\" holds a doubled backslash"},
        {"RunSubCode \"scenario\\\\ch1.bin\"", "line 1: file name \"scenario\\\\ch1.bin\" holds a doubled backslash"},
        {"msg \"\", \"\", \"voice\\\\a.ogg\", \"a\\\\b\"", "line 1: file name \"voice\\\\a.ogg\" holds"},
        {".machine scene\nx: .word SCENE_NOVEL, \"scenario\\\\ch1.bin\"", "line 2: file name \"scenario\\\\ch1.bin\""},
        {"Print \"a\\\\b.png\"", nullptr},
        {"SetMessageNumber 4\nmsg \"\", \"\", \"\", \"a\"", "line 2: msg numbers this line 0 though message 4"},
        {"msg \"\", \"\", \"\", \"a\"\nmsg \"\", \"\", \"\", \"b\"", nullptr},
        {"msg \"\", \"\", \"\", \"a\"\nSetMessageNumber 9\nmsg \"\", \"\", \"\", \"b\"",
         "line 3: msg numbers this line 1"},
    };
    for (const Case& k : cases) {
        vnasm::Output out = Fragment(k.source);
        ASSERT_TRUE(out.Ok()) << k.source << ": " << out.errors.front();
        if (!k.warning) {
            EXPECT_TRUE(out.warnings.empty()) << k.source << ": " << out.warnings.front();
            continue;
        }
        ASSERT_EQ(out.warnings.size(), 1u) << k.source;
        EXPECT_EQ(out.warnings.front().rfind(k.warning, 0), 0u) << out.warnings.front();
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
    ASSERT_TRUE(novel.Ok()) << novel.errors.front();
    EXPECT_EQ(novel.files, (std::vector<vnasm::NamedFile>{{"image\\bg\\a.png", "", 1},
                                                          {"voice\\h1.ogg", "", 2},
                                                          {"image\\bg\\a.png", "", 4},
                                                          {"AS\\Fade.as", "part.vns", 2},
                                                          {"AS\\Save.as", "", 7}}));
    vnasm::Output scene = Fragment(".machine scene\nm: .word SCENE_MOVIE, \"movie\\op.mpg\", \"not a path\"");
    ASSERT_TRUE(scene.Ok());
    EXPECT_EQ(scene.files, (std::vector<vnasm::NamedFile>{{"movie\\op.mpg", "", 2}}));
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
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"Yield\n.include \"broken.vns\"", "broken.vns line 2: Jump takes 1 operands"},
        {".include \"gone.vns\"", "line 1: cannot read gone.vns"},
        {".include \"loop.vns\"", "loop.vns line 1: .include nested too deeply"},
    };
    for (const Case& k : cases) {
        vnasm::Output bad = vnasm::Assemble(k.source, VCOpcodes::kNovel, reader);
        ASSERT_FALSE(bad.Ok()) << k.source;
        EXPECT_EQ(bad.errors.front().rfind(k.error, 0), 0u) << bad.errors.front();
    }
}

// A code file has no header: code that can go on past its last instruction, or into a .word or .float
// table, runs its data as instructions. Each path must end in a jump, a return, EndSubCode, or a Yield
// after which the game leaves the code; the error names the instruction that goes on, and its line.
TEST(Vnasm, CodeThatCanRunOnIntoItsDataIsAnError) {
    const std::map<std::string, std::string> files = {{"tail.vns", "; the end of a chapter\nPush 1\n"}};
    const vnasm::IncludeReader reader = Reader(files);
    struct Case {
        const char* source;
        const char* error;  // null: none
    } cases[] = {
        // A chapter without its ending: its last line is a message.
        {"LoadBGM \"a.ogg\"\nmsg \"\", \"\", \"\", \"おわり\"\n; the end", "line 2: msg is the last instruction and goes on"},
        {"SetResult RESULT_CLICK_WAIT\nYield", "line 2: Yield is the last instruction and goes on into the file's strings"},
        {"Push 1\nt: .word 5", "line 1: Push goes on into the data of line 2"},
        {"x: Push 1\nJumpIfTrue x\n.float 1.5", "line 2: JumpIfTrue goes on into the data of line 3"},
        {"SetResult RESULT_SCENE_END\nagain: Yield", "line 2: Yield is the last instruction"},
        {"SetResult RESULT_SCENE_END\nYield\nYield", "line 3: Yield is the last instruction"},
        {"SetResult RESULT_SCENE_END\nSetResult RESULT_CLICK_WAIT\nYield", "line 3: Yield is the last instruction"},
        {".machine scene\nSetResult RESULT_SCENE_END\nYield", "line 3: Yield is the last instruction"},
        {"Jump x\nx:\n.include \"tail.vns\"", "tail.vns line 2: Push is the last instruction"},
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
        {"; nothing but a comment", nullptr},
    };
    for (const Case& k : cases) {
        vnasm::Output out = vnasm::Assemble(k.source, VCOpcodes::kNovel, reader);
        if (!k.error) {
            EXPECT_TRUE(out.Ok()) << k.source << ": " << out.errors.front();
            continue;
        }
        ASSERT_EQ(out.errors.size(), 1u) << k.source;
        EXPECT_EQ(out.errors.front().rfind(k.error, 0), 0u) << out.errors.front();
        EXPECT_TRUE(out.code.empty());
        // A fragment that a test runs in pieces may end anywhere.
        EXPECT_TRUE(Fragment(k.source, VCOpcodes::kNovel, reader).Ok()) << k.source;
    }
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
    ASSERT_TRUE(exact.Ok()) << exact.errors.front();
    ASSERT_TRUE(blind.Ok()) << blind.errors.front();
    EXPECT_EQ(blind.code, exact.code);
    const vnasm::Output label = Fragment("top: Jump TOP");
    ASSERT_FALSE(label.Ok());
    EXPECT_EQ(label.errors.front(), "line 1: unknown label or symbol 'TOP'");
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
    ASSERT_TRUE(out.Ok()) << out.errors.front();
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
    const std::string chapter = "; Chapter 3\n        LoadBGM \"bgm\\a.ogg\"\n        msg \"\", \"\", \"\", \"おわり\"\n";
    const std::string run = std::string(VNASM_PATH) + " --lines ch3.bin.lines ch3.vns ch3.bin 2> err.txt";
    dir.Write("ch3.vns", chapter);
    EXPECT_NE(0, std::system(run.c_str()));
    EXPECT_EQ(dir.Read("err.txt").rfind("ch3.vns: line 3: msg is the last instruction and goes on into the file's "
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

}  // namespace
