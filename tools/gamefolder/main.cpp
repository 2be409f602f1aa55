// gamefolder: the last steps of a game's build. "check" makes sure that every name the build gives a file
// of the game is one the game can open it by; "place" puts the files that lie loose in the game folder
// there, all of them or none, so that a build that fails at any step leaves the game folder as it was.
// Usage: gamefolder check <names> <stamp>
//        gamefolder place <files> <folder> <stamp> [<entries>...]
// <names> has a line for each name: the name (UTF-8, in the game folder or an archive, '/' between
// folders), a tab, the source the file is made from, which a fault names. <files> has a line for each
// file to place: its name in the game folder ('/' between folders), a tab, the file, and for a file the
// player changes (the settings file) a tab and "kept". A name stays inside the game folder, leads through
// no symbolic link, and is given once (the game takes names without regard to case). Each file is first
// copied beside its place under a temporary name, and only when every copy has been made are they renamed
// into place (an old file kept aside until all are in, and put back if one cannot be).
// The stamp of "place" lists the names it placed, a kept file's with the fingerprint of what was placed.
// The next "place" into the folder removes, in the same all-or-none step, each file the last stamp named
// that the new list does not (a file that has left the build's lists), and the folders that leaves empty;
// it never touches a file it did not place: the files the game writes as it runs (saves, settings, its
// log) and the programs built into the folder stay. A kept file is placed when the folder has none, and
// replaced only when the player has not changed it since it was placed or its file has changed since; a
// copy the player changed is kept, and a note says so.
// Each <entries> lists the names of an archive placed in the folder (arcpack --list): a file of the folder
// that the list did not place and that the game reads in place of one of them (it looks for a loose file
// first) is named in a warning, one line each.
// Each fault is printed in the tools' one form and the stamp is written only on success.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tools/Diagnostic.h"
#include "tools/GameText.h"

namespace fs = std::filesystem;

