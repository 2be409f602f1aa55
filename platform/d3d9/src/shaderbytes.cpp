// The byte kernel of a pixel shader: output channels the fused kernel would make in floats, made from
// the bytes of one or two sampled channels with the same result (MakeBytes), and run eight pixels at a
// time (AVX2).
#include "shader.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>
#include <immintrin.h>

#include "shaderops.h"

namespace d3d9 {
namespace {

// Whether value is g / 255 for a whole g from 0 to 255, to within 2^-20. Two such values of g and h
// multiplied (and saturated) go through ToByte to g * h / 255 rounded (RoundedProduct): after the
// scaling by 255 the float arithmetic errs by less than 255 * (2 * 2^-20 + 2^-23) + 2^-17 < 0.001,
// and g * h / 255 lies at least 1/510 from halfway between two whole numbers. One value alone gives g.
bool NearByte(double value, int g) { return std::fabs(value - g / 255.0) <= 0x1p-20; }

// Whether a table holds its channel's byte / 255, the value a sampled channel is read as.
bool IsChannel(const std::array<float, 256>& table) {
    for (int i = 0; i < 256; ++i)
        if (table[size_t(i)] != float(i) / 255.f) return false;
    return true;
}

// Finds the straight line that a table lies on, clamped, to within 2^-21: value b is
// clamp(start - step * b, 0, 2^24) / 2^24. The line runs through the first and the last value
// strictly between 0 and 1, or where there is only one, falls or rises by a channel's step of 1/255.
// Start and step are held where start - step * b cannot overflow 32 bits.
//
// A channel's byte a times such a line then gives the program's byte (a * W + 2^23) >> 24, W the line
// at b, except near a half: the float arithmetic (the value a / 255, the product, the scaling by 255 and
// the half added, each rounded) errs from a times the table's value by under 900 / 2^24, and the line
// from the table by at most 255 * 8 / 2^24, so only where a * W + 2^23 lies within 4096 of a multiple of
// 2^24 may the two round apart.
bool LineOf(const std::array<float, 256>& table, int& start, int& step) {
    int first = -1, last = -1;
    for (int b = 0; b < 256; ++b)
        if (table[size_t(b)] > 0.f && table[size_t(b)] < 1.f) {
            if (first < 0) first = b;
            last = b;
        }
    if (first < 0) return false;
    const double oneStep = std::round(0x1p24 / 255.0);
    std::vector<double> steps{oneStep, -oneStep};
    if (last > first) steps = {std::round((double(table[size_t(first)]) - double(table[size_t(last)])) * 0x1p24 / (last - first))};
    for (double slope : steps) {
        const double origin = std::round(double(table[size_t(first)]) * 0x1p24 + slope * first);
        if (std::fabs(slope) > 0x1p21 || std::fabs(origin) > 0x1p30) continue;
        bool near = true;
        for (int b = 0; b < 256 && near; ++b)
            near = std::fabs(std::clamp(origin - slope * b, 0.0, 0x1p24) - double(table[size_t(b)]) * 0x1p24) <= 8.0;
        if (!near) continue;
        start = int(origin);
        step = int(slope);
        return true;
    }
    return false;
}

}  // namespace

// Finds, for every output channel the fused kernel makes in its lanes, how to make it from texel bytes
// with the same result. A table made from a channel is a factor when its values are the channel's byte,
// its complement or one constant byte, each over 255; a constant is a factor when it is a byte over
// 255; moves pass their source on. A factor alone or a multiplication of two factors (saturated or not)
// is a rounded product of bytes. Any other table is its bytes looked up, and a multiplication of two
// other tables their float product: saturation changes no byte of a product, ToByte holding what
// lies outside 0 to 1 at 0 and 255 as it does.
bool PixelProgram::MakeBytes(const std::vector<LaneOp>& ops, const std::vector<int>& tableSlot) {
    byteChannels_.clear();
    if (kills_ || samples_ == 0) return false;  // a constant factor reads the first sample's texels
    std::vector<int> slotTable(size_t(kMaxLaneSlots) + ops.size(), -1);
    for (size_t t = 0; t < tableSlot.size(); ++t)
        if (tableSlot[t] >= 0) slotTable[size_t(tableSlot[t])] = int(t);
    auto constantOf = [](float value, ByteFactor& f) {
        const double byte = std::round(double(value) * 255.0);
        f = ByteFactor{0, 0, 0, DWORD(byte >= 0 && byte <= 255 ? byte : 0)};
        return NearByte(value, int(f.flip));
    };
    auto factorOf = [&](int slot, ByteFactor& f) {
        if (slot < int(laneConstants_.size())) return constantOf(laneConstants_[size_t(slot)], f);
        if (slotTable[size_t(slot)] < 0) return false;
        const ByteTable& t = tables_[size_t(slotTable[size_t(slot)])];
        auto all = [&](DWORD keep, DWORD flip) {
            for (DWORD i = 0; i < 256; ++i)
                if (!NearByte(t.value[i], int((i & keep) ^ flip))) return false;
            return true;
        };
        for (DWORD flip : {0u, 255u}) {
            f = ByteFactor{t.sample, t.shift, 255, flip};
            if (all(255, flip)) return true;
        }
        return constantOf(t.value[0], f) && all(0, f.flip);
    };
    // The channel a table is made from, as a factor that reads its bytes unchanged.
    auto channelOf = [&](int table) {
        const ByteTable& t = tables_[size_t(table)];
        return ByteFactor{t.sample, t.shift, 255, 0};
    };
    auto madeBy = [&](int slot) -> const LaneOp* {
        for (const LaneOp& op : ops)
            if (op.kind != LaneOp::kKill && op.dst == slot) return &op;
        return nullptr;
    };
    const int positions[4] = {16, 8, 0, 24};
    for (int c = 0; c < 4; ++c) {
        if (laneChannels_[c].kind != LaneChannel::kSlot) continue;
        ByteChannel& ch = byteChannels_.emplace_back();
        ch.position = positions[c];
        int slot = laneChannels_[c].slot;
        const LaneOp* op = madeBy(slot);
        for (; op && op->kind == LaneOp::kArith && op->opcode == kMov && !op->saturate && !op->modifier[0]; op = madeBy(slot))
            slot = op->src[0];
        const bool product = op && op->kind == LaneOp::kArith && op->opcode == kMul && !op->modifier[0] && !op->modifier[1];
        if (factorOf(slot, ch.factor[0])) {
            ch.factor[1] = ByteFactor{};
        } else if (const int table = slotTable[size_t(slot)]; table >= 0) {
            ch.kind = ByteChannel::kLookup;
            ch.factor[0] = channelOf(table);
            for (int i = 0; i < 256; ++i) ch.bytes[size_t(i)] = uint32_t(ToByte(tables_[size_t(table)].value[size_t(i)]));
        } else if (product && factorOf(op->src[0], ch.factor[0]) && factorOf(op->src[1], ch.factor[1])) {
            ch.kind = ByteChannel::kProduct;
        } else if (product && slotTable[size_t(op->src[0])] >= 0 && slotTable[size_t(op->src[1])] >= 0) {
            ch.kind = ByteChannel::kTables;
            for (int k = 0; k < 2; ++k) {
                ch.tables[k] = slotTable[size_t(op->src[k])];
                ch.factor[k] = channelOf(ch.tables[k]);
            }
            // A channel times a line of another (the fade's mask factor) goes in integers, the channel first.
            for (int k = 0; k < 2 && ch.kind == ByteChannel::kTables; ++k) {
                if (!IsChannel(tables_[size_t(ch.tables[k])].value) || !LineOf(tables_[size_t(ch.tables[1 - k])].value, ch.start, ch.step))
                    continue;
                ch.kind = ByteChannel::kLine;
                if (k == 1) {
                    std::swap(ch.tables[0], ch.tables[1]);
                    std::swap(ch.factor[0], ch.factor[1]);
                }
            }
        } else {
            byteChannels_.clear();
            return false;
        }
    }
    return true;
}

namespace {

// Byte x * y / 255 rounded, for two bytes: (t + (t >> 8)) >> 8 with t = x * y + 128.
inline DWORD RoundedProduct(DWORD x, DWORD y) {
    const DWORD t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

// RoundedProduct of eight pairs of bytes in 32-bit lanes: the 16-bit multiplication holds each product
// whole, the lanes' high halves being 0.
__attribute__((target("avx2"), always_inline)) inline __m256i RoundedProductEight(__m256i x, __m256i y) {
    const __m256i t = _mm256_add_epi32(_mm256_mullo_epi16(x, y), _mm256_set1_epi32(128));
    return _mm256_srli_epi32(_mm256_add_epi32(t, _mm256_srli_epi32(t, 8)), 8);
}

// A byte factor of one texel, and of eight in 32-bit lanes.
struct FactorBits {
    __m128i shift;
    __m256i keep, flip;
};
inline DWORD FactorByte(DWORD texel, int shift, DWORD keep, DWORD flip) { return ((texel >> shift) & keep) ^ flip; }
__attribute__((target("avx2"), always_inline)) inline __m256i FactorEight(const DWORD* texels, const FactorBits& f) {
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels));
    return _mm256_xor_si256(_mm256_and_si256(_mm256_srl_epi32(t, f.shift), f.keep), f.flip);
}

}  // namespace

