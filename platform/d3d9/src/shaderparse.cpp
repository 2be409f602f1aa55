// The shader token stream parser: the vs_1_1/vs_2_0 and ps_2_0 subset our shaders use, read once
// into instructions, declarations and defined constants, with what a pixel shader reads noted.
#include "shader.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "shaderops.h"

namespace d3d9 {
namespace {

// Sources per opcode; -1 for opcodes outside our subset.
int SourceCount(int op) {
    // Sources counted here are the operand tokens after the destination; kNop has neither, and
    // kTexKill reads its register through the destination token alone.
    switch (op) {
        case kNop: return 0;
        case kMov: case kRcp: case kRsq: case kExp: case kLog: case kFrc: case kAbs: case kNrm: case kMova:
            return 1;
        case kAdd: case kSub: case kMul: case kDp3: case kDp4: case kMin: case kMax: case kSlt: case kSge:
        case kM4x4: case kM4x3: case kM3x4: case kM3x3: case kM3x2: case kPow: case kTex:
            return 2;
        case kMad: case kLrp: case kCmp: case kDp2Add: return 3;
        case kTexKill: return 0;
        default: return -1;
    }
}

// The register type is split over two fields: bits 28-30 give its low three bits and bits 11-12
// its bits 3 and 4, so a token with 2 in bits 28-30 and bit 11 set gives type 10.
inline int RegTypeOf(DWORD t) { return int(((t >> 28) & 7) | ((t >> 8) & 0x18)); }

// Cursor over the token stream that each read advances, with the caller's error string bound by
// reference.
struct Reader {
    const DWORD* p;
    int version;  // major * 256 + minor
    bool pixel;
    std::string& error;

