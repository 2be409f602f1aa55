// vnasm: assembles a scenario source file into a code file, printing errors and warnings; can list the
// files the code names and write the code file's line table.
// Usage: vnasm [--scene] [--names <list>] [--lines <table>] <in.vns> <out.bin>
// The list has a line for each use of a file name: "<source file>:<line>", a tab, the name as written.
// The table (CCodeLines) names the sources by their file names, as the source and its .include lines
// give them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tools/vnasm/Assembler.h"

namespace {

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const char* data, size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(data, static_cast<std::streamsize>(size));
    return static_cast<bool>(file);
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
    const char* sourcePath = argv[arg];
    const char* codePath = argv[arg + 1];
    std::optional<std::string> source = ReadFile(sourcePath);
    if (!source) {
        std::fprintf(stderr, "vnasm: cannot read %s\n", sourcePath);
        return 1;
    }
    // Included files are found beside the source.
    const std::filesystem::path folder = std::filesystem::path(sourcePath).parent_path();
    auto reader = [&](const std::string& name) { return ReadFile(folder / name); };
    vnasm::Output out = vnasm::Assemble(*source, machine, reader);
    for (const std::string& w : out.warnings) std::fprintf(stderr, "%s: warning: %s\n", sourcePath, w.c_str());
    for (const std::string& e : out.errors) std::fprintf(stderr, "%s: %s\n", sourcePath, e.c_str());
    if (!out.Ok()) return 1;
    if (!WriteFile(codePath, reinterpret_cast<const char*>(out.code.data()), out.code.size())) {
        std::fprintf(stderr, "vnasm: cannot write %s\n", codePath);
        return 1;
    }
    if (namesPath) {
        std::string list;
        for (const vnasm::NamedFile& f : out.files) {
            const std::filesystem::path source = f.source.empty() ? sourcePath : folder / f.source;
            list += source.string() + ":" + std::to_string(f.line) + "\t" + f.name + "\n";
        }
        if (!WriteFile(namesPath, list.data(), list.size())) {
            std::fprintf(stderr, "vnasm: cannot write %s\n", namesPath);
            return 1;
        }
    }
    if (linesPath) {
        const std::string mainName = std::filesystem::path(sourcePath).filename().string();
        for (CCodeLines::Entry& e : out.lines) {
            if (e.source.empty()) e.source = mainName;
        }
        const std::string table =
            CCodeLines::Write(out.lines, out.codeSize, static_cast<uint32_t>(out.code.size()));
        if (!WriteFile(linesPath, table.data(), table.size())) {
            std::fprintf(stderr, "vnasm: cannot write %s\n", linesPath);
            return 1;
        }
    }
    return 0;
}
