// scriptcheck: builds the game's scripts at build time, each against the interface that the game's host
// of its kind registers, so that a script that does not compile stops the build instead of failing when
// the game runs it.
// Usage: scriptcheck <folder> [--from <folder>] [--source <folder>] [--names <list>]
//                    {--system|--novel|--ui|--direction|--choice|--include <script>...}...
// --from: where the author writes the listed scripts, in UTF-8; each is first made into <folder> as the
// game reads it, in CP932 (ScriptText), and a character that cannot be made so stops the check. Scripts
// are named as the game names them ("AS\InitNovel.as") and read through the game's file layer with
// <folder> (the scripts the game folder will hold) as the current directory, so "#include" finds files
// as the game does. Messages name each file in --source (default: --from, else <folder>), where the
// author edits it, at the author's line and column, in the form "<file>:<line>:<column>: error:
// <message>" that editors and terminals jump to.
// The first script that does not build stops the check. An --include script is built only through the
// scripts that include it, and one that none of them includes stops the check too. --names writes the
// list of file names the scripts give to calls that read a file, a line each: "<file>:<line>:<column>",
// a tab, the name in UTF-8 (as vnasm's list of named files). A declaration a UI script gives as a string constant
// to "GetFunctionID" must name a function of the script built (it or a file it includes): the game would
// get -1 for it, and a control given that would call nothing.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/files/USFile.h"
#include "novel/choices/AlternativeManager.h"
#include "novel/script/ASCommon.h"
#include "novel/script/ASNovelSetting.h"
#include "novel/script/ASRendererDirManager.h"
#include "novel/script/SystemInfo.h"
#include "novel/ui/UIScriptInterface.h"
#include "tools/Diagnostic.h"
#include "tools/GameText.h"
#include "tools/scriptcheck/ScriptScan.h"
#include "tools/scriptcheck/ScriptText.h"
#include "win32/codepage.h"
#include "win32/path.h"

namespace {

bool RegisterUIWindow(asIScriptEngine* engine) {
    return RegisterUIWindowInterface(engine, nullptr) == kUIWindowFunctionCount;
}

// Each kind of script, by its option, with the registration of its host; included files have none.
struct Kind {
    const char* option;
    bool (*registerInterface)(asIScriptEngine*);
};
const Kind kKinds[] = {
    {"--system", RegisterSystemInfoInterface}, {"--novel", RegisterNovelSettingInterface},
    {"--ui", RegisterUIWindow},                {"--direction", RegisterRendererDirInterface},
    {"--choice", RegisterChoiceInterface},     {"--include", nullptr},
};
const char kUsage[] = "usage: scriptcheck <folder> [--from <folder>] [--source <folder>] [--names <list>] "
                      "{--system|--novel|--ui|--direction|--choice|--include <script>...}...\n";

class Checker {
public:
    explicit Checker(std::string source) : source_(std::move(source)) {}

    // Makes a script (a CP932 game path) from the author's file below `from` into the current directory;
    // false (with the messages printed) when it cannot be read or converted.
    bool Convert(const AngelScript::asIScriptEngine& engine, const std::string& from, const std::string& script);
    // Builds one script (a CP932 game path) on a fresh engine of its kind and reads the files it
    // includes; false (with the messages printed) when it does not build.
    bool Build(const Kind& kind, const std::string& script);
    // Reports each included script that no built script includes; false when there is one.
    bool AllIncluded(const std::vector<std::string>& includes) const;
    bool WriteNames(const std::string& list) const;

private:
    // A game path as the author opens it: the file in the source folder.
    std::string SourcePath(const std::string& script) const { return source_ + "/" + win32::NativePath(script); }
    // Prints a message at a place of a script as the game reads it, named as the author wrote it.
    void Print(const std::string& script, int line, int column, const char* severity, const std::string& text) const {
        tools::PrintDiagnostic(SourcePath(script), line, AuthorsColumn(script, line, column), severity, text);
    }
    // The author's column of a place of a script as the game reads it.
    int AuthorsColumn(const std::string& script, int line, int column) const {
        const auto converted = texts_.find(win32::NativePath(script));
        return converted != texts_.end() ? converted->second.SourceColumn(line, column) : column;
    }
    static void Collect(const asSMessageInfo* msg, void* param);

    // A file read: its game path and what its text names.
    struct Section {
        std::string path;
        scriptcheck::ScriptScan scan;
    };
    // Reads the script and, in turn, every file it includes (each file once, whichever script reads it
    // first), adding each to sections; false (with a message) at the first that cannot be read, naming
    // the "#include" that names it.
    bool ReadSections(const asIScriptEngine& engine, const std::string& script, std::vector<const Section*>& sections);
    // Reports each declaration given to "GetFunctionID" in the sections that names no function of the
    // module built from them; false when there is one.
    bool FunctionsFound(const asIScriptModule& module, const std::string& script,
                        const std::vector<const Section*>& sections) const;

