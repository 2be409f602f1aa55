// arcpack: packs files into an archive ("*.arc") that the game mounts.
//
// Usage:
//   arcpack --key KEY --out OUT.arc [--list LIST] [--lzss] [--dir DIR] [NAME=FILE ...]
//
//   --key KEY   the cipher key (the game uses its 8-character key).
//   --out FILE  the archive to write (replaced when it exists).
//   --list LIST also write the entry names, one a line in UTF-8, as the archive holds them (the
//               game finds an entry only by its exact name), for the build's check of named files.
//   --lzss      compress each entry with LZSS where the encoder accepts it (16 bytes or shorter and
//               data that would not shrink by more than 8 bytes are stored as they are).
//   --dir DIR   add every regular file below DIR; its entry name is the path relative to DIR with
//               '\' separators (for example "image\bg\title.png").
//   NAME=FILE   add FILE under the entry name NAME ('/' is written as '\').
// Names on the command line are UTF-8 and are stored in the game's code page (CP932). Entries are
// written in the order given (--dir entries sorted by name, before NAME=FILE pairs). A file that cannot
// be stored, and a name given twice (by a file below DIR and a pair, say: the game would read only the
// later), stop the packing with a message in the tools' one form ("path: error: text"), naming the file
// by the path given.
//
// From CMake:
//   add_custom_command(OUTPUT data.arc
//     COMMAND arcpack --key qT7mRw2Z --lzss --out data.arc --dir ${CMAKE_CURRENT_SOURCE_DIR}/data
//     DEPENDS arcpack ...)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/Diagnostic.h"
#include "tools/GameText.h"
#include "tools/arcpack/ArcWriter.h"
#include "win32/codepage.h"

namespace fs = std::filesystem;

namespace {

// Says what is wrong with a file or folder; the packing then stops.
void Report(const fs::path& path, const std::string& text) {
    tools::PrintDiagnostic(path.string(), 0, 0, "error", text);
}

int Usage() {
    std::fputs("usage: arcpack --key KEY --out OUT.arc [--list LIST] [--lzss] [--dir DIR] [NAME=FILE ...]\n", stderr);
    return 2;
}

// UTF-8 name with '/' -> CP932 name with '\'.
std::string GameName(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    return win32::Utf8ToCp932(name);
}

// The entries so far, each with the file it was read from; an entry name is held once.
struct Packed {
    std::vector<arcpack::Entry> entries;
    std::map<std::string, fs::path> files;  // by entry name
};

bool AddEntry(const std::string& utf8Name, const fs::path& file, Packed& packed) {
    arcpack::Entry entry;
    entry.name = GameName(utf8Name);
    std::string fault, why;
    std::optional<std::string> bytes;
    if (const std::string nameFault = tools::GameNameFault(utf8Name); !nameFault.empty()) {
        fault = "its entry name " + (utf8Name.empty() ? "" : utf8Name + " ") + nameFault;
    } else if (const auto first = packed.files.find(entry.name); first != packed.files.end()) {
        // The game would read only the later of two entries of one name, whichever the author meant.
        std::string shown = utf8Name;
        std::replace(shown.begin(), shown.end(), '/', '\\');
        Report(first->second, "its entry name " + shown + " is given a second time, to " + file.string() +
                                  ": an archive holds each name once");
        return false;
    } else if (!(bytes = tools::ReadWholeFile(file, &why))) {
        fault = "cannot read the file: " + why;
    } else if (entry.data.assign(bytes->begin(), bytes->end()); entry.data.empty()) {
        fault = "an empty file cannot be stored: its entry would read as the end of the archive";
    }
    if (!fault.empty()) {
        Report(file, fault);
        return false;
    }
    packed.files.emplace(entry.name, file);
    packed.entries.push_back(std::move(entry));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string key, out, list;
    bool compress = false;
    Packed packed;
    std::vector<std::pair<std::string, fs::path>> pairs;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--key" && i + 1 < argc) {
            key = argv[++i];
        } else if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (arg == "--list" && i + 1 < argc) {
            list = argv[++i];
        } else if (arg == "--lzss") {
            compress = true;
        } else if (arg == "--dir" && i + 1 < argc) {
            fs::path dir = argv[++i];
            std::vector<fs::path> files;
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment(ec))
                if (it->is_regular_file()) files.push_back(it->path());
            if (ec) {
                Report(dir, "cannot list the folder");
                return 1;
            }
            std::sort(files.begin(), files.end());
            for (const fs::path& f : files)
                if (!AddEntry(f.lexically_relative(dir).generic_string(), f, packed)) return 1;
        } else if (auto eq = arg.find('='); eq != std::string::npos && arg[0] != '-') {
            pairs.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
        } else {
            return Usage();
        }
    }
    if (key.empty() || out.empty()) return Usage();
    for (const auto& [name, file] : pairs)
        if (!AddEntry(name, file, packed)) return 1;
    if (!arcpack::WriteBytes(out, arcpack::BuildArchive(packed.entries, key, compress))) {
        Report(out, "cannot write the archive");
        return 1;
    }
    if (!list.empty()) {
        std::ofstream names(list, std::ios::binary | std::ios::trunc);
        for (const arcpack::Entry& entry : packed.entries) names << win32::Cp932ToUtf8(entry.name) << '\n';
        if (!names.flush()) {
            Report(list, "cannot write the list of entries");
            return 1;
        }
    }
    return 0;
}
