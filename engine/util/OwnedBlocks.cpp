// The program's operator new and delete over malloc, each block with a header naming its owner.
#include "engine/util/OwnedBlocks.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace OwnedBlocks {
namespace {

// What goes before each block: its owner (null for the game's) and its size. Its size keeps the block
// aligned as malloc's are.
struct alignas(alignof(std::max_align_t)) Header {
    IOwner* owner;
    std::size_t bytes;
};

std::atomic<OwnerHook> g_hook{nullptr};
std::atomic<IObserver*> g_observer{nullptr};

IObserver* Observer() { return g_observer.load(std::memory_order_relaxed); }

// operator new: a refused request fails at once; a failed malloc asks the new-handler first.
void* AllocateOrThrow(std::size_t bytes) {
    for (;;) {
        bool refused = false;
        if (void* block = Allocate(bytes, refused)) return block;
        const std::new_handler handler = std::get_new_handler();
        if (refused || !handler) throw std::bad_alloc();
        handler();
    }
}

}  // namespace

void SetOwnerHook(OwnerHook hook) { g_hook.store(hook); }
void SetObserver(IObserver* observer) { g_observer.store(observer); }

void OwnerGone(const IOwner* owner) {
    if (IObserver* observer = Observer()) observer->Gone(owner);
}

void* Allocate(std::size_t bytes, bool& refused) {
    refused = false;
    const OwnerHook hook = g_hook.load(std::memory_order_relaxed);
    IOwner* owner = hook ? hook(bytes, refused) : nullptr;
    if (refused || bytes > SIZE_MAX - sizeof(Header)) return nullptr;
    auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + bytes));
    if (!header) return nullptr;
    *header = Header{owner, bytes};
    void* block = header + 1;
    if (owner) {
        owner->Add(bytes);
        if (IObserver* observer = Observer()) observer->Made(block, bytes, owner);
    }
    return block;
}

void* Allocate(std::size_t bytes) {
    bool refused = false;
    return Allocate(bytes, refused);
}

void Free(void* block) {
    if (!block) return;
    if (IObserver* observer = Observer()) observer->Freed(block);
    Header* header = static_cast<Header*>(block) - 1;
    if (header->owner) header->owner->Remove(header->bytes);
    std::free(header);
}

}  // namespace OwnedBlocks

// The program's allocation functions (every form but the aligned ones, which keep their own pair).
void* operator new(std::size_t size) { return OwnedBlocks::AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return OwnedBlocks::AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return OwnedBlocks::Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return OwnedBlocks::Allocate(size); }
void operator delete(void* block) noexcept { OwnedBlocks::Free(block); }
void operator delete[](void* block) noexcept { OwnedBlocks::Free(block); }
void operator delete(void* block, std::size_t) noexcept { OwnedBlocks::Free(block); }
void operator delete[](void* block, std::size_t) noexcept { OwnedBlocks::Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { OwnedBlocks::Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { OwnedBlocks::Free(block); }
