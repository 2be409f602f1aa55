// Who owns a new block while scripts run, and the accounts of the script modules.
#include "novel/script/ScriptMemory.h"

#include <cstring>

using namespace AngelScript;

namespace {

// The user-data slot of a module that holds its account.
constexpr asPWORD kAccountUserDataType = 0x4D414D45u;

bool IsLibraryType(const asITypeInfo* type) {
    return type && (std::strcmp(type->GetName(), "string") == 0 || std::strcmp(type->GetName(), "array") == 0);
}

// A function of the string or array add-on: a method of either type, or one that makes one (a factory, a
// list constructor, formatInt). No game function returns a string or an array.
bool IsLibraryFunction(const asIScriptFunction* function) {
    return IsLibraryType(function->GetObjectType()) ||
           IsLibraryType(function->GetEngine()->GetTypeInfoById(function->GetReturnTypeId()));
}

// The account of the script code running on this thread now, or null when what runs is the game's: no run in
// progress, a game function the script called, the watch's own work.
CScriptMemory* RunningAccount(SScriptThread& thread) {
    asIScriptContext* context = asGetActiveContext();
    if (!context) return nullptr;
    if (context == thread.watchContext && context->GetCallstackSize() == thread.watchLevel) return nullptr;
    const asIScriptFunction* called = context->GetSystemFunction();
    if (called && !IsLibraryFunction(called)) return nullptr;
    // The innermost function of a module: the engine's own stubs (an array's factory for its element type)
    // belong to none, and run for the function that called them.
    const asUINT levels = context->GetCallstackSize();
    for (asUINT level = 0; level < levels; ++level) {
        const asIScriptFunction* function = context->GetFunction(level);
        if (function && function->GetModule()) return CScriptMemory::Of(function->GetModule());
    }
    return nullptr;
}

// The heap's question for each new block.
OwnedBlocks::IOwner* ScriptOwner(std::size_t bytes, bool& refused) {
    SScriptThread& thread = t_scriptThread;
    if (thread.running == 0 || thread.asking) return nullptr;
    thread.asking = true;
    CScriptMemory* account = RunningAccount(thread);
    // A request larger than the whole bound is refused (the script sees an exception); where the script is
    // now is where it was stopped (once the request fails, the engine may name the statement after it).
    if (account && bytes > kScriptMemoryBytes) {
        if (!thread.refused) {
            thread.refusedAt = ScriptPlace::Of(asGetActiveContext());
            thread.refusedBytes = bytes;
        }
        thread.refused = true;
        thread.alert = true;
        refused = true;
        account = nullptr;
    }
    thread.asking = false;
    if (account) thread.work += bytes;
    return account;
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
    const std::size_t held = held_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    heldByAll_.fetch_add(bytes, std::memory_order_relaxed);
    refs_.fetch_add(1, std::memory_order_relaxed);
    SScriptThread& thread = t_scriptThread;
    if (held > kScriptMemoryBytes && !thread.over) {
        Hold();
        thread.over = this;
        thread.alert = true;
    }
}

void CScriptMemory::Remove(std::size_t bytes) {
    held_.fetch_sub(bytes, std::memory_order_relaxed);
    heldByAll_.fetch_sub(bytes, std::memory_order_relaxed);
    Release();
}

void CScriptMemory::Release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    OwnedBlocks::OwnerGone(this);
    delete this;
}

void CScriptMemory::Forget(asIScriptModule* module) {
    if (auto* account = static_cast<CScriptMemory*>(module->GetUserData(kAccountUserDataType))) account->Release();
}

void UseScriptMemoryFunctions() {
    OwnedBlocks::SetOwnerHook(ScriptOwner);
    void* (*allocate)(std::size_t) = OwnedBlocks::Allocate;
    asSetGlobalMemoryFunctions(allocate, OwnedBlocks::Free);
}
