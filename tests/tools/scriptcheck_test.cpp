// The build's script check: each kind of script is built against its host's own interface, and the first
// script that does not compile stops the check with the file, line, column and the compiler's message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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
        {"--ui AS/Missing.as", at + "Missing.as: error: the script or a file it includes cannot be read"},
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

}  // namespace
