// The memory a script holds, counted apart from the game's and bounded: the blocks its own code and the
// script library (strings, arrays) allocate while it runs. The string add-on allocates with operator new,
// arrays, script objects and the script's call stack come from the script engine's memory functions: both
// are replaced here. Each block carries its owner (the module's account, or none for the game's) and its
// size in a small header, so that a free is counted against the account that allocated the block whoever
// frees it and whenever: the script, the game ending or restarting a run, the engine's collector, a
// context or module released. Only a thread where a script runs counts new blocks, and not inside the
// game's own functions that the script calls (what those allocate is the game's).
#pragma once
#include <angelscript.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

// What the functions of one script module may hold at once in strings, arrays and objects, in locals or
// in globals; past it (once the engine's collector has freed the garbage) the script is stopped and what
// its run held is freed.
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

// One script module's account: the bytes of the module's live blocks. A request larger than the whole
// bound is refused (the script sees an exception); any other is granted, and the guard judges the script
// at its next step once it holds more than the bound. The account lives while its module or any of its
// blocks does.
class CScriptMemory {
public:
    // The module's account, made at its first use.
    static CScriptMemory* Of(AngelScript::asIScriptModule* module);

    CScriptMemory(const CScriptMemory&) = delete;
    CScriptMemory& operator=(const CScriptMemory&) = delete;

    // Bytes of the live blocks.
    std::size_t Held() const { return held_.load(std::memory_order_relaxed); }
    // Bytes allocated in all since the account was made, freed or not (by the thread that runs its script).
    std::uint64_t Allocated() const { return allocated_; }

    // While a scope lives, what this thread's script code and script library allocate is its account's
    // (none for a null account: a pause in counting). Scopes nest.
    class Scope {
    public:
        explicit Scope(CScriptMemory* account);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        CScriptMemory* Account() const { return account_; }
        // The account holds more than the bound, or a request was refused in this scope.
        bool Exhausted() const { return refused_ || (account_ && account_->Held() > kScriptMemoryBytes); }
        // Where the script was at the first refusal and what it asked for, if there was one.
        const ScriptPlace* RefusedAt() const { return refused_ ? &refusedAt_ : nullptr; }
        std::size_t RefusedBytes() const { return refusedBytes_; }
        // For the allocation functions: false (and remembered) for a request larger than the bound.
        bool Admit(std::size_t request);

    private:
        CScriptMemory* account_;
        Scope* outer_;
        bool refused_ = false;
        std::size_t refusedBytes_ = 0;
        ScriptPlace refusedAt_;
    };

    // For the allocation functions: a block of the account made, and one freed.
    void Add(std::size_t bytes);
    void Remove(std::size_t bytes);

    // A test's view of the accounts' blocks, to count them apart from the accounts: each block an account
    // is given, every block freed (an account's or the game's), and each account as it goes. The calls
    // come from any thread and must not allocate through operator new.
    class BlockObserver {
    public:
        virtual ~BlockObserver() = default;
        virtual void Made(const void* block, std::size_t bytes, const CScriptMemory* account) = 0;
        virtual void Freed(const void* block) = 0;
        virtual void Gone(const CScriptMemory* account) = 0;
    };
    static void SetBlockObserver(BlockObserver* observer);

private:
    CScriptMemory() = default;
    ~CScriptMemory() = default;
    // The module's clean-up: it lets go of its account, which goes with the last of the module and its
    // blocks.
    static void Forget(AngelScript::asIScriptModule* module);
    void Release();

    std::atomic<std::size_t> held_{0};
    // One for the module and one for each live block.
    std::atomic<std::size_t> refs_{1};
    std::uint64_t allocated_ = 0;
};

// Makes the script engine allocate through the counting functions; called before an engine is made.
void UseScriptMemoryFunctions();
