// The build's script check: each kind of script is built against its host's own interface, and the first
// script that does not compile stops the check with the file, line, column and the compiler's message; the
// files scripts include must be in the folder checked, and the file names they give to calls that read a
// file are listed for the check of named files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>

#include "novel/script/ASCommon.h"
#include "novel/ui/UIScriptInterface.h"
#include "support/ScratchDir.h"

namespace {

struct CheckRun {
    int status;
    std::string output;
};

CheckRun Check(const ScratchDir& dir, const std::string& args) {
    const std::string command = std::string(SCRIPTCHECK_PATH) + " " + dir.Path() + " " + args + " 2>check.out";
    const int status = std::system(command.c_str());
    return {status, dir.Read("check.out")};
}

TEST(ScriptCheck, StopsOnTheFirstScriptThatDoesNotBuildWithItsFileAndLine) {
    ScratchDir dir;
    dir.Write("AS/Bad.as", "void Initialize()\n{\n    InitMaxVolume()\n    AddMaxVoluem(100);\n}\n");
    // A function of another host's interface is unknown to this one.
    dir.Write("AS/Novel.as", "void Initialize()\n{\n    AddMaxVoluem(100);\n}\n");
    dir.Write("AS/Move.as", "void Update()\n{\n    SetActiveControl(2);\n}\n");
    dir.Write("AS/Item.as", "void Appear()\n{\n    SetColor(1, 1, 1, 1);\n    WaitAlt(1);\n    Wait(1);\n}\n");
    // A fault in an included file is reported in that file.
    dir.Write("AS/Back.as", "void Back()\n{\n    int x = ;\n}\n");
    dir.Write("AS/Window.as", "#include \"Back.as\"\nvoid Initialize()\n{\n    SetActiveControl(2);\n}\n");
    const std::string at = dir.Path() + "/AS/";
    struct {
        const char* args;
        std::string error;  // empty: the check passes
    } cases[] = {
        {"--system AS/Bad.as", at + "Bad.as:4:5: error: Expected ';'"},
        {"--novel AS/Novel.as", at + "Novel.as:3:5: error: No matching symbol 'AddMaxVoluem'"},
        {"--direction AS/Move.as", at + "Move.as:3:5: error: No matching symbol 'SetActiveControl'"},
        {"--choice AS/Item.as", ""},
        {"--ui AS/Window.as", at + "Back.as:3:13: error: Expected expression value"},
        // The first failure ends the check: the script after it is not built.
        {"--choice AS/Item.as --direction AS/Move.as --system AS/Bad.as", at + "Move.as:3:5: error"},
        {"--ui AS/Missing.as", at + "Missing.as: error: the game folder has no such script"},
    };
    for (const auto& c : cases) {
        const CheckRun run = Check(dir, c.args);
        if (c.error.empty()) {
            EXPECT_EQ(0, run.status) << c.args << "\n" << run.output;
            continue;
        }
        EXPECT_NE(0, run.status) << c.args;
        EXPECT_NE(std::string::npos, run.output.find(c.error)) << c.args << "\n" << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("Bad.as", run.output.find(c.error) + c.error.size()))
            << c.args << ": reported past the first failure\n" << run.output;
    }
}

