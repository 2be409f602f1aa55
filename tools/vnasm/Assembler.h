// The scenario assembler: text source -> code file of 32-bit little-endian words.
//
// One instruction a line: a mnemonic of the opcode table and its operands separated by commas. Mnemonics,
// msg and the directives are compared without regard to case; labels and symbols are not.
//   label:                      a byte offset in the code (may precede an instruction on the line)
//   .machine scene | novel      which machine's opcode set the following lines use (default: novel)
//   .word a, b, ...             raw words: numbers, labels, symbols or "strings" (their pooled offset)
//   .float 1.5, ...             raw IEEE singles
//   .include "file"             the lines of another source (labels are shared)
//   msg "name", "voice key", "voice file", "text"   (novel) a numbered message that is revealed,
//                               then waits for a click: 102 n, 99 ..., 103, 1 3, 0, 1 1, 0; n counts
//                               the msg lines from 0
//   ; comment                   to the end of the line
// Operands: I/T/N a number, label or symbol; F a number; S a "string" (UTF-8 in the source, stored as
// CP932 in a pool after the code, 4-aligned and shared); P a "string" naming a file; V a number, label
// or symbol (immediate), [x] (the code word at offset x), param[x] (game parameter x) or cfg[x]
// (configuration value x).
// A string that names a file (a P operand, .include, the file of a scene record ".word SCENE_NOVEL,
// "file"", and a .word string that reads as a path: a backslash, no spaces, a short extension) is taken
// as written up to the closing quote: a backslash is a folder separator, so "image\new.png" stays
// image\new.png. Other strings take the escapes \n, \" and \\; any other backslash stands for itself.
// A UTF-8 byte-order mark at the start of a source is passed over. A source that is not UTF-8 is one
// error, at the line of its first byte that is not, and stops the assembly (one in Shift-JIS is said to be).
// A code file has no header, so the game cannot tell its code from its data: the code must never run on
// into the data. An instruction that the code may go on after (see VCOpcodes' Flow) cannot be the last
// one, nor stand right before .word or .float data. A Yield after ExitGame, ReturnGameStart or a
// SetResult whose result leaves the code (VCOpcodes::ResultLeavesCode), with no label between, ends a
// path. The machine starts a code file at its first word, so a file must begin with an instruction.
// Constant operands keep to their rules (VCOpcodes::FindOperandRule): a jump, a call or any other
// position where execution goes on cannot be a label of data, and a channel, index, frame count or
// result code must lie in its range. A number must fit 32 bits and a float be finite. The count of a
// table (T N) whose label marks .word or .float data must match it: the entries up to the next label,
// or (one table under two names) on to the end of the data. Outside quotes and comments the source is
// ASCII: a full-width character of a Japanese keyboard typed for an ASCII one (a comma, a space, a
// digit) is named with its column.
// Warnings (the code is still made): an S string that reads as a path yet holds \n (a file name turned
// into another), a file name with a doubled backslash (the escape of texts, which in a file name names
// a file with two backslashes), and a msg whose number an earlier message of the source already had (the
// two would share one read mark).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "novel/vm/CodeLines.h"
#include "novel/vm/VCOpcodes.h"

namespace vnasm {

// A file the code names, as written (UTF-8), and where: the source ("" for the main source, else the
// name .include gave) and the line.
struct NamedFile {
    std::string name;
    std::string source;
    int line = 0;
    bool operator==(const NamedFile&) const = default;
};

// Where in the sources: the source ("" for the main source, else the name .include gave), the line (0:
// the whole file) and the column in characters from 1 (0: the whole line).
struct Place {
    std::string source;
    int line = 0;
    int column = 0;
    bool operator==(const Place&) const = default;
};

struct Message {
    Place place;
    std::string text;
};

struct Output {
    std::vector<uint8_t> code;
    std::vector<Message> errors;
    std::vector<Message> warnings;
    // The files the code names: every non-empty P operand, the file of each scene record, and .word
    // strings that read as paths; in source order, each use.
    std::vector<NamedFile> files;
    // Where each stretch of the code came from (source "" for the main source), and the size of the code
    // before its strings: the code file's line table.
    std::vector<CCodeLines::Entry> lines;
    uint32_t codeSize = 0;
    bool Ok() const { return errors.empty(); }
};

// The text of an included file, or nothing when it cannot be read.
using IncludeReader = std::function<std::optional<std::string>(const std::string& name)>;

// What is assembled: a whole code file, or a fragment that a test runs in pieces, which may end anywhere
// and run into its data.
enum class Unit { kCodeFile, kFragment };

Output Assemble(std::string_view source, VCOpcodes::Machine machine = VCOpcodes::kNovel,
                const IncludeReader& reader = nullptr, Unit unit = Unit::kCodeFile);

// The path of a source, the main source being at mainPath: an included file is beside the main source.
std::string SourcePath(const std::string& mainPath, const std::string& source);

// A message in the tools' one form ("path:line:column: severity: text"), the main source being at mainPath.
std::string Describe(const Message& message, const std::string& mainPath, std::string_view severity);

}  // namespace vnasm