    std::string source_;
    bool failed_ = false;                   // the build being collected has had its first error
    std::map<std::string, Section> read_;   // every file read so far, by its native path
    std::vector<std::string> names_;        // the list of named files, a line each
    std::map<std::string, scriptcheck::ScriptText> texts_;  // scripts made from the author's, by native path
};

bool Checker::Convert(const AngelScript::asIScriptEngine& engine, const std::string& from, const std::string& script) {
    const std::string native = win32::NativePath(script);
    std::string why;
    const std::optional<std::string> utf8 = tools::ReadWholeFile(from + "/" + native, &why);
    if (!utf8) {
        std::error_code ec;
        Print(script, 0, 0, "error",
              std::filesystem::exists(from + "/" + native, ec) ? "cannot read the script: " + why
                                                               : "the game folder has no such script");
        return false;
    }
    int line = 0;
    if (const std::string fault = tools::SourceEncodingFault(*utf8, line); !fault.empty()) {
        tools::PrintDiagnostic(SourcePath(script), line, 0, "error", fault);
        return false;
    }
    const scriptcheck::ScriptText& text =
        texts_.insert_or_assign(native, scriptcheck::ScriptText(engine, *utf8)).first->second;
    for (const scriptcheck::TextFault& fault : text.Faults())
        tools::PrintDiagnostic(SourcePath(script), fault.line, fault.column, "error", fault.text);
    if (!text.Faults().empty()) return false;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(native).parent_path(), ignored);
    std::ofstream out(native, std::ios::binary | std::ios::trunc);
    out << text.Cp932();
    out.close();
    if (!out) Print(script, 0, 0, "error", "cannot be written into the folder checked");
    return bool(out);
}

void Checker::Collect(const asSMessageInfo* msg, void* param) {
    Checker& checker = *static_cast<Checker*>(param);
    // Only the first error is kept: what follows it is often its echo. Notes ("Compiling ...") say
    // nothing an author acts on.
    if (checker.failed_ || msg->type == asMSGTYPE_INFORMATION) return;
    checker.failed_ = msg->type == asMSGTYPE_ERROR;
    checker.Print(msg->section, msg->row, msg->col, checker.failed_ ? "error" : "warning",
                  win32::Cp932ToUtf8(msg->message));
}

bool Checker::ReadSections(const asIScriptEngine& engine, const std::string& script,
                           std::vector<const Section*>& sections) {
    // Each file to read, with the file and the "#include" that name it (none for the script itself).
    struct Pending {
        std::string path, from;
        scriptcheck::NameAt include;
    };
    std::vector<Pending> pending{{script, "", {}}};
    std::set<std::string> seen;
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        const std::string native = win32::NativePath(next.path);
        if (!seen.insert(native).second) continue;
        auto section = read_.find(native);
        if (section == read_.end()) {
            CUSFile file;
            if (!file.LoadText(next.path.c_str())) {
                if (next.from.empty()) {
                    Print(next.path, 0, 0, "error", "the game folder has no such script");
                } else {
                    Print(next.from, next.include.line, next.include.column, "error",
                          "#include \"" + win32::Cp932ToUtf8(next.include.name) + "\": the game folder has no " +
                              win32::Cp932ToUtf8(next.path));
                }
                return false;
            }
            const std::string text(reinterpret_cast<const char*>(file.data), file.size);
            section = read_.emplace(native, Section{next.path, scriptcheck::ScanScript(engine, text)}).first;
            for (const scriptcheck::NameAt& f : section->second.scan.files)
                names_.push_back(SourcePath(next.path) + ":" + std::to_string(f.line) + ":" +
                                 std::to_string(AuthorsColumn(next.path, f.line, f.column)) + "\t" +
                                 win32::Cp932ToUtf8(f.name));
        }
        sections.push_back(&section->second);
        for (const scriptcheck::NameAt& include : section->second.scan.includes)
            pending.push_back({IncludedScriptPath(include.name, next.path), next.path, include});
    }
    return true;
}

bool Checker::FunctionsFound(const asIScriptModule& module, const std::string& script,
                             const std::vector<const Section*>& sections) const {
    bool all = true;
    for (const Section* section : sections) {
        for (const scriptcheck::NameAt& f : section->scan.functions) {
            if (module.GetFunctionByDecl(f.name.c_str())) continue;
            // A function of that name with another declaration is the usual slip: it is named.
            const std::string name = f.name.substr(0, f.name.find('('));
            std::string hint;
            for (asUINT i = 0; i < module.GetFunctionCount(); ++i) {
                const asIScriptFunction* candidate = module.GetFunctionByIndex(i);
                const std::string_view n = candidate->GetName();
                if (name.size() >= n.size() && name.ends_with(n) &&
                    (name.size() == n.size() || name[name.size() - n.size() - 1] == ' '))
                    hint = std::string(" (it has '") + candidate->GetDeclaration() + "')";
            }
            Print(section->path, f.line, f.column, "error",
                  "GetFunctionID: no function '" + win32::Cp932ToUtf8(f.name) + "' in " + win32::Cp932ToUtf8(script) +
                      " or the files it includes" + win32::Cp932ToUtf8(hint) + "; the game would get -1 for it");
            all = false;
        }
    }
    return all;
}