// Every message names the file where the author edits it (--source, not the folder checked), in the one
// form editors jump to, with the line and column of the fault where there is one.
TEST(ScriptCheck, MessagesNameTheSourceFileInTheOneForm) {
    ScratchDir dir;
    dir.Write("AS/Bad.as", "void Initialize()\n{\n    InitMaxVolume()\n    AddMaxVolume(100);\n}\n");
    dir.Write("AS/Menu.as", "// The bar.\n#include \"Extra.as\"\nvoid Initialize() {}\n");
    dir.Write("AS/Back.as", "void Back() {}\n");
    dir.Write("AS/Window.as", "#include \"Back.as\"\nvoid Initialize() { Back(); }\n");
    dir.Write("AS/Loose.as", "void Loose() {}\n");
    dir.Write("AS/Sign.as", "void Initialize()\n{\n    uint u = -1;\n    Back();\n}\n");
    const std::regex form(R"(demo/AS/\w+\.as(:\d+(:\d+)?)?: (error|warning): .+)");
    struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--system AS/Bad.as", "demo/AS/Bad.as:4:5: error: Expected ';'"},
        // The file the "#include" looked for, at the line of the "#include".
        {"--ui AS/Menu.as", "demo/AS/Menu.as:2:1: error: #include \"Extra.as\": the game folder has no AS\\Extra.as"},
        {"--direction AS/Gone.as", "demo/AS/Gone.as: error: the game folder has no such script"},
        // A file listed as included that no script includes is run by no host.
        {"--ui AS/Window.as --include AS/Back.as AS/Loose.as", "demo/AS/Loose.as: error: no script includes it"},
        // A warning comes before the error that stops the check.
        {"--ui AS/Sign.as", "demo/AS/Sign.as:3:14: warning: Implicit conversion changed sign of value"},
    };
    for (const auto& c : cases) {
        const CheckRun run = Check(dir, std::string("--source demo ") + c.args);
        EXPECT_NE(0, run.status) << c.args;
        EXPECT_NE(std::string::npos, run.output.find(c.message)) << c.args << "\n" << run.output;
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(std::regex_match(line, form)) << c.args << ": " << line;
    }
}

// The names a script (and each file it includes) gives as string constants to the calls that read a file
// are listed with their place, escapes undone; names given to other calls, and names in comments, are not.
TEST(ScriptCheck, ListsTheFileNamesScriptsGiveToCallsThatReadAFile) {
    ScratchDir dir;
    dir.Write("AS/Title.as", "#include \"Back.as\"\n"
                             "void Initialize()\n"
                             "{\n"
                             "    LoadResource(\"ui\\\\menus.png\", \"ui\\\\menu.parts\");\n"
                             "    // OpenChildDialog(\"AS\\\\Old.as\");\n"
                             "    Log(\"ui\\\\note.png\");\n"
                             "    PlaySE(1, GetFunctionID(\"void F()\") > 0 ? \"se\\\\a.ogg\" : \"\", 2, 2);\n"
                             "}\n"
                             "void F() { OpenChildDialog(\"AS\\\\Galery.as\"); }\n");
    dir.Write("AS/Back.as", "void Back() { PlaySE(0, \"se\\\\back.ogg\", 2, 2); }\n");
    // The save files are written, not read.
    dir.Write("AS/Init.as", "void Initialize() { SetSaveName(\"save\\\\s_%05d.sav\"); }\n");
    const CheckRun run = Check(dir, "--source demo --names names.txt --system AS/Init.as --ui AS/Title.as");
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("demo/AS/Title.as:4:18\tui\\menus.png\n"
              "demo/AS/Title.as:4:35\tui\\menu.parts\n"
              "demo/AS/Title.as:9:28\tAS\\Galery.as\n"
              "demo/AS/Back.as:1:25\tse\\back.ogg\n",
              dir.Read("names.txt"));
}

// A declaration a UI script gives as a string constant to GetFunctionID must name a function of the module
// the game builds from it and the files it includes, or the game gets -1 and a control given it calls
// nothing: each one that does not is named where it is written, a function of that name with another
// declaration beside it. A declaration put together at run time is the script's own affair.
TEST(ScriptCheck, DeclarationsGivenToGetFunctionIdMustNameAFunctionOfTheScript) {
    ScratchDir dir;
    dir.Write("AS/Title.as", "#include \"Back.as\"\n"
                             "void Initialize()\n"
                             "{\n"
                             "    int a = GetFunctionID(\"void PressGalery()\");\n"
                             "    int b = GetFunctionID(\"void PressSlot(int)\") + GetFunctionID('void Back()');\n"
                             "    int c = GetFunctionID(\"void Press\" + \"Gallery()\");\n"
                             "}\n"
                             "void PressGallery() {}\n"
                             "void PressSlot(uint) {}\n");
    // An included file's lookups are made in each module that includes it.
    dir.Write("AS/Back.as", "void Back() { GetFunctionID(\"void PressGallery()\"); GetFunctionID(\"void Front()\"); }\n");
    dir.Write("AS/Good.as", "#include \"Back.as\"\n"
                            "void Initialize() { GetFunctionID(\"void PressGallery()\"); GetFunctionID(\"void Front()\"); }\n"
                            "void PressGallery() {}\nvoid Front() {}\n");
    const CheckRun good = Check(dir, "--source demo --ui AS/Good.as --include AS/Back.as");
    EXPECT_EQ(0, good.status) << good.output;
    const CheckRun bad = Check(dir, "--source demo --ui AS/Title.as --include AS/Back.as");
    EXPECT_NE(0, bad.status);
    const std::string tail = " or the files it includes; the game would get -1 for it\n";
    EXPECT_EQ("demo/AS/Title.as:4:27: error: GetFunctionID: no function 'void PressGalery()' in AS\\Title.as" + tail +
                  "demo/AS/Title.as:5:27: error: GetFunctionID: no function 'void PressSlot(int)' in AS\\Title.as or "
                  "the files it includes (it has 'void PressSlot(uint)'); the game would get -1 for it\n"
                  "demo/AS/Back.as:1:67: error: GetFunctionID: no function 'void Front()' in AS\\Title.as" + tail,
              bad.output);
}

