// The game's stores that the calls of scripts fill or size, and the line a script meets when one is full
// or a size it gives is more than the store can hold: the call then makes or changes nothing, and the game
// goes on.
#pragma once
#include <cstdint>
#include <string>

// The handle tables that the calls of scripts fill, as the log names them.
inline constexpr const char* kRenderObjectTable = "render-object table";
inline constexpr const char* kVSParamTable = "vertex-shader constant table";
inline constexpr const char* kPSParamTable = "pixel-shader constant table";
inline constexpr const char* kTextureTable = "texture table";
inline constexpr const char* kPuppetModelTable = "Puppet model table";

// A make that found a handle table full (every one of its slots holds an object): one line at the running
// script's place, "the render-object table is full (65536 slots, all taken); nothing is made". The same
// table found full at the same place again with nothing made in it since (a loop that meets it at each
// turn) is not told again. `table` is one of the names above; `lastSerial` is the table's LastSerial.
void TellTableFull(const char* table, std::uint32_t slots, std::uint32_t lastSerial);

// For a make that needs a slot of `manager`'s table: told when it is full; true when the make can go on.
template <class Manager>
bool HasRoom(const Manager& manager, const char* table) {
    if (!manager.IsFull()) return true;
    TellTableFull(table, manager.GetSlots(), Manager::LastSerial());
    return false;
}

// For a size a script gives: true when n is at most `most`; else one line at the script's place, "<n>
// <what> are more than the <most> the game can hold", followed by the outcome.
bool WithinLimit(std::int64_t n, std::int64_t most, const std::string& what,
                 const char* outcome = "the call does nothing");
