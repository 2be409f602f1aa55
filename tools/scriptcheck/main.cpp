// scriptcheck: builds the game's scripts at build time, each against the interface that the game's host
// of its kind registers, so that a script that does not compile stops the build instead of failing when
// the game runs it.
// Usage: scriptcheck <folder> {--system|--novel|--ui|--direction|--choice <script>...}...
// Scripts are named as the game names them ("AS\InitNovel.as") and read through the game's file layer
// with <folder> as the current directory, so "#include" finds files as the game does. The first script
// that does not build stops the check: the compiler's messages up to its first error are printed as
// "<file>:<line>:<column>: error: <message>", the form editors and IDEs jump to.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "novel/choices/AlternativeManager.h"
#include "novel/script/ASCommon.h"
#include "novel/script/ASNovelSetting.h"
#include "novel/script/ASRendererDirManager.h"
#include "novel/script/SystemInfo.h"
#include "novel/ui/UIScriptInterface.h"
#include "win32/codepage.h"
#include "win32/path.h"

namespace {

bool RegisterUIWindow(asIScriptEngine* engine) {
    return RegisterUIWindowInterface(engine, nullptr) == kUIWindowFunctionCount;
}

// Each kind of script, by its option, with the registration of its host.
struct Kind {
    const char* option;
    bool (*registerInterface)(asIScriptEngine*);
};
const Kind kKinds[] = {
    {"--system", RegisterSystemInfoInterface}, {"--novel", RegisterNovelSettingInterface},
    {"--ui", RegisterUIWindow},                {"--direction", RegisterRendererDirInterface},
    {"--choice", RegisterChoiceInterface},
};

// The compiler's messages of one build, each formatted as a line; the first error ends what is kept.
struct Messages {
    std::string folder;
    std::vector<std::string> lines;
    bool failed = false;
};

void Collect(const asSMessageInfo* msg, void* param) {
    Messages& messages = *static_cast<Messages*>(param);
    if (messages.failed) return;
    const char* type = msg->type == asMSGTYPE_ERROR ? "error" : msg->type == asMSGTYPE_WARNING ? "warning" : "note";
    std::string file = messages.folder + "/" + win32::NativePath(msg->section);
    messages.lines.push_back(file + ":" + std::to_string(msg->row) + ":" + std::to_string(msg->col) + ": " + type +
                             ": " + win32::Cp932ToUtf8(msg->message));
    messages.failed = msg->type == asMSGTYPE_ERROR;
}

// Builds one script on a fresh engine of its kind; false (with the messages printed) when it fails.
bool Check(const Kind& kind, const std::string& script, Messages& messages) {
    asIScriptEngine* engine = CreateScriptEngine();
    if (!engine) {
        std::fprintf(stderr, "scriptcheck: the script engine could not be made\n");
        return false;
    }
    const bool registered = kind.registerInterface(engine);
    engine->SetMessageCallback(asFUNCTION(Collect), &messages, asCALL_CDECL);
    const bool built = registered && BuildScriptModule(engine, script.c_str()) >= 0;
    engine->ShutDownAndRelease();
    for (const std::string& line : messages.lines) std::fprintf(stderr, "%s\n", line.c_str());
    if (!registered) std::fprintf(stderr, "scriptcheck: the interface of %s scripts did not register\n", kind.option);
    if (built) return true;
    if (!messages.failed)
        std::fprintf(stderr, "%s/%s: error: the script or a file it includes cannot be read\n", messages.folder.c_str(),
                     win32::NativePath(script).c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || chdir(argv[1]) != 0) {
        std::fprintf(stderr, "usage: scriptcheck <folder> {--system|--novel|--ui|--direction|--choice <script>...}...\n");
        return 2;
    }
    const Kind* kind = nullptr;
    for (int arg = 2; arg < argc; ++arg) {
        const Kind* option = nullptr;
        for (const Kind& k : kKinds)
            if (std::strcmp(argv[arg], k.option) == 0) option = &k;
        if (option) {
            kind = option;
            continue;
        }
        if (!kind) {
            std::fprintf(stderr, "scriptcheck: %s: no kind given before it\n", argv[arg]);
            return 2;
        }
        Messages messages{argv[1], {}, false};
        if (!Check(*kind, win32::Utf8ToCp932(argv[arg]), messages)) return 1;
    }
    return 0;
}
