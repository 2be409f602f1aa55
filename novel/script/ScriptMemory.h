// The memory a script holds, counted apart from the game's and bounded: what its own code and the script
// library (strings, arrays) allocate while it runs, less what they free. The string add-on allocates with
// operator new, arrays, script objects and the script's call stack come from the script engine's memory
// functions: both are replaced here, and both count only on a thread where a script runs, and not inside
// the game's own functions that the script calls (what those allocate is the game's).
#pragma once
#include <angelscript.h>

#include <cstddef>
#include <cstdint>

// What the functions of one script module may hold at once in strings, arrays and objects, in locals or
// in globals; past it the script is stopped and what its run held is freed.
constexpr std::size_t kScriptMemoryBytes = std::size_t{64} << 20;

// A place in a script: its file (the section), line, column and function.
struct ScriptPlace {
    const char* section = nullptr;
    int row = 0;
    int column = 0;
    const AngelScript::asIScriptFunction* function = nullptr;

    // The innermost script function on the context's call stack, at its line (a system function on
    // the stack, such as an array's factory, has no line of its own).
    static ScriptPlace Of(AngelScript::asIScriptContext* context);
};

// One script module's account. A request larger than the whole bound is refused (the script sees an
// exception); any other is granted, and the script is stopped at its next step once it holds more than
// the bound.
class CScriptMemory {
public:
    // The module's account, made at its first use and freed with the module.
    static CScriptMemory* Of(AngelScript::asIScriptModule* module);

    // Bytes held now.
    std::size_t Held() const { return held_; }
    // Bytes allocated in all since the account was made, freed or not.
    std::uint64_t Allocated() const { return allocated_; }

    // While a scope lives, what this thread's script code and script library allocate and free is its
    // account's (none for a null account: a pause in counting); or, for kEverything, all that this thread
    // allocates and frees, a running script's and the game's functions' alike. Scopes nest.
    class Scope {
    public:
        enum EWhat { kScript, kEverything };
        explicit Scope(CScriptMemory* account, EWhat what = kScript);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        CScriptMemory* Account() const { return account_; }
        bool CountsEverything() const { return what_ == kEverything; }
        // The account holds more than the bound, or a request was refused in this scope.
        bool Exhausted() const { return refused_ || (account_ && account_->held_ > kScriptMemoryBytes); }
        // Where the script was at the first refusal, if there was one.
        const ScriptPlace* RefusedAt() const { return refused_ ? &refusedAt_ : nullptr; }
        // For the allocation functions: false (and remembered) for a request larger than the bound.
        bool Admit(std::size_t request);

    private:
        CScriptMemory* account_;
        EWhat what_;
        Scope* outer_;
        bool refused_ = false;
        ScriptPlace refusedAt_;
    };

    // For the allocation functions.
    void Add(std::size_t bytes) {
        held_ += bytes;
        allocated_ += bytes;
    }
    // A block the script frees may have come from the game (a string a game function returned): the
    // account never goes below nothing.
    void Remove(std::size_t bytes) { held_ = bytes < held_ ? held_ - bytes : 0; }

private:
    std::size_t held_ = 0;
    std::uint64_t allocated_ = 0;
};

// Makes the script engine allocate through the counting functions; called before an engine is made.
void UseScriptMemoryFunctions();
