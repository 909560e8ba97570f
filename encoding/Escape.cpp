// SPDX-License-Identifier: MIT
// Compiled once per instruction set (see foreach_target.h); the best one the
// processor has is chosen at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "encoding/Escape.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include "encoding/SimdDispatch.h"

#include "encoding/Escape.h"
#include "encoding/MaskBits-inl.h"
#include "encoding/Utf8.h"

#include <array>
#include <cstring>

namespace mantelix::detail {
// Escapes UTF-8 text from `at` on, one whole character at a time, into `o`. Stops at
// the first character boundary at or after `until`, right after a character the
// vector kernels leave to it (three or four bytes, or a byte that starts none), or in
// front of a character cut short by the end. Returns where it stopped.
std::size_t EscapeUtf8Chars(const unsigned char* in, std::size_t n, std::size_t at, std::size_t until, char*& o,
                            const EscapeTable& table, bool& invalid, bool& cut);
} // namespace mantelix::detail

HWY_BEFORE_NAMESPACE();
namespace mantelix {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

HWY_ALIGN constexpr std::uint8_t kHexDigits[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                   '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
// Asking for the input this far ahead keeps it coming from memory at the kernels' pace.
// Callers escape long inputs piece by piece, so the hint goes past the end of a piece
// too; it is only a hint, so the address is made without pointer arithmetic.
constexpr std::size_t kPrefetchAhead = 4096;

HWY_INLINE void PrefetchAhead(const unsigned char* at) {
    hwy::Prefetch(reinterpret_cast<const unsigned char*>(reinterpret_cast<std::uintptr_t>(at) + kPrefetchAhead));
}

// A byte in every lane, read from memory where it is used: the loops need more
// constants than there are registers, and one the compiler makes from an immediate
// costs three or four instructions each time it makes it again. Hiding the address
// keeps the compiler from folding the bytes into such a constant; the loops store
// through char pointers, so it cannot keep the load out of them either.
template <std::uint8_t kByte> struct Splat {
    static constexpr std::array<std::uint8_t, 64> Make() {
        std::array<std::uint8_t, 64> a{};
        a.fill(kByte);
        return a;
    }
    alignas(64) static constexpr std::array<std::uint8_t, 64> bytes = Make();
};

template <std::uint8_t kByte, class D> HWY_INLINE hn::Vec<D> Const(D d) {
    static_assert(hn::MaxLanes(D()) <= 64);
    const std::uint8_t* p = Splat<kByte>::bytes.data();
    asm("" : "+r"(p));
    return hn::Load(d, p);
}

HWY_ALIGN constexpr std::uint8_t kRowBit[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};

template <class D> HWY_INLINE hn::Vec<D> HighNibble(D d, hn::Vec<D> v) {
    const hn::RepartitionToWide<D> d16;
    return hn::And(hn::BitCast(d, hn::ShiftRight<4>(hn::BitCast(d16, v))), Const<0x0F>(d));
}

// Which lanes the table keeps: the low nibble picks a byte of row bits (zero from the
// half the byte is not in), the high nibble picks the bit.
template <bool kHigh, class D, class V = hn::Vec<D>>
HWY_INLINE hn::Mask<D> Kept(D d, V rowsAscii, V rowsHigh, V rowBit, V v, V high) {
    V rows;
    if constexpr (kHigh) {
        const V index = hn::And(v, Const<0x8F>(d));
        rows = hn::Or(hn::TableLookupBytesOr0(rowsAscii, index),
                      hn::TableLookupBytesOr0(rowsHigh, hn::Xor(index, Const<0x80>(d))));
    } else {
#if HWY_ARCH_X86
        // The byte shuffle reads only the low nibble and gives zero where the top bit is
        // set: the byte itself is the index.
        (void)rowsHigh;
        rows = hn::TableLookupBytesOr0(rowsAscii, v);
#else
        (void)rowsHigh;
        rows = hn::TableLookupBytesOr0(rowsAscii, hn::And(v, Const<0x8F>(d)));
#endif
    }
    return hn::TestBit(rows, hn::TableLookupBytes(rowBit, high));
}

// In UTF-8 text the kernels take ASCII and characters of two bytes themselves, and
// the one with byte compress those of three bytes too (every byte of those becomes
// two, which the other cannot store). Each byte of such a character gives part of
// "%u" and the four hexadecimal digits of its code unit.
template <class D> HWY_INLINE hn::Mask<D> IsLead2(D d, hn::Vec<D> v) {
    return hn::Lt(hn::Sub(v, Const<0xC2>(d)), Const<0x1E>(d));
}

template <class D> HWY_INLINE hn::Mask<D> IsLead3(D d, hn::Vec<D> v) {
    return hn::Eq(hn::And(v, Const<0xF0>(d)), Const<0xE0>(d));
}

// 0x80 to 0xBF are the signed bytes below -64.
template <class D> HWY_INLINE hn::Mask<D> IsContinuation(D d, hn::Vec<D> v) {
    const hn::RebindToSigned<D> di;
    return hn::RebindMask(d, hn::Lt(hn::BitCast(di, v), hn::BitCast(di, Const<0xC0>(d))));
}

// The bytes `back` in front of each of the block at `at`. A block always begins a
// character, so what stands in front of it (already escaped, perhaps as bytes that are
// not UTF-8) reads as zero and cannot make its first bytes continuations.
template <class D> HWY_INLINE hn::Vec<D> BlockPrev(D d, const unsigned char* at, std::size_t back) {
    return hn::IfThenZeroElse(hn::FirstN(d, back), hn::LoadU(d, at - back));
}

// Lead bytes C2 and C3: characters from U+0080 to U+00FF.
template <class D> HWY_INLINE hn::Mask<D> IsLatinLead(D d, hn::Vec<D> v) {
    return hn::Eq(hn::And(v, Const<0xFE>(d)), Const<0xC2>(d));
}

// Whether a block holds nothing but ASCII and whole characters led by C2 or C3 (but
// perhaps one cut by its end), on the bits of its lanes: `above` the bytes above 0x7F.
// A block always begins a character, so no continuation is due at its first byte.
HWY_INLINE bool OnlyLatin(std::uint64_t leads, std::uint64_t conts, std::uint64_t above, std::uint64_t lanes) {
    return ((((conts ^ (leads << 1)) & lanes) | (above & ~(leads | conts)))) == 0;
}

// What an escaped byte's output begins with, by its high nibble: "0" for a continuation
// (the code unit's zero digit after "%u0"), "%" for ASCII and leads.
HWY_ALIGN constexpr std::uint8_t kFirstByHighNibble[16] = {'%', '%', '%', '%', '%', '%', '%', '%',
                                                           '0', '0', '0', '0', '%', '%', '%', '%'};

// The lanes of such a block as Utf8Block gives them, with fixed digits: a lead gives
// "%u0", its continuation "0" and the two digits of its value, which is the byte's own
// after C2 and 0x40 more after C3 (`afterC3`): one more bit in the high digit.
template <class D, class V = hn::Vec<D>>
HWY_INLINE void LatinBlock(D d, V raw, V high, hn::Mask<D> lead, hn::Mask<D> afterC3, V hexDigits, V& first, V& hi,
                           V& lo) {
    const V digitHigh = hn::IfThenElse(afterC3, hn::Or(high, Const<4>(d)), high);
    // Fewer constants than blends would take: the loops have more than registers.
    first = hn::TableLookupBytes(hn::LoadDup128(d, kFirstByHighNibble), high);
    hi = hn::IfThenElse(lead, Const<'u'>(d), hn::TableLookupBytes(hexDigits, digitHigh));
    lo = hn::TableLookupBytes(hexDigits, hn::AndNot(hn::VecFromMask(d, lead), hn::And(raw, Const<0x0F>(d))));
}

// Whether a character the kernels take begins with `b` and is cut by the block's
// end `left` bytes behind it.
template <bool kThree> HWY_INLINE bool CutByEnd(unsigned char b, std::size_t left) {
    if (left == 1 && b >= 0xC2 && b <= 0xDF)
        return true;
    return kThree && left <= 2 && (b & 0xF0) == 0xE0;
}

// One block of UTF-8 text `raw`, loaded from `at` (`prev` and `prev2` from one and
// two bytes before): the lanes each escaped byte becomes, a zero lane standing for
// none (ASCII "%" and two digits; a lead byte "%u" and, for two bytes, "0"; the
// continuations the digits that follow). Returns how many bytes the kernel takes: all,
// or those in front of the first it cannot, never part of a character without the
// rest of it.
template <bool kThree, class D, class V = hn::Vec<D>>
HWY_INLINE std::size_t Utf8Block(D d, V raw, V high, V prev, V prev2, V hexDigits, const unsigned char* at, V& first,
                                 V& hi, V& lo) {
    const hn::RepartitionToWide<D> d16;
    const std::size_t N = hn::Lanes(d);
    const auto cont = IsContinuation(d, raw);
    const auto lead = hn::Gt(raw, Const<0xBF>(d));
    const auto afterLead2 = IsLead2(d, prev);
    auto starts = hn::Or(IsLead2(d, raw), cont);
    auto expected = afterLead2;
    auto bad = hn::FirstN(d, 0);

    const V top = hn::And(hn::BitCast(d, hn::ShiftRight<2>(hn::BitCast(d16, prev))), hn::Set(d, 7));
    const V middle = hn::Or(hn::BitCast(d, hn::ShiftLeft<2>(hn::BitCast(d16, hn::And(prev, hn::Set(d, 3))))),
                            hn::And(high, hn::Set(d, 3)));
    first = hn::IfThenElse(cont, hn::TableLookupBytes(hexDigits, top), hn::Set(d, '%'));
    hi = hn::IfThenElse(lead, Const<'u'>(d), hn::TableLookupBytes(hexDigits, hn::IfThenElse(cont, middle, high)));
    lo = hn::IfThenElse(lead, Const<'0'>(d), hn::TableLookupBytes(hexDigits, hn::And(raw, Const<0x0F>(d))));
    if constexpr (kThree) {
        const auto lead3 = IsLead3(d, raw);
        const auto afterLead3 = IsLead3(d, prev);
        const auto second = hn::And(cont, afterLead3);
        const auto third = hn::And(cont, IsLead3(d, prev2));
        starts = hn::Or(starts, lead3);
        expected = hn::Or(expected, hn::Or(afterLead3, IsLead3(d, prev2)));
        // Overlong forms and surrogates, as the scalar reading refuses them.
        const auto overlong = hn::And(hn::Eq(prev, Const<0xE0>(d)), hn::Lt(raw, Const<0xA0>(d)));
        const auto surrogate = hn::And(hn::Eq(prev, Const<0xED>(d)), hn::Gt(raw, Const<0x9F>(d)));
        bad = hn::Or(overlong, surrogate);
        // Lead "%u", second byte the first two digits, third byte the last two.
        const V upper = hn::And(hn::BitCast(d, hn::ShiftRight<2>(hn::BitCast(d16, raw))), hn::Set(d, 15));
        first = hn::IfThenElse(second, hn::TableLookupBytes(hexDigits, hn::And(prev, Const<0x0F>(d))),
                               hn::IfThenZeroElse(third, first));
        hi = hn::IfThenElse(second, hn::TableLookupBytes(hexDigits, upper), hi);
        lo = hn::IfThenZeroElse(hn::Or(lead3, second), lo);
    } else {
        (void)prev2;
    }
    const auto other = hn::AndNot(starts, hn::TestBit(raw, Const<0x80>(d)));
    bad = hn::Or(bad, hn::Or(other, hn::Xor(cont, expected)));
    const intptr_t firstBad = hn::FindFirstTrue(d, bad);
    // Kept apart, so that the common case is a branch the processor predicts.
    std::size_t limit = HWY_LIKELY(firstBad < 0) ? N : static_cast<std::size_t>(firstBad);
    if (limit > 0 && CutByEnd<kThree>(at[limit - 1], 1))
        return limit - 1;
    if (kThree && limit > 1 && CutByEnd<kThree>(at[limit - 2], 2))
        return limit - 2;
    return limit;
}

// Loads the lookup vectors of `table` (broadcast into every 16-byte block) as locals,
// so they stay in registers across the stores of the loop.
#define MANTELIX_ESCAPE_LOOKUPS(d, table)                                                                              \
    const auto rowsAscii = hn::LoadDup128(d, (table).rowsAscii());                                                     \
    const auto rowsHigh = hn::LoadDup128(d, (table).rowsHigh());                                                       \
    const auto rowBit = hn::LoadDup128(d, kRowBit);                                                                    \
    const auto hexDigits = hn::LoadDup128(d, kHexDigits)

#undef MANTELIX_ESCAPE_COMPRESS
#if HWY_TARGET == HWY_AVX3_DL
#define MANTELIX_ESCAPE_COMPRESS 1
#else
#define MANTELIX_ESCAPE_COMPRESS 0
#endif

#if MANTELIX_ESCAPE_COMPRESS

// With a byte compress instruction: spread every input byte into four lanes
// (kept byte or "%", high digit, low digit, zero), then compress away the zero
// lanes. Needs a table that escapes the byte 0, so that only padding is zero.
template <class D> HWY_INLINE char* EmitQuads(D d, hn::Vec<D> quads, char* o) {
    const auto some = hn::Ne(quads, hn::Zero(d));
    hn::StoreU(hn::Compress(quads, some), d, reinterpret_cast<std::uint8_t*>(o));
    return o + hn::CountTrue(d, some);
}

// The same where every escaped byte has all three lanes set: the lanes to keep follow
// from the low 16 bits of `escaped` with scalar work, which leaves the vector units (the
// bound of this loop) a compare and the zeroing of unused lanes fewer.
template <class D> HWY_INLINE char* EmitQuads(D d, hn::Vec<D> quads, std::uint64_t escaped, char* o) {
    const std::uint64_t keep = 0x1111111111111111u | 3 * _pdep_u64(escaped, 0x2222222222222222u);
    hn::StoreU(hn::Compress(quads, MaskFromBits(d, keep)), d, reinterpret_cast<std::uint8_t*>(o));
    return o + hwy::PopCount(keep);
}

// The block's escaped bytes as three lanes each (first, high digit, low digit), a kept
// byte as one: lane 3b + c of the 192 belongs to byte b. Word t of them is made from the
// planes with two byte permutes, and which of its lanes stay follows from the escaped
// bits, per component, with one deposit each: no lane is spent on padding, so a block
// takes three compresses where quads took four.
struct Triplets {
    alignas(64) std::uint8_t pick[3][64]; // byte b: b for "first" and the low digit, 64 + b for the high one
    std::uint64_t first[3];               // the lanes of component 0, always kept
    std::uint64_t low[3];                 // the lanes of component 2
    std::uint64_t deposit[3][2];          // the lanes of components 1 and 2 (low again)
    unsigned from[3][2];                  // the byte whose lane is the lowest of each
};

constexpr Triplets MakeTriplets() {
    Triplets s{};
    for (unsigned t = 0; t < 3; ++t) {
        for (unsigned c = 0; c < 3; ++c) {
            bool any = false;
            for (unsigned b = 0; b < 64; ++b) {
                const unsigned lane = 3 * b + c;
                if (lane < 64 * t || lane >= 64 * t + 64)
                    continue;
                const unsigned l = lane - 64 * t;
                s.pick[t][l] = static_cast<std::uint8_t>(c == 1 ? 64 + b : b);
                const std::uint64_t bit = std::uint64_t{1} << l;
                if (c == 0)
                    s.first[t] |= bit;
                if (c == 2)
                    s.low[t] |= bit;
                if (c > 0) {
                    s.deposit[t][c - 1] |= bit;
                    if (!any)
                        s.from[t][c - 1] = b;
                }
                any = true;
            }
        }
    }
    return s;
}

HWY_ALIGN constexpr Triplets kTriplets = MakeTriplets();

// Writes the block of 64 bytes from its planes in input order; bit b of `escaped` is set
// when byte b is escaped, and then all three of its lanes are.
template <class D, class V = hn::Vec<D>>
HWY_INLINE char* EmitTriplets(D d, V first, V hi, V lo, std::uint64_t escaped, char* o) {
#pragma GCC unroll 3
    for (unsigned t = 0; t < 3; ++t) {
        const __m512i pick = _mm512_load_si512(kTriplets.pick[t]);
        __m512i lanes = _mm512_permutex2var_epi8(first.raw, pick, hi.raw);
        lanes = _mm512_mask_permutexvar_epi8(lanes, kTriplets.low[t], pick, lo.raw);
        const std::uint64_t keep = kTriplets.first[t] |
                                   _pdep_u64(escaped >> kTriplets.from[t][0], kTriplets.deposit[t][0]) |
                                   _pdep_u64(escaped >> kTriplets.from[t][1], kTriplets.deposit[t][1]);
        hn::StoreU(hn::Compress(V{lanes}, MaskFromBits(d, keep)), d, reinterpret_cast<std::uint8_t*>(o));
        o += hwy::PopCount(keep);
    }
    return o;
}

// With kUtf8 the input is UTF-8 text whose byte in front of it can be read, and the
// kernel stops in front of a character it leaves to EscapeUtf8Chars.
template <bool kHigh, bool kUtf8>
std::size_t EscapeCompressed(const unsigned char* in, std::size_t n, char* out, const EscapeTable& table,
                             std::size_t& done) {
    const hn::ScalableTag<std::uint8_t> d;
    const hn::RepartitionToWide<decltype(d)> d16;
    const hn::Repartition<std::uint32_t, decltype(d)> d32;
    using V = hn::Vec<decltype(d)>;
    constexpr std::size_t N = hn::MaxLanes(d);
    static_assert(N == 64, "one mask word per vector");
    constexpr std::size_t blocks = N / 16;
    MANTELIX_ESCAPE_LOOKUPS(d, table);

    // The interleaves below work inside 16-byte blocks. Taking the 4-byte groups in
    // this order makes quads m hold input bytes 16m..16m+15 in order.
    HWY_ALIGN std::uint32_t order[hn::MaxLanes(d32)];
    for (std::size_t k = 0; k < blocks; ++k)
        for (std::size_t m = 0; m < 4; ++m)
            order[4 * k + m] = static_cast<std::uint32_t>(m * blocks + k);
    const auto groups = hn::SetTableIndices(d32, order);
    const auto reorder = [&](V x) { return hn::BitCast(d, hn::TableLookupLanes(hn::BitCast(d32, x), groups)); };
    const V percent = hn::Set(d, '%');
    const V zero = hn::Zero(d);

    char* o = out;
    std::size_t i = 0;
    // Four bytes to spare keep every whole-vector store inside the caller's buffer.
    while (i + N + 4 <= n) {
        PrefetchAhead(in + i);
        const V raw = hn::LoadU(d, in + i);
        std::size_t limit = N;
        V first, hi, lo;
        if constexpr (kUtf8) {
            bool three = false; // some lanes are zero: characters of three bytes
            // All in the input's order, then reordered for the interleaves. Without a
            // branch on whether the block has bytes above ASCII: in German text about
            // every other block has, and which ones cannot be foreseen.
            const V high = HighNibble(d, raw);
            const auto kept = Kept<kHigh>(d, rowsAscii, rowsHigh, rowBit, raw, high);
            if (hn::AllTrue(d, kept)) {
                hn::StoreU(raw, d, reinterpret_cast<std::uint8_t*>(o));
                o += N;
                i += N;
                continue;
            }
            // Most blocks of German text hold nothing but ASCII and characters from
            // U+0080 to U+00FF: checked and escaped on mask bits, without the bytes
            // in front.
            const auto lead = IsLatinLead(d, raw);
            const auto cont = IsContinuation(d, raw);
            const std::uint64_t leads = MaskBits(d, lead);
            const std::uint64_t conts = MaskBits(d, cont);
            const std::uint64_t above = MaskBits(d, hn::TestBit(raw, Const<0x80>(d)));
            if (HWY_LIKELY(OnlyLatin(leads, conts, above, ~std::uint64_t{0}))) {
                const std::uint64_t afterC3 = MaskBits(d, hn::Eq(raw, Const<0xC3>(d))) << 1;
                LatinBlock(d, raw, high, lead, MaskFromBits(d, afterC3), hexDigits, first, hi, lo);
                // A character cut by the block's end is left for the next one.
                limit = N - static_cast<std::size_t>(leads >> (N - 1));
            } else {
                // Characters of three bytes are rare enough for a branch of their own.
                const V prev = BlockPrev(d, in + i, 1);
                const V prev2 = BlockPrev(d, in + i, 2);
                three = !hn::AllFalse(d, hn::Or(IsLead3(d, prev2), IsLead3(d, raw)));
                if (HWY_UNLIKELY(three)) {
                    limit = Utf8Block<true>(d, raw, high, prev, prev2, hexDigits, in + i, first, hi, lo);
                } else {
                    limit = Utf8Block<false>(d, raw, high, prev, prev2, hexDigits, in + i, first, hi, lo);
                }
            }
            first = hn::IfThenElse(kept, raw, first);
            if (HWY_LIKELY(limit == N && !three)) {
                // Every lane of an escaped byte is set: ASCII and characters of two bytes.
                // A path of its own, apart from the interleaves below: merged, the
                // compiler's code for the common block was a fifth slower.
                o = EmitTriplets(d, first, hi, lo, ~MaskBits(d, kept), o);
                i += N;
                continue;
            }
            hi = hn::IfThenZeroElse(kept, hi);
            lo = hn::IfThenZeroElse(kept, lo);
            if (HWY_UNLIKELY(limit != N)) {
                // Bytes past the limit become nothing.
                const auto taken = hn::FirstN(d, limit);
                first = hn::IfThenElseZero(taken, first);
                hi = hn::IfThenElseZero(taken, hi);
                lo = hn::IfThenElseZero(taken, lo);
            }
            first = reorder(first);
            hi = reorder(hi);
            lo = reorder(lo);
        } else {
            const V v = reorder(raw);
            const V high = HighNibble(d, v);
            const auto kept = Kept<kHigh>(d, rowsAscii, rowsHigh, rowBit, v, high);
            if (hn::AllTrue(d, kept)) {
                hn::StoreU(raw, d, reinterpret_cast<std::uint8_t*>(o));
                o += N;
                i += N;
                continue;
            }
            const V keptBytes = hn::VecFromMask(d, kept);
            first = hn::IfVecThenElse(keptBytes, v, percent);
            hi = hn::AndNot(keptBytes, hn::TableLookupBytes(hexDigits, high));
            lo = hn::AndNot(keptBytes, hn::TableLookupBytes(hexDigits, hn::And(v, Const<0x0F>(d))));
        }
        const auto a0 = hn::BitCast(d16, hn::InterleaveLower(d, first, hi));
        const auto a1 = hn::BitCast(d16, hn::InterleaveUpper(d, first, hi));
        const auto b0 = hn::BitCast(d16, hn::InterleaveLower(d, lo, zero));
        const auto b1 = hn::BitCast(d16, hn::InterleaveUpper(d, lo, zero));
        o = EmitQuads(d, hn::BitCast(d, hn::InterleaveLower(d16, a0, b0)), o);
        o = EmitQuads(d, hn::BitCast(d, hn::InterleaveUpper(d16, a0, b0)), o);
        o = EmitQuads(d, hn::BitCast(d, hn::InterleaveLower(d16, a1, b1)), o);
        o = EmitQuads(d, hn::BitCast(d, hn::InterleaveUpper(d16, a1, b1)), o);
        // Advancing by a constant in the common case keeps the next load off the
        // critical path.
        if (kUtf8 && HWY_UNLIKELY(limit != N)) {
            i += limit;
            if (limit < N - 2)
                break;
            continue;
        }
        i += N;
    }
    done = i;
    return static_cast<std::size_t>(o - out);
}

#endif

// Without one: per 16-byte block, spread four input bytes into four lanes each
// (byte, high digit, low digit, "%") and pick the lanes the four bytes need with
// a shuffle chosen by which of them are escaped.
struct Shuffles {
    HWY_ALIGN std::uint8_t pick[16][16];
    std::uint8_t length[16];
};

constexpr Shuffles MakeShuffles() {
    Shuffles s{};
    for (unsigned escaped = 0; escaped < 16; ++escaped) {
        unsigned at = 0;
        for (unsigned j = 0; j < 4; ++j) {
            if (escaped & (1u << j)) {
                s.pick[escaped][at++] = static_cast<std::uint8_t>(4 * j + 3);
                s.pick[escaped][at++] = static_cast<std::uint8_t>(4 * j + 1);
                s.pick[escaped][at++] = static_cast<std::uint8_t>(4 * j + 2);
            } else {
                s.pick[escaped][at++] = static_cast<std::uint8_t>(4 * j);
            }
        }
        s.length[escaped] = static_cast<std::uint8_t>(at);
    }
    return s;
}

HWY_ALIGN constexpr Shuffles kShuffles = MakeShuffles();


// Eight bytes at once, chosen by a byte of escaped bits: from two vectors of quads,
// or from a vector of 32 whose halves hold the quads of four each, with one shuffle.
struct PairShuffles {
    HWY_ALIGN std::uint8_t pick[256][32];
    std::uint8_t first[256]; // what the lower half writes
    std::uint8_t total[256];
};

constexpr PairShuffles MakePairShuffles() {
    PairShuffles s{};
    for (unsigned escaped = 0; escaped < 256; ++escaped) {
        for (unsigned k = 0; k < 16; ++k) {
            s.pick[escaped][k] = kShuffles.pick[escaped & 15u][k];
            s.pick[escaped][16 + k] = kShuffles.pick[escaped >> 4][k];
        }
        s.first[escaped] = kShuffles.length[escaped & 15u];
        s.total[escaped] = static_cast<std::uint8_t>(s.first[escaped] + kShuffles.length[escaped >> 4]);
    }
    return s;
}

HWY_ALIGN constexpr PairShuffles kPairShuffles = MakePairShuffles();

template <class D> HWY_INLINE char* PickPairs(D d, hn::Vec<D> quads, hn::Vec<D> next, unsigned escaped, char* o) {
    const std::uint8_t* pick = kPairShuffles.pick[escaped];
    hn::StoreU(hn::TableLookupBytes(quads, hn::Load(d, pick)), d, reinterpret_cast<std::uint8_t*>(o));
    hn::StoreU(hn::TableLookupBytes(next, hn::Load(d, pick + 16)), d,
               reinterpret_cast<std::uint8_t*>(o + kPairShuffles.first[escaped]));
    return o + kPairShuffles.total[escaped];
}

// Writes what the 16 bytes of `v` become, from the lanes each may take (itself, its two
// digits, what its escape begins with); bit j of `escaped` is set when byte j is escaped.
template <class D, class V = hn::Vec<D>>
HWY_INLINE char* PickBlock(D d, V v, V hi, V lo, V first, unsigned escaped, char* o) {
    const hn::RepartitionToWide<D> d16;
    const auto a0 = hn::BitCast(d16, hn::InterleaveLower(d, v, hi));
    const auto a1 = hn::BitCast(d16, hn::InterleaveUpper(d, v, hi));
    const auto b0 = hn::BitCast(d16, hn::InterleaveLower(d, lo, first));
    const auto b1 = hn::BitCast(d16, hn::InterleaveUpper(d, lo, first));
    o = PickPairs(d, hn::BitCast(d, hn::InterleaveLower(d16, a0, b0)), hn::BitCast(d, hn::InterleaveUpper(d16, a0, b0)),
                  escaped & 0xFFu, o);
    return PickPairs(d, hn::BitCast(d, hn::InterleaveLower(d16, a1, b1)),
                     hn::BitCast(d, hn::InterleaveUpper(d16, a1, b1)), escaped >> 8, o);
}

#if HWY_TARGET <= HWY_AVX2
// The 4-byte groups in this order put bytes 8m..8m+7 into the two halves of the m-th
// vector the interleaves make.
HWY_ALIGN constexpr std::uint32_t kPairOrder[8] = {0, 2, 4, 6, 1, 3, 5, 7};

template <class DW> HWY_INLINE char* PickPairs(DW dw, hn::Vec<DW> quads, unsigned escaped, char* o) {
    const hn::Half<DW> dh;
    const auto picked = hn::TableLookupBytes(quads, hn::Load(dw, kPairShuffles.pick[escaped]));
    hn::StoreU(hn::LowerHalf(dh, picked), dh, reinterpret_cast<std::uint8_t*>(o));
    hn::StoreU(hn::UpperHalf(dh, picked), dh, reinterpret_cast<std::uint8_t*>(o + kPairShuffles.first[escaped]));
    return o + kPairShuffles.total[escaped];
}
#endif

// Escapes the character of three bytes at `at` as "%u" and its four digits, if that is
// what stands there, whole and valid as the scalar reading takes it.
HWY_INLINE bool EscapeThreeBytes(const unsigned char* at, std::size_t left, char*& o) {
    if (left < 3 || (at[0] & 0xF0) != 0xE0 || (at[1] & 0xC0) != 0x80 || (at[2] & 0xC0) != 0x80)
        return false;
    if ((at[0] == 0xE0 && at[1] < 0xA0) || (at[0] == 0xED && at[1] > 0x9F))
        return false; // overlong, or a surrogate
    o[0] = '%';
    o[1] = 'u';
    o[2] = static_cast<char>(kHexDigits[at[0] & 15]);
    o[3] = static_cast<char>(kHexDigits[(at[1] >> 2) & 15]);
    o[4] = static_cast<char>(kHexDigits[((at[1] & 3) << 2) | ((at[2] >> 4) & 3)]);
    o[5] = static_cast<char>(kHexDigits[at[2] & 15]);
    o += 6;
    return true;
}

// With kUtf8 as for EscapeCompressed.
template <bool kHigh, bool kUtf8>
std::size_t EscapeBlocks(const unsigned char* in, std::size_t n, char* out, const EscapeTable& table,
                         std::size_t& done) {
    const hn::Full128<std::uint8_t> d;
    using V = hn::Vec<decltype(d)>;
    MANTELIX_ESCAPE_LOOKUPS(d, table);
    const V percent = hn::Set(d, '%');

    char* o = out;
    std::size_t i = 0;
    if constexpr (!kUtf8) {
        for (; i + 16 <= n; i += 16) {
            if (i % 64 == 0)
                PrefetchAhead(in + i);
            const V v = hn::LoadU(d, in + i);
            const V high = HighNibble(d, v);
            const auto kept = Kept<kHigh>(d, rowsAscii, rowsHigh, rowBit, v, high);
            if (hn::AllTrue(d, kept)) {
                hn::StoreU(v, d, reinterpret_cast<std::uint8_t*>(o));
                o += 16;
                continue;
            }
            std::uint8_t bits[8];
            hn::StoreMaskBits(d, kept, bits);
            const unsigned escaped = ~(bits[0] | (unsigned{bits[1]} << 8)) & 0xFFFFu;
            const V hi = hn::TableLookupBytes(hexDigits, high);
            const V lo = hn::TableLookupBytes(hexDigits, hn::And(v, Const<0x0F>(d)));
            o = PickBlock(d, v, hi, lo, percent, escaped, o);
        }
        done = i;
        return static_cast<std::size_t>(o - out);
    }
#if HWY_TARGET <= HWY_AVX2
    // Two blocks at once where both are ASCII and characters from U+0080 to U+00FF
    // whole: the lanes worked out in one vector of 32, written per half.
    const hn::Full256<std::uint8_t> dw;
    const hn::Full256<std::uint16_t> dw16;
    const hn::Full256<std::uint32_t> dw32;
    const hn::Full256<std::int8_t> dwi;
    using W = hn::Vec<decltype(dw)>;
    const auto pairOrder = hn::SetTableIndices(dw32, kPairOrder);
    const auto inPairs = [&](W x) { return hn::BitCast(dw, hn::TableLookupLanes(hn::BitCast(dw32, x), pairOrder)); };
    const W rowsAsciiW = hn::LoadDup128(dw, table.rowsAscii());
    const W rowBitW = hn::LoadDup128(dw, kRowBit);
    const W hexDigitsW = hn::LoadDup128(dw, kHexDigits);
    const W rowsHighW = rowsAsciiW; // unused: UTF-8 text keeps no byte above 0x7F
#endif
    while (i + 16 <= n) {
#if HWY_TARGET <= HWY_AVX2
        while (i + 32 <= n) {
            PrefetchAhead(in + i);
            const W v = hn::LoadU(dw, in + i);
            const W high = HighNibble(dw, v);
            const auto kept = Kept<false>(dw, rowsAsciiW, rowsHighW, rowBitW, v, high);
            const auto lead = IsLatinLead(dw, v);
            const auto cont = IsContinuation(dw, v);
            const std::uint64_t leads = MaskBits(dw, lead);
            const std::uint64_t conts = MaskBits(dw, cont);
            const std::uint64_t above = MaskBits(dw, hn::RebindMask(dw, hn::Lt(hn::BitCast(dwi, v), hn::Zero(dwi))));
            // Where the block stops being ASCII and characters from U+0080 to U+00FF.
            const std::uint64_t other = ((conts ^ (leads << 1)) | (above & ~(leads | conts))) & 0xFFFFFFFFu;
            const std::size_t upTo =
                HWY_LIKELY(other == 0) ? 32 : static_cast<std::size_t>(hwy::Num0BitsBelowLS1Bit_Nonzero64(other));
            // A character cut by that point is left for later.
            const std::size_t limit = upTo > 0 ? upTo - ((leads >> (upTo - 1)) & 1) : 0;
            if (limit > 0) {
                // The byte in front of a continuation is its lead; in front of the first
                // lane, which is none, whatever the kernel took last.
                const auto afterC3 = hn::And(cont, hn::Eq(hn::LoadU(dw, in + i - 1), Const<0xC3>(dw)));
                W first, hi, lo;
                LatinBlock(dw, v, high, lead, afterC3, hexDigitsW, first, hi, lo);
                const unsigned escaped = ~static_cast<unsigned>(MaskBits(dw, kept));
                // Interleaved within each half of 16, as the quads of each half want them.
                const W vp = inPairs(v);
                hi = inPairs(hi);
                lo = inPairs(lo);
                first = inPairs(first);
                const auto a0 = hn::BitCast(dw16, hn::InterleaveLower(dw, vp, hi));
                const auto a1 = hn::BitCast(dw16, hn::InterleaveUpper(dw, vp, hi));
                const auto b0 = hn::BitCast(dw16, hn::InterleaveLower(dw, lo, first));
                const auto b1 = hn::BitCast(dw16, hn::InterleaveUpper(dw, lo, first));
                char* const at = o;
                o = PickPairs(dw, hn::BitCast(dw, hn::InterleaveLower(dw16, a0, b0)), escaped & 0xFFu, o);
                o = PickPairs(dw, hn::BitCast(dw, hn::InterleaveUpper(dw16, a0, b0)), (escaped >> 8) & 0xFFu, o);
                o = PickPairs(dw, hn::BitCast(dw, hn::InterleaveLower(dw16, a1, b1)), (escaped >> 16) & 0xFFu, o);
                o = PickPairs(dw, hn::BitCast(dw, hn::InterleaveUpper(dw16, a1, b1)), escaped >> 24, o);
                // A constant step on its own branch: stepping by `limit` made each load wait
                // for the masks of the block before it.
                if (HWY_LIKELY((other | (leads >> 31)) == 0)) {
                    i += 32;
                    continue;
                }
                i += limit;
                if (limit >= 31) {
                    o -= 3 * (32 - limit); // a cut lead, escaped
                    continue;
                }
                // Only the first `limit` bytes count; what the others wrote is written over.
                o = at + limit + 2 * hwy::PopCount(escaped & ((1u << limit) - 1));
            }
            // In German text what stops the block is mostly a character of three bytes
            // (a dash, a quotation mark, the euro sign): taken here rather than by
            // leaving the loop.
            if (EscapeThreeBytes(in + i, n - i, o)) {
                i += 3;
                continue;
            }
            if (limit > 0)
                continue;
            // Other characters of two bytes, or what the kernels leave: the narrow path.
            break;
        }
        if (i + 16 > n)
            break;
#endif
        if (i % 64 == 0)
            PrefetchAhead(in + i);
        const V v = hn::LoadU(d, in + i);
        const V high = HighNibble(d, v);
        const auto kept = Kept<kHigh>(d, rowsAscii, rowsHigh, rowBit, v, high);
        if (hn::AllTrue(d, kept)) {
            hn::StoreU(v, d, reinterpret_cast<std::uint8_t*>(o));
            o += 16;
            i += 16;
            continue;
        }
        const unsigned escaped = ~static_cast<unsigned>(MaskBits(d, kept)) & 0xFFFFu;

        V first = percent;
        V hi, lo;
        std::size_t limit = 16;
        if constexpr (kUtf8) {
            const auto lead = IsLatinLead(d, v);
            const auto cont = IsContinuation(d, v);
            const std::uint64_t leads = MaskBits(d, lead);
            const std::uint64_t above = MaskBits(d, hn::TestBit(v, Const<0x80>(d)));
            if (HWY_LIKELY(OnlyLatin(leads, MaskBits(d, cont), above, 0xFFFF))) {
                const V c3 = hn::VecFromMask(d, hn::Eq(v, Const<0xC3>(d)));
                const auto afterC3 = hn::MaskFromVec(hn::ShiftLeftBytes<1>(d, c3));
                LatinBlock(d, v, high, lead, afterC3, hexDigits, first, hi, lo);
                limit = 16 - static_cast<std::size_t>(leads >> 15);
            } else {
                const V prev = BlockPrev(d, in + i, 1);
                limit = Utf8Block<false>(d, v, high, prev, prev, hexDigits, in + i, first, hi, lo);
            }
        } else {
            hi = hn::TableLookupBytes(hexDigits, high);
            lo = hn::TableLookupBytes(hexDigits, hn::And(v, Const<0x0F>(d)));
        }
        char* const at = o;
        o = PickBlock(d, v, hi, lo, first, escaped, o);
        if (!kUtf8 || HWY_LIKELY(limit == 16)) {
            i += 16;
            continue;
        }
        // Only the first `limit` bytes count; what the others wrote is written over.
        o = at + limit + 2 * hwy::PopCount(escaped & ((1u << limit) - 1));
        i += limit;
        if (limit < 15) {
            // In German text that is mostly a character of three bytes (a dash, a
            // quotation mark, the euro sign): taken here rather than by leaving the loop.
            if (!EscapeThreeBytes(in + i, n - i, o))
                break;
            i += 3;
        }
    }
    done = i;
    return static_cast<std::size_t>(o - out);
}

#endif // vector targets

// Escapes with the best kernel of this target; same contract as EscapeBytes.
std::size_t EscapeAny(const unsigned char* in, std::size_t n, char* out, const EscapeTable& table) {
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
    return EscapeBytesScalar(in, n, out, table);
#else
    std::size_t done = 0;
    std::size_t written;
    const bool high = table.keepsHighBytes();
#if MANTELIX_ESCAPE_COMPRESS
    if (!table.alnum()[0])
        written = high ? EscapeCompressed<true, false>(in, n, out, table, done)
                       : EscapeCompressed<false, false>(in, n, out, table, done);
    else
#endif
        written = high ? EscapeBlocks<true, false>(in, n, out, table, done)
                       : EscapeBlocks<false, false>(in, n, out, table, done);
    return written + EscapeBytesScalar(in + done, n - done, out + written, table);
#endif
}

Utf8Escaped EscapeUtf8Any(const unsigned char* in, std::size_t n, char* out, const EscapeTable& table) {
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
    return EscapeUtf8Scalar(in, n, out, table);
#else
    Utf8Escaped r;
    bool cut = false;
    char* o = out;
#if MANTELIX_ESCAPE_COMPRESS
    const bool compress = !table.alnum()[0];
    const std::size_t block = compress ? hn::Lanes(hn::ScalableTag<std::uint8_t>()) + 4 : 16;
#else
    const std::size_t block = 16;
#endif
    // The kernels look at the two bytes in front of each block, so the first
    // characters go on their own.
    std::size_t i = 0;
    while (i < 2 && i < n && !cut)
        i = detail::EscapeUtf8Chars(in, n, i, 2, o, table, r.invalid, cut);
    const auto kernel = [&](const unsigned char* at, std::size_t left, char* to, std::size_t& done) {
#if MANTELIX_ESCAPE_COMPRESS
        if (compress)
            return EscapeCompressed<false, true>(at, left, to, table, done);
#endif
        return EscapeBlocks<false, true>(at, left, to, table, done);
    };
    constexpr std::size_t kMaxBlock = 64 + 4;
    while (i < n && !cut) {
        std::size_t done = 0;
        const std::size_t left = n - i;
        if (left >= block) {
            o += kernel(in + i, left, o, done);
        } else {
            // The last bytes through the kernel too (a character each would cost more
            // than the block): a copy with the two bytes in front, padded with bytes
            // that start no character, so that the kernel stops at the end.
            unsigned char padded[2 + kMaxBlock];
            char staged[MaxEscapedSize(kMaxBlock) + kMaxBlock];
            std::memcpy(padded, in + i - 2, left + 2);
            std::memset(padded + 2 + left, 0xFF, block - left);
            const std::size_t written = kernel(padded + 2, block, staged, done);
            std::memcpy(o, staged, written);
            o += written;
        }
        i += done;
        if (i < n)
            i = detail::EscapeUtf8Chars(in, n, i, i + 1, o, table, r.invalid, cut);
    }
    r.consumed = i;
    r.written = static_cast<std::size_t>(o - out);
    return r;
#endif
}

} // namespace

std::size_t EscapeBytesSimd(const unsigned char* in, std::size_t n, char* out, const EscapeTable* table) {
    ::mantelix::detail::CountKernelCall(HWY_TARGET);
    return EscapeAny(in, n, out, *table);
}

void EscapeUtf8Simd(const unsigned char* in, std::size_t n, char* out, const EscapeTable* table, Utf8Escaped* r) {
    ::mantelix::detail::CountKernelCall(HWY_TARGET);
    *r = EscapeUtf8Any(in, n, out, *table);
}

std::size_t EscapedSizeSimd(const unsigned char* in, std::size_t n, const EscapeTable* table) {
    ::mantelix::detail::CountKernelCall(HWY_TARGET);
    std::size_t escaped = 0;
    std::size_t i = 0;
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128
    const hn::ScalableTag<std::uint8_t> d;
    const std::size_t N = hn::Lanes(d);
    MANTELIX_ESCAPE_LOOKUPS(d, *table);
    (void)hexDigits;
    const bool high = table->keepsHighBytes();
    for (; i + N <= n; i += N) {
        const auto v = hn::LoadU(d, in + i);
        const auto kept = high ? Kept<true>(d, rowsAscii, rowsHigh, rowBit, v, HighNibble(d, v))
                               : Kept<false>(d, rowsAscii, rowsHigh, rowBit, v, HighNibble(d, v));
        escaped += N - hn::CountTrue(d, kept);
    }
#endif
    for (; i < n; ++i)
        escaped += table->alnum()[in[i]] ? 0 : 1;
    return n + 2 * escaped;
}

} // namespace HWY_NAMESPACE
} // namespace mantelix
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace mantelix {

namespace {
constexpr char kHexDigitChars[] = "0123456789ABCDEF";
// Below this many bytes choosing a kernel costs more than it saves.
constexpr std::size_t kVectorMinimum = 32;

void PutUnit(char32_t unit, char*& o) {
    o[0] = '%';
    o[1] = 'u';
    o[2] = kHexDigitChars[(unit >> 12) & 15];
    o[3] = kHexDigitChars[(unit >> 8) & 15];
    o[4] = kHexDigitChars[(unit >> 4) & 15];
    o[5] = kHexDigitChars[unit & 15];
    o += 6;
}
} // namespace

HWY_EXPORT(EscapeBytesSimd);
HWY_EXPORT(EscapedSizeSimd);
HWY_EXPORT(EscapeUtf8Simd);

EscapeTable::EscapeTable(const AlnumTable& alnum) : m_alnum(alnum) {
    for (unsigned b = 0; b < 256; ++b) {
        if (alnum[b]) {
            m_code[b] = b;
            const unsigned row = b >> 4;
            auto& rows = row < 8 ? m_rowsAscii : m_rowsHigh;
            rows[b & 15] = static_cast<std::uint8_t>(rows[b & 15] | (1u << (row & 7)));
            m_keepsHigh = m_keepsHigh || row >= 8;
        } else {
            m_code[b] = '%' | (static_cast<std::uint32_t>(kHexDigitChars[b >> 4]) << 8) |
                        (static_cast<std::uint32_t>(kHexDigitChars[b & 15]) << 16);
        }
    }
}

std::size_t EscapeBytesScalar(const unsigned char* in, std::size_t n, char* out, const EscapeTable& table) {
    char* o = out;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = in[i];
        const std::uint32_t code = table.code(b);
        std::memcpy(o, &code, 4);
        o += table.length(b);
    }
    return static_cast<std::size_t>(o - out);
}

