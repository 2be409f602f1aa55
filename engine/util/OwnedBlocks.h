// The program's heap: operator new and delete for the whole program, and the same pair for libraries that
// take allocation functions (the script engine's). Every block carries a small header naming the owner it is
// counted against and its size, so that whoever frees a block, and whenever, the free is counted against the
// owner that allocated it: a script module's memory account is charged for what its code allocates, and given
// back what the game, the collector or a released context frees of it later. Blocks of the game's own code
// have no owner. Who owns a new block is decided by a hook that the script runtime installs.
#pragma once
#include <cstddef>

namespace OwnedBlocks {

// What a block may be counted against: told of each of its blocks made and freed.
class IOwner {
public:
    virtual void Add(std::size_t bytes) = 0;
    virtual void Remove(std::size_t bytes) = 0;

protected:
    ~IOwner() = default;
};

// Decides the owner of a block of the given size about to be allocated by this thread: null for none (the
// game's); refused set to true refuses the request (the allocation then fails as when the heap is out of
// memory). Called on every thread for every allocation: it must answer at once on a thread that runs no
// script, and must not allocate through operator new without guarding against its own call.
using OwnerHook = IOwner* (*)(std::size_t bytes, bool& refused);
void SetOwnerHook(OwnerHook hook);

// A block counted against the owner the hook names; null when malloc fails or the hook refused the request
// (refused tells which).
void* Allocate(std::size_t bytes, bool& refused);
void* Allocate(std::size_t bytes);
void Free(void* block);

// A test's view of the owned blocks, to count them apart from the owners: each block an owner is given, every
// block freed (an owner's or the game's), and each owner as it goes. The calls come from any thread and must
// not allocate through operator new.
class IObserver {
public:
    virtual void Made(const void* block, std::size_t bytes, const IOwner* owner) = 0;
    virtual void Freed(const void* block) = 0;
    virtual void Gone(const IOwner* owner) = 0;

protected:
    ~IObserver() = default;
};
void SetObserver(IObserver* observer);
// For an owner that goes: tells the observer.
void OwnerGone(const IOwner* owner);

}  // namespace OwnedBlocks
