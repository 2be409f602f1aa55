// The scenario assembler: parses the source into 32-bit cells (numbers, label and string references),
// lays out the string pool after the code and resolves the references.
#include "tools/vnasm/Assembler.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "novel/state/ConfigDataManager.h"
#include "tools/Diagnostic.h"
#include "tools/GameText.h"
#include "win32/codepage.h"

namespace vnasm {
namespace {

struct Cell {
    enum Kind { kNumber, kLabel, kString } kind = kNumber;
    uint32_t value = 0;  // number, or index of the string in the pool
    std::string label;
    Place where;
    bool data = false;          // made by .word or .float
    bool codePosition = false;  // a label where execution goes on: it must not mark data
};

const std::map<std::string, uint32_t, std::less<>>& Symbols() {
    static const std::map<std::string, uint32_t, std::less<>> symbols = {
        {"RESULT_NONE", VCOpcodes::kResultNone},
        {"RESULT_CLICK_WAIT", VCOpcodes::kResultClickWait},
        {"RESULT_TIMED_WAIT", VCOpcodes::kResultTimedWait},
        {"RESULT_REVEAL_MESSAGE", VCOpcodes::kResultRevealMessage},
        {"RESULT_CHOICE", VCOpcodes::kResultChoice},
        {"RESULT_SCENE_END", VCOpcodes::kResultSceneEnd},
        {"RESULT_LOAD", VCOpcodes::kResultLoad},
        {"RESULT_END_INTERRUPT", VCOpcodes::kResultEndInterrupt},
        {"RESULT_OPEN_DIALOG", VCOpcodes::kResultOpenDialog},
        {"RESULT_WAIT_DIRECTIONS", VCOpcodes::kResultWaitDirections},
        {"RESULT_PLAY_MOVIE", VCOpcodes::kResultPlayMovie},
        {"RESULT_START_SCENE", VCOpcodes::kResultStartScene},
        {"SCENE_NOVEL", VCOpcodes::kSceneNovel},
        {"SCENE_MOVIE", VCOpcodes::kSceneMovie},
        {"CFG_MASTER_VOLUME", CFG_MASTER_VOLUME},
        {"CFG_VOLUME_BGM", CFG_VOLUME_BGM},
        {"CFG_VOLUME_SE", CFG_VOLUME_SE},
        {"CFG_VOLUME_VOICE", CFG_VOLUME_VOICE},
        {"CFG_CHAR_DRAW_INTERVAL", CFG_CHAR_DRAW_INTERVAL},
        {"CFG_AUTOMODE_WAIT_FRAME", CFG_AUTOMODE_WAIT_FRAME},
        {"CFG_ENABLE_FAST_SKIP", CFG_ENABLE_FAST_SKIP},
        {"CFG_STOP_VOICE", CFG_STOP_VOICE},
        {"USER_CFG_INDEX", USER_CFG_INDEX},
        {"MAX_VOL_INDEX_MASTER", MAX_VOL_INDEX_MASTER},
        {"MAX_VOL_INDEX_BGM", MAX_VOL_INDEX_BGM},
        {"MAX_VOL_INDEX_SE", MAX_VOL_INDEX_SE},
        {"MAX_VOL_INDEX_VOICE", MAX_VOL_INDEX_VOICE},
        {"USER_MAX_VOLUME", USER_MAX_VOLUME},
    };
    return symbols;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// A text that reads as a file name: no spaces or quotes, a backslash between folders, and an extension.
bool LooksLikePath(std::string_view s) {
    for (char c : s)
        if (std::isspace(static_cast<unsigned char>(c)) || c == '"') return false;
    const size_t dot = s.rfind('.');
    if (s.find('\\') == std::string_view::npos || dot == std::string_view::npos || dot + 1 == s.size()) return false;
    if (s.size() - dot - 1 > 4) return false;
    for (char c : s.substr(dot + 1))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// The kind word of a scene record: the string after it in a .word line names the scene's file.
bool IsSceneKind(std::string_view op) { return op == "SCENE_NOVEL" || op == "SCENE_MOVIE"; }

using tools::Characters;
using tools::kByteOrderMark;
using win32::Utf8Length;

// The ASCII character that a full-width one of the Japanese keyboard stands in for (U+FF01 to U+FF5E are
// the full-width forms of '!' to '~'; the ideographic space and comma are typed for ' ' and ','), or 0
// when c (one UTF-8 character) is none of them.
char AsciiFor(std::string_view c) {
    if (c.size() != 3) return 0;
    const char32_t code = win32::DecodeUtf8(c);
    if (code == 0x3000) return ' ';
    if (code == 0x3001) return ',';
    if (code >= 0xFF01 && code <= 0xFF5E) return static_cast<char>(code - 0xFF01 + '!');
    return 0;
}

// What a full-width character is, by the ASCII one it stands in for.
std::string FullWidthName(char ascii) {
    switch (ascii) {
        case ' ': return "space";
        case ',': return "comma";
        case ';': return "semicolon";
        case ':': return "colon";
        case '"': return "quote";
        default:
            return std::isdigit(static_cast<unsigned char>(ascii))   ? "digit"
                   : std::isalpha(static_cast<unsigned char>(ascii)) ? "letter"
                                                                     : "character";
    }
}

// The full-width characters of s that stand in for ASCII ones (AsciiFor), each a view into s.
void FindFullWidth(std::string_view s, std::vector<std::string_view>& found) {
    for (size_t i = 0; i < s.size();) {
        const size_t n = std::max<size_t>(1, Utf8Length(s.substr(i)));
        if (AsciiFor(s.substr(i, n))) found.push_back(s.substr(i, n));
        i += n;
    }
}

// The length in bytes of the name (a label or a symbol) at the start of s, 0 when none starts there: ASCII
// letters, digits, '_' and '.', not starting with a digit, and any other character (a Japanese label) but
// the full-width ones that stand in for ASCII (AsciiFor), which are named as typing mistakes instead.
size_t NameLength(std::string_view s) {
    size_t n = 0;
    while (n < s.size()) {
        const auto c = static_cast<unsigned char>(s[n]);
        if (c < 0x80) {
            if (!(std::isalnum(c) || c == '_' || c == '.') || (n == 0 && std::isdigit(c))) break;
            ++n;
            continue;
        }
        const size_t length = Utf8Length(s.substr(n));
        if (length == 0 || AsciiFor(s.substr(n, length))) break;
        n += length;
    }
    return n;
}

// What a string literal stands for where it is written: a text (S), a file name (P, and the file of a
// scene record), or a .word string, a file name when it reads as one.
enum class StringUse { kText, kPath, kWord };

// The operand layout letter whose strings name files and are taken as written.
constexpr char kPathOperand = 'P';

// How a path of the code may end, for the errors about code that runs on into data.
constexpr const char* kPathEnds =
    "end every path with a jump, a return, EndSubCode, or a scene end (SetResult RESULT_SCENE_END, "
    "ReturnGameStart or ExitGame, then Yield)";

class Assembler {
public:
    Assembler(VCOpcodes::Machine machine, const IncludeReader& reader, Unit unit)
        : machine_(machine), reader_(reader), unit_(unit) {}

    Output Run(std::string_view source) {
        Source(source, "");
        return Finish();
    }

private:
    static constexpr int kMaxIncludeDepth = 8;

    // The place of a piece of the line being read (a view into it), to the column.
    Place At(std::string_view piece) const {
        Place place = where_;
        if (piece.data() >= line_.data() && piece.data() <= line_.data() + line_.size()) {
            place.column = 1 + Characters(line_.substr(0, piece.data() - line_.data()));
        }
        return place;
    }

    void Source(std::string_view source, const std::string& file) {
        if (source.starts_with(kByteOrderMark)) source.remove_prefix(kByteOrderMark.size());
        // A source that is not UTF-8 is one fault, said once: its lines are not read, nor is anything after
        // it, whose labels and errors would only echo it.
        int line = 0;
        if (const std::string fault = tools::SourceEncodingFault(source, line); !fault.empty()) {
            ErrorAt(Place{file, line}, fault);
            unreadable_ = true;
        }
        where_ = Place{file, 0};
        while (!source.empty() && !unreadable_) {
            size_t end = source.find('\n');
            line_ = source.substr(0, end);
            source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
            ++where_.line;
            Line(line_);
        }
    }

    void Include(const std::vector<std::string_view>& ops) {
        if (ops.size() != 1 || ops[0].size() < 2 || ops[0].front() != '"' || ops[0].back() != '"') {
            return Error(".include takes a file name in quotes");
        }
        std::string name(ops[0].substr(1, ops[0].size() - 2));
        if (includeDepth_ >= kMaxIncludeDepth) return Error(".include nested too deeply: " + name);
        // The line table names each source by the name written here.
        if (name.size() > CCodeLines::kMaxSource) {
            return ErrorAt(At(ops[0]), "an included file's name is at most " + std::to_string(CCodeLines::kMaxSource) +
                                           " bytes long, as the line table holds it");
        }
        std::optional<std::string> text = reader_ ? reader_(name) : std::nullopt;
        if (!text) return ErrorAt(At(ops[0]), "cannot read the included file " + name);
        const Place where = where_;
        const std::string_view line = line_;
        ++includeDepth_;
        Source(*text, name);
        --includeDepth_;
        where_ = where;
        line_ = line;
    }

    void Error(const std::string& message) { ErrorAt(where_, message); }
    void ErrorAt(const Place& where, const std::string& message) { out_.errors.push_back({where, message}); }
    void Warning(const std::string& message) { out_.warnings.push_back({where_, message}); }

    // "line N" of a place, to be read at another: "window.vns line N" when the two sources differ.
    static std::string LineName(const Place& place, const Place& from) {
        return (place.source == from.source ? "" : place.source + " ") + "line " + std::to_string(place.line);
    }

    uint32_t Here() const { return static_cast<uint32_t>(cells_.size() * 4); }

    void Emit(uint32_t v) { Add({Cell::kNumber, v, {}, where_}); }

    // Every cell goes in here, so that the line table names the source line of each.
    void Add(Cell cell) {
        const std::string& source = where_.source;
        const uint32_t line = static_cast<uint32_t>(where_.line);
        cell.data = data_;
        if (out_.lines.empty() || out_.lines.back().source != source || out_.lines.back().line != line) {
            out_.lines.push_back({Here(), source, line});
        }
        cells_.push_back(std::move(cell));
    }

    // The operands of a line, split at commas outside string literals; whether a literal is left open, and
    // the full-width characters outside literals that stand in for ASCII ones.
    struct Operands {
        std::vector<std::string_view> parts;
        bool unterminated = false;
        std::vector<std::string_view> fullWidth;
    };

    // Splits at commas outside string literals and ends at a comment outside one. A string of an operand
    // whose layout letter is P is taken as written up to its closing quote; in others a backslash
    // escapes the next character.
    static Operands SplitOperands(std::string_view s, std::string_view layout) {
        Operands out;
        std::vector<std::string_view>& parts = out.parts;
        size_t start = 0, end = 0, unquoted = 0;
        bool quoted = false, asWritten = false;
        for (; end < s.size(); ++end) {
            const char c = s[end];
            if (quoted) {
                if (c == '\\' && !asWritten) {
                    ++end;
                } else if (c == '"') {
                    quoted = false;
                    unquoted = end + 1;
                }
            } else if (c == '"') {
                FindFullWidth(s.substr(unquoted, end - unquoted), out.fullWidth);
                quoted = true;
                asWritten = parts.size() < layout.size() && layout[parts.size()] == kPathOperand;
            } else if (c == ',') {
                parts.push_back(Trim(s.substr(start, end - start)));
                start = end + 1;
            } else if (c == ';') {
                break;
            }
        }
        out.unterminated = quoted;
        if (!quoted) FindFullWidth(s.substr(unquoted, std::min(end, s.size()) - unquoted), out.fullWidth);
        std::string_view last = Trim(s.substr(start, std::min(end, s.size()) - start));
        if (!last.empty() || !parts.empty()) parts.push_back(last);
        return out;
    }

    // Names each full-width character typed where the assembler reads ASCII, with its column and the
    // character to write; the error stands at the first.
    void FullWidthError(const std::vector<std::string_view>& found) {
        std::string list;
        for (std::string_view c : found) {
            const char ascii = AsciiFor(c);
            list += (list.empty() ? "" : ", ") + FullWidthName(ascii) + " '" + std::string(c) + "' at column " +
                    std::to_string(At(c).column) + " (write '" + std::string(1, ascii) + "')";
        }
        ErrorAt(At(found.front()), "full-width " + list + ": outside quotes the assembler reads ASCII only");
    }

    void Line(std::string_view line) {
        line = Trim(line);
        // Labels.
        while (const size_t n = NameLength(line)) {
            if (n < line.size() && line[n] == ':') {
                std::string name(line.substr(0, n));
                if (!labels_.emplace(name, Here()).second) ErrorAt(At(line), "label '" + name + "' defined twice");
                leaving_ = false;  // a path that never set the scene end may join here
                line = Trim(line.substr(n + 1));
            } else {
                break;
            }
        }
        if (line.empty() || line[0] == ';') return;
        size_t n = 0;
        while (n < line.size() && !std::isspace(static_cast<unsigned char>(line[n])) && line[n] != ';') ++n;
        std::string_view word = line.substr(0, n);
        // Mnemonics, msg and the directives alike are compared without regard to case.
        const auto is = [word](std::string_view name) { return VCOpcodes::SameName(word, name); };
        const VCOpcodes::Info* info = VCOpcodes::FindByName(word, machine_);
        // Which operands name files: those of the instruction, of Message for msg, .include's one.
        std::string_view layout = info ? info->operands : "";
        if (is("msg")) layout = MessageLayout();
        if (is(".include")) layout = std::string_view(&kPathOperand, 1);
        Operands operands = SplitOperands(line.substr(n), layout);
        // The mnemonic's own characters first: a full-width space after it joins the operands to it.
        std::vector<std::string_view> fullWidth;
        FindFullWidth(word.substr(0, word.find('"')), fullWidth);
        fullWidth.insert(fullWidth.end(), operands.fullWidth.begin(), operands.fullWidth.end());
        if (!fullWidth.empty()) return FullWidthError(fullWidth);
        if (operands.unterminated) return Error("string not terminated");
        const std::vector<std::string_view>& ops = operands.parts;
        if (is(".machine")) return Machine(ops);
        if (is(".include")) return Include(ops);
        if (is(".word") || is(".float")) {
            if (!ops.empty()) Data();
            data_ = true;
            for (size_t i = 0; i < ops.size(); ++i) {
                // A scene record: its kind, then its file's name.
                const bool recordFile = i > 0 && IsSceneKind(ops[i - 1]) && ops[i].starts_with('"');
                if (is(".float")) Float(ops[i]);
                else if (recordFile) String(ops[i], StringUse::kPath);
                else Word(ops[i], true);
            }
            data_ = false;
            return;
        }
        if (is("msg")) return MessageLine(ops);
        if (!info) return ErrorAt(At(word), "unknown instruction '" + std::string(word) + "' for this machine");
        if (ops.size() != info->operands.size()) {
            return ErrorAt(At(word), std::string(info->name) + " takes " + std::to_string(info->operands.size()) +
                                         " operands");
        }
        const size_t first = cells_.size();
        const size_t errors = out_.errors.size();
        Emit(info->opcode);
        for (size_t i = 0; i < ops.size(); ++i) {
            Operand(info->operands[i], ops[i], VCOpcodes::FindOperandRule(*info, machine_, i));
        }
        if (out_.errors.size() == errors) NoteTable(*info, first, ops);
        if (info->name == "SetMessageNumber" && cells_.back().kind == Cell::kNumber) {
            NoteMessageNumber(cells_.back().value);
        }
        Flow(*info);
    }

    // A table read with a constant count: the cell of its label (the count's cell follows), the count's
    // place and the instruction's name.
    struct TableUse {
        size_t table;
        Place where;
        std::string name;
    };

    // Notes a table (T) named by a label and read with a constant count (the N after it), for CheckTable
    // once every label is known. first: the cell of the instruction's opcode.
    void NoteTable(const VCOpcodes::Info& info, size_t first, const std::vector<std::string_view>& ops) {
        const size_t t = info.operands.find("TN");
        if (t == std::string_view::npos) return;
        const size_t table = first + 1 + VCOpcodes::OperandWords(info.operands.substr(0, t));
        if (cells_[table].kind == Cell::kLabel && cells_[table + 1].kind == Cell::kNumber) {
            tables_.push_back({table, At(ops[t + 1]), std::string(info.name)});
        }
    }

    // The count of a table read by SwitchJump, SwitchCall or PushTableValue, where the table's label marks
    // .word or .float data: its entries run to the next label or to the end of the data. A smaller count
    // leaves entries that no index reaches (an index past the count takes entry 0); a count past the data
    // reads what follows it as entries. A count that runs on past a label to the end of the data (one
    // table under two names) is the author's to choose.
    void CheckTable(const TableUse& use) {
        const auto label = labels_.find(cells_[use.table].label);
        if (label == labels_.end()) return;  // reported as unknown
        const size_t first = label->second / 4;
        size_t data = first;
        while (data < cells_.size() && cells_[data].data) ++data;
        if (data == first) return;  // code, or past it: no table to see
        size_t entries = data;
        for (const auto& [name, offset] : labels_) {
            if (offset / 4 > first && offset / 4 < entries) entries = offset / 4;
        }
        entries -= first;
        data -= first;
        const uint32_t count = cells_[use.table + 1].value;
        if (count >= entries && count <= data) return;
        const size_t has = count < entries ? entries : data;
        std::string text = use.name + "'s count is " + std::to_string(count) + ", but its table '" + label->first +
                           "' (" + LineName(cells_[first].where, use.where) + ") has " + std::to_string(has) +
                           (has == 1 ? " entry" : " entries") + ": ";
        if (count < entries) {
            const std::string unused = entries - count == 1 ? "entry " + std::to_string(count)
                                                            : "entries " + std::to_string(count) + " to " +
                                                                  std::to_string(entries - 1);
            text += "an index of " + std::to_string(count) + " or more takes entry 0, and " + unused +
                    (entries - count == 1 ? " is" : " are") + " never used";
        } else {
            text += "an index of " + std::to_string(data) + " or more would read what follows the table as an entry";
        }
        ErrorAt(use.where, text);
    }

    // Notes where the code goes after the instruction just made: on to what follows it (open_), or not;
    // and whether a Yield from here leaves the code for good (leaving_).
    void Flow(const VCOpcodes::Info& info) {
        const bool yield = info.name == "Yield";
        const bool onward = info.flow != VCOpcodes::kNeverFallsThrough && !(yield && leaving_);
        if (info.flow == VCOpcodes::kLeavesAtYield) {
            leaving_ = true;
        } else if (info.name == "SetResult") {
            leaving_ = cells_.back().kind == Cell::kNumber && VCOpcodes::ResultLeavesCode(cells_.back().value, machine_);
        } else if (yield || !onward) {
            leaving_ = false;
        }
        open_.reset();
        if (onward) open_ = Open{where_, std::string(info.name)};
    }

    // Data (.word, .float) begins here: the instruction before it must not run on into it.
    void Data() {
        if (open_ && unit_ == Unit::kCodeFile) {
            ErrorAt(open_->where, open_->name + " goes on into the data of " + LineName(where_, open_->where) + ": " +
                                      kPathEnds);
        }
        open_.reset();
        leaving_ = false;
    }

    // Remembers the highest message number given so far, the read marks already taken.
    void NoteMessageNumber(uint32_t n) {
        if (!highestMessage_ || n > *highestMessage_) highestMessage_ = n;
    }

    static std::string_view MessageLayout() { return VCOpcodes::FindByName("Message", VCOpcodes::kNovel)->operands; }

    void Machine(const std::vector<std::string_view>& ops) {
        if (ops.size() == 1 && VCOpcodes::SameName(ops[0], "scene")) machine_ = VCOpcodes::kScene;
        else if (ops.size() == 1 && VCOpcodes::SameName(ops[0], "novel")) machine_ = VCOpcodes::kNovel;
        else Error(".machine takes scene or novel");
    }

    void MessageLine(const std::vector<std::string_view>& ops) {
        if (machine_ != VCOpcodes::kNovel) return Error("msg is a novel instruction");
        if (ops.size() != 4) return Error("msg takes name, voice key, voice file and text");
        // It ends in a click wait, after which the code goes on.
        open_ = Open{where_, "msg"};
        leaving_ = false;
        const uint32_t number = messageNumber_++;
        if (highestMessage_ && number <= *highestMessage_ && !warnedNumbering_) {
            warnedNumbering_ = true;
            Warning("msg numbers this line " + std::to_string(number) + " though message " +
                    std::to_string(*highestMessage_) +
                    " came before: the lines share read marks, and skipping passes the new ones as read "
                    "(number every line with msg, or every line with SetMessageNumber)");
        }
        NoteMessageNumber(number);
        Emit(102);
        Emit(number);
        Emit(99);
        // The operands are those of Message: texts, and the voice's file name.
        const std::string_view layout = MessageLayout();
        for (size_t i = 0; i < ops.size(); ++i) Operand(layout[i], ops[i]);
        for (uint32_t w : {103u, 1u, uint32_t(VCOpcodes::kResultRevealMessage), 0u, 1u,
                           uint32_t(VCOpcodes::kResultClickWait), 0u}) {
            Emit(w);
        }
    }

    void Operand(char kind, std::string_view op, const VCOpcodes::OperandRule* rule = nullptr) {
        switch (kind) {
            case 'S':
            case 'P':
                if (op.empty() || op[0] != '"') return ErrorAt(At(op), "string expected: " + std::string(op));
                return String(op, kind == 'P' ? StringUse::kPath : StringUse::kText);
            case 'F': return Float(op);
            case 'V': return Variable(op);
            default:
                if (!op.empty() && op[0] == '"') return ErrorAt(At(op), "number or label expected: " + std::string(op));
                return RuledWord(op, rule);
        }
    }

    // A number, label or symbol held to its operand's rule: a label where execution goes on is noted, to
    // be checked once every label is known; a number or symbol must lie in its range.
    void RuledWord(std::string_view op, const VCOpcodes::OperandRule* rule) {
        const size_t cells = cells_.size();
        const std::optional<int64_t> value = Word(op, false);
        if (!rule) return;
        if (rule->kind == VCOpcodes::OperandRule::kCodePosition) {
            if (cells_.size() > cells && cells_.back().kind == Cell::kLabel) cells_.back().codePosition = true;
        } else if (value && (*value < rule->min || *value > rule->max)) {
            ErrorAt(At(op), std::string(op) + " is outside the range of " + std::string(rule->what) + ", " +
                                std::to_string(rule->min) + " to " + std::to_string(rule->max));
        }
    }

    void Variable(std::string_view op) {
        auto inner = [&](std::string_view prefix) -> std::optional<std::string_view> {
            if (op.size() > prefix.size() + 1 && op.substr(0, prefix.size()) == prefix && op[prefix.size()] == '[' &&
                op.back() == ']') {
                return Trim(op.substr(prefix.size() + 1, op.size() - prefix.size() - 2));
            }
            return std::nullopt;
        };
        if (auto x = inner("param")) {
            Emit(VCOpcodes::kOperandParam);
            return RuledWord(*x, &VCOpcodes::ParamIndexRule());
        }
        if (auto x = inner("cfg")) {
            Emit(VCOpcodes::kOperandConfig);
            return RuledWord(*x, &VCOpcodes::ConfigIndexRule());
        }
        if (auto x = inner("")) {
            Emit(VCOpcodes::kOperandCodeWord);
            Word(*x, false);
            return;
        }
        Emit(VCOpcodes::kOperandImmediate);
        Word(op, false);
    }

    void Float(std::string_view op) {
        std::string text(op);
        char* end = nullptr;
        float f = std::strtof(text.c_str(), &end);
        if (text.empty() || *end) return ErrorAt(At(op), "number expected: " + text);
        // Past the largest single the number reads as an infinity, which no position, scale or colour takes.
        if (!std::isfinite(f)) {
            char range[64];
            std::snprintf(range, sizeof range, "%g to %g", -FLT_MAX, FLT_MAX);
            return ErrorAt(At(op), text + " is outside the range of a float, " + range);
        }
        Emit(std::bit_cast<uint32_t>(f));
    }

    // Makes one word; returns its value when it is a number or a symbol.
    std::optional<int64_t> Word(std::string_view op, bool allowString) {
        if (op.empty()) {
            ErrorAt(At(op), "operand missing");
            return std::nullopt;
        }
        if (op[0] == '"') {
            if (allowString) String(op, StringUse::kWord);
            else ErrorAt(At(op), "number or label expected: " + std::string(op));
            return std::nullopt;
        }
        if (NameLength(op) > 0) {
            if (NameLength(op) != op.size()) {
                ErrorAt(At(op), "bad name: " + std::string(op));
                return std::nullopt;
            }
            auto sym = Symbols().find(op);
            if (sym != Symbols().end()) {
                Emit(sym->second);
                return sym->second;
            }
            Add({Cell::kLabel, 0, std::string(op), At(op)});
            return std::nullopt;
        }
        std::string text(op);
        char* end = nullptr;
        errno = 0;
        long long v = std::strtoll(text.c_str(), &end, 0);
        if (*end || end == text.c_str()) {
            ErrorAt(At(op), "number expected: " + text);
            return std::nullopt;
        }
        // A word holds a signed or an unsigned 32-bit number.
        if (errno == ERANGE || v < INT32_MIN || v > UINT32_MAX) {
            ErrorAt(At(op), text + " does not fit 32 bits: a number is " + std::to_string(INT32_MIN) + " to " +
                                std::to_string(UINT32_MAX));
            return std::nullopt;
        }
        Emit(static_cast<uint32_t>(v));
        return v;
    }

    void String(std::string_view op, StringUse use) {
        // op is a whole literal: a quote, the text, a quote.
        if (op.size() < 2 || op.back() != '"') return ErrorAt(At(op), "bad string: " + std::string(op));
        const std::string_view written = op.substr(1, op.size() - 2);
        const bool path = use == StringUse::kPath || (use == StringUse::kWord && LooksLikePath(written));
        std::string utf8 = path ? std::string(written) : Unescape(written);
        // A text that names a file, where \n still escapes: "save\next.sav" would name another file.
        if (!path && LooksLikePath(written) && utf8.find('\n') != std::string::npos) {
            Warning("text " + std::string(op) +
                    " reads as a file name but holds a line break (\\n): only file-name operands take a "
                    "backslash as written; write \\\\ for a backslash here");
        }
        // The escape of texts, written in a file name: a file whose name has two backslashes there.
        if (path && written.find("\\\\") != std::string_view::npos) {
            Warning("file name " + std::string(op) +
                    " holds a doubled backslash, which names a file with two backslashes there: file names "
                    "are taken as written, so write one backslash between folders");
        }
        if (path && !utf8.empty()) out_.files.push_back({utf8, where_.source, where_.line});
        std::string cp932;
        if (!win32::Utf8ToCp932(utf8, cp932)) return NoCp932(written);
        auto it = pool_.find(cp932);
        uint32_t index = it != pool_.end() ? it->second : static_cast<uint32_t>(strings_.size());
        if (it == pool_.end()) {
            pool_.emplace(cp932, index);
            strings_.push_back(cp932);
        }
        Add({Cell::kString, index, {}, where_});
    }

    // Names each character of a literal's text that has no CP932 code (the game's text cannot hold it)
    // with its column; the error stands at the first.
    void NoCp932(std::string_view written) {
        std::string ignored;
        const std::vector<tools::Uncodable> pieces = tools::ToCp932(written, ignored);
        if (pieces.empty()) return Error("text has characters without a CP932 code: " + std::string(written));
        const auto column = [&](size_t offset) { return At(written.substr(offset)).column; };
        ErrorAt(At(written.substr(pieces[0].offset)),
                "text has characters without a CP932 code: " + tools::Describe(pieces, column));
    }

    // The text of a string literal with \n, \" and \\ turned into what they stand for; any other backslash
    // is kept.
    static std::string Unescape(std::string_view written) {
        std::string text;
        for (size_t i = 0; i < written.size(); ++i) {
            char c = written[i];
            if (c == '\\' && i + 1 < written.size() &&
                (written[i + 1] == 'n' || written[i + 1] == '"' || written[i + 1] == '\\')) {
                const char e = written[++i];
                c = e == 'n' ? '\n' : e;
            }
            text.push_back(c);
        }
        return text;
    }

    Output Finish() {
        if (unreadable_) {
            out_.lines.clear();
            return std::move(out_);
        }
        // After other errors a file may lack code only because its lines were refused.
        if (unit_ == Unit::kCodeFile && cells_.empty() && out_.Ok()) {
            ErrorAt(Place{}, "the file has no instructions, only comments and labels: write its code, and " +
                                 std::string(kPathEnds));
        } else if (unit_ == Unit::kCodeFile && !cells_.empty() && cells_.front().data) {
            ErrorAt(cells_.front().where,
                    "the file starts with data, which the game would run as its first instruction: put the code "
                    "before its .word and .float lines");
        }
        if (open_ && unit_ == Unit::kCodeFile) {
            ErrorAt(open_->where, open_->name + " is the last instruction and goes on into the file's strings: " +
                                      kPathEnds);
        }
        out_.codeSize = Here();
        std::vector<uint32_t> offsets;
        uint32_t at = Here();
        for (const std::string& s : strings_) {
            offsets.push_back(at);
            at += static_cast<uint32_t>((s.size() + 1 + 3) & ~size_t(3));
        }
        out_.code.assign(at, 0);
        for (size_t i = 0; i < cells_.size(); ++i) {
            const Cell& c = cells_[i];
            uint32_t v = c.value;
            if (c.kind == Cell::kString) v = offsets[c.value];
            if (c.kind == Cell::kLabel) {
                auto it = labels_.find(c.label);
                if (it == labels_.end()) {
                    ErrorAt(c.where, "unknown label or symbol '" + c.label + "'");
                    continue;
                }
                v = it->second;
                const size_t target = v / 4;
                if (c.codePosition && target < cells_.size() && cells_[target].data) {
                    ErrorAt(c.where, "'" + c.label + "' marks data (" + LineName(cells_[target].where, c.where) +
                                         "), not code: going on there would run the data as instructions");
                }
            }
            for (int b = 0; b < 4; ++b) out_.code[i * 4 + b] = static_cast<uint8_t>(v >> (8 * b));
        }
        for (const TableUse& use : tables_) CheckTable(use);
        for (size_t i = 0; i < strings_.size(); ++i) {
            std::copy(strings_[i].begin(), strings_[i].end(), out_.code.begin() + offsets[i]);
        }
        if (!out_.Ok()) {
            out_.code.clear();
            out_.lines.clear();
        }
        return std::move(out_);
    }

    // The last instruction made, when the code may go on after it: its place and name.
    struct Open {
        Place where;
        std::string name;
    };

    VCOpcodes::Machine machine_;
    const IncludeReader& reader_;
    const Unit unit_;
    std::optional<Open> open_;
    bool leaving_ = false;
    int includeDepth_ = 0;
    bool unreadable_ = false;  // a source was not UTF-8: nothing more is read
    Place where_;            // the line being read
    std::string_view line_;  // its text
    bool data_ = false;      // the line is .word or .float data
    uint32_t messageNumber_ = 0;
    std::optional<uint32_t> highestMessage_;
    bool warnedNumbering_ = false;
    std::vector<Cell> cells_;
    std::vector<TableUse> tables_;
    std::map<std::string, uint32_t> labels_;
    std::map<std::string, uint32_t> pool_;
    std::vector<std::string> strings_;
    Output out_;
};

}  // namespace

Output Assemble(std::string_view source, VCOpcodes::Machine machine, const IncludeReader& reader, Unit unit) {
    return Assembler(machine, reader, unit).Run(source);
}

std::string SourcePath(const std::string& mainPath, const std::string& source) {
    return source.empty() ? mainPath : (std::filesystem::path(mainPath).parent_path() / source).string();
}

std::string Describe(const Message& message, const std::string& mainPath, std::string_view severity) {
    const Place& at = message.place;
    return tools::Diagnostic(SourcePath(mainPath, at.source), at.line, at.column, severity, message.text);
}

}  // namespace vnasm