// With --from, each script is made from the author's UTF-8 into the game's CP932 before it is built: a
// CP932 character whose second byte is a backslash (ソ, 表) keeps its meaning in a string constant, the
// byte-order mark goes, the names listed are in UTF-8, and every place is the author's line and column. A
// script that is not UTF-8, or a name "#include" cannot give, is refused as the author wrote it.
TEST(ScriptCheck, MakesTheAuthorsScriptsIntoTheGamesCodePage) {
    ScratchDir dir;
    dir.Write("src/AS/タイトル.as", "\xEF\xBB\xBF// 表示\n"
                                    "void Initialize()\n"
                                    "{\n"
                                    "    Log(\"ソ表示\");\n"
                                    "    LoadResource(\"ui\\\\ゆうぐれ.png\", \"ui\\\\ゆうぐれ.parts\");\n"
                                    "}\n");
    const CheckRun run = Check(dir, "--from src --names names.txt --ui AS/タイトル.as");
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("// \x95\\\x8e\xa6\n"
              "void Initialize()\n"
              "{\n"
              "    Log(\"\x83\\\\\x95\\\\\x8e\xa6\");\n"
              "    LoadResource(\"ui\\\\\x82\xe4\x82\xa4\x82\xae\x82\xea.png\", "
              "\"ui\\\\\x82\xe4\x82\xa4\x82\xae\x82\xea.parts\");\n"
              "}\n",
              dir.Read(dir.Path() + "/AS/タイトル.as"));
    EXPECT_EQ("src/AS/タイトル.as:5:18\tui\\ゆうぐれ.png\n"
              "src/AS/タイトル.as:5:34\tui\\ゆうぐれ.parts\n",
              dir.Read("names.txt"));

    struct {
        const char* script;
        const char* message;
    } cases[] = {
        // The compiler's place, after characters of two bytes and a doubled one, is the author's column.
        {"void Initialize()\n{\n    Log(\"ソソ\"); Lgo(\"ゆうぐれ\");\n}\n",
         "src/AS/Bad.as:3:16: error: No matching symbol 'Lgo'"},
        {"void Initialize()\n{\n    Log(\"夜\xF0\x9F\x8C\x99\");\n}\n",
         "src/AS/Bad.as:3:11: error: text has characters without a CP932 code: '\xF0\x9F\x8C\x99' at column 11"},
        {"// ゆうく\xE3\x82\x99れ\nvoid Initialize() {}\n",
         "src/AS/Bad.as:1:6: error: text has characters without a CP932 code: 'く' + U+3099 at column 6 ('ぐ' "
         "written decomposed, as some editors and file systems store it: write the one character 'ぐ')"},
        // An "#include" name cannot double the byte: a name it would end, escaping the closing quote, is refused
        // as the author wrote it.
        {"// 表示\n#include \"ui\\表\"\nvoid Initialize() {}\n",
         "src/AS/Bad.as:2:10: error: #include \"ui\\表\": in CP932 '表' ends in the byte of '\\', and at the end of "
         "the name the script engine reads that byte as an escape of the closing quote, so the game cannot include "
         "a file by this name: end the name with another character (its extension, as \"ui\\表.as\")\n"},
        // A script saved in Shift-JIS is one error for the file.
        {"void Initialize()\n{\n    Log(\"\x83\x5c\x95\x5c\x8e\xa6\");\n    Log(\"\x82\xa0\");\n}\n",
         "src/AS/Bad.as:3: error: the file is in Shift-JIS (CP932), and sources are read as UTF-8: convert it once, "
         "with iconv -f CP932 -t UTF-8\n"},
    };
    for (const auto& c : cases) {
        dir.Write("src/AS/Bad.as", c.script);
        const CheckRun bad = Check(dir, "--from src --ui AS/Bad.as");
        EXPECT_NE(0, bad.status) << c.script;
        EXPECT_EQ(bad.output.rfind(c.message, 0), 0u) << bad.output;
    }
    // A script's own name is one the game opens it by.
    dir.Write("src/AS/\xF0\x9F\x8C\x99.as", "void Initialize() {}\n");
    const CheckRun name = Check(dir, "--from src --ui AS/\xF0\x9F\x8C\x99.as");
    EXPECT_NE(0, name.status);
    EXPECT_EQ(name.output.rfind("src/AS/\xF0\x9F\x8C\x99.as: error: its name has characters without a CP932 code", 0),
              0u)
        << name.output;
}

