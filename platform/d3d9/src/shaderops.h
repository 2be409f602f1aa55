// The opcode numbers of the shader token format, and what the parser, the interpreters and the two
// kernels of PixelProgram share besides: which opcodes run lane by lane, and ToByte of eight lanes.
#pragma once
#include <immintrin.h>

namespace d3d9 {

enum Opcode {
    kNop = 0, kMov = 1, kAdd = 2, kSub = 3, kMad = 4, kMul = 5, kRcp = 6, kRsq = 7, kDp3 = 8, kDp4 = 9,
    kMin = 10, kMax = 11, kSlt = 12, kSge = 13, kExp = 14, kLog = 15, kLrp = 18, kFrc = 19, kM4x4 = 20,
    kM4x3 = 21, kM3x4 = 22, kM3x3 = 23, kM3x2 = 24, kDcl = 31, kPow = 32, kAbs = 35, kNrm = 36, kMova = 46,
    kTexKill = 65, kTex = 66, kCmp = 88, kDef = 81, kDp2Add = 90,
    kComment = 0xFFFE, kEnd = 0xFFFF,
};

// Instructions whose every result component comes from the same component of their sources alone,
// run lane by lane over a block.
inline bool LaneWise(int op) {
    switch (op) {
        case kMov: case kAdd: case kSub: case kMul: case kMad: case kMin: case kMax: case kSlt: case kSge:
        case kAbs: case kFrc: case kLrp: case kCmp:
            return true;
        default: return false;
    }
}

// ToByte of eight values at once, as ToByteFour does four.
__attribute__((target("avx2"), always_inline)) inline __m256i ToByteEight(__m256 v) {
    const __m256i rounded =
        _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(255.f)), _mm256_set1_ps(0.5f)));
    const __m256i top = _mm256_castps_si256(_mm256_cmp_ps(v, _mm256_set1_ps(1.f), _CMP_GE_OQ));
    const __m256i inside = _mm256_castps_si256(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GT_OQ));
    return _mm256_or_si256(_mm256_and_si256(top, _mm256_set1_epi32(255)),
                           _mm256_andnot_si256(top, _mm256_and_si256(inside, rounded)));
}

}  // namespace d3d9
