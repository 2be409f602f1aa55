// gamefolder: the last steps of a game's build. "check" makes sure that every name the build gives a file
// of the game is one the game can open it by; "place" puts the files that lie loose in the game folder
// there, all of them or none, so that a build that fails at any step leaves the game folder as it was.
// Usage: gamefolder check <names> <stamp>
//        gamefolder place <files> <folder> <stamp>
// <names> has a line for each name: the name (UTF-8, in the game folder or an archive, '/' between
// folders), a tab, the source the file is made from, which a fault names. <files> has a line for each
// file to place: its name in the game folder, a tab, the file. Each is first copied beside its place under
// a temporary name, and only when every copy has been made are they renamed into place (an old file kept
// aside until all are in, and put back if one cannot be). Each fault is printed in the tools' one form and
// the stamp is written only on success.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tools/Diagnostic.h"
#include "tools/GameText.h"

namespace fs = std::filesystem;

namespace {

// The lines of a list, each split at its tabs; nothing when the list cannot be read.
std::optional<std::vector<std::vector<std::string>>> ReadList(const std::string& path) {
    const std::optional<std::string> text = tools::ReadWholeFile(path);
    if (!text) {
        tools::PrintDiagnostic(path, 0, 0, "error", "cannot read the list");
        return std::nullopt;
    }
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        std::vector<std::string>& fields = lines.emplace_back();
        for (size_t start = 0;;) {
            const size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
    }
    return lines;
}

bool Touch(const std::string& stamp) {
    std::ofstream out(stamp, std::ios::trunc);
    if (out) return true;
    tools::PrintDiagnostic(stamp, 0, 0, "error", "cannot write the stamp");
    return false;
}

int Check(const std::string& list, const std::string& stamp) {
    const auto lines = ReadList(list);
    if (!lines) return 1;
    bool ok = true;
    for (const std::vector<std::string>& fields : *lines) {
        const std::string& name = fields[0];
        const std::string& source = fields.size() > 1 ? fields[1] : name;
        if (const std::string fault = tools::GameNameFault(name); !fault.empty()) {
            std::string shown = name;
            std::replace(shown.begin(), shown.end(), '/', '\\');
            tools::PrintDiagnostic(source, 0, 0, "error", "the game's name for it, " + shown + ", " + fault);
            ok = false;
        }
    }
    return ok && Touch(stamp) ? 0 : 1;
}

// One file on its way into the game folder.
struct Placing {
    fs::path place;  // where it goes
    fs::path copy;   // its copy beside the place, until it is renamed there
    fs::path old;    // the file it replaces, kept aside here until every file is in
    bool replaces;   // whether there was a file at the place
};

fs::path Beside(const fs::path& place, const char* what) {
    return place.parent_path() / ("." + place.filename().string() + "." + what);
}

// Copies each file beside its place; the faults are printed.
bool MakeCopies(const std::vector<std::vector<std::string>>& lines, const fs::path& folder,
                std::vector<Placing>& placing, std::vector<fs::path>& madeFolders) {
    bool ok = true;
    for (const std::vector<std::string>& fields : lines) {
        const fs::path place = folder / fields[0];
        const std::string file = fields.size() > 1 ? fields[1] : "";
        std::error_code ec;
        const fs::file_status there = fs::symlink_status(place, ec);
        if (fs::exists(there) && !fs::is_regular_file(there)) {
            tools::PrintDiagnostic(
                place.string(), 0, 0, "error",
                "is a folder, or something else that is not a file: " + file + " cannot be placed there");
            ok = false;
            continue;
        }
        const std::optional<std::string> bytes = tools::ReadWholeFile(file);
        if (!bytes) {
            tools::PrintDiagnostic(file, 0, 0, "error", "cannot be read to place it in the game folder");
            ok = false;
            continue;
        }
        // The folders it needs, the outermost first, so that a failure can take back those made here.
        std::vector<fs::path> missing;
        for (fs::path up = place.parent_path(); !up.empty() && !fs::exists(up, ec); up = up.parent_path())
            missing.insert(missing.begin(), up);
        for (const fs::path& f : missing)
            if (fs::create_directory(f, ec)) madeFolders.push_back(f);
        Placing p{place, Beside(place, "placing"), Beside(place, "replaced"), fs::exists(there)};
        std::ofstream out(p.copy, std::ios::binary | std::ios::trunc);
        out << *bytes;
        out.close();
        if (!out) {
            tools::PrintDiagnostic(place.string(), 0, 0, "error",
                                   std::string("cannot be written: ") + std::strerror(errno));
            fs::remove(p.copy, ec);
            ok = false;
            continue;
        }
        placing.push_back(p);
    }
    return ok;
}

// Takes back what a failed placing did: the files renamed into place go, the old ones come back, the
// copies and the folders made for them go.
void TakeBack(const std::vector<Placing>& placing, size_t placed, const std::vector<fs::path>& madeFolders) {
    std::error_code ec;
    for (size_t i = placed; i-- > 0;) {
        if (placing[i].replaces)
            fs::rename(placing[i].old, placing[i].place, ec);
        else
            fs::remove(placing[i].place, ec);
    }
    for (const Placing& p : placing) fs::remove(p.copy, ec);
    for (auto f = madeFolders.rbegin(); f != madeFolders.rend(); ++f) fs::remove(*f, ec);
}

int Place(const std::string& list, const fs::path& folder, const std::string& stamp) {
    const auto lines = ReadList(list);
    if (!lines) return 1;
    std::vector<Placing> placing;
    std::vector<fs::path> madeFolders;
    if (!MakeCopies(*lines, folder, placing, madeFolders)) {
        TakeBack(placing, 0, madeFolders);
        tools::PrintDiagnostic(folder.string(), 0, 0, "note", "the game folder is left as it was");
        return 1;
    }
    for (size_t i = 0; i < placing.size(); ++i) {
        const Placing& p = placing[i];
        std::error_code ec, back;
        if (p.replaces) fs::rename(p.place, p.old, ec);
        if (!ec) {
            fs::rename(p.copy, p.place, ec);
            if (ec && p.replaces) fs::rename(p.old, p.place, back);
        }
        if (ec) {
            tools::PrintDiagnostic(p.place.string(), 0, 0, "error", "cannot be replaced: " + ec.message());
            TakeBack(placing, i, madeFolders);
            return 1;
        }
    }
    std::error_code ec;
    for (const Placing& p : placing) fs::remove(p.old, ec);
    return Touch(stamp) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "check" && argc == 4) return Check(argv[2], argv[3]);
    if (command == "place" && argc == 5) return Place(argv[2], argv[3], argv[4]);
    std::fputs("usage: gamefolder check <names> <stamp>\n       gamefolder place <files> <folder> <stamp>\n", stderr);
    return 2;
}
