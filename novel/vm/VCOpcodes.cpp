// The scenario opcode table shared by the machines and the assembler.
#include "novel/vm/VCOpcodes.h"

#include <cctype>
#include <cstdint>

#include "novel/sound/BGMManager.h"
#include "novel/sound/SEManager.h"
#include "novel/state/ReadFlags.h"

namespace VCOpcodes {
namespace {

// Each row holds opcode, mnemonic, operand letters and machines, with a flag on some rows. Opcodes
// 0-43 serve both machines. 44 and 45 each appear twice, once as scene code and once as novel
// code, so every lookup must say which machine it is asking for. Lookups scan the rows in this
// order.
constexpr Info kTable[] = {
    {0, "Yield", "", kBoth},
    {1, "SetResult", "I", kBoth},
    {2, "Wait", "I", kBoth},
    {3, "Jump", "I", kBoth, kNeverFallsThrough},
    {4, "Call", "I", kBoth},
    {5, "Return", "", kBoth, kNeverFallsThrough},
    {6, "ErrorReport", "SIS", kBoth},
    {7, "Print", "S", kBoth},
    {8, "DropReturn", "", kBoth},
    {9, "SwitchJump", "TNV", kBoth, kNeverFallsThrough},
    {10, "SwitchCall", "TNV", kBoth},
    {11, "RunSubCode", "P", kBoth},
    {12, "EndSubCode", "", kBoth, kNeverFallsThrough},
    {13, "ClearStack", "", kBoth},
    {14, "Push", "V", kBoth},
    {15, "PopTo", "V", kBoth},
    {16, "Add", "", kBoth},
    {17, "Sub", "", kBoth},
    {18, "Mul", "", kBoth},
    {19, "Div", "", kBoth},
    {20, "Mod", "", kBoth},
    {21, "And", "", kBoth},
    {22, "Or", "", kBoth},
    {23, "Xor", "", kBoth},
    {24, "Neg", "", kBoth},
    {25, "Not", "", kBoth},
    {26, "LogicalNot", "", kBoth},
    {27, "Less", "", kBoth},
    {28, "LessEqual", "", kBoth},
    {29, "Greater", "", kBoth},
    {30, "GreaterEqual", "", kBoth},
    {31, "JumpIfTrue", "I", kBoth},
    {32, "JumpIfFalse", "I", kBoth},
    {33, "JumpPop", "", kBoth, kNeverFallsThrough},
    {34, "CallPop", "", kBoth},
    {35, "PushTableValue", "TNV", kBoth},
    {36, "PlaySE", "IPII", kBoth},
    {37, "StopSE", "I", kBoth},
    {38, "StopAllSE", "", kBoth},
    {39, "LoadSE", "IP", kBoth},
    {40, "PlayLoadedSE", "III", kBoth},
    {41, "ShellOpen", "S", kBoth},
    {42, "LeaveFullScreen", "", kBoth},
    {43, "JumpIfFileExists", "SI", kBoth},
    // Scene code.
    {44, "SetSceneEntry", "I", kScene},
    {45, "SetRestartEntry", "I", kScene},
    // Novel code: music and looping effects.
    {44, "LoadBGM", "P", kNovel},
    {45, "PlayBGM", "IIIIIII", kNovel},
    {46, "StopBGM", "I", kNovel},
    {47, "SwapBGM", "", kNovel},
    {48, "FadeOutBGM", "II", kNovel},
    {49, "FadeInBGM", "II", kNovel},
    {50, "LoadLoopSE", "IP", kNovel},
    {51, "PlayLoopSE", "IIII", kNovel},
    {52, "StopLoopSE", "I", kNovel},
    {53, "FadeOutLoopSE", "II", kNovel},
    {54, "FadeInLoopSE", "II", kNovel},
    {55, "Nothing55", "", kNovel},
    {56, "SkipFloats56", "FF", kNovel},
    {57, "SkipFloats57", "FF", kNovel},
    {58, "SkipFloats58", "FF", kNovel},
    {59, "Nothing59", "", kNovel},
    {60, "Nothing60", "", kNovel},
    // Novel code: waits, interrupt, menu commands, game state.
    {61, "SetWaitFrames", "I", kNovel},
    {62, "SetWaitFlags", "I", kNovel},
    {63, "SetInterrupt", "I", kNovel},
    {64, "ClearInterrupt", "", kNovel},
    {65, "ClearInterrupt2", "", kNovel},
    {66, "SendCommand", "I", kNovel},
    {67, "SetDialog1", "P", kNovel},
    {68, "DisableDialog1", "", kNovel},
    {69, "SetDialog2", "P", kNovel},
    {70, "DisableDialog2", "", kNovel},
    {71, "SetDialog3", "P", kNovel},
    {72, "DisableDialog3", "", kNovel},
    {73, "SetFeatureMask", "I", kNovel},
    {74, "ExitGame", "", kNovel, kLeavesAtYield},
    {75, "ReturnGameStart", "", kNovel, kLeavesAtYield},
    {76, "CancelModes", "I", kNovel},
    {77, "SaveConfig", "", kNovel},
    {78, "SetCodeReaded", "", kNovel},
    {79, "JumpIfCodeReaded", "PI", kNovel},
    {80, "JumpIfCodeNotReaded", "PI", kNovel},
    {81, "ClearMessageLog", "", kNovel},
    {82, "ClearSnapPicture", "", kNovel},
    {83, "SetSnapPicture", "P", kNovel},
    {84, "OpenUIWindow", "IPFFFI", kNovel},
    {85, "CloseUIWindow", "I", kNovel},
    {86, "SetUIWindowPosition", "IFFF", kNovel},
    {87, "SetDialogScriptName", "P", kNovel},
    // Novel code: render sources.
    {88, "LoadSingleTexture", "IP", kNovel},
    {89, "LoadSingleTextureAt", "IPFF", kNovel},
    {90, "LoadSingleTextureParts", "IPP", kNovel},
    {91, "LoadPartsTexture", "IPP", kNovel},
    {92, "LoadMesh", "IPP", kNovel},
    {93, "LoadXMesh", "IPP", kNovel},
    {94, "SetCGShown", "P", kNovel},
    {95, "JumpIfCGShown", "PI", kNovel},
    {96, "JumpIfCGNotShown", "PI", kNovel},
    {97, "SwapSingleTexture", "II", kNovel},
    {98, "SwapRenderingBuffer", "II", kNovel},
    // Novel code: text and voice.
    {99, "Message", "SSPS", kNovel},
    {100, "ClearMessage", "", kNovel},
    {101, "SkipWord", "I", kNovel},
    {102, "SetMessageNumber", "I", kNovel},
    {103, "SetMessageReaded", "", kNovel},
    {104, "JumpIfMessageReaded", "II", kNovel},
    {105, "JumpIfMessageNotReaded", "II", kNovel},
    {106, "SetTextBufferString", "ISI", kNovel},
    {107, "ClearTextBuffer", "I", kNovel},
    {108, "SetTextBufferRenderingCharCnt", "II", kNovel},
    {109, "AddTextBufferRenderingCharCnt", "I", kNovel},
    {110, "SetTextBufferAllRendering", "I", kNovel},
    {111, "PlayVoice", "SP", kNovel},
    {112, "StopVoice", "", kNovel},
    // Novel code: renderers, directions, choices, Puppet models.
    {113, "SetSource", "II", kNovel},
    {114, "SetRegistTable", "II", kNovel},
    {115, "SetRendering", "II", kNovel},
    {116, "SetPosition", "IFFF", kNovel},
    {117, "SetScale", "IFFF", kNovel},
    {118, "SetRoll", "IFFF", kNovel},
    {119, "SetColor", "IFFFF", kNovel},
    {120, "SetBlendRenderState", "II", kNovel},
    {121, "SetPatNo", "II", kNovel},
    {122, "ClearDirectionParams", "", kNovel},
    {123, "PushDirectionIntParam", "I", kNovel},
    {124, "PushDirectionFloatParam", "F", kNovel},
    {125, "RunDirection", "P", kNovel},
    {126, "StopAllDirections", "", kNovel},
    {127, "RunResidentDirection", "IP", kNovel},
    {128, "StopResidentDirection", "I", kNovel},
    {129, "BeginChoices", "P", kNovel},
    {130, "AddChoice", "FFFIIFFFFIIII", kNovel},
    {131, "ClearChoices", "", kNovel},
    {132, "SetChoiceTimeOut", "II", kNovel},
    {133, "LoadPuppetModel", "IP", kNovel},
    {134, "AddTexturePuppetModel", "IP", kNovel},
    {135, "AddMotionPuppetModel", "IP", kNovel},
    {136, "SetMotionPuppetModel", "IIP", kNovel},
    {137, "BeginMotionPuppet", "II", kNovel},
    {138, "DisableMotionQueuePuppet", "II", kNovel},
    {139, "PushMotionPuppet", "II", kNovel},
    {140, "PushLoopMotionPuppet", "II", kNovel},
    {141, "SwapPuppetModel", "II", kNovel},
    {142, "SetMovieName", "P", kNovel},
};

// The largest value a signed 32-bit operand can hold. It serves as the upper bound where a rule
// only rules out negative values.
constexpr int64_t kMaxIndex = INT32_MAX;
constexpr OperandRule kCode{OperandRule::kCodePosition, 0, 0, "a position in the code"};
constexpr OperandRule kFrames{OperandRule::kRange, 0, kMaxIndex, "a frame count"};
// Channel rules end one below the managers' channel counts, so a manager with N channels allows 0
// to N-1 and the rule follows any change to N.
constexpr OperandRule kEffectChannel{OperandRule::kRange, 0, CSEManager::kSceneChannels - 1, "a sound-effect channel"};
constexpr OperandRule kLoopChannel{OperandRule::kRange, 0, CLoopSEManager::kChannels - 1, "a looping-effect channel"};
constexpr OperandRule kMaxVolumeIndex{OperandRule::kRange, 0, kMaxIndex, "a max-volume index"};
// Message numbers are bounded by the read-flag manager's count in the same way.
constexpr OperandRule kMessageNumber{OperandRule::kRange, 0, CReadedFlagManager::kMaxMessages - 1, "a message number"};
// The two machines accept different result ranges. kRules gives SetResult one row per machine, so
// each machine is checked against its own range.
constexpr OperandRule kNovelResult{OperandRule::kRange, kResultNone, kResultPlayMovie, "a novel scene's result code"};
constexpr OperandRule kSceneResult{OperandRule::kRange, kResultNone, kResultStartScene, "a scene code's result code"};
constexpr OperandRule kParamIndex{OperandRule::kRange, 0, kMaxIndex, "a game parameter index"};
constexpr OperandRule kConfigIndex{OperandRule::kRange, 0, kMaxIndex, "a configuration index"};

// The operands that have a rule, by instruction and machine.
struct RuleRow {
    // Compared exactly, not case-insensitively, with Info::name. Mnemonics renamed in kTable must
    // be renamed here too, or their operands lose their rules.
    std::string_view name;
    // A machines mask, tested with a bitwise and against the machine that is asked about.
    uint8_t machines;
    // The zero-based position among the instruction's operand letters. Example: operand 2 of
    // PlaySE's "IPII" is its second I.
    uint8_t operand;
    const OperandRule* rule;
};

// FindOperandRule takes the first row matching name, machine and operand. A later row for the same
// three would never be seen. An operand with no row has no rule.
constexpr RuleRow kRules[] = {
    {"SetResult", kScene, 0, &kSceneResult},
    {"SetResult", kNovel, 0, &kNovelResult},
    {"Wait", kBoth, 0, &kFrames},
    {"Jump", kBoth, 0, &kCode},
    {"Call", kBoth, 0, &kCode},
    {"JumpIfTrue", kBoth, 0, &kCode},
    {"JumpIfFalse", kBoth, 0, &kCode},
    {"PlaySE", kBoth, 0, &kEffectChannel},
    {"PlaySE", kBoth, 2, &kConfigIndex},
    {"PlaySE", kBoth, 3, &kMaxVolumeIndex},
    {"StopSE", kBoth, 0, &kEffectChannel},
    {"LoadSE", kBoth, 0, &kEffectChannel},
    {"PlayLoadedSE", kBoth, 0, &kEffectChannel},
    {"PlayLoadedSE", kBoth, 1, &kConfigIndex},
    {"PlayLoadedSE", kBoth, 2, &kMaxVolumeIndex},
    {"JumpIfFileExists", kBoth, 1, &kCode},
    {"SetRestartEntry", kScene, 0, &kCode},
    {"PlayBGM", kNovel, 2, &kConfigIndex},
    {"PlayBGM", kNovel, 3, &kMaxVolumeIndex},
    {"FadeOutBGM", kNovel, 1, &kFrames},
    {"FadeInBGM", kNovel, 1, &kFrames},
    {"LoadLoopSE", kNovel, 0, &kLoopChannel},
    {"PlayLoopSE", kNovel, 0, &kLoopChannel},
    {"PlayLoopSE", kNovel, 2, &kConfigIndex},
    {"PlayLoopSE", kNovel, 3, &kMaxVolumeIndex},
    {"StopLoopSE", kNovel, 0, &kLoopChannel},
    {"FadeOutLoopSE", kNovel, 0, &kLoopChannel},
    {"FadeOutLoopSE", kNovel, 1, &kFrames},
    {"FadeInLoopSE", kNovel, 0, &kLoopChannel},
    {"FadeInLoopSE", kNovel, 1, &kFrames},
    {"SetWaitFrames", kNovel, 0, &kFrames},
    {"SetInterrupt", kNovel, 0, &kCode},
    {"JumpIfCodeReaded", kNovel, 1, &kCode},
    {"JumpIfCodeNotReaded", kNovel, 1, &kCode},
    {"JumpIfCGShown", kNovel, 1, &kCode},
    {"JumpIfCGNotShown", kNovel, 1, &kCode},
    {"SetMessageNumber", kNovel, 0, &kMessageNumber},
    {"JumpIfMessageReaded", kNovel, 0, &kMessageNumber},
    {"JumpIfMessageReaded", kNovel, 1, &kCode},
    {"JumpIfMessageNotReaded", kNovel, 0, &kMessageNumber},
    {"JumpIfMessageNotReaded", kNovel, 1, &kCode},
    {"AddChoice", kNovel, 4, &kCode},
    {"SetChoiceTimeOut", kNovel, 1, &kCode},
};

}  // namespace

// Compares ASCII letters without regard to case: "jump" equals "Jump", and "Jumps" fails on
// length. The unsigned char cast keeps bytes above 127 from reaching tolower as negative values.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The span covers every row, both machines' rows for 44 and 45 included.
std::span<const Info> All() { return kTable; }

// A linear scan in table order. The first row whose opcode matches and whose machines mask shares
// a bit with machine wins. Null when none does.
const Info* Find(uint16_t opcode, Machine machine) {
    for (const Info& info : kTable) {
        if (info.opcode == opcode && (info.machines & machine)) return &info;
    }
    return nullptr;
}

// Matched case-insensitively through SameName, with the same first-row rule and null for an
// unknown mnemonic.
const Info* FindByName(std::string_view name, Machine machine) {
    for (const Info& info : kTable) {
        if ((info.machines & machine) && SameName(info.name, name)) return &info;
    }
    return nullptr;
}

// Rules are keyed by mnemonic rather than opcode, so the two rows sharing opcode 44 or 45 never
// pick up each other's rules.
const OperandRule* FindOperandRule(const Info& info, Machine machine, size_t operand) {
    for (const RuleRow& row : kRules) {
        if (row.name == info.name && (row.machines & machine) && row.operand == operand) return row.rule;
    }
    return nullptr;
}

// kParamIndex has no row in kRules, so this accessor is the only way to reach it.
const OperandRule& ParamIndexRule() { return kParamIndex; }
const OperandRule& ConfigIndexRule() { return kConfigIndex; }

// Only novel code leaves at these three results. For scene code the answer is always false.
bool ResultLeavesCode(uint32_t result, Machine machine) {
    return machine == kNovel &&
           (result == kResultSceneEnd || result == kResultChoice || result == kResultEndInterrupt);
}

// Every 'V' operand takes two words and every other letter takes one. Example: "TNV" gives 1 + 1 +
// 2 = 4 words, and "" gives 0.
uint32_t OperandWords(std::string_view operands) {
    uint32_t words = 0;
    for (char c : operands) words += (c == 'V') ? 2 : 1;
    return words;
}

}  // namespace VCOpcodes
