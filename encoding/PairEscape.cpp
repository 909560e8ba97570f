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

// Each byte of a block gets a slot of four output bytes in a 32-bit lane: ASCII itself or
// its escape, a lead "%u" and the first two digits of the pair's unit, the byte after it
// the other two. The digits are picked out of the lane's value (the byte, or the unit) by
// a multishift, which counts bits in the 64-bit lane, hence the odd lanes' shifts. The
// slots are then compressed together.
constexpr std::uint64_t Pattern(std::uint32_t even, std::uint32_t odd) {
    return std::uint64_t{odd} << 32 | even;
}
constexpr std::uint64_t kShiftAscii = Pattern(0x00000400, 0x00202400); // into bytes 1..2
constexpr std::uint64_t kShiftLead = Pattern(0x080C0000, 0x282C0000);  // into bytes 2..3
constexpr std::uint64_t kShiftTrail = Pattern(0x00000004, 0x00002024); // into bytes 0..1

HWY_INLINE char* EmitSlots(__m512i value, __mmask16 lead, __mmask16 trail, __mmask16 kept, __mmask16 none,
                           __m512i hex, char* o) {
    __m512i shift = _mm512_mask_blend_epi32(lead, _mm512_set1_epi64(kShiftAscii), _mm512_set1_epi64(kShiftLead));
    shift = _mm512_mask_mov_epi32(shift, trail, _mm512_set1_epi64(kShiftTrail));
    const __m512i nibbles = _mm512_and_si512(_mm512_multishift_epi64_epi8(shift, value), _mm512_set1_epi8(15));
    const __m512i digits = _mm512_shuffle_epi8(hex, nibbles);
    __m512i where = _mm512_mask_blend_epi32(lead, _mm512_set1_epi32(0x00FFFF00), _mm512_set1_epi32(~0xFFFF));
    where = _mm512_mask_mov_epi32(where, trail, _mm512_set1_epi32(0xFFFF));
    __m512i front = _mm512_mask_blend_epi32(lead, _mm512_set1_epi32('%'), _mm512_set1_epi32(0x7525)); // "%u"
    front = _mm512_mask_mov_epi32(front, trail, _mm512_setzero_si512());
    __m512i slot = _mm512_ternarylogic_epi32(digits, where, front, 0xEA); // digits & where | front
    slot = _mm512_mask_mov_epi32(slot, kept, value);
    __m512i length = _mm512_mask_blend_epi32(lead, _mm512_set1_epi32(3), _mm512_set1_epi32(4));
    length = _mm512_mask_mov_epi32(length, trail, _mm512_set1_epi32(2));
    length = _mm512_mask_mov_epi32(length, kept, _mm512_set1_epi32(1));
    length = _mm512_mask_mov_epi32(length, none, _mm512_setzero_si512());
    // Each lane's length in all its bytes, against each byte's place in its lane.
    const __m512i spread = _mm512_shuffle_epi8(length, _mm512_set4_epi64(0x0C0C0C0C08080808, 0x0404040400000000,
                                                                         0x0C0C0C0C08080808, 0x0404040400000000));
    const __mmask64 valid = _mm512_cmplt_epu8_mask(_mm512_set1_epi32(0x03020100), spread);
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
    constexpr std::uint64_t kEven = 0x5555555555555555u;
    alignas(64) std::uint32_t dense[32];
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
        const std::uint64_t none = lastLead ? std::uint64_t{1} << 63 : 0;
        const std::uint64_t kept =
            _mm512_test_epi8_mask(_mm512_permutex2var_epi8(keepLow, v, keepHigh), _mm512_set1_epi8(-1)) & ~high & ~trails;
        // The pairs' units, gathered for the leads alone, then spread to their places.
        const auto count = static_cast<unsigned>(_mm_popcnt_u64(leads));
        if (count > 0) {
            const __m512i firsts = _mm512_maskz_compress_epi8(leads, v);
            const __m512i seconds = _mm512_maskz_compress_epi8(leads, _mm512_loadu_si512(q + 1));
            __mmask16 missing = 0;
            for (unsigned part = 0; part * 16 < count; ++part) {
                const auto lanes = static_cast<__mmask16>(count - part * 16 >= 16 ? 0xFFFF : (1u << (count - part * 16)) - 1);
                const __m512i b = _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(firsts, 0));
                const __m512i bHigh = _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(firsts, 1));
                const __m512i t = _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(seconds, 0));
                const __m512i tHigh = _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(seconds, 1));
                const __m512i at = _mm512_or_si512(
                    _mm512_slli_epi32(_mm512_sub_epi32(part == 0 ? b : bHigh, _mm512_set1_epi32(0x80)), 8),
                    part == 0 ? t : tHigh);
                __m512i u = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), lanes, at, pairUnit, 2);
                u = _mm512_and_si512(u, _mm512_set1_epi32(0xFFFF));
                missing |= _mm512_mask_cmpeq_epi32_mask(lanes, u, _mm512_setzero_si512());
                _mm512_store_si512(dense + 16 * part, u);
            }
            if (missing != 0)
                break;
        }
        unsigned taken = 0;
        __m512i previous = _mm512_setzero_si512();
        for (int g = 0; g < 4; ++g) {
            const int k = 16 * g;
            const auto lead = static_cast<__mmask16>(leads >> k);
            const auto trail = static_cast<__mmask16>(trails >> k);
            const __m512i b = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + k)));
            __m512i value = b;
            if ((lead | trail) != 0) {
                value = _mm512_mask_expandloadu_epi32(b, lead, dense + taken);
                taken += static_cast<unsigned>(_mm_popcnt_u32(lead));
                // A trail takes its lead's unit, one lane back.
                value = _mm512_mask_mov_epi32(value, trail, _mm512_alignr_epi32(value, previous, 15));
            }
            previous = value;
            o = EmitSlots(value, lead, trail, static_cast<__mmask16>(kept >> k), static_cast<__mmask16>(none >> k), hex, o);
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
