// The one table of scenario opcodes: number, mnemonic, operand layout and the machines that have it.
// The assembler encodes instructions from it and the machines' registration is checked against it.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace VCOpcodes {

// Machines that know an opcode (bits).
enum Machine : uint8_t { kScene = 1, kNovel = 2, kBoth = 3 };

// The mode word of a V operand: what its value word names.
enum OperandMode : uint32_t {
    kOperandImmediate = 0,  // the value itself
    kOperandCodeWord = 1,   // the code word at that byte offset (read only)
    kOperandParam = 2,      // that game parameter
    kOperandConfig = 3,     // that configuration value
};

// Operand layout letters, one per operand in fetch order:
//   I one word, F one IEEE single, S the byte offset of a NUL-terminated string in the same code,
//   P a string as S that names a file of the game (a Windows-style path; empty for none),
//   V a mode word and a value word, T the byte offset of a word table, N its entry count.
// Where the code goes after an instruction: on to the next word, somewhere else (a jump, a return, the
// end of a sub-code file), or on until its next yield, after which the game leaves the code (the game
// ends or starts again).
enum Flow : uint8_t { kFallsThrough, kNeverFallsThrough, kLeavesAtYield };

struct Info {
    uint16_t opcode;
    std::string_view name;
    std::string_view operands;
    uint8_t machines;
    Flow flow = kFallsThrough;
};

// Every opcode of both machines, in opcode order (scene and novel entries of 44 and 45 both listed).
std::span<const Info> All();

// The entry of an opcode for a machine, or null.
const Info* Find(uint16_t opcode, Machine machine);

// True when two names are the same without regard to case, as mnemonics are compared.
bool SameName(std::string_view a, std::string_view b);

// The entry of a mnemonic (compared without regard to case) for a machine, or null.
const Info* FindByName(std::string_view name, Machine machine);

// What a constant operand may be, beyond the words its layout letter takes: a position in the code that
// execution goes on at (a jump, a call, an interrupt routine, a choice's label), which must not be data;
// or a number within a range (a channel, an index, a frame count, a result code), outside of which the
// instruction would act on nothing or wait for ever.
struct OperandRule {
    enum Kind : uint8_t { kCodePosition, kRange };
    Kind kind;
    int64_t min = 0;
    int64_t max = 0;
    std::string_view what;  // what the number is: "a looping-effect channel"
};

// The rule of an instruction's operand (its index in the layout) on a machine, or null when it has none.
const OperandRule* FindOperandRule(const Info& info, Machine machine, size_t operand);

// The rules of the index in a param[x] and a cfg[x] operand.
const OperandRule& ParamIndexRule();
const OperandRule& ConfigIndexRule();

// Number of code words the operands of a layout take (V counts 2).
uint32_t OperandWords(std::string_view operands);

// Result codes that scenario code leaves with opcode 1 before a yield (novel scene and scene code).
enum Result : uint32_t {
    kResultNone = 0,
    kResultClickWait = 1,
    kResultTimedWait = 2,
    kResultRevealMessage = 3,
    kResultChoice = 4,
    kResultSceneEnd = 5,
    kResultLoad = 6,
    kResultEndInterrupt = 7,
    kResultOpenDialog = 8,
    kResultWaitDirections = 9,
    kResultPlayMovie = 10,
};

// True when the code never goes on after a Yield that follows SetResult `result` on that machine: a
// novel scene that ends, a choice (its items go on at their own labels), the end of an interrupt
// routine (back where the player broke in).
bool ResultLeavesCode(uint32_t result, Machine machine);

// The result code scene code leaves when the scene record named by opcode 44 is to start.
constexpr uint32_t kResultStartScene = 1;

// The kind word of a scene record.
enum SceneKind : uint32_t { kSceneNovel = 0, kSceneMovie = 1 };

}  // namespace VCOpcodes
