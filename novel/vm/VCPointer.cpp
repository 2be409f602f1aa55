// Code cursor operations that do more than one read: bounds-checked pointers, tables, calls, nesting
// and the saved cursor record.
#include "novel/vm/VCPointer.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "novel/vm/SaveIO.h"
#include "novel/vm/SavedCodeFiles.h"

// Bounds are tested in 64 bits so that a position near 2^32 can never wrap into the file.

float CVCPointer::ReadFloat() { return std::bit_cast<float>(ReadInt()); }

// Reads through the innermost cursor, so a nested code file takes every read while it is open.
// Returns the word at the position and moves on one word, or null with the position unchanged when
// fewer than four bytes remain: with a size of 16, position 12 gives the last word and position 16
// gives null.
const uint32_t* CVCPointer::ReadPointer() {
    CVCPointer& c = Innermost();
    if (uint64_t(c.position_) + 4 > c.Size()) return nullptr;
    const uint32_t* p = c.words_ + (c.position_ >> 2);
    c.position_ += 4;
    return p;
}

// An index outside the table's count falls back to entry 0, so base 8, index 3 and count 3 read
// the word at byte 8. An offset at or past the end of the file reads as 0.
uint32_t CVCPointer::ReadTableIntAt(uint32_t base, uint32_t index, uint32_t count) const {
    const CVCPointer& c = Innermost();
    if (index >= count) index = 0;
    uint64_t offset = uint64_t(base) + uint64_t(index) * 4;
    if (offset >= c.Size()) return 0;
    return c.words_[offset >> 2];
}

// The position moves on by n rounded up to whole words, so 5 bytes move it by 8. When fewer than n
// bytes remain, it returns null and the position stays where it was.
const uint8_t* CVCPointer::ReadBytes(uint32_t n) {
    CVCPointer& c = Innermost();
    if (uint64_t(c.position_) + n > c.Size()) return nullptr;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(c.words_) + c.position_;
    c.position_ += (n + 3) & ~3u;
    return p;
}

// A negative n wraps in unsigned arithmetic, so a move to before the start becomes a huge target
// that fails the size test and leaves the position where it was. A target inside the file is
// rounded down to a word: position 8 with n = -3 gives 5, then 4.
uint32_t CVCPointer::Skip(int32_t n) {
    CVCPointer& c = Innermost();
    uint32_t target = c.position_ + static_cast<uint32_t>(n);
    if (target < c.Size()) c.position_ = target & ~3u;
    return c.position_;
}

// The return stack keeps the position after the operands already read, which Return goes back to.
void CVCPointer::Call(uint32_t offset) {
    CVCPointer& c = Innermost();
    c.returns_.push_back(c.position_);
    c.SeekHere(offset);
}

// With an empty return stack nothing moves, and the caller is told by the false result.
bool CVCPointer::Return() {
    CVCPointer& c = Innermost();
    if (c.returns_.empty()) return false;
    uint32_t target = c.returns_.back();
    c.returns_.pop_back();
    c.SeekHere(target);
    return true;
}

// Bounds-checked like ReadPointer but does not move the cursor.
const uint32_t* CVCPointer::GetPointerAt(uint32_t offset) const {
    const CVCPointer& c = Innermost();
    if (uint64_t(offset) + 4 > c.Size()) return nullptr;
    return c.words_ + (offset >> 2);
}

// Later reads go to the new code file through this level until EndCallCode removes it.
void CVCPointer::CallCode(VirtualCodePtr code, uint32_t offset) {
    CVCPointer& c = Innermost();
    c.nested_ = std::make_unique<CVCPointer>();
    c.nested_->Attach(std::move(code));
    c.nested_->SeekHere(offset);
}

// Removes only the deepest level and does nothing when there is no nesting. With levels A, B and
// C, the walk stops with above at B and drops C.
void CVCPointer::EndCallCode() {
    if (!nested_) return;
    CVCPointer* above = this;
    while (above->nested_->nested_) above = above->nested_.get();
    above->nested_.reset();
}

// Counts this cursor and each nested one; Save writes the count so that Load knows how many
// records follow.
void CVCPointer::CountLevels(uint32_t& counter) const {
    ++counter;
    if (nested_) nested_->CountLevels(counter);
}

