// The collector's share a frame, from the engine's own count of the objects it has been given.
#include "novel/script/ScriptGarbage.h"

#include <algorithm>

#include "novel/script/ScriptMemory.h"

using namespace AngelScript;

namespace {

// The objects the collector had been given by the last frame, kept in the engine's user data under
// this type (a number in the pointer's place: nothing to free).
constexpr asPWORD kObjectsSeenUserDataType = 0x4D414743u;

// Every object ever given to the collector: those it holds and those it has destroyed (it lets go of none
// otherwise). Counted modulo 2^32, as the engine counts.
asUINT ObjectsGiven(const asIScriptEngine* engine, asUINT* held) {
    asUINT destroyed = 0;
    engine->GetGCStatistics(held, &destroyed);
    return *held + destroyed;
}

}  // namespace

void CollectScriptGarbage(asIScriptEngine* engine) {
    if (!engine) return;
    asUINT held = 0;
    const asUINT given = ObjectsGiven(engine, &held);
    const auto seen = static_cast<asUINT>(reinterpret_cast<uintptr_t>(engine->GetUserData(kObjectsSeenUserDataType)));
    engine->SetUserData(reinterpret_cast<void*>(static_cast<uintptr_t>(given)), kObjectsSeenUserDataType);
    if (held == 0) return;
    const std::uint64_t made = given - seen;
    const auto steps = static_cast<asUINT>(
        std::min<std::uint64_t>(kCollectorStepsEachFrame + made * kCollectorStepsPerObjectMade, kCollectorStepsMostAFrame));
    // What the collector allocates for its own work is the game's, whatever script is running.
    CScriptMemory::Scope uncounted(nullptr);
    engine->GarbageCollect(asGC_ONE_STEP | asGC_DESTROY_GARBAGE | asGC_DETECT_GARBAGE, steps);
}

void CollectAllScriptGarbage(asIScriptEngine* engine) {
    if (!engine) return;
    CScriptMemory::Scope uncounted(nullptr);
    engine->GarbageCollect(asGC_FULL_CYCLE | asGC_DESTROY_GARBAGE | asGC_DETECT_GARBAGE);
}
