// The scenario assembler: word layout, labels, the string pool in CP932, operand modes, the message
// macro, file names taken as written and texts with escapes, errors and warnings, and the files the code
// names with the line that names them.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/vnasm/Assembler.h"

namespace {

std::vector<uint32_t> Words(const vnasm::Output& out) {
    std::vector<uint32_t> w(out.code.size() / 4);
    std::memcpy(w.data(), out.code.data(), w.size() * 4);
    return w;
}

// The pooled string that code word `word` points at.
std::string StringOf(const vnasm::Output& out, size_t word) {
    return reinterpret_cast<const char*>(out.code.data() + Words(out).at(word));
}

TEST(Vnasm, InstructionsLabelsAndOperandModes) {
    vnasm::Output out = vnasm::Assemble(R"(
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
    vnasm::Output out = vnasm::Assemble("SetMovieName \"あ\"\nSetMovieName \"movie\\op.mpg\"\nSetMovieName \"あ\"");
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
    vnasm::Output out = vnasm::Assemble("msg \"a\", \"b\", \"c\", \"d\"\nmsg \"a\", \"b\", \"c\", \"e\"");
    ASSERT_TRUE(out.Ok());
    std::vector<uint32_t> w = Words(out);
    EXPECT_EQ(std::vector<uint32_t>(w.begin(), w.begin() + 14),
              (std::vector<uint32_t>{102, 0, 99, w[3], w[4], w[5], w[6], 103, 1, 3, 0, 1, 1, 0}));
    EXPECT_EQ(w[15], 1u);  // second message number
}

TEST(Vnasm, MachinesHaveTheirOwnOpcodes) {
    vnasm::Output scene = vnasm::Assemble(".machine scene\nSetSceneEntry 8\n");
    vnasm::Output novel = vnasm::Assemble("LoadBGM \"a.ogg\"\n");
    ASSERT_TRUE(scene.Ok());
    ASSERT_TRUE(novel.Ok());
    EXPECT_EQ(Words(scene)[0], 44u);
    EXPECT_EQ(Words(novel)[0], 44u);
    EXPECT_FALSE(vnasm::Assemble("SetSceneEntry 8").Ok());
    EXPECT_FALSE(vnasm::Assemble(".machine scene\nMessage \"a\", \"b\", \"c\", \"d\"").Ok());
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
        {R"(RunSubCode "scenario\\ch1.bin")", 1, R"(scenario\\ch1.bin)"},
        {R"(LoadBGM "bgm\" ; a quote ends a file name)", 1, R"(bgm\)"},
        {R"(msg "", "", "voice\new.ogg", "a\nb \"c\" \\ C:\temp")", 5, R"(voice\new.ogg)"},
        {R"(msg "", "", "voice\new.ogg", "a\nb \"c\" \\ C:\temp")", 6, "a\nb \"c\" \\ C:\\temp"},
        {R"(Print "one\ntwo")", 1, "one\ntwo"},
        {".machine scene\nx: .word SCENE_NOVEL, \"scenario\\next.bin\"", 1, R"(scenario\next.bin)"},
        {".machine scene\nx: .word \"no path\\nhere\"", 0, "no path\nhere"},
    };
    for (const Case& k : cases) {
        vnasm::Output out = vnasm::Assemble(k.source);
        ASSERT_TRUE(out.Ok()) << k.source << ": " << out.errors.front();
        EXPECT_EQ(StringOf(out, k.word), k.bytes) << k.source;
        EXPECT_TRUE(out.warnings.empty()) << k.source << ": " << out.warnings.front();
    }
}

// Traps of a new author, each warned of with its line (the code is still made): a text that reads as a
// file name yet holds a line break, and msg numbers that collide with read marks given before.
TEST(Vnasm, WarnsOfLineBreaksInTextsThatReadAsFileNamesAndReusedMessageNumbers) {
    struct Case {
        const char* source;
        const char* warning;  // null: none
    } cases[] = {
        {"JumpIfFileExists \"save\\next.sav\", x\nx: Yield", "line 1: text \"save\\next.sav\" reads as a file name"},
        {"JumpIfFileExists \"save\\\\next.sav\", x\nx: Yield", nullptr},
        {"LoadBGM \"bgm\\next.ogg\"", nullptr},
        {"SetMessageNumber 4\nmsg \"\", \"\", \"\", \"a\"", "line 2: msg numbers this line 0 though message 4"},
        {"msg \"\", \"\", \"\", \"a\"\nmsg \"\", \"\", \"\", \"b\"", nullptr},
        {"msg \"\", \"\", \"\", \"a\"\nSetMessageNumber 9\nmsg \"\", \"\", \"\", \"b\"",
         "line 3: msg numbers this line 1"},
    };
    for (const Case& k : cases) {
        vnasm::Output out = vnasm::Assemble(k.source);
        ASSERT_TRUE(out.Ok()) << k.source;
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
    vnasm::Output novel = vnasm::Assemble(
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
    vnasm::Output scene = vnasm::Assemble(".machine scene\nm: .word SCENE_MOVIE, \"movie\\op.mpg\", \"not a path\"");
    ASSERT_TRUE(scene.Ok());
    EXPECT_EQ(scene.files, (std::vector<vnasm::NamedFile>{{"movie\\op.mpg", "", 2}}));
}

TEST(Vnasm, IncludedFilesShareLabelsAndReportTheirLines) {
    const std::map<std::string, std::string> files = {
        {"common.vns", "helper: Return\n"},
        {"broken.vns", "Yield\nJump\n"},
        {"loop.vns", ".include \"loop.vns\"\n"},
    };
    vnasm::IncludeReader reader = [&](const std::string& name) -> std::optional<std::string> {
        auto it = files.find(name);
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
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

}  // namespace
