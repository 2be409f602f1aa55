// The counting allocation functions: the program's operator new and delete, and the script engine's
// memory functions, both plain malloc and free with the running script's account kept on the side.
#include "novel/script/ScriptMemory.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

using namespace AngelScript;

namespace {

// The user-data slot of a module that holds its account.
constexpr asPWORD kAccountUserDataType = 0x4D414D45u;

thread_local CScriptMemory::Scope* t_scope = nullptr;
// Set while the counting functions ask the script engine about the running script, which may allocate.
thread_local bool t_asking = false;

bool IsLibraryType(const asITypeInfo* type) {
    return type && (std::strcmp(type->GetName(), "string") == 0 || std::strcmp(type->GetName(), "array") == 0);
}

// A function of the string or array add-on: a method of either type, or one that makes one (a factory, a
// list constructor, formatInt). No game function returns a string or an array.
bool IsLibraryFunction(const asIScriptFunction* function) {
    return IsLibraryType(function->GetObjectType()) ||
           IsLibraryType(function->GetEngine()->GetTypeInfoById(function->GetReturnTypeId()));
}

// The scope an allocation or a free of this thread counts in: the running script's, unless the script is
// inside one of the game's functions (or the scope counts everything).
CScriptMemory::Scope* Counting() {
    CScriptMemory::Scope* scope = t_scope;
    if (!scope || !scope->Account() || t_asking) return nullptr;
    if (scope->CountsEverything()) return scope;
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
    if (refused) return nullptr;
    void* block = std::malloc(size ? size : 1);
    if (block && scope) scope->Account()->Add(malloc_usable_size(block));
    return block;
}

void* Allocate(std::size_t size) {
    bool refused = false;
    return Allocate(size, refused);
}

void Free(void* block) {
    if (!block) return;
    if (CScriptMemory::Scope* scope = Counting()) scope->Account()->Remove(malloc_usable_size(block));
    std::free(block);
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

void ForgetAccount(asIScriptModule* module) {
    delete static_cast<CScriptMemory*>(module->GetUserData(kAccountUserDataType));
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
    module->GetEngine()->SetModuleUserDataCleanupCallback(ForgetAccount, kAccountUserDataType);
    account = new CScriptMemory;
    module->SetUserData(account, kAccountUserDataType);
    return account;
}

CScriptMemory::Scope::Scope(CScriptMemory* account, EWhat what) : account_(account), what_(what), outer_(t_scope) {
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