bool Checker::Build(const Kind& kind, const std::string& script) {
    asIScriptEngine* engine = CreateScriptEngine();
    if (!engine) {
        std::fprintf(stderr, "scriptcheck: the script engine could not be made\n");
        return false;
    }
    const bool registered = kind.registerInterface(engine);
    failed_ = false;
    engine->SetMessageCallback(asFUNCTION(Collect), this, asCALL_CDECL);
    // A file that cannot be read leaves no compiler message: the reading names it and its "#include".
    std::vector<const Section*> sections;
    const bool built = registered && ReadSections(*engine, script, sections) &&
                       BuildScriptModule(engine, script.c_str()) >= 0 &&
                       FunctionsFound(*engine->GetModule(script.c_str()), script, sections);
    engine->ShutDownAndRelease();
    if (!registered) std::fprintf(stderr, "scriptcheck: the interface of %s scripts did not register\n", kind.option);
    return built;
}

bool Checker::AllIncluded(const std::vector<std::string>& includes) const {
    bool all = true;
    for (const std::string& include : includes) {
        if (read_.count(win32::NativePath(include))) continue;
        Print(include, 0, 0, "error", "no script includes it, so the game never runs it: list a script by the host "
                                      "that runs it, and a file only where scripts include it");
        all = false;
    }
    return all;
}

bool Checker::WriteNames(const std::string& list) const {
    std::ofstream out(list, std::ios::binary | std::ios::trunc);
    for (const std::string& line : names_) out << line << '\n';
    out.close();
    if (!out) tools::PrintDiagnostic(list, 0, 0, "error", "the list of named files cannot be written");
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string folder = argv[1];
    std::string source, from, names;
    struct Listed {
        const Kind* kind;
        std::string written;  // as the command line gives it
        std::string script;   // the game's name for it
    };
    std::vector<Listed> scripts;
    const Kind* kind = nullptr;
    for (int arg = 2; arg < argc; ++arg) {
        if (std::strcmp(argv[arg], "--source") == 0 && arg + 1 < argc) {
            source = argv[++arg];
            continue;
        }
        if (std::strcmp(argv[arg], "--from") == 0 && arg + 1 < argc) {
            from = argv[++arg];
            continue;
        }
        // The list is written after the folder has become the current directory.
        if (std::strcmp(argv[arg], "--names") == 0 && arg + 1 < argc) {
            names = std::filesystem::absolute(argv[++arg]).string();
            continue;
        }
        const Kind* option = nullptr;
        for (const Kind& k : kKinds)
            if (std::strcmp(argv[arg], k.option) == 0) option = &k;
        if (option) {
            kind = option;
            continue;
        }
        if (!kind) {
            std::fprintf(stderr, "scriptcheck: %s: no kind given before it\n%s", argv[arg], kUsage);
            return 2;
        }
        // The game's own names use "\" between folders; the build's may use "/".
        std::string script = win32::Utf8ToCp932(argv[arg]);
        std::replace(script.begin(), script.end(), '/', '\\');
        scripts.push_back({kind, argv[arg], script});
    }
    if (source.empty()) source = from.empty() ? folder : from;
    for (const Listed& listed : scripts) {
        if (const std::string fault = tools::GameNameFault(listed.written); !fault.empty()) {
            tools::PrintDiagnostic(source + "/" + listed.written, 0, 0, "error", "its name " + fault);
            return 1;
        }
    }
    // The author's folder is named from where the check was started.
    if (!from.empty()) from = std::filesystem::absolute(from).string();
    if (chdir(folder.c_str()) != 0) {
        tools::PrintDiagnostic(folder, 0, 0, "error", "no such folder");
        return 2;
    }
    Checker checker(source);
    if (!from.empty()) {
        asIScriptEngine* engine = CreateScriptEngine();
        bool converted = engine != nullptr;
        for (const Listed& listed : scripts)
            converted = engine && checker.Convert(*engine, from, listed.script) && converted;
        if (engine) engine->ShutDownAndRelease();
        if (!converted) return 1;
    }
    std::vector<std::string> includes;
    for (const Listed& listed : scripts) {
        if (!listed.kind->registerInterface) {
            includes.push_back(listed.script);
        } else if (!checker.Build(*listed.kind, listed.script)) {
            return 1;
        }
    }
    if (!checker.AllIncluded(includes)) return 1;
    return names.empty() || checker.WriteNames(names) ? 0 : 1;
}