// The byte kernel over n pixels, eight at a time and the last few one at a time with the same
// arithmetic: the constant bytes, the first sample's channels unchanged and the first channel in one
// pass, then each other sample's channels and each other channel in a pass of its own.
__attribute__((target("avx2"))) void PixelProgram::RunBytes(const DWORD* const* texels, int n, DWORD* out) const {
    static const ByteChannel none{ByteChannel::kProduct, 0, {ByteFactor{0, 0, 0, 0}, ByteFactor{0, 0, 0, 0}}};  // 0 x 0
    const std::pair<int, DWORD> unchanged = laneTexels_.empty() ? std::pair<int, DWORD>{0, 0u} : laneTexels_[0];
    for (size_t k = 0; k < std::max<size_t>(1, byteChannels_.size()); ++k) {
        const ByteChannel& ch = byteChannels_.empty() ? none : byteChannels_[k];
        const ByteFactor &fa = ch.factor[0], &fb = ch.factor[1];
        const DWORD *from = texels[fa.sample], *with = texels[fb.sample];
        const FactorBits a{_mm_cvtsi32_si128(fa.shift), _mm256_set1_epi32(int(fa.keep)), _mm256_set1_epi32(int(fa.flip))};
        const FactorBits b{_mm_cvtsi32_si128(fb.shift), _mm256_set1_epi32(int(fb.keep)), _mm256_set1_epi32(int(fb.flip))};
        const bool tables = ch.kind == ByteChannel::kTables || ch.kind == ByteChannel::kLine;
        const float* x = tables ? tables_[size_t(ch.tables[0])].value.data() : nullptr;
        const float* y = tables ? tables_[size_t(ch.tables[1])].value.data() : nullptr;
        // The byte of pixel i as the program's arithmetic makes it from the tables.
        auto fromTables = [&](int i) {
            return DWORD(ToByte(x[FactorByte(from[i], fa.shift, fa.keep, fa.flip)] * y[FactorByte(with[i], fb.shift, fb.keep, fb.flip)]));
        };
        // The first pass starts the colours; the others add to them.
        const DWORD* base = k == 0 ? texels[unchanged.first] : out;
        const DWORD baseMask = k == 0 ? unchanged.second : ~0u, fixed = k == 0 ? laneFixed_ : 0u;
        const __m128i position = _mm_cvtsi32_si128(ch.position);
        const __m256i baseMaskV = _mm256_set1_epi32(int(baseMask)), fixedV = _mm256_set1_epi32(int(fixed));
        auto store = [&](int i, __m256i bytes) __attribute__((target("avx2"))) {
            const __m256i kept =
                _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + i)), baseMaskV), fixedV);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(kept, _mm256_sll_epi32(bytes, position)));
        };
        int i = 0;
        switch (ch.kind) {
            case ByteChannel::kProduct:
                for (; i + 8 <= n; i += 8) store(i, RoundedProductEight(FactorEight(from + i, a), FactorEight(with + i, b)));
                break;
            case ByteChannel::kLookup:
                for (; i + 8 <= n; i += 8)
                    store(i, _mm256_i32gather_epi32(reinterpret_cast<const int*>(ch.bytes.data()), FactorEight(from + i, a), 4));
                break;
            case ByteChannel::kTables:
                for (; i + 8 <= n; i += 8)
                    store(i, ToByteEight(_mm256_mul_ps(_mm256_i32gather_ps(x, FactorEight(from + i, a), 4),
                                                       _mm256_i32gather_ps(y, FactorEight(with + i, b), 4))));
                break;
            case ByteChannel::kLine: {
                const __m256i start = _mm256_set1_epi32(ch.start), step = _mm256_set1_epi32(ch.step);
                const __m256i whole = _mm256_set1_epi32(1 << 24), half = _mm256_set1_epi32(1 << 23);
                for (; i + 8 <= n; i += 8) {
                    const __m256i line = _mm256_sub_epi32(start, _mm256_mullo_epi32(FactorEight(with + i, b), step));
                    const __m256i w = _mm256_min_epi32(whole, _mm256_max_epi32(_mm256_setzero_si256(), line));
                    const __m256i t = _mm256_add_epi32(_mm256_mullo_epi32(FactorEight(from + i, a), w), half);
                    const __m256i nearHalf = _mm256_cmpgt_epi32(
                        _mm256_set1_epi32(8192), _mm256_and_si256(_mm256_add_epi32(t, _mm256_set1_epi32(4096)), _mm256_set1_epi32((1 << 24) - 1)));
                    store(i, _mm256_srli_epi32(t, 24));
                    if (__builtin_expect(!_mm256_testz_si256(nearHalf, nearHalf), 0))
                        for (int l = i; l < i + 8; ++l) out[l] = (out[l] & ~(255u << ch.position)) | fromTables(l) << ch.position;
                }
                break;
            }
        }
        for (; i < n; ++i) {
            const DWORD u = FactorByte(from[i], fa.shift, fa.keep, fa.flip), v = FactorByte(with[i], fb.shift, fb.keep, fb.flip);
            const DWORD byte = ch.kind == ByteChannel::kProduct ? RoundedProduct(u, v)
                               : ch.kind == ByteChannel::kLookup ? ch.bytes[u]
                                                                 : fromTables(i);
            out[i] = (base[i] & baseMask) | fixed | byte << ch.position;
        }
    }
    for (size_t k = 1; k < laneTexels_.size(); ++k) {
        const DWORD* from = texels[laneTexels_[k].first];
        const DWORD mask = laneTexels_[k].second;
        const __m256i keep = _mm256_set1_epi32(int(mask));
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            __m256i* to = reinterpret_cast<__m256i*>(out + i);
            _mm256_storeu_si256(to, _mm256_or_si256(_mm256_loadu_si256(to),
                                                    _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i)), keep)));
        }
        for (; i < n; ++i) out[i] |= from[i] & mask;
    }
}

}  // namespace d3d9
