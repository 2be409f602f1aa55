// The lines of full stores and of sizes past a store's limit, at the script's place.
#include "novel/script/StoreLimits.h"

#include <map>

#include "novel/script/ASCommon.h"

namespace {

// Where a table was last told full: the script's place then (none outside a script) and the table's last
// serial, which moves on whenever the table takes an object.
struct ToldFull {
    const char* section = nullptr;
    int row = 0, column = 0;
    const asIScriptFunction* function = nullptr;
    std::uint32_t lastSerial = 0;
    bool operator==(const ToldFull&) const = default;
};

ToldFull PlaceNow(std::uint32_t lastSerial) {
    ToldFull here;
    here.lastSerial = lastSerial;
    if (asIScriptContext* context = asGetActiveContext()) {
        here.row = context->GetLineNumber(0, &here.column, &here.section);
        here.function = context->GetFunction(0);
    }
    return here;
}

}  // namespace

void TellTableFull(const char* table, std::uint32_t slots, std::uint32_t lastSerial) {
    // By the name's address: the tables' names are the constants of the header.
    static std::map<const char*, ToldFull> told;
    const ToldFull here = PlaceNow(lastSerial);
    auto [last, first] = told.try_emplace(table, here);
    if (!first && last->second == here) return;
    last->second = here;
    LogScriptCallFault("the " + std::string(table) + " is full (" + std::to_string(slots) + " slots, all taken)",
                       "nothing is made");
}

bool WithinLimit(std::int64_t n, std::int64_t most, const std::string& what, const char* outcome) {
    if (n <= most) return true;
    LogScriptCallFault(
        std::to_string(n) + " " + what + " are more than the " + std::to_string(most) + " the game can hold", outcome);
    return false;
}
