// The shader interpreters: a vertex shader run one vertex at a time, and a pixel shader made ready for
// a draw (its steps, byte tables and output channels) and run over a block of pixels at a time.
#include "shader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>
#include <immintrin.h>

#include "shaderops.h"

namespace d3d9 {
namespace {

// Vertex shader registers of one run.
struct VertexRegs {
    // Temporaries r0 to r11, four components each; RunVertexShader zeroes them so a register read
    // before it is written gives 0.
    float r[12][4];
    // The v# input registers, read in place from the caller's array; indices at or past
    // kVertexInputCount read as zeros.
    const float (*v)[4];
    const float (*c)[4];
    const ShaderProgram* prog;
    // The address register a0 as integers, one per component, so relative constant reads can index
    // any of x, y, z or w.
    int a0[4];
    VertexShaderOutput* out;
    // Where given, each caller constant register the run reads gets its bit set here; constants
    // the program defines itself get no bit.
    ConstantsRead* read;
    // Backing store for Zero(), which fills it with zeros each time it hands it out.
    float scratch[4];

    // Resolves an operand to its four stored floats before swizzle and modifier. For a relative
    // constant the a0 component is added first: c[5] with a0.x = 3 reads register 8. A result
    // outside 0 to kVertexShaderConstCount - 1 reads zeros. A register the program defines with
    // def wins over the caller's value and is not recorded in read.
    const float* Register(const ShaderOperand& o) {
        switch (o.type) {
            case kRegTemp: return o.index < 12 ? r[o.index] : Zero();
            case kRegInput: return o.index < int(kVertexInputCount) ? v[o.index] : Zero();
            case kRegConst: {
                int i = o.index + (o.relative ? a0[o.relComponent] : 0);
                if (i < 0 || i >= int(kVertexShaderConstCount)) return Zero();
                int slot = prog->defSlot[size_t(i)];
                if (slot >= 0) return prog->defs[size_t(slot)].second.data();
                if (read) read->set(size_t(i));
                return c[i];
            }
            default: return Zero();
        }
    }
    const float* Zero() {
        std::memset(scratch, 0, sizeof scratch);
        return scratch;
    }
    // Swizzle before modifier: a swizzle of {3, 3, 3, 3} gives w in all four components, and the
    // modifier then applies to each copy.
    void Read(const ShaderOperand& o, float out4[4]) {
        const float* src = Register(o);
        for (int i = 0; i < 4; ++i) out4[i] = src[o.swizzle[size_t(i)]];
        if (o.modifier != 0) Modify(o.modifier, out4);  // most sources have none
    }
    // Modifier 1 negates, 11 takes the absolute value, and 12 does both. The absolute value comes
    // first, so 12 gives -|x|: -3 and 3 both become -3.
    static void Modify(int modifier, float out4[4]) {
        for (int i = 0; i < 4; ++i) {
            if (modifier == 11 || modifier == 12) out4[i] = std::fabs(out4[i]);
            if (modifier == 1 || modifier == 12) out4[i] = -out4[i];
        }
    }
    // The register an instruction writes, or nullptr for anything other than r0 to r11, oPos, oD0
    // and oT0 to oT7. Store ignores nullptr, so writes to other registers are dropped.
    float* Target(const ShaderOperand& o) {
        switch (o.type) {
            case kRegTemp: return o.index < 12 ? r[o.index] : nullptr;
            case kRegRastOut: return o.index == 0 ? out->pos : nullptr;
            case kRegAttrOut: return o.index == 0 ? out->diffuse : nullptr;
            case kRegTexCrdOut: return o.index < int(kTexCoordCount) ? out->tex[o.index] : nullptr;
            default: return nullptr;
        }
    }
};

// Sum of the products of the first n components, for n from 2 to 4 in the callers.
inline float Dot(const float* a, const float* b, int n) {
    float s = 0;
    for (int i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

// Computes one instruction's four result components from its sources (shared by both stages).
void Compute(int op, const float (*s)[4], float d[4]) {
    switch (op) {
        case kMov: case kMova: std::memcpy(d, s[0], 16); break;
        case kAdd: for (int i = 0; i < 4; ++i) d[i] = s[0][i] + s[1][i]; break;
        case kSub: for (int i = 0; i < 4; ++i) d[i] = s[0][i] - s[1][i]; break;
        case kMul: for (int i = 0; i < 4; ++i) d[i] = s[0][i] * s[1][i]; break;
        case kMad: for (int i = 0; i < 4; ++i) d[i] = s[0][i] * s[1][i] + s[2][i]; break;
        case kMin: for (int i = 0; i < 4; ++i) d[i] = std::min(s[0][i], s[1][i]); break;
        case kMax: for (int i = 0; i < 4; ++i) d[i] = std::max(s[0][i], s[1][i]); break;
        case kSlt: for (int i = 0; i < 4; ++i) d[i] = s[0][i] < s[1][i] ? 1.f : 0.f; break;
        case kSge: for (int i = 0; i < 4; ++i) d[i] = s[0][i] >= s[1][i] ? 1.f : 0.f; break;
        case kFrc: for (int i = 0; i < 4; ++i) d[i] = s[0][i] - std::floor(s[0][i]); break;
        case kAbs: for (int i = 0; i < 4; ++i) d[i] = std::fabs(s[0][i]); break;
        case kLrp: for (int i = 0; i < 4; ++i) d[i] = s[2][i] + s[0][i] * (s[1][i] - s[2][i]); break;
        case kCmp: for (int i = 0; i < 4; ++i) d[i] = s[0][i] >= 0.f ? s[1][i] : s[2][i]; break;
        case kRcp: {
            // Any zero, including -0, gives +infinity rather than a signed infinity.
            float x = s[0][3];
            float v = x == 0.f ? INFINITY : (x == 1.f ? 1.f : 1.f / x);
            for (int i = 0; i < 4; ++i) d[i] = v;
            break;
        }
        case kRsq: {
            // The square root is taken of |x|, so a negative input gives the same result as its
            // magnitude.
            float x = std::fabs(s[0][3]);
            float v = x == 0.f ? INFINITY : (x == 1.f ? 1.f : 1.f / std::sqrt(x));
            for (int i = 0; i < 4; ++i) d[i] = v;
            break;
        }
        case kExp: { float v = std::exp2(s[0][3]); for (int i = 0; i < 4; ++i) d[i] = v; break; }
        case kLog: {
            // log of |x|; x of 0 gives -infinity.
            float x = std::fabs(s[0][3]);
            float v = x == 0.f ? -INFINITY : std::log2(x);
            for (int i = 0; i < 4; ++i) d[i] = v;
            break;
        }
        case kPow: { float v = std::pow(std::fabs(s[0][3]), s[1][3]); for (int i = 0; i < 4; ++i) d[i] = v; break; }
        case kDp3: { float v = Dot(s[0], s[1], 3); for (int i = 0; i < 4; ++i) d[i] = v; break; }
        case kDp4: { float v = Dot(s[0], s[1], 4); for (int i = 0; i < 4; ++i) d[i] = v; break; }
        // x*x' + y*y' plus the x component of the third source, copied to all four components.
        case kDp2Add: { float v = Dot(s[0], s[1], 2) + s[2][0]; for (int i = 0; i < 4; ++i) d[i] = v; break; }
        case kNrm: {
            // Only x, y and z set the length, but all four components are scaled. A zero vector
            // gives zeros instead of dividing by zero.
            float len = std::sqrt(Dot(s[0], s[0], 3));
            float k = len > 0.f ? 1.f / len : 0.f;
            for (int i = 0; i < 4; ++i) d[i] = s[0][i] * k;
            break;
        }
        default: for (int i = 0; i < 4; ++i) d[i] = 0.f; break;
    }
}

// Rows of a matrix operation: m4x4 dst, src, c[n] uses c[n], c[n+1], c[n+2], c[n+3].
int MatrixRows(int op) { return op == kM4x4 || op == kM3x4 ? 4 : op == kM3x2 ? 2 : 3; }
// Source components used per row: four for m4x4 and m4x3, three for the 3-column forms.
int MatrixCols(int op) { return op == kM4x4 || op == kM4x3 ? 4 : 3; }
// Depends on the matrix opcodes having consecutive values from kM4x4 to kM3x2.
bool IsMatrix(int op) { return op >= kM4x4 && op <= kM3x2; }

// Mask bit i writes component i (1 is x, 8 is w); saturate clamps to 0 to 1. A full mask without
// saturate is copied as 16 bytes in one step.
void Store(float* dst, const float d[4], int mask, bool saturate) {
    if (!dst) return;
    if (mask == 0xF && !saturate) {
        std::memcpy(dst, d, 16);
        return;
    }
    for (int i = 0; i < 4; ++i)
        if (mask & (1 << i)) dst[i] = saturate ? std::clamp(d[i], 0.f, 1.f) : d[i];
}

}  // namespace

void RunVertexShader(const ShaderProgram& program, const float (*constants)[4], const float (*inputs)[4],
                     VertexShaderOutput& out, ConstantsRead* read) {
    // Every output starts at zero, so an output the program never writes reaches the rasteriser as
    // 0.
    std::memset(&out, 0, sizeof out);
    VertexRegs regs;
    std::memset(regs.r, 0, sizeof regs.r);
    regs.v = inputs;
    regs.c = constants;
    regs.prog = &program;
    std::memset(regs.a0, 0, sizeof regs.a0);
    regs.out = &out;
    regs.read = read;
    // Runs the instructions straight through, in order, with no branching.
    for (const ShaderInstruction& in : program.code) {
        float src[3][4];
        float d[4] = {0, 0, 0, 0};
        // Matrix operations read the vector once and then one constant register per row. Each row
        // moves the operand's index on by one, so with relative addressing every row is offset
        // too. For m3x2 only d[0] and d[1] are set, and the rest stay 0.
        if (IsMatrix(in.opcode)) {
            regs.Read(in.src[0], src[0]);
            ShaderOperand row = in.src[1];
            for (int k = 0; k < MatrixRows(in.opcode); ++k) {
                regs.Read(row, src[1]);
                d[k] = Dot(src[0], src[1], MatrixCols(in.opcode));
                ++row.index;
            }
        } else {
            for (int i = 0; i < in.srcCount; ++i) regs.Read(in.src[size_t(i)], src[i]);
            Compute(in.opcode, src, d);
        }
        // Results for a0 are rounded to nearest with halves going up and are never stored through
        // Target: 2.5 gives 3 and -2.5 gives -2.
        if (in.opcode == kMova || (in.dst.type == kRegAddr)) {
            // Offsets past 2^20 (or not a number) reach no constant whatever the register number; they
            // are held at 2^20, where they still reach none.
            for (int i = 0; i < 4; ++i) {
                const float offset = std::floor(d[i] + 0.5f);
                // Only components in the destination mask change a0; the others keep their old
                // offsets.
                if (in.dst.mask & (1 << i)) regs.a0[i] = std::fabs(offset) <= 1048576.f ? int(offset) : 1048576;
            }
            continue;
        }
        Store(regs.Target(in.dst), d, in.dst.mask, in.saturate);
    }
}

namespace {

// The scalar form of VertexRegs::Modify for one lane, with the same order: absolute value before
// negation.
float Modify(float x, int modifier) {
    if (modifier == 11 || modifier == 12) x = std::fabs(x);
    if (modifier == 1 || modifier == 12) x = -x;
    return x;
}

// One component of a lane-wise instruction through the shared arithmetic, saturated where asked.
float LaneValue(int op, const float in[3], bool saturate) {
    float s[3][4] = {}, d[4];
    for (int k = 0; k < 3; ++k) s[k][0] = in[k];
    Compute(op, s, d);
    return saturate ? std::clamp(d[0], 0.f, 1.f) : d[0];
}

// Table lookups of a channel of n texels eight at a time (AVX2); returns how many it did, the rest
// being left to the caller's loop.
__attribute__((target("avx2"))) int ExpandEight(const float* table, const DWORD* from, int shift, int n, float* to) {
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m256i low = _mm256_set1_epi32(255);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i texels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        const __m256i index = _mm256_and_si256(_mm256_srl_epi32(texels, count), low);
        _mm256_storeu_ps(to + i, _mm256_i32gather_ps(table, index, 4));
    }
    return i;
}

}  // namespace

PixelProgram::PixelProgram(const ShaderProgram& program, const float (*constants)[4], bool lanes)
    : program_(program), lanes_(lanes), avx2_(lanes && __builtin_cpu_supports("avx2")) {
    // A row holding one value everywhere, shared by every source that reads that value.
    auto constantRow = [&](float value) {
        // Rows are matched on exact bit patterns, so 0 and -0 get separate rows and equal values
        // share one. Each row is kPixelBlock copies of the value.
        for (size_t i = 0; i < constants_.size(); ++i)
            if (std::memcmp(constants_[i].data(), &value, sizeof value) == 0) return Row{Bank::kConstant, int(i)};
        constants_.emplace_back();
        constants_.back().fill(value);
        return Row{Bank::kConstant, int(constants_.size() - 1)};
    };
    // What each register component holds at the current instruction: a constant, a table of one
    // sample's channel, or a row of its own (registers r0 to r11, then oC0). Registers start at 0.
    struct Value {
        enum { kConstant, kTable, kRow } kind = kConstant;
        float value = 0.f;
        int table = 0;
        Row row;
    };
    // Slots 0 to 47 track r0.x to r11.w (register * 4 + component); slots 48 to 51 track oC0.
    constexpr int kOutputSlot = 12 * 4;
    std::vector<Value> slots(kOutputSlot + 4);
    auto slotOf = [&](const Row& r) { return r.bank == Bank::kTemp ? r.index : kOutputSlot + r.index; };
    // The value a source component reads, before its modifier.
    auto valueOf = [&](const ShaderOperand& o, int component) {
        Value v;
        if (o.type == kRegTemp && o.index < 12) return slots[size_t(o.index * 4 + component)];
        v.kind = Value::kRow;
        if (o.type == kRegAddr && o.index < int(kTexCoordCount)) v.row = Row{Bank::kTexcoord, o.index * 4 + component};
        else if (o.type == kRegInput && o.index == 0) v.row = Row{Bank::kColour, component};
        else v.kind = Value::kConstant;
        if (v.kind == Value::kConstant && o.type == kRegConst && o.index < int(kPixelShaderConstCount)) {
            const int slot = program.defSlot[size_t(o.index)];
            v.value = slot >= 0 ? program.defs[size_t(slot)].second[size_t(component)] : constants[o.index][component];
        }
        return v;
    };
    // Tables spread over rows for the instructions that run per pixel, each once.
    std::vector<int> expandedRow;
    const bool fold = lanes;
    // Gives the row a source component reads. A constant's row already holds its modifier unless
    // the modifier is applied at run time. A table gets one kExpand step, appended the first time
    // any instruction needs it as a row, so the expansion is always placed before its first
    // reader.
    auto rowOf = [&](const Value& v, bool modifiedLater, int modifier) {
        if (v.kind == Value::kRow) return v.row;
        if (v.kind == Value::kConstant) return constantRow(modifiedLater ? v.value : Modify(v.value, modifier));
        if (expandedRow[size_t(v.table)] < 0) {
            expandedRow[size_t(v.table)] = expanded_++;
            Step expand;
            expand.kind = Kind::kExpand;
            expand.index = v.table;
            expand.dst[0] = Row{Bank::kExpanded, expandedRow[size_t(v.table)]};
            steps_.push_back(expand);
        }
        return Row{Bank::kExpanded, expandedRow[size_t(v.table)]};
    };
    // Keeps expandedRow one-to-one with tables_; -1 means the table has not been spread over a row
    // yet.
    auto newTable = [&](int sample, int shift) {
        tables_.emplace_back();
        tables_.back().sample = sample;
        tables_.back().shift = shift;
        expandedRow.push_back(-1);
        return int(tables_.size() - 1);
    };
    // A sampled channel as the shader reads it: byte / 255.
    auto channelTable = [&](int sample, int shift) {
        const int t = newTable(sample, shift);
        // For example byte 51 gives 0.2 and byte 255 gives 1.
        for (int i = 0; i < 256; ++i) tables_[size_t(t)].value[size_t(i)] = float(i) / 255.f;
        return t;
    };
    // Sets up every source of an instruction that runs per pixel.
    auto resolveSources = [&](Step& step, const ShaderInstruction& in, int count) {
        for (int k = 0; k < count; ++k) {
            const ShaderOperand& o = in.src[size_t(k)];
            if (o.type == kRegSampler) continue;
            Value v[4];
            bool allConstant = true;
            for (int c = 0; c < 4; ++c) {
                v[c] = valueOf(o, o.swizzle[size_t(c)]);
                allConstant &= v[c].kind == Value::kConstant;
            }
            step.modified[k] = o.modifier != 0 && !allConstant;
            for (int c = 0; c < 4; ++c) step.src[k][c] = rowOf(v[c], step.modified[k], o.modifier);
        }
    };
    // A8R8G8B8 layout: blue in the low byte, then green, red and alpha in the high byte.
    const int shifts[4] = {16, 8, 0, 24};  // r, g, b, a within a texel
    for (const ShaderInstruction& in : program.code) {
        Step step;
        step.in = &in;
        // texkill tests x, y and z of the named register itself, ignoring any swizzle or modifier
        // it carries.
        if (in.opcode == kTexKill) {
            step.kind = Kind::kKill;
            kills_ = true;
            ShaderOperand o = in.dst;
            o.swizzle = {0, 1, 2, 3};
            o.modifier = 0;
            Value v[3];
            for (int c = 0; c < 3; ++c) v[c] = valueOf(o, c);
            for (int c = 0; c < 3; ++c) step.src[0][c] = rowOf(v[c], false, 0);
            steps_.push_back(step);
            continue;
        }
        // Instructions that write no register of ours change nothing.
        Bank bank = Bank::kNone;
        if (in.dst.type == kRegTemp && in.dst.index < 12) bank = Bank::kTemp;
        if (in.dst.type == kRegColorOut && in.dst.index == 0) bank = Bank::kOutput;
        // Only r0 to r11 and oC0 are tracked; a write to anything else, or a nop, produces no
        // step.
        if (bank == Bank::kNone || in.opcode == kNop) continue;
        const int base = bank == Bank::kTemp ? in.dst.index * 4 : 0;
        for (int c = 0; c < 4; ++c)
            if (in.dst.mask & (1 << c)) step.dst[c] = Row{bank, base + c};
        if (in.opcode == kTex) {
            // Samples past kMaxSamples are dropped along with their writes.
            if (samples_ == kMaxSamples) continue;  // the parser's subset never has more
            step.kind = Kind::kSample;
            step.index = samples_++;
            const ShaderOperand& at = in.src[0];
            // A set is recorded only for t#.xy read unchanged, with no modifier and no projection,
            // so a sampler can use that set's coordinates directly.
            if (at.type == kRegAddr && at.index < int(kTexCoordCount) && at.swizzle[0] == 0 && at.swizzle[1] == 1 &&
                at.modifier == 0 && !in.texProject)
                step.set = at.index;
            // Only the coordinate is resolved; src[1] is the sampler and has no rows.
            resolveSources(step, in, 1);
            steps_.push_back(step);
            // The written components are the sample's channels: tables while folding, else rows now.
            for (int c = 0; c < 4; ++c) {
                if (!(in.dst.mask & (1 << c))) continue;
                Value& slot = slots[size_t(slotOf(step.dst[c]))];
                slot = Value{};
                slot.table = channelTable(step.index, shifts[c]);
                slot.kind = Value::kTable;
                if (fold) continue;
                Step expand;
                expand.kind = Kind::kExpand;
                expand.index = slot.table;
                expand.dst[0] = step.dst[c];
                steps_.push_back(expand);
                slot.kind = Value::kRow;
                slot.row = step.dst[c];
            }
            continue;
        }
        // Components of a lane-wise instruction whose sources are constants or tables of one channel
        // of one sample become constants or tables; the rest run per pixel.
        Value result[4];
        step.mask = in.dst.mask;
        // Tries each written component of a lane-wise instruction alone. It folds only if every
        // source is a constant or a table, and all the tables belong to the same channel of the
        // same sample.
        for (int c = 0; c < 4 && fold && LaneWise(in.opcode); ++c) {
            if (!(in.dst.mask & (1 << c))) continue;
            Value v[3];
            // shift is at most 24, so this key is unique: sample 2, shift 8 gives 72, and 72 / 32
            // = 2, 72 % 32 = 8.
            int key = -1;  // sample * 32 + shift of the tables read
            bool foldable = true;
            for (int k = 0; k < in.srcCount; ++k) {
                v[k] = valueOf(in.src[size_t(k)], in.src[size_t(k)].swizzle[size_t(c)]);
                if (v[k].kind == Value::kRow) foldable = false;
                if (v[k].kind != Value::kTable) continue;
                const ByteTable& t = tables_[size_t(v[k].table)];
                if (key >= 0 && key != t.sample * 32 + t.shift) foldable = false;
                key = t.sample * 32 + t.shift;
            }
            if (!foldable) continue;
            // The instruction's value when the shared channel holds byte i. Constants ignore i,
            // and each source's modifier is applied before the arithmetic.
            auto at = [&](int i) {
                float x[3] = {};
                for (int k = 0; k < in.srcCount; ++k) {
                    const float raw = v[k].kind == Value::kTable ? tables_[size_t(v[k].table)].value[size_t(i)] : v[k].value;
                    x[k] = Modify(raw, in.src[size_t(k)].modifier);
                }
                return LaneValue(in.opcode, x, in.saturate);
            };
            // With no table among the sources the result is a constant, worked out once.
            if (key < 0) {
                result[c].value = at(0);
            } else {
                // The new table also keeps how it was made (opcode, sources, constants, modifiers)
                // so the fused kernel can work it out again in its lanes.
                const int t = newTable(key / 32, key % 32);
                ByteTable& made = tables_[size_t(t)];
                for (int i = 0; i < 256; ++i) made.value[size_t(i)] = at(i);
                made.opcode = in.opcode;
                made.saturate = in.saturate;
                made.sources = in.srcCount;
                for (int k = 0; k < in.srcCount; ++k) {
                    made.from[k] = v[k].kind == Value::kTable ? v[k].table : -1;
                    made.constant[k] = v[k].value;
                    made.modifier[k] = in.src[size_t(k)].modifier;
                }
                result[c].kind = Value::kTable;
                result[c].table = t;
            }
            // A folded component needs no per-pixel work, so its bit leaves the step's mask.
            step.mask &= ~(1 << c);
        }
        if (step.mask) {
            resolveSources(step, in, in.srcCount);
            // Folded components get no destination row, so Run writes only the components left in
            // mask.
            for (int c = 0; c < 4; ++c)
                if (!(step.mask & (1 << c))) step.dst[c] = Row{};
            // In place unless a component reads a row that an earlier component of the same
            // instruction has written (sources with a modifier are copies, safe to overwrite the
            // original under).
            step.inPlace = lanes && LaneWise(in.opcode);
            for (int c = 0; c < 4; ++c)
                for (int later = c + 1; later < 4; ++later)
                    for (int k = 0; k < in.srcCount; ++k) {
                        const Row& r = step.src[k][later];
                        if (step.dst[c].bank != Bank::kNone && step.dst[later].bank != Bank::kNone && !step.modified[k] &&
                            r.bank == step.dst[c].bank && r.index == step.dst[c].index)
                            step.inPlace = false;
                    }
            steps_.push_back(step);
        }
        // Components computed per pixel are now tracked as their register's own row; folded ones
        // take the constant or table just made.
        for (int c = 0; c < 4; ++c) {
            if (!(in.dst.mask & (1 << c))) continue;
            const Row own{bank, base + c};
            Value& slot = slots[size_t(slotOf(own))];
            if (step.mask & (1 << c)) {
                slot = Value{};
                slot.kind = Value::kRow;
                slot.row = own;
            } else {
                slot = result[c];
            }
        }
    }
    // The output's channels: x, y, z, w are red, green, blue, alpha.
    const int positions[4] = {16, 8, 0, 24};
    // Works out how each oC0 component becomes a byte. A table channel's 256 bytes are shifted
    // into place ahead of time: a value of 0.5 gives ToByte 128, which is 128 << 8 for green.
    for (int c = 0; c < 4; ++c) {
        const Value& v = slots[size_t(kOutputSlot + c)];
        Channel& ch = channels_[c];
        if (v.kind == Value::kConstant) {
            ch.kind = Channel::kConstant;
            ch.byte = ToByte(v.value);
        } else if (v.kind == Value::kTable) {
            const ByteTable& t = tables_[size_t(v.table)];
            ch.kind = Channel::kTable;
            ch.sample = t.sample;
            ch.shift = t.shift;
            ch.table = v.table;
            for (int i = 0; i < 256; ++i) ch.bytes[size_t(i)] = uint32_t(ToByte(t.value[size_t(i)])) << positions[c];
        } else {
            ch.kind = Channel::kRow;
            ch.row = v.row;
        }
    }
    // Sets whose u and v rows nothing but samples of the set itself read.
    unsigned rowSets = 0, sampledSets = 0;
    auto readsRow = [&](const Row& r) {
        if (r.bank == Bank::kTexcoord && r.index % 4 < 2) rowSets |= 1u << (r.index / 4);
    };
    for (const Step& step : steps_) {
        if (step.kind == Kind::kSample && step.set >= 0) {
            sampledSets |= 1u << step.set;
            continue;
        }
        for (const auto& source : step.src)
            for (const Row& r : source) readsRow(r);
    }
    for (const Channel& ch : channels_)
        if (ch.kind == Channel::kRow) readsRow(ch.row);
    sampleOnlySets_ = sampledSets & ~rowSets;
    // The fused kernel requires AVX2, and Fuse() can still refuse the program.
    fused_ = avx2_ && Fuse();
}

// stage is the sampler register number. The search stops at the first sample take rejects.
bool PixelProgram::EachSample(const std::function<bool(int stage, int set)>& take) const {
    for (const Step& step : steps_)
        if (step.kind == Kind::kSample && !take(step.in->src[1].index, step.set)) return false;
    return true;
}

void PixelProgram::Run(PixelBlock& block, const BlockSampler& sample) const {
    constexpr int N = kPixelBlock;
    const int n = block.count;
    // The fused path takes every sample first, each from its set's unchanged u and v rows, into
    // its own texel buffer. Then the lane kernel writes the output and the kill flags.
    if (fused_) {
        DWORD texels[kMaxSamples][N];
        const DWORD* from[kMaxSamples];
        for (const Step& step : steps_) {
            if (step.kind != Kind::kSample) continue;
            sample(step.in->src[1].index, step.set, block.tex[step.set][0], block.tex[step.set][1], n, texels[step.index]);
            from[step.index] = texels[step.index];
        }
        std::fill(block.killed, block.killed + N, false);
        RunLanes(from, &block, n, block.out, block.killed);
        return;
    }
    float temps[12 * 4][N];
    float output[4][N];
    // Expanded rows sit in per-thread storage that is grown to this program's count. That lets the
    // const Run write them and lets one thread reuse them across blocks.
    thread_local std::vector<std::array<float, N>> expandedRows;
    expandedRows.resize(size_t(expanded_));
    auto* expanded = expandedRows.data();
    DWORD texels[kMaxSamples][N];
    // Source k's modified component c uses row 4k + c.
    float scratch[4 * 4][N];  // sources with a modifier (rows 0 to 11), then results (rows 12 to 15)
    std::fill(block.killed, block.killed + N, false);
    // Constant rows are the default case here.
    auto source = [&](const Row& r) -> const float* {
        switch (r.bank) {
            case Bank::kTemp: return temps[r.index];
            case Bank::kOutput: return output[r.index];
            case Bank::kTexcoord: return block.tex[r.index / 4][r.index % 4];
            case Bank::kColour: return block.colour[r.index];
            case Bank::kExpanded: return expanded[r.index].data();
            default: return constants_[size_t(r.index)].data();
        }
    };
    auto target = [&](const Row& r) -> float* {
        switch (r.bank) {
            case Bank::kTemp: return temps[r.index];
            case Bank::kExpanded: return expanded[r.index].data();
            default: return output[r.index];
        }
    };
    for (const Step& step : steps_) {
        // Reads the texels of the table's sample. That sample's step always comes earlier, because
        // its tables only exist once its tex step has been handled.
        if (step.kind == Kind::kExpand) {
            const ByteTable& t = tables_[size_t(step.index)];
            const DWORD* from = texels[t.sample];
            float* to = target(step.dst[0]);
            // AVX2 does groups of eight; the scalar loop finishes from the count it returns, or
            // from 0.
            for (int i = avx2_ ? ExpandEight(t.value.data(), from, t.shift, n, to) : 0; i < n; ++i)
                to[i] = t.value[(from[i] >> t.shift) & 255];
            continue;
        }
        const ShaderInstruction& in = *step.in;
        const bool laneWise = lanes_ && LaneWise(in.opcode);
        const int mask = step.mask;
        const float* s[3][4] = {};
        // Kill steps resolve their rows directly below, so no sources are read here.
        const int sources = step.kind == Kind::kSample ? 1 : step.kind == Kind::kKill ? 0 : in.srcCount;
        for (int k = 0; k < sources; ++k) {
            if (in.src[size_t(k)].type == kRegSampler) continue;
            for (int c = 0; c < 4; ++c) {
                s[k][c] = source(step.src[k][c]);
                // In lane-wise runs only computed components need modified copies. The per-pixel
                // path copies all four, since Compute may read any component.
                if (!step.modified[k] || (laneWise && !(mask & (1 << c)))) continue;
                float* copy = scratch[4 * k + c];
                const int modifier = in.src[size_t(k)].modifier;
                for (int i = 0; i < n; ++i) copy[i] = Modify(s[k][c][i], modifier);
                s[k][c] = copy;
            }
        }
        // A pixel is killed when x, y or z is negative; kills are ORed together, so several
        // texkills add up.
        if (step.kind == Kind::kKill) {
            for (int c = 0; c < 3; ++c) {
                const float* p = source(step.src[0][c]);
                for (int i = 0; i < n; ++i) block.killed[i] |= p[i] < 0.f;
            }
            continue;
        }
        if (step.kind == Kind::kSample) {
            const float* u = s[0][0];
            const float* v = s[0][1];
            float pu[N], pv[N];
            // texldp divides u and v by w, with a w of 0 treated as 1. For example u = 0.5 and w =
            // 2 sample at 0.25.
            if (in.texProject) {
                for (int i = 0; i < n; ++i) {
                    const float q = s[0][3][i] != 0.f ? 1.f / s[0][3][i] : 1.f;
                    pu[i] = s[0][0][i] * q;
                    pv[i] = s[0][1][i] * q;
                }
                u = pu;
                v = pv;
            }
            sample(in.src[1].index, step.set, u, v, n, texels[step.index]);
            continue;
        }
        float* d[4];
        // In place, results go straight into the destination rows; otherwise they go into scratch
        // rows 12 to 15 and are copied out after every component has been computed.
        for (int c = 0; c < 4; ++c) d[c] = step.inPlace && (mask & (1 << c)) ? target(step.dst[c]) : scratch[12 + c];
        // -1 matches no case, so instructions that are not lane-wise take the per-pixel default.
        switch (laneWise ? in.opcode : -1) {  // -1: one pixel at a time
#define MARLOWE_LANES(expression)                                   \
    for (int c = 0; c < 4; ++c) {                                   \
        if (!(mask & (1 << c))) continue;                           \
        float* out = d[c];                                          \
        const float *a = s[0][c], *b = s[1][c], *e = s[2][c];       \
        (void)b;                                                    \
        (void)e;                                                    \
        for (int i = 0; i < n; ++i) out[i] = (expression);          \
    }                                                               \
    break;
            case kMov: MARLOWE_LANES(a[i])
            case kAdd: MARLOWE_LANES(a[i] + b[i])
            case kSub: MARLOWE_LANES(a[i] - b[i])
            case kMul: MARLOWE_LANES(a[i] * b[i])
            case kMad: MARLOWE_LANES(a[i] * b[i] + e[i])
            case kMin: MARLOWE_LANES(std::min(a[i], b[i]))
            case kMax: MARLOWE_LANES(std::max(a[i], b[i]))
            case kSlt: MARLOWE_LANES(a[i] < b[i] ? 1.f : 0.f)
            case kSge: MARLOWE_LANES(a[i] >= b[i] ? 1.f : 0.f)
            case kAbs: MARLOWE_LANES(std::fabs(a[i]))
            case kFrc: MARLOWE_LANES(a[i] - std::floor(a[i]))
            case kLrp: MARLOWE_LANES(e[i] + a[i] * (b[i] - e[i]))
            case kCmp: MARLOWE_LANES(a[i] >= 0.f ? b[i] : e[i])
#undef MARLOWE_LANES
            default:
                // The rest one pixel at a time, through the vertex stage's arithmetic.
                for (int i = 0; i < n; ++i) {
                    float s1[3][4] = {}, out[4];
                    for (int k = 0; k < in.srcCount; ++k)
                        if (s[k][0])
                            for (int c = 0; c < 4; ++c) s1[k][c] = s[k][c][i];
                    Compute(in.opcode, s1, out);
                    for (int c = 0; c < 4; ++c) d[c][i] = out[c];
                }
                break;
        }
        // Saturation clamps while copying, which also works when the result was already written in
        // place.
        for (int c = 0; c < 4; ++c) {
            if (!(mask & (1 << c))) continue;
            float* to = target(step.dst[c]);
            if (in.saturate)
                for (int i = 0; i < n; ++i) to[i] = std::clamp(d[c][i], 0.f, 1.f);
            else if (to != d[c])
                std::memcpy(to, d[c], sizeof(float) * size_t(n));
        }
    }
    // The output as bytes: constants, byte tables of sampled channels, and rows four pixels at a time.
    const int positions[4] = {16, 8, 0, 24};
    // Constant channels are ORed into one word, and every pixel starts from it; the other channels
    // are ORed in afterwards.
    DWORD fixed = 0;
    for (int c = 0; c < 4; ++c)
        if (channels_[c].kind == Channel::kConstant) fixed |= DWORD(channels_[c].byte) << positions[c];
    std::fill(block.out, block.out + n, fixed);
    // The table channels of each sample together, one texel read for all of them (channels it does not
    // have read a table of zeros).
    static const std::array<uint32_t, 256> none{};
    // One pass per sample: the first table channel of each sample leads, and its pass makes all of
    // that sample's table channels from one texel read per pixel.
    for (int first = 0; first < 4; ++first) {
        const Channel& lead = channels_[first];
        if (lead.kind != Channel::kTable) continue;
        bool led = false;  // an earlier channel of the same sample did this group
        for (int c = 0; c < first; ++c) led |= channels_[c].kind == Channel::kTable && channels_[c].sample == lead.sample;
        if (led) continue;
        const uint32_t* table[4];
        int shift[4];
        for (int c = 0; c < 4; ++c) {
            const Channel& ch = channels_[c];
            const bool mine = ch.kind == Channel::kTable && ch.sample == lead.sample;
            table[c] = mine ? ch.bytes.data() : none.data();
            shift[c] = mine ? ch.shift : 0;
        }
        const DWORD* from = texels[lead.sample];
        for (int i = 0; i < n; ++i) {
            const DWORD s = from[i];
            block.out[i] |= table[0][(s >> shift[0]) & 255] | table[1][(s >> shift[1]) & 255] |
                            table[2][(s >> shift[2]) & 255] | table[3][(s >> shift[3]) & 255];
        }
    }
    // Row channels are turned into bytes four pixels at a time with ToByteFour, which gives the
    // same bytes as ToByte in the tail loop.
    for (int c = 0; c < 4; ++c) {
        const Channel& ch = channels_[c];
        if (ch.kind == Channel::kRow) {
            const float* from = source(ch.row);
            int i = 0;
            for (; i + 4 <= n; i += 4) {
                const __m128i bytes = _mm_slli_epi32(ToByteFour(_mm_loadu_ps(from + i)), positions[c]);
                __m128i* to = reinterpret_cast<__m128i*>(block.out + i);
                _mm_storeu_si128(to, _mm_or_si128(_mm_loadu_si128(to), bytes));
            }
            for (; i < n; ++i) block.out[i] |= DWORD(ToByte(from[i])) << positions[c];
        }
    }
}

}  // namespace d3d9
