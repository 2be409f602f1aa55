// The collector's share a frame, from the engine's own count of the objects it has been given.
#include "novel/script/ScriptGarbage.h"

#include <algorithm>

#include "novel/script/ScriptMemory.h"

using namespace AngelScript;

namespace {

// The engine's user-data slot that holds its share.
constexpr asPWORD kShareUserDataType = 0x4D414743u;

// What the collector has been given and what it owes, kept with the engine.
struct SCollectorShare {
    asUINT given = 0;
    std::uint64_t owed = 0;
};

void ForgetShare(asIScriptEngine* engine) {
    delete static_cast<SCollectorShare*>(engine->GetUserData(kShareUserDataType));
}

SCollectorShare& ShareOf(asIScriptEngine* engine) {
    if (auto* share = static_cast<SCollectorShare*>(engine->GetUserData(kShareUserDataType))) return *share;
    // The game's to allocate, whatever script runs.
    CScriptMemory::Scope uncounted(nullptr);
    engine->SetEngineUserDataCleanupCallback(ForgetShare, kShareUserDataType);
    auto* share = new SCollectorShare;
    engine->SetUserData(share, kShareUserDataType);
    return *share;
}

// Every object ever given to the collector: those it holds and those it has destroyed (it lets go of none
// otherwise). Counted modulo 2^32, as the engine counts.
asUINT ObjectsGiven(const asIScriptEngine* engine) {
    asUINT held = 0, destroyed = 0;
    engine->GetGCStatistics(&held, &destroyed);
    return held + destroyed;
}

}  // namespace

void CollectScriptGarbage(asIScriptEngine* engine) {
    if (!engine) return;
    SCollectorShare& share = ShareOf(engine);
    const asUINT given = ObjectsGiven(engine);
    share.owed += std::uint64_t{asUINT(given - share.given)} * kCollectorStepsPerObjectMade;
    share.given = given;
    if (share.owed == 0) return;
    const auto steps = static_cast<asUINT>(std::min<std::uint64_t>(share.owed, kCollectorStepsMostAFrame));
    share.owed -= steps;
    // What the collector allocates for its own work is the game's, whatever script is running.
    CScriptMemory::Scope uncounted(nullptr);
    engine->GarbageCollect(asGC_ONE_STEP | asGC_DESTROY_GARBAGE | asGC_DETECT_GARBAGE, steps);
}

void CollectAllScriptGarbage(asIScriptEngine* engine) {
    if (!engine) return;
    CScriptMemory::Scope uncounted(nullptr);
    engine->GarbageCollect(asGC_FULL_CYCLE | asGC_DESTROY_GARBAGE | asGC_DETECT_GARBAGE);
}
