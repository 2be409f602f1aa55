// The fused lane kernel of a pixel shader: its operations on eight lanes at a time (AVX2), made from
// the interpreter's steps by Fuse, and run over a block or, for programs that read samples alone, a row.
#include "shader.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>
#include <immintrin.h>

#include "shaderops.h"

namespace d3d9 {

// Translates the steps into the fused kernel: every value the program computes per pixel gets a slot
// of its own (registers are renamed at each write, so no operation overwrites what another still
// reads), tables read per pixel are worked out again in the lanes from their sample's channel with the
// arithmetic that made them, and operations whose results nothing reads are left out. False where a
// step is outside what the kernel does.
bool PixelProgram::Fuse() {
    std::vector<LaneOp> ops;
    laneConstants_.assign(1, 0.f);  // slot 0, which sources an operation does not have point at
    auto constantSlot = [&](float value) {
        for (size_t i = 0; i < laneConstants_.size(); ++i)
            if (std::memcmp(&laneConstants_[i], &value, sizeof value) == 0) return int(i);
        laneConstants_.push_back(value);
        return int(laneConstants_.size() - 1);
    };
    // Constant slots come first; operations number theirs from kMaxLaneSlots up until the end, when
    // they move down behind the constants.
    int next = kMaxLaneSlots;
    std::vector<int> tableSlot(tables_.size(), -1);
    std::vector<int> expandedTable(size_t(expanded_), -1);
    int rowSlot[12 * 4 + 4];  // temps, then the output, as last written
    std::fill(std::begin(rowSlot), std::end(rowSlot), -1);
    int loadSlot[kTexCoordCount * 4 + 4];
    std::fill(std::begin(loadSlot), std::end(loadSlot), -1);
    bool ok = true;
    auto fromTable = [&](auto&& self, int t) -> int {
        if (tableSlot[size_t(t)] >= 0) return tableSlot[size_t(t)];
        const ByteTable& table = tables_[size_t(t)];
        LaneOp op;
        if (table.opcode < 0) {
            op.kind = LaneOp::kChannel;
            op.sample = table.sample;
            op.shift = table.shift;
        } else {
            op.opcode = table.opcode;
            op.saturate = table.saturate;
            for (int k = 0; k < table.sources; ++k) {
                op.src[k] = table.from[k] >= 0 ? self(self, table.from[k]) : constantSlot(table.constant[k]);
                op.modifier[k] = table.modifier[k];
            }
        }
        op.dst = next++;
        ops.push_back(op);
        return tableSlot[size_t(t)] = op.dst;
    };
    auto slotOf = [&](const Row& r) -> int {
        switch (r.bank) {
            case Bank::kTemp: case Bank::kOutput: {
                const int i = r.bank == Bank::kTemp ? r.index : 12 * 4 + r.index;
                ok &= rowSlot[i] >= 0;
                return std::max(rowSlot[i], 0);
            }
            case Bank::kTexcoord: case Bank::kColour: {
                const int i = r.bank == Bank::kTexcoord ? r.index : int(kTexCoordCount) * 4 + r.index;
                if (loadSlot[i] < 0) {
                    LaneOp op;
                    op.kind = LaneOp::kLoad;
                    op.row = i;
                    op.dst = loadSlot[i] = next++;
                    ops.push_back(op);
                }
                return loadSlot[i];
            }
            case Bank::kConstant: return constantSlot(constants_[size_t(r.index)][0]);
            case Bank::kExpanded: return fromTable(fromTable, expandedTable[size_t(r.index)]);
            default: ok = false; return 0;
        }
    };
    for (const Step& step : steps_) {
        switch (step.kind) {
            case Kind::kSample:
                ok &= step.set >= 0;  // the kernel takes its samples before it runs
                break;
            case Kind::kExpand:
                ok &= step.dst[0].bank == Bank::kExpanded;
                if (ok) expandedTable[size_t(step.dst[0].index)] = step.index;
                break;
            case Kind::kKill: {
                LaneOp op;
                op.kind = LaneOp::kKill;
                for (int c = 0; c < 3; ++c) op.src[c] = slotOf(step.src[0][c]);
                ops.push_back(op);
                break;
            }
            case Kind::kCompute: {
                const ShaderInstruction& in = *step.in;
                ok &= LaneWise(in.opcode);
                int written[4] = {-1, -1, -1, -1};
                for (int c = 0; c < 4 && ok; ++c) {
                    if (!(step.mask & (1 << c))) continue;
                    LaneOp op;
                    op.opcode = in.opcode;
                    op.saturate = in.saturate;
                    for (int k = 0; k < in.srcCount; ++k) {
                        op.src[k] = slotOf(step.src[k][c]);
                        op.modifier[k] = step.modified[k] ? in.src[size_t(k)].modifier : 0;
                    }
                    op.dst = written[c] = next++;
                    ops.push_back(op);
                }
                for (int c = 0; c < 4; ++c) {
                    if (written[c] < 0) continue;
                    const Row& r = step.dst[c];
                    rowSlot[r.bank == Bank::kTemp ? r.index : 12 * 4 + r.index] = written[c];
                }
                break;
            }
        }
        if (!ok) return false;
    }
    // The output: constant bytes, texel channels that pass unchanged, and slots.
    const int positions[4] = {16, 8, 0, 24};
    laneFixed_ = 0;
    for (int c = 0; c < 4; ++c) {
        const Channel& ch = channels_[c];
        LaneChannel& out = laneChannels_[c];
        out = LaneChannel{};
        if (ch.kind == Channel::kConstant) {
            laneFixed_ |= DWORD(ch.byte) << positions[c];
        } else if (ch.kind == Channel::kRow) {
            out.kind = LaneChannel::kSlot;
            out.slot = slotOf(ch.row);
        } else {
            bool unchanged = ch.shift == positions[c];
            for (int i = 0; i < 256 && unchanged; ++i) unchanged = ch.bytes[size_t(i)] == uint32_t(i) << positions[c];
            out.sample = ch.sample;
            if (unchanged) {
                out.kind = LaneChannel::kTexel;
            } else {
                out.kind = LaneChannel::kSlot;
                out.slot = fromTable(fromTable, ch.table);
            }
        }
    }
    if (!ok) return false;
    bytes_ = MakeBytes(ops, tableSlot);
    // Operations whose results neither the output nor a texkill reads are left out; the rest get the
    // slots behind the constants, in order.
    std::vector<bool> needed(size_t(next), false);
    for (const LaneChannel& ch : laneChannels_)
        if (ch.kind == LaneChannel::kSlot) needed[size_t(ch.slot)] = true;
    for (size_t i = ops.size(); i-- > 0;) {
        const LaneOp& op = ops[i];
        if (op.kind != LaneOp::kKill && !needed[size_t(op.dst)]) continue;
        const int sources = op.kind == LaneOp::kKill ? 3 : op.kind == LaneOp::kArith ? 3 : 0;
        for (int k = 0; k < sources; ++k) needed[size_t(op.src[k])] = true;
    }
    const int first = int(laneConstants_.size());
    if (first >= kMaxLaneSlots) return false;
    std::vector<int> moved(size_t(next), -1);
    for (int i = 0; i < first; ++i) moved[size_t(i)] = i;
    laneOps_.clear();
    readsRows_ = false;
    for (LaneOp op : ops) {
        if (op.kind != LaneOp::kKill && !needed[size_t(op.dst)]) continue;
        for (int k = 0; k < 3; ++k) op.src[k] = moved[size_t(op.src[k])] < 0 ? 0 : moved[size_t(op.src[k])];
        if (op.kind != LaneOp::kKill) op.dst = moved[size_t(op.dst)] = first + int(laneOps_.size());
        readsRows_ |= op.kind == LaneOp::kLoad;
        laneOps_.push_back(op);
    }
    laneTexels_.clear();
    for (int c = 0; c < 4; ++c) {
        LaneChannel& ch = laneChannels_[c];
        if (ch.kind == LaneChannel::kSlot) ch.slot = moved[size_t(ch.slot)];
        if (ch.kind != LaneChannel::kTexel) continue;
        auto same = std::find_if(laneTexels_.begin(), laneTexels_.end(), [&](const auto& t) { return t.first == ch.sample; });
        if (same == laneTexels_.end()) same = laneTexels_.insert(laneTexels_.end(), {ch.sample, 0u});
        same->second |= 255u << positions[c];
    }
    laneSlots_ = first + int(laneOps_.size());
    return laneSlots_ <= kMaxLaneSlots;
}

// The fused kernel over n pixels, kLaneGroup at a time (several vectors of eight lanes, so that each
// operation's dispatch serves them all): each operation reads and writes slots of kLaneGroup values,
// and the output is packed from them. A last group of fewer pixels runs on copies padded with zeros.
__attribute__((target("avx2"))) void PixelProgram::RunLanes(const DWORD* const* texels, const PixelBlock* rows, int n,
                                                            DWORD* out, bool* killed) const {
    if (bytes_) {
        RunBytes(texels, n, out);
        return;
    }
    constexpr int V = kLaneGroup / 8;
    alignas(32) __m256 slot[kMaxLaneSlots][V];
    for (size_t i = 0; i < laneConstants_.size(); ++i)
        for (int v = 0; v < V; ++v) slot[i][v] = _mm256_set1_ps(laneConstants_[i]);
    alignas(32) DWORD padTexels[kMaxSamples][kLaneGroup];
    alignas(32) float padRow[kLaneGroup];
    alignas(32) DWORD padOut[kLaneGroup];
    const __m256i low = _mm256_set1_epi32(255);
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.f), sign = _mm256_set1_ps(-0.f);
    const int positions[4] = {16, 8, 0, 24};
    for (int i = 0; i < n; i += kLaneGroup) {
        const int m = std::min(kLaneGroup, n - i);
        const DWORD* from[kMaxSamples];
        for (int k = 0; k < samples_; ++k) {
            from[k] = texels[k] + i;
            if (m == kLaneGroup) continue;
            std::copy(from[k], from[k] + m, padTexels[k]);
            std::fill(padTexels[k] + m, padTexels[k] + kLaneGroup, 0u);
            from[k] = padTexels[k];
        }
        auto texel = [&](int k, int v) { return reinterpret_cast<const __m256i*>(from[k] + 8 * v); };
        for (const LaneOp& op : laneOps_) {
            __m256* d = slot[op.dst];
            switch (op.kind) {
                case LaneOp::kChannel: {
                    // byte / 255 exactly as the table has it: one correctly rounded division.
                    const __m128i shift = _mm_cvtsi32_si128(op.shift);
                    for (int v = 0; v < V; ++v) {
                        const __m256i byte = _mm256_and_si256(_mm256_srl_epi32(_mm256_loadu_si256(texel(op.sample, v)), shift), low);
                        d[v] = _mm256_div_ps(_mm256_cvtepi32_ps(byte), _mm256_set1_ps(255.f));
                    }
                    break;
                }
                case LaneOp::kLoad: {
                    const float* row = (op.row < int(kTexCoordCount) * 4 ? rows->tex[op.row / 4][op.row % 4]
                                                                         : rows->colour[op.row - int(kTexCoordCount) * 4]) + i;
                    if (m < kLaneGroup) {
                        std::copy(row, row + m, padRow);
                        std::fill(padRow + m, padRow + kLaneGroup, 0.f);
                        row = padRow;
                    }
                    for (int v = 0; v < V; ++v) d[v] = _mm256_loadu_ps(row + 8 * v);
                    break;
                }
                case LaneOp::kArith: {
                    const __m256* src[3] = {slot[op.src[0]], slot[op.src[1]], slot[op.src[2]]};
                    __m256 modified[3][V];
                    for (int k = 0; k < 3; ++k) {
                        if (!op.modifier[k]) continue;
                        // abs clears the sign, negation flips it, both set it.
                        const __m256 keep = op.modifier[k] == 1 ? _mm256_castsi256_ps(_mm256_set1_epi32(-1)) : _mm256_andnot_ps(sign, _mm256_castsi256_ps(_mm256_set1_epi32(-1)));
                        const __m256 flip = op.modifier[k] == 11 ? zero : sign;
                        for (int v = 0; v < V; ++v) modified[k][v] = _mm256_xor_ps(_mm256_and_ps(src[k][v], keep), flip);
                        src[k] = modified[k];
                    }
                    const __m256 *a = src[0], *b = src[1], *c = src[2];
                    switch (op.opcode) {
#define MARLOWE_EACH(expression) \
    for (int v = 0; v < V; ++v) d[v] = (expression); \
    break;
                        case kMov: MARLOWE_EACH(a[v])
                        case kAdd: MARLOWE_EACH(_mm256_add_ps(a[v], b[v]))
                        case kSub: MARLOWE_EACH(_mm256_sub_ps(a[v], b[v]))
                        case kMul: MARLOWE_EACH(_mm256_mul_ps(a[v], b[v]))
                        case kMad: MARLOWE_EACH(_mm256_add_ps(_mm256_mul_ps(a[v], b[v]), c[v]))
                        // std::min(a, b) is b < a ? b : a, and std::max(a, b) is a < b ? b : a.
                        case kMin: MARLOWE_EACH(_mm256_min_ps(b[v], a[v]))
                        case kMax: MARLOWE_EACH(_mm256_max_ps(b[v], a[v]))
                        case kSlt: MARLOWE_EACH(_mm256_and_ps(_mm256_cmp_ps(a[v], b[v], _CMP_LT_OQ), one))
                        case kSge: MARLOWE_EACH(_mm256_and_ps(_mm256_cmp_ps(a[v], b[v], _CMP_GE_OQ), one))
                        case kAbs: MARLOWE_EACH(_mm256_andnot_ps(sign, a[v]))
                        case kFrc: MARLOWE_EACH(_mm256_sub_ps(a[v], _mm256_floor_ps(a[v])))
                        case kLrp: MARLOWE_EACH(_mm256_add_ps(c[v], _mm256_mul_ps(a[v], _mm256_sub_ps(b[v], c[v]))))
                        case kCmp: MARLOWE_EACH(_mm256_blendv_ps(c[v], b[v], _mm256_cmp_ps(a[v], zero, _CMP_GE_OQ)))
#undef MARLOWE_EACH
                        default: break;
                    }
                    // Saturation as std::clamp(x, 0, 1): x < 0 ? 0 : 1 < x ? 1 : x, a number that is not one kept.
                    if (op.saturate)
                        for (int v = 0; v < V; ++v) d[v] = _mm256_max_ps(zero, _mm256_min_ps(one, d[v]));
                    break;
                }
                case LaneOp::kKill:
                    for (int v = 0; v < V; ++v) {
                        const int below = _mm256_movemask_ps(_mm256_or_ps(
                            _mm256_or_ps(_mm256_cmp_ps(slot[op.src[0]][v], zero, _CMP_LT_OQ),
                                         _mm256_cmp_ps(slot[op.src[1]][v], zero, _CMP_LT_OQ)),
                            _mm256_cmp_ps(slot[op.src[2]][v], zero, _CMP_LT_OQ)));
                        for (int l = 0; l < 8 && 8 * v + l < m; ++l) killed[i + 8 * v + l] |= (below >> l & 1) != 0;
                    }
                    break;
            }
        }
        DWORD* to = m == kLaneGroup ? out + i : padOut;
        for (int v = 0; v < V; ++v) {
            __m256i colour = _mm256_set1_epi32(int(laneFixed_));
            for (const auto& [sample, mask] : laneTexels_)
                colour = _mm256_or_si256(colour, _mm256_and_si256(_mm256_loadu_si256(texel(sample, v)), _mm256_set1_epi32(int(mask))));
            for (int c = 0; c < 4; ++c) {
                const LaneChannel& ch = laneChannels_[c];
                if (ch.kind == LaneChannel::kSlot)
                    colour = _mm256_or_si256(colour, _mm256_sll_epi32(ToByteEight(slot[ch.slot][v]), _mm_cvtsi32_si128(positions[c])));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 8 * v), colour);
        }
        if (m < kLaneGroup) std::copy(padOut, padOut + m, out + i);
    }
}

void PixelProgram::RunRow(int n, const RowSampler& sample, DWORD* out) const {
    thread_local std::vector<DWORD> texels;
    if (texels.size() < size_t(samples_) * size_t(n)) texels.resize(size_t(samples_) * size_t(n));
    const DWORD* from[kMaxSamples];
    for (const Step& step : steps_) {
        if (step.kind != Kind::kSample) continue;
        from[step.index] = sample(step.in->src[1].index, step.set, n, texels.data() + size_t(step.index) * size_t(n));
    }
    RunLanes(from, nullptr, n, out, nullptr);
}

}  // namespace d3d9
