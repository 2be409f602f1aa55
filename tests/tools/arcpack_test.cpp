// The archive packer: the exact bytes of a small archive, the command-line tool's archives as the engine
// mounts them (directory trees, '\' names, CP932 names, LZSS, NAME=FILE pairs), and its messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/files/USFile.h"
#include "engine/files/USFileArchiveSystem.h"
#include "support/ScratchDir.h"
#include "tools/arcpack/ArcWriter.h"

namespace {

// The name bytes are stored unchanged, while only the file's bytes are XORed with the key. With
// one three-byte entry, the expected vector is the 16-byte signature, then 20 header bytes, the
// name, the scrambled data and 20 closing zero bytes.
TEST(ArcWriter, WritesTheArchiveLayoutByteForByte) {
    std::vector<arcpack::Entry> entries{{"a\\b", {'x', 'y', 'z'}}};
    // Stored bytes "xyz" XOR "AB" repeating: 'x'^'A', 'y'^'B', 'z'^'A'.
    std::vector<unsigned char> expected{'B', 'R', 'A', 'M', 'B', 'L', 'E', '_', 'A', 'R', 'C', '_', 'F', 'I', 'L', 'E',
                                        3, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        'a', '\\', 'b', 'x' ^ 'A', 'y' ^ 'B', 'z' ^ 'A',
                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(expected, arcpack::BuildArchive(entries, "AB", false));
    // A zero-length entry is refused outright rather than written; the tool reports the same case
    // as "an empty file cannot be stored".
    EXPECT_THROW(arcpack::BuildArchive({{"empty", {}}}, "AB", false), std::invalid_argument);
}

TEST(ArcpackTool, PacksATreeTheEngineMounts) {
    ScratchDir dir;
    std::string text;
    // Ten distinct 16-byte lines repeated make 500 × 16 = 8000 bytes, long and repetitive enough
    // for --lzss to shrink, unlike the nine-byte picture.
    for (int i = 0; i < 500; ++i) text += "repeated text " + std::to_string(i % 10) + "\n";
    dir.Write("src/image/bg/title.png", "png bytes");
    dir.Write("src/AS/InitSystem.as", text);
    dir.Write("src/台本.txt", "script");  // Stored under its CP932 name.
    dir.Write("patch.bin", "patched");
    // The --dir files and the NAME=FILE pair go into the same archive. The list shows the folder's
    // files in byte order ('A' before 'i' before the multibyte name), followed by the pair.
    std::string command =
        std::string(ARCPACK_PATH) +
        " --key qT7mRw2Z --lzss --out data.arc --list data.entries --dir src scenario/ch2.bin=patch.bin";
    ASSERT_EQ(0, std::system(command.c_str()));
    // The list names every entry as the archive holds it (in UTF-8), in the order written.
    EXPECT_EQ("AS\\InitSystem.as\nimage\\bg\\title.png\n台本.txt\nscenario\\ch2.bin\n", dir.Read("data.entries"));
    // This is paired with the Init call at the end of the test, which passes false in the same
    // place.
    USFileArchiveSystem::GetInstance()->Init("qT7mRw2Z", false, true);
    struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"image\\bg\\title.png", "png bytes"},
        {"\x91\xe4\x96\x7b.txt", "script"},
        {"scenario\\ch2.bin", "patched"},
        {"AS\\InitSystem.as", text},
    };
    // Each name is passed as the engine is asked for it: raw bytes with '\' separators, never the
    // '/' of the source tree.
    for (const auto& c : cases) {
        CUSFile file;
        ASSERT_NE(nullptr, file.Load(c.name)) << c.name;
        // The loaded bytes are compared by their size rather than up to a terminator, so binary
        // content compares exactly.
        EXPECT_EQ(c.content, std::string(reinterpret_cast<char*>(file.data), file.size)) << c.name;
    }
    const auto* record = USFileArchiveSystem::GetInstance()->Find("image\\bg\\title.png");
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(0u, record->unpackedSize);  // Too short to compress.
    USFileArchiveSystem::GetInstance()->Init("qT7mRw2Z", false, false);
}

