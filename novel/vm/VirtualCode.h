// A compiled scenario code file: the whole file as 32-bit little-endian words, shared by the cursors
// that read it and kept under its name so that a saved cursor can open it again.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "novel/vm/CodeLines.h"

class CVirtualCode;
using VirtualCodePtr = std::shared_ptr<CVirtualCode>;

// What tells one build of a code file from another: its size and the CRC-32 of its bytes. Places in
// code are byte offsets, so a save's places hold only in the build whose identity it was made with.
struct CCodeIdentity {
    uint32_t size = 0;
    uint32_t crc = 0;
    bool operator==(const CCodeIdentity&) const = default;

    static CCodeIdentity Of(const void* bytes, uint32_t size);
};

class CVirtualCode {
public:
    virtual ~CVirtualCode() = default;

    // Opens a code file through the file layer; empty when it cannot be read (the file layer logs it).
    static VirtualCodePtr Create(const std::string& name);
    // True when name is one the game runs as code: an archive entry, or a file in the game's "scenario"
    // or "bin" folder (a relative name that never leaves it). Anything else (a save, the configuration,
    // a program) is never opened as code on a saved record's word.
    static bool IsCodeFileName(const std::string& name);
    // A code file made from bytes already in memory (the assembler's output, tests).
    static VirtualCodePtr CreateFromBytes(const std::string& name, const void* bytes, uint32_t size);

    virtual void Release();
    bool Load(const std::string& name);

    // The image always ends with at least four zero bytes beyond the size, so that a string that is not
    // terminated inside the file still ends before the image does.
    const uint32_t* GetWords() const { return image_.data(); }
    const uint8_t* GetBytes() const { return reinterpret_cast<const uint8_t*>(image_.data()); }
    uint32_t GetSize() const { return size_; }
    const std::string& GetName() const { return name_; }
    // The identity of the bytes this code was loaded from, taken once as it loaded.
    const CCodeIdentity& GetIdentity() const { return identity_; }
    // True when the game holds a code file of that name: a code file name (IsCodeFileName) that is an
    // archive entry or a loose file.
    static bool IsInGame(const std::string& name);
    // "[name] at offset", with " (source:line)" when the file came with a line table that knows it.
    std::string Describe(uint32_t offset) const;

private:
    void Assign(const std::string& name, const void* bytes, uint32_t size);

    std::vector<uint32_t> image_;
    uint32_t size_ = 0;
    std::string name_;
    CCodeIdentity identity_;
    // The line table read beside the file, when there is a good one.
    std::optional<CCodeLines> lines_;
};
