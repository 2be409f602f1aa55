// The scenario assembler: parses the source into 32-bit cells (numbers, label and string references),
// lays out the string pool after the code and resolves the references.
#include "tools/vnasm/Assembler.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>

#include "novel/state/ConfigDataManager.h"
#include "win32/codepage.h"

namespace vnasm {
namespace {

struct Cell {
    enum Kind { kNumber, kLabel, kString } kind = kNumber;
    uint32_t value = 0;  // number, or index of the string in the pool
    std::string label;
    std::string where;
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

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
bool IsIdent(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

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

// What a string literal stands for where it is written: a text (S), a file name (P), or a .word string,
// a file name when it reads as one.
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

    void Source(std::string_view source, const std::string& file) {
        file_ = file;
        line_ = 0;
        while (!source.empty()) {
            size_t end = source.find('\n');
            std::string_view line = source.substr(0, end);
            source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
            ++line_;
            where_ = (file_.empty() ? "" : file_ + " ") + "line " + std::to_string(line_);
            Line(line);
        }
    }

    void Include(const std::vector<std::string_view>& ops) {
        if (ops.size() != 1 || ops[0].size() < 2 || ops[0].front() != '"' || ops[0].back() != '"') {
            return Error(".include takes a file name in quotes");
        }
        std::string name(ops[0].substr(1, ops[0].size() - 2));
        if (includeDepth_ >= kMaxIncludeDepth) return Error(".include nested too deeply: " + name);
        std::optional<std::string> text = reader_ ? reader_(name) : std::nullopt;
        if (!text) return Error("cannot read " + name);
        const std::string where = where_, file = file_;
        const int line = line_;
        ++includeDepth_;
        Source(*text, name);
        --includeDepth_;
        where_ = where;
        file_ = file;
        line_ = line;
    }

    void Error(const std::string& message) { ErrorAt(where_, message); }
    void ErrorAt(const std::string& where, const std::string& message) { out_.errors.push_back(where + ": " + message); }
    void Warning(const std::string& message) { out_.warnings.push_back(where_ + ": " + message); }

    uint32_t Here() const { return static_cast<uint32_t>(cells_.size() * 4); }

    void Emit(uint32_t v) { Add({Cell::kNumber, v, {}, where_}); }

    // Every cell goes in here, so that the line table names the source line of each.
    void Add(Cell cell) {
        const std::string& source = file_;
        const uint32_t line = static_cast<uint32_t>(line_);
        if (out_.lines.empty() || out_.lines.back().source != source || out_.lines.back().line != line) {
            out_.lines.push_back({Here(), source, line});
        }
        cells_.push_back(std::move(cell));
    }

    // Splits at commas outside string literals and ends at a comment outside one. A string of an operand
    // whose layout letter is P is taken as written up to its closing quote; in others a backslash
    // escapes the next character.
    static std::vector<std::string_view> SplitOperands(std::string_view s, std::string_view layout,
                                                       bool& unterminated) {
        std::vector<std::string_view> parts;
        size_t start = 0, end = 0;
        bool quoted = false, asWritten = false;
        for (; end < s.size(); ++end) {
            const char c = s[end];
            if (quoted) {
                if (c == '\\' && !asWritten) ++end;
                else if (c == '"') quoted = false;
            } else if (c == '"') {
                quoted = true;
                asWritten = parts.size() < layout.size() && layout[parts.size()] == kPathOperand;
            } else if (c == ',') {
                parts.push_back(Trim(s.substr(start, end - start)));
                start = end + 1;
            } else if (c == ';') {
                break;
            }
        }
        unterminated = quoted;
        std::string_view last = Trim(s.substr(start, std::min(end, s.size()) - start));
        if (!last.empty() || !parts.empty()) parts.push_back(last);
        return parts;
    }

    void Line(std::string_view line) {
        line = Trim(line);
        // Labels.
        while (!line.empty() && IsIdentStart(line[0])) {
            size_t n = 0;
            while (n < line.size() && IsIdent(line[n])) ++n;
            if (n < line.size() && line[n] == ':') {
                std::string name(line.substr(0, n));
                if (!labels_.emplace(name, Here()).second) Error("label '" + name + "' defined twice");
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
        bool unterminated = false;
        std::vector<std::string_view> ops = SplitOperands(line.substr(n), layout, unterminated);
        if (unterminated) return Error("string not terminated");
        if (is(".machine")) return Machine(ops);
        if (is(".include")) return Include(ops);
        if (is(".word")) {
            if (!ops.empty()) Data();
            for (std::string_view op : ops) Word(op, true);
            return;
        }
        if (is(".float")) {
            if (!ops.empty()) Data();
            for (std::string_view op : ops) Float(op);
            return;
        }
        if (is("msg")) return Message(ops);
        if (!info) return Error("unknown instruction '" + std::string(word) + "' for this machine");
        if (ops.size() != info->operands.size()) {
            return Error(std::string(info->name) + " takes " + std::to_string(info->operands.size()) + " operands");
        }
        Emit(info->opcode);
        for (size_t i = 0; i < ops.size(); ++i) Operand(info->operands[i], ops[i]);
        if (info->name == "SetMessageNumber" && cells_.back().kind == Cell::kNumber) {
            NoteMessageNumber(cells_.back().value);
        }
        Flow(*info);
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
            ErrorAt(open_->where, open_->name + " goes on into the data of " + where_ + ": " + kPathEnds);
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

    void Message(const std::vector<std::string_view>& ops) {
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

    void Operand(char kind, std::string_view op) {
        switch (kind) {
            case 'S':
            case 'P':
                if (op.empty() || op[0] != '"') return Error("string expected: " + std::string(op));
                return String(op, kind == 'P' ? StringUse::kPath : StringUse::kText);
            case 'F': return Float(op);
            case 'V': return Variable(op);
            default:
                if (!op.empty() && op[0] == '"') return Error("number or label expected: " + std::string(op));
                return Word(op, false);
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
            return Word(*x, false);
        }
        if (auto x = inner("cfg")) {
            Emit(VCOpcodes::kOperandConfig);
            return Word(*x, false);
        }
        if (auto x = inner("")) {
            Emit(VCOpcodes::kOperandCodeWord);
            return Word(*x, false);
        }
        Emit(VCOpcodes::kOperandImmediate);
        Word(op, false);
    }

    void Float(std::string_view op) {
        std::string text(op);
        char* end = nullptr;
        float f = std::strtof(text.c_str(), &end);
        if (text.empty() || *end) return Error("number expected: " + text);
        Emit(std::bit_cast<uint32_t>(f));
    }

    void Word(std::string_view op, bool allowString) {
        if (op.empty()) return Error("operand missing");
        if (op[0] == '"') {
            if (!allowString) return Error("number or label expected: " + std::string(op));
            return String(op, StringUse::kWord);
        }
        if (IsIdentStart(op[0])) {
            for (char c : op) {
                if (!IsIdent(c)) return Error("bad name: " + std::string(op));
            }
            auto sym = Symbols().find(op);
            if (sym != Symbols().end()) return Emit(sym->second);
            Add({Cell::kLabel, 0, std::string(op), where_});
            return;
        }
        std::string text(op);
        char* end = nullptr;
        errno = 0;
        long long v = std::strtoll(text.c_str(), &end, 0);
        if (*end || errno || v < INT32_MIN || v > UINT32_MAX) return Error("number expected: " + text);
        Emit(static_cast<uint32_t>(v));
    }

    void String(std::string_view op, StringUse use) {
        // op is a whole literal: a quote, the text, a quote.
        if (op.size() < 2 || op.back() != '"') return Error("bad string: " + std::string(op));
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
        if (path && !utf8.empty()) out_.files.push_back({utf8, file_, line_});
        std::string cp932;
        if (!win32::Utf8ToCp932(utf8, cp932)) return Error("text has characters without a CP932 code: " + utf8);
        auto it = pool_.find(cp932);
        uint32_t index = it != pool_.end() ? it->second : static_cast<uint32_t>(strings_.size());
        if (it == pool_.end()) {
            pool_.emplace(cp932, index);
            strings_.push_back(cp932);
        }
        Add({Cell::kString, index, {}, where_});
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
                    where_ = c.where;
                    Error("unknown label or symbol '" + c.label + "'");
                    continue;
                }
                v = it->second;
            }
            for (int b = 0; b < 4; ++b) out_.code[i * 4 + b] = static_cast<uint8_t>(v >> (8 * b));
        }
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
        std::string where;
        std::string name;
    };

    VCOpcodes::Machine machine_;
    const IncludeReader& reader_;
    const Unit unit_;
    std::optional<Open> open_;
    bool leaving_ = false;
    int includeDepth_ = 0;
    std::string where_;  // "line N", or "file line N" inside an included file
    std::string file_;   // the included file's name, empty in the main source
    int line_ = 0;
    uint32_t messageNumber_ = 0;
    std::optional<uint32_t> highestMessage_;
    bool warnedNumbering_ = false;
    std::vector<Cell> cells_;
    std::map<std::string, uint32_t> labels_;
    std::map<std::string, uint32_t> pool_;
    std::vector<std::string> strings_;
    Output out_;
};

}  // namespace

Output Assemble(std::string_view source, VCOpcodes::Machine machine, const IncludeReader& reader, Unit unit) {
    return Assembler(machine, reader, unit).Run(source);
}

}  // namespace vnasm