// The fixture is the build's own archive of a source folder. It is copied into the scratch folder
// as data.arc, the name the packing test writes.
TEST(ArcpackTool, TheBuildMakesArchivesFromFolders) {
    ScratchDir dir;
    std::filesystem::copy_file(ARCPACK_FIXTURE, dir.Path() + "/data.arc");
    USFileArchiveSystem::GetInstance()->Init("qT7mRw2Z", false, true);
    for (const char* name : {"AS/inc/ui.as", "scenario/ch1.txt"}) {
        std::ifstream source(std::string(ARCPACK_FIXTURE_SOURCE) + "/" + name, std::ios::binary);
        std::string expected((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
        std::string entry = name;
        // Archive entry names separate folders with '\', so the source's relative path is
        // converted before lookup.
        std::replace(entry.begin(), entry.end(), '/', '\\');
        CUSFile file;
        ASSERT_NE(nullptr, file.LoadText(entry.c_str())) << entry;
        // The loaded text is compared as a NUL-terminated string, so it matches only if it ends
        // exactly where the source file does.
        EXPECT_EQ(expected, reinterpret_cast<char*>(file.data)) << entry;
    }
    // Unlike the short picture above, the fixture's script entry records a non-zero unpacked size.
    EXPECT_NE(0u, USFileArchiveSystem::GetInstance()->Find("scenario\\ch1.txt")->unpackedSize);
    USFileArchiveSystem::GetInstance()->Init("qT7mRw2Z", false, false);
}

TEST(ArcpackTool, RefusesBadArguments) {
    ScratchDir dir;
    dir.Write("empty.txt", "");
    const std::string tool = ARCPACK_PATH;
    // Each set lacks one requirement: no --key, no --out, an empty file, a missing file, or an
    // unknown option.
    for (const std::string args : {" --out x.arc a=empty.txt", " --key k a=empty.txt", " --key k --out x.arc a=empty.txt",
                                   " --key k --out x.arc a=missing.txt", " --key k --out x.arc --bogus"}) {
        EXPECT_NE(0, std::system((tool + args + " 2>/dev/null").c_str())) << args;
    }
}

// A file that cannot be stored stops the packing with the file's path, as given, in the tools' one form.
TEST(ArcpackTool, SaysWhichFileCannotBeStored) {
    ScratchDir dir;
    dir.Write("media/empty.txt", "");
    dir.Write("good.txt", "bytes");
    const struct {
        const char* arguments;
        const char* said;
    } cases[] = {
        {"--dir media", "media/empty.txt: error: an empty file cannot be stored"},
        {"--dir gone", "gone: error: cannot list the folder"},
        {"a.txt=missing.txt", "missing.txt: error: cannot read the file"},
        {"\xF0\x9F\x98\x80.txt=good.txt",
         "good.txt: error: its entry name \xF0\x9F\x98\x80.txt has characters without a CP932 code"},
        {"image/\xE3\x81\x8B\xE3\x82\x99.png=good.txt",
         "good.txt: error: its entry name image/か\xE3\x82\x99.png has characters without a CP932 code, which the "
         "game's file names cannot hold: 'か' + U+3099 ('が' written decomposed, as some editors and file systems "
         "store it: write the one character 'が')"},
        {"--out no/x.arc a.txt=good.txt", "no/x.arc: error: cannot write the archive"},
        {"--list no/x.entries a.txt=good.txt", "no/x.entries: error: cannot write the list of entries"},
    };
    // Every run shares the key and output options, and only the case's own arguments differ.
    for (const auto& k : cases) {
        const std::string run = std::string(ARCPACK_PATH) + " --key k --out x.arc " + k.arguments + " 2> err.txt";
        EXPECT_NE(0, std::system(run.c_str())) << k.arguments;
        // rfind at position 0 checks only that err.txt starts with the expected message, so the
        // trailing newline is not compared.
        EXPECT_EQ(dir.Read("err.txt").rfind(k.said, 0), 0u) << dir.Read("err.txt");
    }
}

}  // namespace