std::size_t EscapeBytes(const unsigned char* in, std::size_t n, char* out, const EscapeTable& table) {
    if (n < kVectorMinimum)
        return EscapeBytesScalar(in, n, out, table);
    return MANTELIX_DISPATCH(EscapeBytesSimd)(in, n, out, &table);
}

std::size_t detail::EscapeUtf8Chars(const unsigned char* in, std::size_t n, std::size_t at, std::size_t until, char*& o,
                                    const EscapeTable& table, bool& invalid, bool& cut) {
    std::size_t i = at;
    while (i < n) {
        const unsigned char b = in[i];
        if (b < 0x80) {
            const std::uint32_t code = table.code(b);
            std::memcpy(o, &code, 4);
            o += table.length(b);
            if (++i >= until)
                break;
            continue;
        }
        char32_t cp = 0;
        const int len = DecodeUtf8Char(in + i, n - i, cp);
        if (len == 0) {
            cut = true;
            break;
        }
        if (len < 0) {
            invalid = true;
            o[0] = '%';
            o[1] = kHexDigitChars[b >> 4];
            o[2] = kHexDigitChars[b & 15];
            o += 3;
            ++i;
            break;
        }
        // One UTF-16 code unit, or a pair above U+FFFF: never more than three bytes
        // of output per byte of input.
        if (cp < 0x10000) {
            PutUnit(cp, o);
        } else {
            PutUnit(0xD800 + ((cp - 0x10000) >> 10), o);
            PutUnit(0xDC00 + ((cp - 0x10000) & 0x3FF), o);
        }
        i += static_cast<std::size_t>(len);
        if (len > 2 || i >= until)
            break;
    }
    return i;
}

Utf8Escaped EscapeUtf8Scalar(const unsigned char* in, std::size_t n, char* out, const EscapeTable& table) {
    Utf8Escaped r;
    bool cut = false;
    char* o = out;
    for (std::size_t i = 0; i < n && !cut; r.consumed = i)
        i = detail::EscapeUtf8Chars(in, n, i, n, o, table, r.invalid, cut);
    r.written = static_cast<std::size_t>(o - out);
    return r;
}

Utf8Escaped EscapeUtf8(const unsigned char* in, std::size_t n, char* out, const EscapeTable& table) {
    if (n < kVectorMinimum)
        return EscapeUtf8Scalar(in, n, out, table);
    Utf8Escaped r;
    MANTELIX_DISPATCH(EscapeUtf8Simd)(in, n, out, &table, &r);
    return r;
}

std::size_t EscapedSize(const unsigned char* in, std::size_t n, const EscapeTable& table) {
    return MANTELIX_DISPATCH(EscapedSizeSimd)(in, n, &table);
}

} // namespace mantelix

#endif // HWY_ONCE
