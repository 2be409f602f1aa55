// The memory a script holds, counted apart from the game's and bounded. Every block of the program's heap
// names its owner (engine/util/OwnedBlocks.h); this file decides it. While a thread runs script code (a run
// the watch started, or a context the script engine asked the watch for), a new block belongs to the module of
// the script function running there, the innermost on the running context's call stack, wherever that
// function was called from: the string add-on's blocks, the array add-on's, and the script engine's own for
// script objects and call stacks alike. What the game's functions allocate when a script calls them, and what
// the watch allocates for its own work, is the game's. The script engine allocates through the same heap.
#pragma once
#include <angelscript.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/util/OwnedBlocks.h"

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

// One script module's account: the bytes of the module's live blocks. The account lives while its module or
// any of its blocks does.
class CScriptMemory final : public OwnedBlocks::IOwner {
public:
    // The module's account, made at its first use; null for no module.
    static CScriptMemory* Of(AngelScript::asIScriptModule* module);

    CScriptMemory(const CScriptMemory&) = delete;
    CScriptMemory& operator=(const CScriptMemory&) = delete;

    // Bytes of the live blocks.
    std::size_t Held() const { return held_.load(std::memory_order_relaxed); }
    // Bytes of the live blocks of every account.
    static std::size_t HeldByAll() { return heldByAll_.load(std::memory_order_relaxed); }

    void Add(std::size_t bytes) override;
    void Remove(std::size_t bytes) override;
    // A reference besides the module's and the blocks' (the script thread's record of an account past its
    // bound holds one).
    void Hold() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release();

private:
    CScriptMemory() = default;
    ~CScriptMemory() = default;
    // The module's clean-up: it lets go of its account, which goes with the last of the module and its
    // blocks.
    static void Forget(AngelScript::asIScriptModule* module);

    static inline std::atomic<std::size_t> heldByAll_{0};
    std::atomic<std::size_t> held_{0};
    // One for the module, one for each live block, and one while the script thread's record names it.
    std::atomic<std::size_t> refs_{1};
};

// What the script code of this thread does, for the watch: its work in all, and what it met of the memory
// bound since the watch last looked.
struct SScriptThread {
    // Runs in progress on this thread (watched executions and contexts lent to the script engine): only
    // while there is one are new blocks asked about.
    int running = 0;
    // Set while the owner of a block is being worked out (the questions to the script engine may allocate).
    bool asking = false;
    // The watch's own work at a context's level (its look for a close request, its log lines, the collector
    // it runs): blocks allocated there are the game's; a script function the work calls (a destructor) runs
    // deeper on the call stack and counts as any other.
    const AngelScript::asIScriptContext* watchContext = nullptr;
    AngelScript::asUINT watchLevel = 0;
    // The work the thread's script code has done, in bytes: each step of the watch is kScriptWorkPerStep, and
    // each byte a script allocates is one (a statement that makes or copies a long string or array does
    // that much work).
    std::uint64_t work = 0;
    // Set when the memory bound was met: an account went past it, or a request larger than the bound was
    // refused; the watch looks at its next step.
    bool alert = false;
    CScriptMemory* over = nullptr;  // the account past its bound (with a reference held), or null
    bool refused = false;
    ScriptPlace refusedAt;
    std::size_t refusedBytes = 0;
};
inline thread_local SScriptThread t_scriptThread;

// The work of one step: a statement or a turn of a loop is as much work as filling this many bytes, in
// memory the program has used before.
constexpr std::uint64_t kScriptWorkPerStep = 256;

// Makes the program's heap ask this file who owns each new block, and the script engine allocate from it;
// called before an engine is made.
void UseScriptMemoryFunctions();