namespace {

// A line of a list, split at its tabs, and its number from 1.
struct Line {
    int number;
    std::vector<std::string> fields;
};

// The lines of a list that are not empty; nothing when the list cannot be read.
std::optional<std::vector<Line>> ReadList(const std::string& path) {
    const std::optional<std::string> text = tools::ReadInput(path, "the list");
    if (!text) return std::nullopt;
    std::vector<Line> lines;
    std::istringstream in(*text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.empty()) continue;
        Line& l = lines.emplace_back(Line{number, {}});
        for (size_t start = 0;;) {
            const size_t tab = line.find('\t', start);
            l.fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
    }
    return lines;
}

// Writes a file whole under a temporary name beside it, then renames it into place.
bool WriteWhole(const fs::path& path, const std::string& bytes) {
    const fs::path temporary = path.string() + ".new";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    std::error_code ec;
    if (out) fs::rename(temporary, path, ec);
    if (out && !ec) return true;
    fs::remove(temporary, ec);
    tools::PrintDiagnostic(path.string(), 0, 0, "error", "cannot write the stamp");
    return false;
}

int Check(const std::string& list, const std::string& stamp) {
    const auto lines = ReadList(list);
    if (!lines) return 1;
    bool ok = true;
    for (const Line& line : *lines) {
        const std::string& name = line.fields[0];
        const std::string& source = line.fields.size() > 1 ? line.fields[1] : name;
        if (const std::string fault = tools::GameNameFault(name); !fault.empty()) {
            std::string shown = name;
            std::replace(shown.begin(), shown.end(), '/', '\\');
            tools::PrintDiagnostic(source, 0, 0, "error", "the game's name for it, " + shown + ", " + fault);
            ok = false;
        }
    }
    return ok && WriteWhole(stamp, "") ? 0 : 1;
}

// A file of the list to place: its name in the game folder, the file, the line of the list, and whether
// the player changes it (the settings file).
struct Entry {
    std::string name;
    std::string file;
    int line;
    bool kept;
};

// A name as the game tells files apart: without regard to case, '\' and '/' alike, "a/./b" as "a/b".
std::string GameKey(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    name = fs::path(name).lexically_normal().generic_string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// The entries of a list: each name one the game opens a file by, inside the game folder, and given once.
// Nothing, with each fault printed, when one is not.
std::optional<std::vector<Entry>> Entries(const std::string& list, const std::vector<Line>& lines) {
    std::vector<Entry> entries;
    std::map<std::string, const Entry*> given;
    for (const Line& line : lines)
        entries.push_back({line.fields[0], line.fields.size() > 1 ? line.fields[1] : "", line.number,
                           line.fields.size() > 2 && line.fields[2] == "kept"});
    bool ok = true;
    for (const Entry& e : entries) {
        std::string fault = tools::GameNameFault(e.name);
        if (fault.empty() && e.name.find('\\') != std::string::npos)
            fault = "has a '\\', which this system takes as part of a file's name, where the game takes it for a "
                    "folder's end, so the game could never open it: write '/' between folders";
        if (!fault.empty()) {
            tools::PrintDiagnostic(e.file, 0, 0, "error", "its name in the game folder, " + e.name + ", " + fault);
            ok = false;
            continue;
        }
        const auto [first, added] = given.emplace(GameKey(e.name), &e);
        if (added) continue;
        tools::PrintDiagnostic(list, e.line, 0, "error",
                               e.name + " (" + e.file + ") is listed a second time: line " +
                                   std::to_string(first->second->line) + " places " + first->second->name + " (" +
                                   first->second->file +
                                   "), the same name to the game, which takes names without regard to case");
        ok = false;
    }
    if (!ok) return std::nullopt;
    return entries;
}

// The names the last placing into the folder placed, from its stamp, each with the fingerprint of what it
// placed for a kept file (else empty); none when there is no stamp. A name that would lead outside the
// folder is no file of it, and is passed over.
std::map<std::string, std::string> LastPlaced(const std::string& stamp) {
    std::map<std::string, std::string> names;
    const std::optional<std::string> text = tools::ReadWholeFile(stamp);
    std::istringstream in(text.value_or(""));
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        const std::string name = line.substr(0, tab);
        if (tools::GameNameFault(name).empty())
            names[name] = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    }
    return names;
}

// What a file holds, told apart from other contents (FNV-1a, 64 bits, in hex).
std::string Fingerprint(const std::string& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// The first folder of a name, below the game folder, that is a symbolic link; empty when there is none. A
// file placed through it would be written where the link points, inside the game folder or out of it.
fs::path ThroughLink(const fs::path& folder, const std::string& name) {
    fs::path at = folder;
    for (const fs::path& part : fs::path(name).parent_path()) {
        at /= part;
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(at, ec);
        if (fs::is_symlink(status)) return at;
        if (!fs::exists(status)) break;
    }
    return {};
}

// A file on its way into the game folder, or out of it.
struct Placing {
    fs::path place;  // where it goes (or where it was)
    fs::path copy;   // its copy beside the place, until it is renamed there; empty for a file that goes
    fs::path old;    // the file at the place, kept aside here until every file is in
    bool replaces;   // whether there was a file at the place
};

fs::path Beside(const fs::path& place, const char* what) {
    return place.parent_path() / ("." + place.filename().string() + "." + what);
}

// Whether a kept file the player has in the folder stays: it was changed since it was placed (the last
// placing's fingerprint, or the file's own where no placing recorded one), and its file was not.
bool PlayersCopyStays(const fs::path& place, const std::string& placed, const std::string& file) {
    const std::optional<std::string> now = tools::ReadWholeFile(place);
    if (!now) return false;
    const std::string last = placed.empty() ? file : placed;
    return Fingerprint(*now) != last && file == last;
}

// Copies each file beside its place, but a kept file whose copy in the folder stays (listed in `stay`), and
// fills `placed` with the fingerprint of each kept file placed; the faults are printed.
bool MakeCopies(const std::vector<Entry>& entries, const fs::path& folder, const std::map<std::string, std::string>& last,
                std::vector<Placing>& placing, std::vector<fs::path>& madeFolders,
                std::map<std::string, std::string>& placed, std::vector<const Entry*>& stay) {
    bool ok = true;
    for (const Entry& e : entries) {
        const fs::path place = folder / e.name;
        if (const fs::path link = ThroughLink(folder, e.name); !link.empty()) {
            tools::PrintDiagnostic(e.file, 0, 0, "error",
                                   "its name in the game folder, " + e.name + ", leads through " + link.string() +
                                       ", a symbolic link: the file would be written where it points");
            ok = false;
            continue;
        }
        std::error_code ec;
        const fs::file_status there = fs::symlink_status(place, ec);
        if (fs::exists(there) && !fs::is_regular_file(there)) {
            tools::PrintDiagnostic(
                place.string(), 0, 0, "error",
                "is a folder, or something else that is not a file: " + e.file + " cannot be placed there");
            ok = false;
            continue;
        }
        std::string why;
        const std::optional<std::string> bytes = tools::ReadWholeFile(e.file, &why);
        if (!bytes) {
            tools::PrintDiagnostic(e.file, 0, 0, "error", "cannot be read to place it in the game folder: " + why);
            ok = false;
            continue;
        }
        if (e.kept) {
            const auto it = last.find(e.name);
            placed[e.name] = Fingerprint(*bytes);
            if (fs::exists(there) && PlayersCopyStays(place, it == last.end() ? "" : it->second, placed[e.name])) {
                stay.push_back(&e);
                continue;
            }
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

// The files the last placing put in the folder that the new list does not name, each to be taken out.
std::vector<Placing> LeftTheList(const std::map<std::string, std::string>& last, const std::vector<Entry>& entries,
                                 const fs::path& folder) {
    std::set<fs::path> placed;
    for (const Entry& e : entries) placed.insert((folder / e.name).lexically_normal());
    std::vector<Placing> going;
    for (const auto& [name, fingerprint] : last) {
        const fs::path place = (folder / name).lexically_normal();
        std::error_code ec;
        if (placed.count(place) || !fs::is_regular_file(fs::symlink_status(place, ec))) continue;
        going.push_back({place, {}, Beside(place, "removed"), true});
    }
    return going;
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
    for (const Placing& p : placing)
        if (!p.copy.empty()) fs::remove(p.copy, ec);
    for (auto f = madeFolders.rbegin(); f != madeFolders.rend(); ++f) fs::remove(*f, ec);
}

// Removes the folders below the game folder that the files taken out leave empty.
void RemoveEmptied(const std::vector<Placing>& placing, const fs::path& folder) {
    const fs::path top = folder.lexically_normal();
    for (const Placing& p : placing) {
        if (!p.copy.empty()) continue;
        std::error_code ec;
        for (fs::path up = p.place.parent_path(); up != top && up.string().size() > top.string().size();
             up = up.parent_path())
            if (!fs::remove(up, ec)) break;  // a folder that is not empty stays, and so do those above it
    }
}

// Names, in one warning line each, the files of the folder that no entry placed and that the game reads in
// place of an entry of the archives' lists (a loose file first, its name without regard to case).
void ListHidingFiles(const std::vector<std::string>& entryLists, const std::vector<Entry>& entries,
                     const fs::path& folder) {
    std::map<std::string, std::string> archived;  // entry names by GameKey
    for (const std::string& list : entryLists) {
        std::istringstream in(tools::ReadWholeFile(list).value_or(""));
        for (std::string name; std::getline(in, name);)
            if (!name.empty()) archived.emplace(GameKey(name), name);
    }
    std::set<std::string> placed;
    for (const Entry& e : entries) placed.insert(fs::path(e.name).lexically_normal().generic_string());
    std::set<fs::path> hiding;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().lexically_relative(folder).generic_string();
        std::error_code kind;
        if (it->is_regular_file(kind) && !placed.count(name) && archived.count(GameKey(name))) hiding.insert(it->path());
    }
    for (const fs::path& file : hiding)
        tools::PrintDiagnostic(file.string(), 0, 0, "warning",
                               "no list of the build placed it, and the game reads it in place of the archive's " +
                                   archived[GameKey(file.lexically_relative(folder).generic_string())] +
                                   ": take it out to play the file the build made");
}

int Place(const std::string& list, const fs::path& folder, const std::string& stamp,
          const std::vector<std::string>& entryLists) {
    const auto lines = ReadList(list);
    if (!lines) return 1;
    const auto entries = Entries(list, *lines);
    const std::map<std::string, std::string> last = LastPlaced(stamp);
    std::vector<Placing> placing;
    std::vector<fs::path> madeFolders;
    std::map<std::string, std::string> placed;
    std::vector<const Entry*> stay;
    if (!entries || !MakeCopies(*entries, folder, last, placing, madeFolders, placed, stay)) {
        TakeBack(placing, 0, madeFolders);
        tools::PrintDiagnostic(folder.string(), 0, 0, "note", "the game folder is left as it was");
        return 1;
    }
    for (Placing& p : LeftTheList(last, *entries, folder)) placing.push_back(std::move(p));
    // Every file goes into place, and each that left the list aside; then the stamp names the new list.
    std::string names;
    for (const Entry& e : *entries) names += e.name + (e.kept ? "\t" + placed[e.name] : "") + "\n";
    for (size_t i = 0; i < placing.size(); ++i) {
        const Placing& p = placing[i];
        std::error_code ec, back;
        if (p.replaces) fs::rename(p.place, p.old, ec);
        if (!ec && !p.copy.empty()) {
            fs::rename(p.copy, p.place, ec);
            if (ec && p.replaces) fs::rename(p.old, p.place, back);
        }
        if (ec) {
            tools::PrintDiagnostic(
                p.place.string(), 0, 0, "error",
                std::string(p.copy.empty() ? "cannot be removed: " : "cannot be replaced: ") + ec.message());
            TakeBack(placing, i, madeFolders);
            return 1;
        }
    }
    if (!WriteWhole(stamp, names)) {
        TakeBack(placing, placing.size(), madeFolders);
        return 1;
    }
    std::error_code ec;
    for (const Placing& p : placing) fs::remove(p.old, ec);
    RemoveEmptied(placing, folder);
    for (const Entry* e : stay)
        tools::PrintDiagnostic((folder / e->name).string(), 0, 0, "note",
                               "the player's copy is kept: it has changed since it was placed, and " + e->file +
                                   " has not");
    ListHidingFiles(entryLists, *entries, folder);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "check" && argc == 4) return Check(argv[2], argv[3]);
    if (command == "place" && argc >= 5) return Place(argv[2], argv[3], argv[4], {argv + 5, argv + argc});
    std::fputs("usage: gamefolder check <names> <stamp>\n       gamefolder place <files> <folder> <stamp> [<entries>...]\n",
               stderr);
    return 2;
}
