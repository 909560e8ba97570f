// SPDX-License-Identifier: MIT
// Compiled once per instruction set (see foreach_target.h); only the one with byte
// compress has a kernel.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "encoding/PairEscape.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "encoding/PairEscape.h"
#include "encoding/SimdDispatch.h"

#include <array>

HWY_BEFORE_NAMESPACE();
namespace mantelix {
namespace HWY_NAMESPACE {

#if HWY_TARGET == HWY_AVX3_DL

namespace {

// Each byte of a block gets a slot of eight output bytes in a 64-bit lane, built the same
// way for ASCII and for a lead from the lane's value (the byte, or the pair's unit): its
// hexadecimal digits picked out by a multishift. The slots are then compressed together.
constexpr std::uint64_t kShiftLead = 0x00000004080C0000u;  // digits into bytes 2..5
constexpr std::uint64_t kShiftAscii = 0x0000000000000400u; // into bytes 1..2
constexpr std::uint64_t kDigitsLead = 0x0000FFFFFFFF0000u;
constexpr std::uint64_t kDigitsAscii = 0x0000000000FFFF00u;
constexpr std::uint64_t kFrontLead = 0x7525u; // "%u"
constexpr std::uint64_t kFrontAscii = 0x25u;  // "%"

HWY_INLINE char* EmitSlots(__m512i value, __mmask8 lead, __mmask8 kept, __mmask8 none, __m512i hex, __m512i byteOfLane,
                           char* o) {
    const __m512i shift = _mm512_mask_blend_epi64(lead, _mm512_set1_epi64(kShiftAscii), _mm512_set1_epi64(kShiftLead));
    const __m512i nibbles = _mm512_and_si512(_mm512_multishift_epi64_epi8(shift, value), _mm512_set1_epi8(15));
    const __m512i digits = _mm512_shuffle_epi8(hex, nibbles);
    const __m512i where =
        _mm512_mask_blend_epi64(lead, _mm512_set1_epi64(kDigitsAscii), _mm512_set1_epi64(kDigitsLead));
    const __m512i front = _mm512_mask_blend_epi64(lead, _mm512_set1_epi64(kFrontAscii), _mm512_set1_epi64(kFrontLead));
    __m512i slot = _mm512_ternarylogic_epi64(digits, where, front, 0xEA); // digits & where | front
    slot = _mm512_mask_mov_epi64(slot, kept, value);
    __m512i length = _mm512_mask_blend_epi64(lead, _mm512_set1_epi64(3), _mm512_set1_epi64(6));
    length = _mm512_mask_mov_epi64(length, kept, _mm512_set1_epi64(1));
    length = _mm512_mask_mov_epi64(length, none, _mm512_setzero_si512());
    // Each lane's length in all its bytes, against each byte's place in its lane.
    const __m512i spread = _mm512_shuffle_epi8(length, _mm512_set4_epi64(0x0808080808080808, 0, 0x0808080808080808, 0));
    const __mmask64 valid = _mm512_cmplt_epu8_mask(byteOfLane, spread);
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(valid, slot));
    return o + _mm_popcnt_u64(valid);
}

} // namespace

void EscapePairBlocksSimd(const unsigned char* in, std::size_t n, const std::uint16_t* pairUnit, char* out,
                          const EscapeTable* table, PairsEscaped* r) {
    ::mantelix::detail::CountKernelCall(HWY_TARGET);
    alignas(64) std::array<std::uint8_t, 128> keep{};
    for (unsigned b = 0; b < 128; ++b)
        keep[b] = table->length(static_cast<unsigned char>(b)) == 1 ? 0xFF : 0;
    const __m512i keepLow = _mm512_load_si512(keep.data()), keepHigh = _mm512_load_si512(keep.data() + 64);
    const __m512i hex = _mm512_broadcast_i32x4(_mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A',
                                                             'B', 'C', 'D', 'E', 'F'));
    const __m512i byteOfLane = _mm512_set1_epi64(0x0706050403020100);
    constexpr std::uint64_t kEven = 0x5555555555555555u;
    char* o = out;
    std::size_t i = 0;
    // A block reads the byte after it, and the last store reaches 64 bytes on.
    while (i + 65 <= n) {
        const unsigned char* q = in + i;
        const __m512i v = _mm512_loadu_si512(q);
        const std::uint64_t high = _mm512_movepi8_mask(v);
        const std::uint64_t h =
            _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(static_cast<char>(0x81))), _mm512_set1_epi8(0x7E));
        // In a run of bytes 0x81 to 0xFE the leads are every other byte from its start
        // (the block starts a character).
        const std::uint64_t evenStarts = h & ~(h << 1) & kEven;
        const std::uint64_t fromEven = h & ~(h + evenStarts);
        std::uint64_t leads = (fromEven & kEven) | (h & ~fromEven & ~kEven);
        const std::uint64_t trails = leads << 1;
        if ((high & ~leads & ~trails) != 0)
            break; // a byte alone above ASCII
        // A lead at the end starts the next block.
        const bool lastLead = (leads >> 63) != 0;
        leads &= ~(std::uint64_t{1} << 63);
        const std::uint64_t none = trails | (lastLead ? std::uint64_t{1} << 63 : 0);
        const std::uint64_t kept =
            _mm512_test_epi8_mask(_mm512_permutex2var_epi8(keepLow, v, keepHigh), _mm512_set1_epi8(-1)) & ~high;
        __m512i units[4];
        __mmask16 missing = 0;
        for (int g = 0; g < 4; ++g) {
            const __m512i b = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * g)));
            const __m512i next =
                _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * g + 1)));
            const auto lead = static_cast<__mmask16>(leads >> (16 * g));
            const __m512i at = _mm512_or_si512(_mm512_slli_epi32(_mm512_sub_epi32(b, _mm512_set1_epi32(0x80)), 8), next);
            __m512i u = _mm512_mask_i32gather_epi32(b, lead, at, pairUnit, 2);
            u = _mm512_mask_and_epi32(u, lead, u, _mm512_set1_epi32(0xFFFF));
            missing |= _mm512_mask_cmpeq_epi32_mask(lead, u, _mm512_setzero_si512());
            units[g] = u;
        }
        if (missing != 0)
            break;
        for (int g = 0; g < 4; ++g) {
            for (int half = 0; half < 2; ++half) {
                const int k = 16 * g + 8 * half;
                const __m256i part =
                    half == 0 ? _mm512_castsi512_si256(units[g]) : _mm512_extracti64x4_epi64(units[g], 1);
                o = EmitSlots(_mm512_cvtepu32_epi64(part), static_cast<__mmask8>(leads >> k),
                              static_cast<__mmask8>(kept >> k), static_cast<__mmask8>(none >> k), hex, byteOfLane, o);
            }
        }
        i += lastLead ? 63 : 64;
    }
    r->consumed = i;
    r->written = static_cast<std::size_t>(o - out);
}

#else

void EscapePairBlocksSimd(const unsigned char*, std::size_t, const std::uint16_t*, char*, const EscapeTable*,
                          PairsEscaped* r) {
    *r = {};
}

#endif

} // namespace HWY_NAMESPACE
} // namespace mantelix
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace mantelix {

HWY_EXPORT(EscapePairBlocksSimd);

PairsEscaped EscapePairBlocks(const unsigned char* in, std::size_t n, const std::uint16_t* pairUnit, char* out,
                              const EscapeTable& table) {
    PairsEscaped r;
    MANTELIX_DISPATCH(EscapePairBlocksSimd)(in, n, pairUnit, out, &table, &r);
    return r;
}

} // namespace mantelix
#endif // HWY_ONCE
