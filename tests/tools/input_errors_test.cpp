// The data tools given input they should refuse: a folder where a file is wanted, a name that leads out of
// the game folder (up, from the top, from a drive, through a symbolic link), a name the game could never
// open, a name given twice. Each tool says so in one line of the tools' one form and ends with status 1
// (never an abort), and leaves every file as it was: nothing placed, replaced or written anywhere.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

// Every file and folder below the scratch folder but the tool's messages, with each file's contents.
std::string Snapshot(const ScratchDir& dir) {
    std::set<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(dir.Path())) {
        const std::string name = e.path().lexically_relative(dir.Path()).string();
        if (name != "err.txt") entries.insert(name + (e.is_directory() ? "/" : "=" + dir.Read(name)));
    }
    std::string all;
    for (const std::string& e : entries) all += e + "\n";
    return all;
}

TEST(DataTools, RefuseEachBadInputInOneLineAndChangeNothing) {
    ScratchDir dir;
    dir.Write("src/good.txt", "good");
    dir.Write("src/other.txt", "other");
    dir.Write("game/keep.txt", "kept");
    fs::create_directories("src/folder");
    fs::create_directories("src/AS/Folder.as");
    fs::create_directories("stage");
    dir.Write("arc/a\nb.png", "a picture");
    // A link in the game folder to a folder of its own.
    fs::create_directories("game/sub");
    fs::create_directory_symlink("sub", "game/link");
    const std::string game = " " + dir.Path() + "/game stamp";
    const std::string place = std::string(GAMEFOLDER_PATH) + " place files.list" + game;
    const std::string check = std::string(GAMEFOLDER_PATH) + " check files.list stamp";
    const struct {
        std::string list;  // written to files.list
        std::string command;
        std::string error;  // how the one error line starts
    } cases[] = {
        // A folder where a file is wanted.
        {"good.txt\tsrc/good.txt\nbad.txt\tsrc/folder\n", place,
         "src/folder: error: cannot be read to place it in the game folder: it is a folder"},
        {"", std::string(GAMEFOLDER_PATH) + " place src/folder" + game,
         "src/folder: error: cannot read the list: it is a folder"},
        {"", std::string(GAMEFOLDER_PATH) + " check src/folder stamp",
         "src/folder: error: cannot read the list: it is a folder"},
        {"", std::string(VNASM_PATH) + " src/folder out.bin",
         "src/folder: error: cannot read the source: it is a folder"},
        {"", std::string(PARTSGEN_PATH) + " src/folder out.parts",
         "src/folder: error: cannot read the list of parts: it is a folder"},
        {"", std::string(ARCPACK_PATH) + " --key k --out out.arc a.png=src/folder",
         "src/folder: error: cannot read the file: it is a folder"},
        {"", std::string(SHADER_ASM_PATH) + " src/folder out.vso",
         "src/folder: error: cannot read the shader source: it is a folder"},
        {"", std::string(PUPPET_WRITER_PATH) + " src/folder out.pup",
         "src/folder: error: cannot read the model's description: it is a folder"},
        {"", std::string(SCRIPTCHECK_PATH) + " stage --from src --ui AS/Folder.as",
         "src/AS/Folder.as: error: cannot read the script: it is a folder"},
        // Names that lead out of the game folder, placed or checked.
        {"good.txt\tsrc/good.txt\n../outside/x\tsrc/other.txt\n", place,
         "src/other.txt: error: its name in the game folder, ../outside/x, has a '..' folder"},
        {"scenario/../../x\tsrc/other.txt\n", place,
         "src/other.txt: error: its name in the game folder, scenario/../../x, has a '..' folder"},
        {dir.Path() + "/elsewhere/x\tsrc/other.txt\n", place,
         "src/other.txt: error: its name in the game folder, " + dir.Path() + "/elsewhere/x, starts at the top"},
        {"../x.bin\tdemo/x.vns\n", check, "demo/x.vns: error: the game's name for it, ..\\x.bin, has a '..' folder"},
        {"/etc/passwd\tdemo/p.txt\n", check,
         "demo/p.txt: error: the game's name for it, \\etc\\passwd, starts at the top"},
        {"C:\\x.txt\tsrc/other.txt\n", place,
         "src/other.txt: error: its name in the game folder, C:\\x.txt, starts with a drive, outside the game folder"},
        {"C:/x.bin\tdemo/x.vns\n", check, "demo/x.vns: error: the game's name for it, C:\\x.bin, starts with a drive"},
        {"", std::string(ARCPACK_PATH) + " --key k --out out.arc C:/x.png=src/good.txt",
         "src/good.txt: error: its entry name C:/x.png starts with a drive"},
        // A name the game could never open: a '\\' that this system's folders take as part of a name, a line
        // break, an empty name; and one that leads through a symbolic link, written where the link points.
        {"ui\\x.png\tsrc/other.txt\n", place,
         "src/other.txt: error: its name in the game folder, ui\\x.png, has a '\\', which this system takes as part "
         "of a file's name"},
        {"", std::string(ARCPACK_PATH) + " --key k --out out.arc --dir arc",
         "arc/a\\nb.png: error: its entry name a\\nb.png has a line break or another control character"},
        {"", std::string(ARCPACK_PATH) + " --key k --out out.arc =src/good.txt",
         "src/good.txt: error: its entry name is empty"},
        {"good.txt\tsrc/good.txt\nlink/x.txt\tsrc/other.txt\n", place,
         "src/other.txt: error: its name in the game folder, link/x.txt, leads through " + dir.Path() +
             "/game/link, a symbolic link: the file would be written where it points"},
        // One name given twice: the game, which takes names without regard to case, would find either.
        {"AS/Title.as\tsrc/good.txt\nAS/title.as\tsrc/other.txt\n", place,
         "files.list:2: error: AS/title.as (src/other.txt) is listed a second time: line 1 places AS/Title.as"},
        {"keep.txt\tsrc/good.txt\n./keep.txt\tsrc/other.txt\n", place,
         "files.list:2: error: ./keep.txt (src/other.txt) is listed a second time"},
        {"",
         std::string(ARCPACK_PATH) + " --key k --out out.arc a.png=src/good.txt b.png=src/good.txt a.png=src/other.txt",
         "src/good.txt: error: its entry name a.png is given a second time, to src/other.txt: an archive holds each "
         "name once"},
    };
    const std::regex form(R"([^ :]+(:\d+(:\d+)?)?: (error|note): .+)");
    for (const auto& k : cases) {
        dir.Write("files.list", k.list);
        const std::string before = Snapshot(dir);
        const int status = std::system((k.command + " 2> err.txt").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << k.command << ": status " << status;
        const std::string said = dir.Read("err.txt");
        EXPECT_EQ(said.rfind(k.error, 0), 0u) << k.command << "\n" << said;
        std::istringstream lines(said);
        int errors = 0;
        for (std::string line; std::getline(lines, line);) {
            EXPECT_TRUE(std::regex_match(line, form)) << line;
            errors += line.find(": error: ") != std::string::npos;
        }
        EXPECT_EQ(errors, 1) << said;
        EXPECT_EQ(before, Snapshot(dir)) << k.command;
    }
}

}  // namespace