void CVCPointer::SetInterrupt(uint32_t entry) {
    CVCPointer& c = Innermost();
    c.interruptEntry_ = entry;
    c.interruptEnabled_ = true;
}

// Nothing happens until SetInterrupt has enabled an entry. LeaveInterrupt tests the same flag, so
// the two stay paired as call and return.
void CVCPointer::EnterInterrupt() {
    CVCPointer& c = Innermost();
    if (c.interruptEnabled_) c.Call(c.interruptEntry_);
}

void CVCPointer::LeaveInterrupt() {
    CVCPointer& c = Innermost();
    if (c.interruptEnabled_) c.Return();
}

// The level count comes first, then the records from the outermost cursor inward.
void CVCPointer::Save(USLib::binary_ostream<256>& out) const {
    uint32_t levels = 0;
    CountLevels(levels);
    SaveIO::WriteU32(out, levels);
    SaveState(out);
}

// Record order, which LoadState must read in the same order: name (empty without code), position,
// return count and returns, interrupt entry, reserved word, enabled byte, then the nested record.
void CVCPointer::SaveState(USLib::binary_ostream<256>& out) const {
    if (code_) CSavedCodeFiles::Note(*code_);
    SaveIO::WriteString(out, code_ ? code_->GetName() : std::string());
    SaveIO::WriteU32(out, position_);
    SaveIO::WriteU32(out, static_cast<uint32_t>(returns_.size()));
    for (uint32_t r : returns_) SaveIO::WriteU32(out, r);
    SaveIO::WriteU32(out, interruptEntry_);
    SaveIO::WriteU32(out, reserved_);
    uint8_t enabled = interruptEnabled_ ? 1 : 0;
    out.Write(&enabled, 1);
    if (nested_) nested_->SaveState(out);
}

// Any old nesting is dropped first. The level count must be 1 to kMaxLevels, which also bounds how
// deep LoadState recurses.
void CVCPointer::Load(USLib::binary_istream& in, uint32_t version) {
    nested_.reset();
    uint32_t levels = SaveIO::ReadU32(in);
    if (levels == 0 || levels > kMaxLevels) throw std::runtime_error("saved code cursor with a bad level count");
    LoadState(in, version, levels);
}

void CVCPointer::LoadState(USLib::binary_istream& in, uint32_t version, uint32_t& levels) {
    std::string name = SaveIO::ReadString(in);
    // A record may name any file: only the game's own code files are opened, and every offset must lie
    // inside the file, or the load is refused.
    if (!name.empty() && !CVirtualCode::IsCodeFileName(name))
        throw std::runtime_error("saved code cursor names \"" + name + "\", which is not a scenario code file");
    // A place in a code file the game cannot open (a chapter taken out of the game since) cannot be gone
    // on with: the load is refused rather than left with no code to run.
    if (!name.empty() && !CVirtualCode::IsInGame(name))
        throw std::runtime_error("it goes on in [" + name + "], which the game no longer has");
    // An empty name gives a cursor with no code, and its offsets are then not checked.
    VirtualCodePtr code = name.empty() ? nullptr : CVirtualCode::Create(name);
    if (!name.empty() && !code) throw std::runtime_error("saved code cursor's code file [" + name + "] cannot be read");
    if (code) CSavedCodeFiles::Note(*code);
    Attach(std::move(code));
    position_ = SaveIO::ReadU32(in);
    uint32_t count = SaveIO::ReadU32(in);
    returns_.clear();
    for (uint32_t i = 0; i < count; ++i) returns_.push_back(SaveIO::ReadU32(in));
    interruptEntry_ = SaveIO::ReadU32(in);
    reserved_ = SaveIO::ReadU32(in);
    uint8_t enabled = 0;
    in.Read(&enabled, 1);
    interruptEnabled_ = enabled != 0;
    // Each offset may equal the size (the end of the file) but not pass it.
    if (code_) {
        bool inside = position_ <= size_ && interruptEntry_ <= size_;
        for (uint32_t r : returns_) inside = inside && r <= size_;
        if (!inside) throw std::runtime_error("saved code cursor points outside its code file \"" + name + "\"");
    }
    // levels is shared by reference and lowered once per record: with 2, the outer record lowers
    // it to 1 and makes a nested cursor, which lowers it to 0 and stops.
    if (--levels > 0) {
        nested_ = std::make_unique<CVCPointer>();
        nested_->LoadState(in, version, levels);
    }
}