    // Returns false so that a check can end its caller with a single `return Fail(...)`.
    bool Fail(const std::string& why) {
        error = why;
        return false;
    }
    bool Source(ShaderOperand& o) {
        DWORD t = *p++;
        // Every operand token must have bit 31 set.
        if (!(t & 0x80000000u)) return Fail("bad source token");
        o.type = RegTypeOf(t);
        o.index = int(t & 0x7FF);
        DWORD sw = (t >> 16) & 0xFF;
        // Two bits per component: with sw = 0xE4, components 0..3 read source components 0, 1, 2,
        // 3.
        for (int i = 0; i < 4; ++i) o.swizzle[i] = int((sw >> (2 * i)) & 3);
        o.modifier = int((t >> 24) & 0xF);
        // Only modifier values 0, 1, 11 and 12 pass.
        if (o.modifier != 0 && o.modifier != 1 && o.modifier != 11 && o.modifier != 12)
            return Fail("unsupported source modifier " + std::to_string(o.modifier));
        if (t & (1u << 13)) {
            if (pixel || o.type != kRegConst) return Fail("relative addressing outside vertex constants");
            o.relative = true;
            o.relComponent = 0;
            // From version 2.0 on, an extra token follows that must name a0, with the component
            // used in its bits 16-17; version 1.1 has no such token and uses component 0.
            if (version >= 0x200) {
                DWORD a = *p++;
                if (RegTypeOf(a) != kRegAddr) return Fail("relative addressing needs a0");
                o.relComponent = int((a >> 16) & 3);
            }
        }
        return true;
    }
    bool Destination(ShaderOperand& o, bool& saturate) {
        DWORD t = *p++;
        if (!(t & 0x80000000u)) return Fail("bad destination token");
        o.type = RegTypeOf(t);
        o.index = int(t & 0x7FF);
        // Write mask in bits 16-19, one bit per component.
        o.mask = int((t >> 16) & 0xF);
        DWORD modifier = (t >> 20) & 0xF;
        // Only the low two bits of the result modifier may be set; bit 0 becomes saturate, and bit
        // 1 is accepted but kept nowhere.
        if (modifier & ~3u) return Fail("unsupported result modifier");
        saturate = modifier & 1;
        if ((t >> 24) & 0xF) return Fail("result shift is not supported");
        if (t & (1u << 13)) return Fail("relative destination is not supported");
        return true;
    }
};

}  // namespace

bool ParseShader(const DWORD* tokens, bool pixel, ShaderProgram& program, std::string& error) {
    const DWORD version = tokens[0];
    const DWORD kind = version & 0xFFFF0000u;
    const int number = int(version & 0xFFFF);
    // The high half marks the kind (0xFFFF pixel, 0xFFFE vertex) and the low half the version, so
    // 0xFFFE0101 is a vertex shader 1.1; pixel shaders must be 2.0.
    if (pixel ? (kind != 0xFFFF0000u || number != 0x200) : (kind != 0xFFFE0000u || (number != 0x101 && number != 0x200))) {
        error = "unsupported shader version";
        return false;
    }
    program = ShaderProgram{};
    program.pixel = pixel;
    // -1 marks a constant register with no def, one slot per register of the file.
    program.defSlot.assign(pixel ? kPixelShaderConstCount : kVertexShaderConstCount, -1);
    Reader r{tokens + 1, number, pixel, error};
    // Each pass consumes one instruction or comment; a stream without an end token within 65536 of
    // them fails below.
    for (int guard = 0; guard < 65536; ++guard) {
        const DWORD t = *r.p;
        const int op = int(t & 0xFFFF);
        if (op == kEnd) return true;
        ++r.p;
        if (op == kComment) {
            // A comment's bits 16-30 count the tokens it spans, so 0x0003FFFE skips three.
            r.p += (t >> 16) & 0x7FFF;
            continue;
        }
        // First token after the opcode token, for the length check after the instruction.
        const DWORD* start = r.p;
        if (op == kDcl) {
            // The usage token comes before the register: usage in bits 0-4, its index in bits
            // 16-19.
            DWORD usage = *r.p++;
            ShaderDecl d;
            bool sat;
            ShaderOperand dst;
            if (!r.Destination(dst, sat)) return false;
            d.type = dst.type;
            d.index = dst.index;
            d.usage = int(usage & 0x1F);
            d.usageIndex = int((usage >> 16) & 0xF);
            program.decls.push_back(d);
        } else if (op == kDef) {
            bool sat;
            ShaderOperand dst;
            if (!r.Destination(dst, sat)) return false;
            std::array<float, 4> v;
            std::memcpy(v.data(), r.p, 16);
            r.p += 4;
            if (dst.type != kRegConst || dst.index >= int(program.defSlot.size())) {
                error = "bad constant definition";
                return false;
            }
            // A second def of the same register adds another entry, and defSlot then points at the
            // later one.
            program.defSlot[dst.index] = int(program.defs.size());
            program.defs.emplace_back(dst.index, v);
        } else {
            const int sources = SourceCount(op);
            if (sources < 0) {
                error = "unsupported instruction " + std::to_string(op);
                return false;
            }
            if ((op == kTex || op == kTexKill) && !pixel) {
                error = "texture instruction in a vertex shader";
                return false;
            }
            if (op == kMova && pixel) {
                error = "mova in a pixel shader";
                return false;
            }
            ShaderInstruction in;
            in.opcode = op;
            // Projection is set when bits 16-17 of the opcode token equal 1.
            if (op == kTex) in.texProject = ((t >> 16) & 3) == 1;
            if (op != kNop && !r.Destination(in.dst, in.saturate)) return false;
            in.srcCount = sources;
            for (int i = 0; i < sources; ++i)
                if (!r.Source(in.src[size_t(i)])) return false;
            if (pixel) {
                // Which components of which inputs the program reads: texld reads u, v (and w when it
                // projects), texkill x, y and z of its register, the rest every component they name.
                auto note = [&](const ShaderOperand& o, std::initializer_list<int> components) {
                    for (int c : components) {
                        // texkill's components are its register's own; elsewhere c is mapped
                        // through the swizzle, so a source read as .yyyy for u and v sets only bit
                        // 1.
                        const int from = op == kTexKill ? c : o.swizzle[size_t(c)];
                        if (o.type == kRegAddr && o.index < int(kTexCoordCount)) program.texcoordComponents[size_t(o.index)] |= 1u << from;
                        if (o.type == kRegInput && o.index == 0) program.colourRead = true;
                    }
                };
                if (op == kTexKill)
                    note(in.dst, {0, 1, 2});
                else if (op == kTex)
                    in.texProject ? note(in.src[0], {0, 1, 3}) : note(in.src[0], {0, 1});
                else
                    for (int i = 0; i < sources; ++i) note(in.src[size_t(i)], {0, 1, 2, 3});
            }
            auto noteTemp = [&](const ShaderOperand& o) {
                // tempCount ends as one past the highest temporary index named, capped at 12: r15
                // gives 12.
                if (o.type == kRegTemp) program.tempCount = std::max(program.tempCount, std::min(o.index + 1, 12));
            };
            noteTemp(in.dst);
            for (int i = 0; i < sources; ++i) noteTemp(in.src[size_t(i)]);
            program.code.push_back(in);
        }
        const DWORD length = (t >> 24) & 0xF;
        // Bits 24-27 count the tokens after the opcode token, checked only from version 2.0: add
        // r0, r1, r2 has 3, and a relative source adds its a0 token.
        if (number >= 0x200 && DWORD(r.p - start) != length) {
            error = "instruction length does not match";
            return false;
        }
    }
    error = "no end token";
    return false;
}

}  // namespace d3d9