// A name with a character whose CP932 code ends in the byte of '\\' (表 is 0x95 0x5C, common in Japanese
// names) is included by the game wherever the character stands but at the name's end: the scripts the check
// makes include 表.as, 表示.as and ソ表.as through the game's own loading and run what they include, and
// the one name the game cannot include, "表", the check refuses (the game's loading fails on it too).
TEST(ScriptCheck, RefusesExactlyTheIncludesTheGameCannotRead) {
    ScratchDir dir;
    dir.Write("src/AS/Window.as",
              "#include \"表.as\"\n#include \"表示.as\"\n#include \"ソ表.as\"\n"
              "int Run() { return One() + Two() + Three(); }\n");
    dir.Write("src/AS/表.as", "int One() { return 100; }\n");
    dir.Write("src/AS/表示.as", "int Two() { return 20; }\n");
    dir.Write("src/AS/ソ表.as", "int Three() { return 3; }\n");
    const CheckRun run = Check(dir, "--from src --ui AS/Window.as --include AS/表.as AS/表示.as AS/ソ表.as");
    ASSERT_EQ(0, run.status) << run.output;

    // The game, in the folder the check made, builds the script as it builds a UI window's and runs it.
    const auto built = [&](const char* script) {
        asIScriptEngine* engine = CreateScriptEngine();
        const bool registered = RegisterUIWindowInterface(engine, nullptr) == kUIWindowFunctionCount;
        int result = -1;
        if (registered && BuildScriptModule(engine, script) >= 0) {
            asIScriptModule* module = engine->GetModule(script);
            asIScriptContext* context = engine->CreateContext();
            if (context->Prepare(module->GetFunctionByDecl("int Run()")) >= 0 &&
                context->Execute() == asEXECUTION_FINISHED)
                result = static_cast<int>(context->GetReturnDWord());
            context->Release();
        }
        engine->ShutDownAndRelease();
        return result;
    };
    EXPECT_EQ(123, built("AS\\Window.as"));

    // "表" at the end of the name: the check refuses it, and the game could not include the file so named.
    dir.Write("src/AS/Bad.as", "#include \"表\"\nint Run() { return One(); }\n");
    const CheckRun bad = Check(dir, "--from src --ui AS/Bad.as");
    EXPECT_NE(0, bad.status);
    EXPECT_EQ(bad.output.rfind("src/AS/Bad.as:1:10: error: #include \"表\": in CP932 '表' ends in the byte of '\\'", 0),
              0u)
        << bad.output;
    dir.Write("AS/表", "int One() { return 100; }\n");
    dir.Write("AS/Bad.as", "#include \"\x95\\\"\nint Run() { return One(); }\n");
    EXPECT_EQ(-1, built("AS\\Bad.as"));
}

}  // namespace
