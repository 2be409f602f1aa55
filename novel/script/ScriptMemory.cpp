// The counting allocation functions: the program's operator new and delete, and the script engine's
// memory functions, both malloc and free with a header before each block that names its account.
#include "novel/script/ScriptMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace AngelScript;

namespace {

// What goes before each block: its account (null for the game's) and its size. Its size keeps the block
// aligned as malloc's are.
struct alignas(alignof(std::max_align_t)) BlockHeader {
    CScriptMemory* account;
    std::size_t bytes;
};

// The user-data slot of a module that holds its account.
constexpr asPWORD kAccountUserDataType = 0x4D414D45u;

thread_local CScriptMemory::Scope* t_scope = nullptr;
// Set while the counting functions ask the script engine about the running script, which may allocate.
thread_local bool t_asking = false;

std::atomic<CScriptMemory::BlockObserver*> g_observer{nullptr};

CScriptMemory::BlockObserver* Observer() { return g_observer.load(std::memory_order_relaxed); }

bool IsLibraryType(const asITypeInfo* type) {
    return type && (std::strcmp(type->GetName(), "string") == 0 || std::strcmp(type->GetName(), "array") == 0);
}

// A function of the string or array add-on: a method of either type, or one that makes one (a factory, a
// list constructor, formatInt). No game function returns a string or an array.
bool IsLibraryFunction(const asIScriptFunction* function) {
    return IsLibraryType(function->GetObjectType()) ||
           IsLibraryType(function->GetEngine()->GetTypeInfoById(function->GetReturnTypeId()));
}

// The scope a new block of this thread counts in: the running script's, unless the script is inside one
// of the game's functions.
CScriptMemory::Scope* Counting() {
    CScriptMemory::Scope* scope = t_scope;
    if (!scope || !scope->Account() || t_asking) return nullptr;
    t_asking = true;
    asIScriptContext* context = asGetActiveContext();
    const asIScriptFunction* called = context ? context->GetSystemFunction() : nullptr;
    const bool script = !called || IsLibraryFunction(called);
    t_asking = false;
    return script ? scope : nullptr;
}

// Null when malloc fails or the script's request is refused (refused tells which).
void* Allocate(std::size_t size, bool& refused) {
    CScriptMemory::Scope* scope = Counting();
    refused = scope && !scope->Admit(size);
    if (refused || size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (!header) return nullptr;
    CScriptMemory* account = scope ? scope->Account() : nullptr;
    *header = BlockHeader{account, size};
    void* block = header + 1;
    if (account) {
        account->Add(size);
        if (CScriptMemory::BlockObserver* observer = Observer()) observer->Made(block, size, account);
    }
    return block;
}

void* Allocate(std::size_t size) {
    bool refused = false;
    return Allocate(size, refused);
}

void Free(void* block) {
    if (!block) return;
    if (CScriptMemory::BlockObserver* observer = Observer()) observer->Freed(block);
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->account) header->account->Remove(header->bytes);
    std::free(header);
}

// operator new: a refused request fails at once; a failed malloc asks the new-handler first.
void* AllocateOrThrow(std::size_t size) {
    for (;;) {
        bool refused = false;
        if (void* block = Allocate(size, refused)) return block;
        const std::new_handler handler = std::get_new_handler();
        if (refused || !handler) throw std::bad_alloc();
        handler();
    }
}

}  // namespace

ScriptPlace ScriptPlace::Of(asIScriptContext* context) {
    ScriptPlace place;
    for (asUINT level = 0; level < context->GetCallstackSize() && !place.section; ++level) {
        place.row = context->GetLineNumber(level, &place.column, &place.section);
        place.function = context->GetFunction(level);
    }
    return place;
}

CScriptMemory* CScriptMemory::Of(asIScriptModule* module) {
    if (!module) return nullptr;
    auto* account = static_cast<CScriptMemory*>(module->GetUserData(kAccountUserDataType));
    if (account) return account;
    module->GetEngine()->SetModuleUserDataCleanupCallback(Forget, kAccountUserDataType);
    account = new CScriptMemory;
    module->SetUserData(account, kAccountUserDataType);
    return account;
}

void CScriptMemory::Add(std::size_t bytes) {
    held_.fetch_add(bytes, std::memory_order_relaxed);
    refs_.fetch_add(1, std::memory_order_relaxed);
    allocated_ += bytes;
}

void CScriptMemory::Remove(std::size_t bytes) {
    held_.fetch_sub(bytes, std::memory_order_relaxed);
    Release();
}

void CScriptMemory::Release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (BlockObserver* observer = Observer()) observer->Gone(this);
    delete this;
}

void CScriptMemory::Forget(asIScriptModule* module) {
    if (auto* account = static_cast<CScriptMemory*>(module->GetUserData(kAccountUserDataType))) account->Release();
}

void CScriptMemory::SetBlockObserver(BlockObserver* observer) { g_observer.store(observer); }

CScriptMemory::Scope::Scope(CScriptMemory* account) : account_(account), outer_(t_scope) {
    // The engine makes its data for this thread at the first question about the active context, with an
    // allocation; made inside a scope, that allocation would ask the same question again before the data
    // is stored, and the engine would lose one of the two.
    asGetActiveContext();
    t_scope = this;
}

CScriptMemory::Scope::~Scope() { t_scope = outer_; }

bool CScriptMemory::Scope::Admit(std::size_t request) {
    if (request <= kScriptMemoryBytes) return true;
    // Where the script is now: once the request fails, the engine may name the statement after it.
    if (!refused_) {
        if (asIScriptContext* context = asGetActiveContext()) refusedAt_ = ScriptPlace::Of(context);
        refusedBytes_ = request;
    }
    refused_ = true;
    return false;
}

void UseScriptMemoryFunctions() {
    void* (*allocate)(std::size_t) = Allocate;
    asSetGlobalMemoryFunctions(allocate, Free);
}

// The program's allocation functions (every form but the aligned ones, which keep their own pair).
void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }
