// SPDX-License-Identifier: MIT
// Compiled once per instruction set (see foreach_target.h); the best one the
// processor has is chosen at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "encoding/Unescape.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include "encoding/SimdDispatch.h"

#include "encoding/MaskBits-inl.h"
#include "encoding/SimdTargets.h"
#include "encoding/Unescape.h"

#include <cstdint>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace mantelix {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

#if HWY_ARCH_X86 && HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128
// Each byte that cannot stand for itself at the place of its low four bits (they
// differ), 0xFF elsewhere: a byte shuffle by the byte itself finds its own value only
// for those (a byte above 0x7F finds zero).
HWY_ALIGN constexpr std::uint8_t kSpecialByLowBits[16] = {0xFF, 0xFF, '"',  0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                          0xFF, 0xFF, '\n', 0xFF, '\\', '\r', 0xFF, 0xFF};

// Where there is no byte compress instruction: each eight lanes packed by a byte shuffle with
// the indices for their eight bits from a table, and stored eight bytes at a time, the
// next store covering what the last one wrote beyond its kept lanes. The indices go
// from the table straight into the vector: through a general register they would take
// the same port as the shuffles.
struct PackTable {
    // The kept lanes' numbers in order, padded with zeros: for the first eight lanes of
    // sixteen, and for the second (8 more).
    std::uint64_t low[256], high[256];
    std::uint8_t counts[256];
};

constexpr PackTable MakePackTable() {
    PackTable t{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        std::uint64_t indices = 0;
        unsigned count = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            if ((bits >> lane) & 1)
                indices |= std::uint64_t{lane} << (8 * count++);
        }
        t.low[bits] = indices;
        t.high[bits] = indices | 0x0808080808080808;
        t.counts[bits] = static_cast<std::uint8_t>(count);
    }
    return t;
}
HWY_ALIGN constexpr PackTable kPack = MakePackTable();

// Sixteen lanes, from bit `from` of `keep` on.
HWY_INLINE char* StoreSixteen(__m128i v, std::uint64_t keep, unsigned from, char* out) {
    const unsigned low = (keep >> from) & 0xFF;
    const unsigned high = (keep >> (from + 8)) & 0xFF;
    __m128i indices = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kPack.low[low]));
    indices =
        _mm_castps_si128(_mm_loadh_pi(_mm_castsi128_ps(indices), reinterpret_cast<const __m64*>(&kPack.high[high])));
    const __m128i packed = _mm_shuffle_epi8(v, indices);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    out += kPack.counts[low];
    _mm_storeh_pi(reinterpret_cast<__m64*>(out), _mm_castsi128_ps(packed));
    return out + kPack.counts[high];
}

#endif

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128
// Asking for the page this far ahead keeps it coming from memory at the kernel's pace;
// only a hint, so the address is made without pointer arithmetic.
constexpr std::size_t kPrefetchAhead = 4096;

__extension__ using Bits128 = unsigned __int128;

// Where shifting lanes across the vector costs less than working out the digits' values
// again for each of the bytes behind a lane, those are taken from the values of the
// block and of the next one, which the next block then uses: the kernel then reads
// ahead by a whole block.
#if HWY_ARCH_X86 && HWY_TARGET != HWY_AVX3_DL
constexpr bool kShiftedDigits = true;

// Lanes kLanes on of the two vectors `lo` and `hi` one after the other.
template <int kLanes, class V> HWY_INLINE V LanesFrom(V lo, V hi) {
#if HWY_TARGET <= HWY_AVX3
    return V{_mm512_alignr_epi8(_mm512_alignr_epi64(hi.raw, lo.raw, 2), lo.raw, kLanes)};
#elif HWY_TARGET == HWY_AVX2
    return V{_mm256_alignr_epi8(_mm256_permute2x128_si256(lo.raw, hi.raw, 0x21), lo.raw, kLanes)};
#else
    return V{_mm_alignr_epi8(hi.raw, lo.raw, kLanes)};
#endif
}
#else
constexpr bool kShiftedDigits = false;

template <int kLanes, class V> HWY_INLINE V LanesFrom(V, V) {
    static_assert(kLanes < 0, "not used");
    return V{};
}
#endif

// What a call has done so far, carried from block to block.
struct Progress {
    std::size_t i = 0;       // the next block
    char* o = nullptr;       // what is written so far ends here
    char* stopAt = nullptr;  // and once it reaches this, the call stops
    std::uint64_t carry = 0; // digits at the start of the next block of escapes already written
    // A "%u" escape at the end of the last block, which the next block finishes: how
    // far in front of the next block it begins, and how many bytes of its character
    // the last block wrote.
    std::size_t pendingFront = 0;
    std::size_t pendingWritten = 0;
    bool highBytes = true;
    bool units = true;
};
#endif

#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
#include "encoding/UnescapeWide-inl.h" // IWYU pragma: keep
#elif HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

// Lanes at most `max`. Before AVX-512 x86 compares bytes only as signed numbers; a
// minimum and an equality test are cheaper than moving both sides.
template <class D, class V = hn::Vec<D>> HWY_INLINE hn::Mask<D> AtMost(D, V x, V max) {
#if HWY_ARCH_X86
    return hn::Eq(hn::Min(x, max), x);
#else
    return hn::Not(hn::Lt(max, x));
#endif
}

// GCC makes a vector constant again wherever it is used, from a general register
// (three instructions), rather than keep it in a register or on the stack; a constant
// it cannot see through is kept, and reading it back is part of the instruction that
// uses it.
template <class V> HWY_INLINE V Kept(V v) {
#if HWY_ARCH_X86 && HWY_COMPILER_GCC_ACTUAL && HWY_TARGET == HWY_AVX2
    asm("" : "+x"(v.raw));
#endif
    return v;
}

template <class D> struct Constants;

// The value of each hexadecimal digit (either case); any other byte has its high bit
// set. A letter's value comes from a saturating addition, which pushes every other
// byte past 0x7F without a test of its own.
template <class D, class V = hn::Vec<D>> HWY_INLINE V HexValue(D d, const Constants<D>& k, V c) {
    const V digit = hn::Add(c, k.minus0);
    const V letter = hn::Xor(hn::SaturatedAdd(hn::Add(hn::Or(c, k.lower), k.minusA), k.k7A), k.k70);
    return hn::IfThenElse(AtMost(d, digit, k.k9), digit, letter);
}

// The lanes of `v` with the high bit set. On x86 before AVX-512 a mask is tested by its
// lanes' high bits, so `v` serves as it is where only And, Or, AndNot and MaskBits
// work on it.
template <class D, class V = hn::Vec<D>> HWY_INLINE hn::Mask<D> HighBits(D d, V v) {
#if HWY_ARCH_X86
    (void)d;
    return hn::MaskFromVec(v);
#else
    const hn::RebindToSigned<D> di;
    return hn::RebindMask(d, hn::Lt(hn::BitCast(di, v), hn::Zero(di)));
#endif
}

#if HWY_ARCH_X86
struct Lookups {
    hn::Vec<hn::ScalableTag<std::uint8_t>> special;
};

template <class D> HWY_INLINE Lookups LoadLookups(D d) {
    return {Kept(hn::LoadDup128(d, kSpecialByLowBits))};
}

template <class D, class V = hn::Vec<D>> HWY_INLINE hn::Mask<D> IsSpecial(D, const Constants<D>& k, V c) {
    return hn::Eq(hn::TableLookupBytesOr0(k.lookups.special, c), c);
}
#else
struct Lookups {};

template <class D> HWY_INLINE Lookups LoadLookups(D) {
    return {};
}

template <class D, class V = hn::Vec<D>> HWY_INLINE hn::Mask<D> IsSpecial(D d, const Constants<D>&, V c) {
    return hn::Or(hn::Or(hn::Eq(c, hn::Set(d, '"')), hn::Eq(c, hn::Set(d, '\\'))),
                  hn::Or(hn::Eq(c, hn::Set(d, '\r')), hn::Eq(c, hn::Set(d, '\n'))));
}
#endif

// The constants of the kernel, made once.
template <class D> struct Constants {
    using V = hn::Vec<D>;
    explicit Constants(D d)
        : percent(Make(d, '%')), u(Make(d, 'u')), digit0(Make(d, '0')), minus0(Make(d, 0x100 - '0')), lower(Make(d, 0x20)),
          minusA(Make(d, 0x100 - 'a')), k70(Make(d, 0x70)), k7A(Make(d, 0x7A)), k3(Make(d, 3)),
          k7(Make(d, 7)), k9(Make(d, 9)), k3F(Make(d, 0x3F)),
          k80(Make(d, 0x80)), kC0(Make(d, 0xC0)), kD8(Make(d, 0xD8)), kE0(Make(d, 0xE0)), kF0(Make(d, 0xF0)),
          kF8(Make(d, 0xF8)),
          lookups(LoadLookups(d)) {}
    static V Make(D d, unsigned v) { return Kept(hn::Set(d, static_cast<std::uint8_t>(v))); }
    V percent, u, digit0, minus0, lower, minusA, k70, k7A, k3, k7, k9, k3F, k80, kC0, kD8, kE0, kF0, kF8;
    Lookups lookups;
};

// Bytes shifted by whole bits, without what the wider lanes the shift works on move in
// from the next byte.
template <int kBits, class D, class V = hn::Vec<D>> HWY_INLINE V Up(D d, V v, const Constants<D>& k) {
    static_assert(kBits == 2 || kBits == 4, "no mask for other shifts");
    const hn::Repartition<std::uint16_t, D> d16;
    const V shifted = hn::BitCast(d, hn::ShiftLeft<kBits>(hn::BitCast(d16, v)));
    if constexpr (kBits == 4)
        return hn::And(shifted, k.kF0);
    else
        return hn::AndNot(k.k3, shifted);
}
template <class D, class V = hn::Vec<D>> HWY_INLINE V DownTwo(D d, V v, const Constants<D>& k) {
    const hn::Repartition<std::uint16_t, D> d16;
    return hn::And(hn::BitCast(d, hn::ShiftRight<2>(hn::BitCast(d16, v))), k.k3F);
}

// Whether a lane of `m` is set or a lane of `value` is above 0x7F. On x86 before
// AVX-512 a mask is a vector of sign bits, and `value` can go with it into one
// movemask.
template <class D, class V = hn::Vec<D>>
HWY_INLINE bool AnyOrHigh(D d, hn::Mask<D> m, V value, [[maybe_unused]] const Constants<D>& k) {
#if HWY_ARCH_X86
    return MaskBits(d, hn::MaskFromVec(hn::Or(hn::VecFromMask(d, m), value))) != 0;
#else
    return !hn::AllFalse(d, hn::Or(m, hn::TestBit(value, k.k80)));
#endif
}

#if !HWY_ARCH_X86
// Writes the lanes of `v` whose bits are set in `keep` to `out`, packed, and returns
// how many; stores a whole vector.
template <class D, class V = hn::Vec<D>> HWY_INLINE std::size_t StoreKept(D d, V v, std::uint64_t keep, char* out) {
    hn::StoreU(hn::Compress(v, MaskFromBits(d, keep)), d, reinterpret_cast<std::uint8_t*>(out));
    return hwy::PopCount(keep);
}
#else
template <class D, class V = hn::Vec<D>> HWY_INLINE std::size_t StoreKept(D, V v, std::uint64_t keep, char* out) {
    char* o = out;
#if HWY_TARGET == HWY_AVX2
    o = StoreSixteen(_mm256_castsi256_si128(v.raw), keep, 0, o);
    o = StoreSixteen(_mm256_extracti128_si256(v.raw, 1), keep, 16, o);
#else
    o = StoreSixteen(v.raw, keep, 0, o);
#endif
    return static_cast<std::size_t>(o - out);
}
#endif

// The lanes of `starts` and those the bits of `pattern` give behind each of them:
// into `drop` for this block, into `next` for the next one. In a block that is taken,
// escapes lie further apart than the pattern reaches, so the copies never meet and
// one multiplication makes them all.
template <std::size_t N> HWY_INLINE void Spread(std::uint64_t starts, std::uint64_t pattern, std::uint64_t& drop, std::uint64_t& next) {
    if constexpr (N < 64 - 8) {
        const std::uint64_t all = starts * pattern;
        drop |= all;
        next |= all >> N;
    } else {
        const Bits128 all = Bits128{starts} * pattern;
        drop |= static_cast<std::uint64_t>(all);
        next |= static_cast<std::uint64_t>(all >> N);
    }
}

// The lanes `kBy` behind those set in `cur`, `last` (with its bits) being the block
// before it. On x86 before AVX-512 a mask is a vector, and byte shifts across the two
// cost less than making one from bits.
template <int kBy, class D, class M = hn::Mask<D>>
HWY_INLINE M LanesBehind(D d, M last, M cur, std::uint64_t lastBits, std::uint64_t curBits) {
#if HWY_ARCH_X86
    (void)lastBits;
    (void)curBits;
    const auto l = hn::VecFromMask(d, last).raw;
    const auto c = hn::VecFromMask(d, cur).raw;
#if HWY_TARGET == HWY_AVX2
    return hn::MaskFromVec(hn::Vec<D>{_mm256_alignr_epi8(c, _mm256_permute2x128_si256(l, c, 0x21), 16 - kBy)});
#else
    return hn::MaskFromVec(hn::Vec<D>{_mm_alignr_epi8(c, l, 16 - kBy)});
#endif
#else
    (void)last;
    (void)cur;
    constexpr std::size_t N = hn::MaxLanes(d);
    constexpr std::uint64_t kLanes = N == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << N) - 1;
    return MaskFromBits(d, ((curBits << kBy) | (lastBits >> (N - kBy))) & kLanes);
#endif
}

// `yes` where the lane of `v` has its high bit set, else `no`.
template <class D, class V = hn::Vec<D>> HWY_INLINE V IfHighThenElse(D d, V v, V yes, V no) {
    const hn::RebindToSigned<D> di;
#if HWY_TARGET == HWY_SSSE3
    // Without a blend by the high bit, a selection needs whole lanes.
    return hn::IfThenElse(hn::RebindMask(d, hn::Lt(hn::BitCast(di, v), hn::Zero(di))), yes, no);
#else
    return hn::BitCast(d, hn::IfNegativeThenElse(hn::BitCast(di, v), hn::BitCast(di, yes), hn::BitCast(di, no)));
#endif
}

// Per block, every lane's output byte is worked out from the byte at it and the digits
// behind it, and the rest of each escape is then compressed away. This is what a block
// works out before anything of "%u" escapes.
template <class D> struct Block {
    hn::Vec<D> pairValue; // of the two digits behind each lane
    hn::Vec<D> value;     // each lane's byte, for a byte or a byte escape
    hn::Mask<D> unit;
    hn::Mask<D> notHex; // of the two digits behind each lane, by HighBits()
    hn::Mask<D> bad;    // by HighBits() too
    std::uint64_t drop, next; // lanes of digits, in this block and in the next
};

template <class D, class V = hn::Vec<D>>
HWY_INLINE Block<D> ReadBlock(D d, const Constants<D>& k, V b0, V b1, V h1, V h2, std::uint64_t carry) {
    constexpr std::size_t N = hn::MaxLanes(d);
    Block<D> b;
    const auto pct = hn::Eq(b0, k.percent);
    b.unit = hn::And(pct, hn::Eq(b1, k.u));
    const auto pair = hn::AndNot(b.unit, pct);
    b.notHex = HighBits(d, hn::Or(h1, h2));
    b.bad = hn::Or(IsSpecial(d, k, b0), hn::And(b.notHex, pair));
    b.pairValue = hn::Or(Up<4>(d, h1, k), h2);
    b.value = hn::IfThenElse(pair, b.pairValue, b0);
    b.drop = carry;
    b.next = 0;
    Spread<N>(MaskBits(d, pair), 0b110, b.drop, b.next);
    return b;
}

// Writes the kept lanes of a block that is taken.
template <class D, class V = hn::Vec<D>>
HWY_INLINE void Take(D d, V value, std::uint64_t drop, std::uint64_t next, Progress& s, Unescaped& r) {
    constexpr std::size_t N = hn::MaxLanes(d);
    constexpr std::uint64_t kLanes = N == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << N) - 1;
    s.carry = next;
    s.o += StoreKept(d, value, ~drop & kLanes, s.o);
    r.stopped = false;
}

// A block with "%u" escapes, or with the end of one from the block before, from what
// the loop worked out for it. False where the block is not taken.
//
// The character of a "%u" escape takes the lanes of its "u" (only for three bytes) and
// of its first three digits, each byte worked out from the two digits at and behind its
// lane: the lead (E0 and the first digit), the lead of two bytes or the middle of three,
// the last continuation. Lanes beyond the block are the next block's.
template <class D, class V = hn::Vec<D>>
HWY_INLINE bool UnitsBlock(D d, const Constants<D>& k, const unsigned char* in, V b0, V h1, Block<D> b, Progress& s,
                           Unescaped& r) {
    constexpr std::size_t N = hn::MaxLanes(d);
    constexpr std::uint64_t kLanes = N == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << N) - 1;
    const std::size_t i = s.i;
    const std::uint64_t units = MaskBits(d, b.unit);
    // The last block's escapes, read again, none in front of the call's first block.
    // Read whether or not the last block had any: which blocks do is not foreseeable, a
    // branch on it would often go the wrong way.
    auto lastUnit = hn::MaskFromVec(hn::Zero(d));
    if (HWY_LIKELY(i >= N))
        lastUnit = hn::And(hn::Eq(hn::LoadU(d, in + i - N), k.percent), hn::Eq(hn::LoadU(d, in + i - N + 1), k.u));
    const std::uint64_t lastUnits = MaskBits(d, lastUnit);
    const auto atU = LanesBehind<1>(d, lastUnit, b.unit, lastUnits, units);
    const auto atMiddle = LanesBehind<2>(d, lastUnit, b.unit, lastUnits, units);
    const auto atLast = LanesBehind<3>(d, lastUnit, b.unit, lastUnits, units);
    const V zero = hn::VecFromMask(d, hn::Eq(b0, k.digit0));
    const auto small = AtMost(d, b.pairValue, k.k7);
    // Four digits; no surrogate (D800 to DFFF); nothing below U+0080.
    auto bad = hn::Or(b.bad, hn::And(b.notHex, hn::Or(hn::Or(atU, atMiddle), atLast)));
    bad = hn::Or(bad, hn::And(atU, hn::Eq(hn::And(b.pairValue, k.kF8), k.kD8)));
    bad = hn::Or(bad, hn::And(atMiddle, hn::And(hn::MaskFromVec(zero), small)));
    if (HWY_UNLIKELY(AnyOrHigh(d, bad, b.value, k)))
        return false;
    // Two bytes where the first digit is 0 and the second below 8.
    const V lead = IfHighThenElse(d, hn::AndNot(b.pairValue, zero), k.kC0, k.k80);
    V value = hn::IfThenElse(atU, hn::Or(k.kE0, h1), b.value);
    value = hn::IfThenElse(atMiddle, hn::Or(DownTwo(d, b.pairValue, k), lead), value);
    value = hn::IfThenElse(atLast, hn::Or(k.k80, hn::And(b.pairValue, k.k3F)), value);
    // The "%" and the last two digits; the "u" too for two bytes.
    b.drop |= MaskBits(d, hn::And(atU, small));
    Spread<N>(units, 0b110001, b.drop, b.next);
    // Without escapes of its own the block finishes one of the last block, so either
    // way one was read.
    r.sawUnit = true;
    s.pendingFront = s.pendingWritten = 0;
    if (const std::uint64_t end = units >> (N - 3); end != 0) {
        const std::size_t at = N - 3 + hwy::Num0BitsBelowLS1Bit_Nonzero64(end);
        s.pendingFront = N - at;
        s.pendingWritten = hwy::PopCount(~b.drop & kLanes & ~((std::uint64_t{1} << at) - 1));
    }
    Take(d, value, b.drop, b.next, s, r);
    return true;
}

// Without kUnits, a block with a "%u" escape ends the loop (returning true), so that
// pages without them pay nothing for them; with it, a byte above 0x7F ends it (such a
// byte cannot stand in a body of "%u" escapes).
template <bool kUnits>
bool UnescapeBlocks(const unsigned char* in, std::size_t n, Progress& progress, Unescaped& result) {
    // Worked on as locals: the stores through `char*` could otherwise change them, for
    // all the compiler knows, and it would read them back from memory every block.
    Progress s = progress;
    Unescaped r = result;
    // The next block, kept as a pointer in the loop rather than as s.i.
    const unsigned char* p = in + s.i;
    const auto done = [&](bool units) {
        s.i = static_cast<std::size_t>(p - in);
        progress = s;
        result = r;
        return units;
    };
    const hn::ScalableTag<std::uint8_t> d;
    using V = hn::Vec<decltype(d)>;
    constexpr std::size_t N = hn::MaxLanes(d);
    static_assert(N <= 64, "one mask word per vector");
    const Constants<hn::ScalableTag<std::uint8_t>> k(d);

    // The bytes a block reads from its start on.
    constexpr std::size_t kReach = kShiftedDigits ? 2 * N + 1 : N + 5;
    // Blocks start before this.
    const unsigned char* const end = in + (n < kReach ? 0 : n - kReach + 1);
    // With kShiftedDigits, the values of the digits behind the lanes of the block.
    V behind = hn::Zero(d);
    if (kShiftedDigits && p < end)
        behind = HexValue(d, k, hn::LoadU(d, p + 1));
    // Blocks with "%u" escapes are worked on outside the loop of the others, which then
    // keeps its registers for its own work: with theirs in it, it takes a quarter longer.
    for (;;) {
        // The block with "%u" escapes, as the loop left it.
        V unitsB0, unitsH1;
        Block<hn::ScalableTag<std::uint8_t>> unitsBlock;
        bool units = false;
        for (; p < end; p += N) {
            const unsigned char* const i = p;
            r.stopped = true; // unless the block is taken
            if (s.o >= s.stopAt)
                return done(false);
            hwy::Prefetch(
                reinterpret_cast<const unsigned char*>(reinterpret_cast<std::uintptr_t>(i) + kPrefetchAhead));
            const V b0 = hn::LoadU(d, i);
            const V b1 = hn::LoadU(d, i + 1);
            V h1, h2;
            if constexpr (kShiftedDigits) {
                const V ahead = HexValue(d, k, hn::LoadU(d, i + N + 1));
                h1 = behind;
                h2 = LanesFrom<1>(h1, ahead);
                behind = ahead;
            } else {
                h1 = HexValue(d, k, b1);
                h2 = HexValue(d, k, hn::LoadU(d, i + 2));
            }
            const auto b = ReadBlock(d, k, b0, b1, h1, h2, s.carry);
            if constexpr (!kUnits) {
                // One test for the common block: nothing but bytes and "%XX" below 0x80.
                if (HWY_UNLIKELY(AnyOrHigh(d, hn::Or(b.bad, b.unit), b.value, k))) {
                    if (MaskBits(d, b.bad) != 0)
                        return done(false);
                    if (!hn::AllFalse(d, b.unit))
                        return done(true);
                    if (!s.highBytes)
                        return done(false);
                    s.units = false;
                    r.sawHigh = true;
                }
            } else {
                if (s.pendingFront != 0 || !hn::AllFalse(d, b.unit)) {
                    units = true;
                    unitsB0 = b0;
                    unitsH1 = h1;
                    unitsBlock = b;
                    break;
                }
                // Most blocks of a page with "%u" escapes have none: the test of the
                // common block, with bytes above 0x7F refused.
                if (HWY_UNLIKELY(AnyOrHigh(d, b.bad, b.value, k)))
                    return done(false);
            }
            Take(d, b.value, b.drop, b.next, s, r);
        }
        if (!units)
            return done(false);
        s.i = static_cast<std::size_t>(p - in);
        if (!UnitsBlock(d, k, in, unitsB0, unitsH1, unitsBlock, s, r))
            return done(false);
        p += N;
    }
}

#endif

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

Unescaped UnescapeAny(const unsigned char* in, std::size_t n, char* out, const UnescapeOptions& options) {
    Unescaped r;
    Progress s;
    s.o = out;
    // It writes no more than it reads.
    s.stopAt = out + std::min(options.stopAfter, n);
    s.highBytes = options.highBytes && !options.unitsSeen;
    s.units = options.units;
    const bool units = options.unitsSeen || UnescapeBlocks<false>(in, n, s, r);
    if (units && s.units)
        UnescapeBlocks<true>(in, n, s, r);
    if (s.pendingFront != 0) {
        // Left whole to the reading one byte at a time.
        s.o -= s.pendingWritten;
        r.consumed = s.i - s.pendingFront;
    } else {
        // The digits of the last block's escapes that reach into the next one.
        r.consumed = s.i + hwy::PopCount(s.carry);
    }
    r.written = static_cast<std::size_t>(s.o - out);
    return r;
}

#else

Unescaped UnescapeAny(const unsigned char*, std::size_t, char*, const UnescapeOptions&) {
    Unescaped r;
    r.stopped = true;
    return r;
}

#endif

} // namespace

void UnescapeBodySimd(const unsigned char* in, std::size_t n, char* out, const UnescapeOptions* options,
                      Unescaped* result) {
    ::mantelix::detail::CountKernelCall(HWY_TARGET);
    *result = UnescapeAny(in, n, out, *options);
}

} // namespace HWY_NAMESPACE
} // namespace mantelix
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace mantelix {

HWY_EXPORT(UnescapeBodySimd);

Unescaped UnescapeBody(const unsigned char* in, std::size_t n, char* out, const UnescapeOptions& options) {
    ApplySimdCap();
    Unescaped r;
    MANTELIX_DISPATCH(UnescapeBodySimd)(in, n, out, &options, &r);
    return r;
}

} // namespace mantelix

#endif // HWY_ONCE
