// vnasm: assembles a scenario source file into a code file, printing errors and warnings in the tools' one
// form ("path:line:column: error: text", the source named by the path given); can list the files the
// code names and write the code file's line table.
// Usage: vnasm [--scene] [--names <list>] [--lines <table>] <in.vns> <out.bin>
// The list has a line for each use of a file name: "<source file>:<line>", a tab, the name as written.
// The table (CCodeLines) names the sources by their file names, as the source and its .include lines
// give them, in the game's code page (the game's log names them from it).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tools/Diagnostic.h"
#include "tools/vnasm/Assembler.h"
#include "win32/codepage.h"

namespace {

// Writes a file; false, with the error said, when it cannot.
bool WriteFile(const std::string& path, const std::string& bytes, const char* what) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (file) return true;
    tools::PrintDiagnostic(path, 0, 0, "error", std::string("cannot write ") + what);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    VCOpcodes::Machine machine = VCOpcodes::kNovel;
    const char* namesPath = nullptr;
    const char* linesPath = nullptr;
    int arg = 1;
    for (; arg < argc; ++arg) {
        const std::string option = argv[arg];
        if (option == "--scene") machine = VCOpcodes::kScene;
        else if (option == "--names" && arg + 1 < argc) namesPath = argv[++arg];
        else if (option == "--lines" && arg + 1 < argc) linesPath = argv[++arg];
        else break;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: vnasm [--scene] [--names <list>] [--lines <table>] <source> <code file>\n");
        return 2;
    }
    const std::string sourcePath = argv[arg];
    const std::string codePath = argv[arg + 1];
    std::optional<std::string> source = tools::ReadInput(sourcePath, "the source");
    if (!source) return 1;
    // Included files are found beside the source.
    auto reader = [&](const std::string& name) { return tools::ReadWholeFile(vnasm::SourcePath(sourcePath, name)); };
    vnasm::Output out = vnasm::Assemble(*source, machine, reader);
    for (const vnasm::Message& w : out.warnings) {
        std::fprintf(stderr, "%s\n", vnasm::Describe(w, sourcePath, "warning").c_str());
    }
    for (const vnasm::Message& e : out.errors) {
        std::fprintf(stderr, "%s\n", vnasm::Describe(e, sourcePath, "error").c_str());
    }
    if (!out.Ok()) return 1;
    if (!WriteFile(codePath, std::string(out.code.begin(), out.code.end()), "the code file")) return 1;
    if (namesPath) {
        std::string list;
        for (const vnasm::NamedFile& f : out.files) {
            list += vnasm::SourcePath(sourcePath, f.source) + ":" + std::to_string(f.line) + "\t" + f.name + "\n";
        }
        if (!WriteFile(namesPath, list, "the list of named files")) return 1;
    }
    if (linesPath) {
        const std::string mainName = std::filesystem::path(sourcePath).filename().string();
        for (CCodeLines::Entry& e : out.lines) e.source = win32::Utf8ToCp932(e.source.empty() ? mainName : e.source);
        const std::string table =
            CCodeLines::Write(out.lines, out.codeSize, static_cast<uint32_t>(out.code.size()));
        if (!WriteFile(linesPath, table, "the line table")) return 1;
    }
    return 0;
}
