// SPDX-License-Identifier: MIT
// The decoder's kernel for AVX-512, included by encoding/Unescape.cpp inside its namespace
// once per instruction set that has it. Masks are registers of their own there and cost
// nothing to make from bits, and two in five blocks of 64 bytes of a German page have
// "%u" escapes: every block takes the work for them, the characters of two bytes in the
// lanes of "%" and "u", without a branch around it.


// Lanes below kBound.
template <unsigned kBound, class D, class V = hn::Vec<D>> HWY_INLINE hn::Mask<D> Below(D d, V x) {
    return hn::Lt(x, hn::Set(d, static_cast<std::uint8_t>(kBound)));
}

// The value of each hexadecimal digit (either case), 16 or more for any other byte.
#if HWY_TARGET == HWY_AVX3_DL
// A lookup in a table of the 128 ASCII bytes (byte permutes of two registers); a
// byte above 0x7F keeps its high bit, so it is never a digit.
struct AsciiTable {
    HWY_ALIGN std::uint8_t bytes[128];
};

constexpr AsciiTable MakeHexTable() {
    AsciiTable t{};
    for (unsigned c = 0; c < 128; ++c)
        t.bytes[c] = c >= '0' && c <= '9'   ? static_cast<std::uint8_t>(c - '0')
                     : c >= 'A' && c <= 'F' ? static_cast<std::uint8_t>(c - 'A' + 10)
                     : c >= 'a' && c <= 'f' ? static_cast<std::uint8_t>(c - 'a' + 10)
                                            : 0xFF;
    return t;
}
HWY_ALIGN constexpr AsciiTable kHexTable = MakeHexTable();

// The bytes that cannot stand for themselves in the body: 1, others 0.
constexpr AsciiTable MakeSpecialTable() {
    AsciiTable t{};
    for (unsigned char c : {'"', '\\', '\r', '\n'})
        t.bytes[c] = 1;
    return t;
}
HWY_ALIGN constexpr AsciiTable kSpecialTable = MakeSpecialTable();

struct Lookups {
    hn::Vec<hn::ScalableTag<std::uint8_t>> hexLow, hexHigh, specialLow, specialHigh;
};

template <class D> HWY_INLINE Lookups LoadLookups(D d) {
    return {hn::Load(d, kHexTable.bytes), hn::Load(d, kHexTable.bytes + 64), hn::Load(d, kSpecialTable.bytes),
            hn::Load(d, kSpecialTable.bytes + 64)};
}

template <class D, class V = hn::Vec<D>> HWY_INLINE V HexValue(D d, const Lookups& t, V c) {
    const V value{_mm512_permutex2var_epi8(t.hexLow.raw, c.raw, t.hexHigh.raw)};
    return hn::Or(value, hn::And(c, hn::Set(d, 0x80)));
}

template <class D, class V = hn::Vec<D>> HWY_INLINE hn::Mask<D> IsSpecial(D d, const Lookups& t, V c) {
    const V found{_mm512_permutex2var_epi8(t.specialLow.raw, c.raw, t.specialHigh.raw)};
    return hn::AndNot(hn::TestBit(c, hn::Set(d, 0x80)), hn::TestBit(found, hn::Set(d, 1)));
}
#else
struct Lookups {};

template <class D> HWY_INLINE Lookups LoadLookups(D) {
    return {};
}

template <class D, class V = hn::Vec<D>> HWY_INLINE V HexValue(D d, const Lookups&, V c) {
    // A letter's value from a saturating addition, which takes any other byte past 0x7F.
    const V digit = hn::Sub(c, hn::Set(d, '0'));
    const V letter = hn::Sub(hn::Or(c, hn::Set(d, 0x20)), hn::Set(d, 'a'));
    return hn::IfThenElse(Below<10>(d, digit), digit,
                          hn::Xor(hn::SaturatedAdd(letter, hn::Set(d, 0x7A)), hn::Set(d, 0x70)));
}

template <class D, class V = hn::Vec<D>> HWY_INLINE hn::Mask<D> IsSpecial(D d, const Lookups&, V c) {
    return hn::Eq(hn::TableLookupBytesOr0(hn::LoadDup128(d, kSpecialByLowBits), c), c);
}
#endif

// Whether a lane of `m` is set or a lane of `value` is above 0x7F.
template <class D, class V = hn::Vec<D>> HWY_INLINE bool AnyOrHigh(D d, hn::Mask<D> m, V value) {
    return !hn::AllFalse(d, hn::Or(m, hn::TestBit(value, hn::Set(d, 0x80))));
}

#if HWY_TARGET == HWY_AVX3_DL
// Writes the lanes of `v` whose bits are set in `keep` to `out`, packed, and returns
// how many; stores a whole vector.
template <class D, class V = hn::Vec<D>> HWY_INLINE std::size_t StoreKept(D d, V v, std::uint64_t keep, char* out) {
    hn::StoreU(hn::Compress(v, MaskFromBits(d, keep)), d, reinterpret_cast<std::uint8_t*>(out));
    return hwy::PopCount(keep);
}
#else
template <class D, class V = hn::Vec<D>> HWY_INLINE std::size_t StoreKept(D, V v, std::uint64_t keep, char* out) {
    char* o = out;
    o = StoreSixteen(_mm512_castsi512_si128(v.raw), keep, 0, o);
    o = StoreSixteen(_mm512_extracti32x4_epi32(v.raw, 1), keep, 16, o);
    o = StoreSixteen(_mm512_extracti32x4_epi32(v.raw, 2), keep, 32, o);
    o = StoreSixteen(_mm512_extracti32x4_epi32(v.raw, 3), keep, 48, o);
    return static_cast<std::size_t>(o - out);
}
#endif

// In blocks of 64 bytes, where two in five have one, a branch around the work for "%u"
// escapes costs more than it saves.
constexpr bool kShortWithoutUnits = false;

// The digits of escapes starting at the bits of `starts`, `kFrom` to `kTo` lanes behind
// them: into `drop` for this block, into `next` for the next one.
template <std::size_t N, unsigned kFrom, unsigned kTo>
HWY_INLINE void Digits(std::uint64_t starts, std::uint64_t& drop, std::uint64_t& next) {
    if constexpr (kTo - kFrom < 2) {
        drop |= starts << kFrom;
        next |= starts >> (N - kFrom);
        if constexpr (kFrom < kTo)
            Digits<N, kFrom + 1, kTo>(starts, drop, next);
    } else {
        // In a block that is taken, escapes lie further apart than they have digits,
        // so the shifted copies of `starts` never meet and one multiplication makes
        // them all (in a block that is not, what it makes is not used).
        constexpr Bits128 kCopies = ((Bits128{1} << (kTo + 1)) - 1) ^ ((Bits128{1} << kFrom) - 1);
        const Bits128 all = Bits128{starts} * kCopies;
        drop |= static_cast<std::uint64_t>(all);
        next |= static_cast<std::uint64_t>(all >> N);
    }
}

// Per block: every lane's output byte is worked out from the bytes at it and up to
// five behind it (and two in front, for the continuations of a "%u" escape); the
// digits of escapes are then compressed away. A "%u" escape gives its character's
// UTF-8 bytes in the lanes of "%", "u" and, for three bytes, the first digit.
// Without kUnits, a block with a "%u" escape ends the loop (returning true), so that
// pages without them pay nothing for them; with it, a byte above 0x7F ends it (such a
// byte cannot stand in a body of "%u" escapes).
template <bool kUnits>
bool UnescapeBlocks(const unsigned char* in, std::size_t n, Progress& progress, Unescaped& result) {
    // Worked on as locals: the stores through `char*` could otherwise change them, for
    // all the compiler knows, and it would read them back from memory every block.
    Progress s = progress;
    Unescaped r = result;
    const auto done = [&](bool units) {
        progress = s;
        result = r;
        return units;
    };
    const hn::ScalableTag<std::uint8_t> d;
    using V = hn::Vec<decltype(d)>;
    constexpr std::size_t N = hn::MaxLanes(d);
    static_assert(N <= 64, "one mask word per vector");
    constexpr std::uint64_t kLanes = N == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << N) - 1;
    constexpr std::uint64_t kLast = std::uint64_t{1} << (N - 1);
    const auto set = [&](unsigned v) { return hn::Set(d, static_cast<std::uint8_t>(v)); };
    const V percent = set('%'), u = set('u'), high4 = set(0xF0);
    const Lookups lookups = LoadLookups(d);

    // The bytes a block reads from its start on.
    constexpr std::size_t kReach = kShiftedDigits ? 2 * N + 1 : N + 5;
    // Blocks start before this.
    const std::size_t end = n < kReach ? 0 : n - kReach + 1;
    // With kShiftedDigits, the values of the digits behind the lanes of the block.
    V behind = hn::Zero(d);
    if (kShiftedDigits && s.i < end)
        behind = HexValue(d, lookups, hn::LoadU(d, in + s.i + 1));
    for (; s.i < end; s.i += N) {
        const std::size_t i = s.i;
        r.stopped = true; // unless the block is taken
        if (s.o >= s.stopAt)
            return done(false);
        hwy::Prefetch(reinterpret_cast<const unsigned char*>(reinterpret_cast<std::uintptr_t>(in + i) + kPrefetchAhead));
        const V b0 = hn::LoadU(d, in + i);
        const V b1 = hn::LoadU(d, in + i + 1);
        V h1, h2, ahead;
        if constexpr (kShiftedDigits) {
            ahead = HexValue(d, lookups, hn::LoadU(d, in + i + N + 1));
            h1 = behind;
            h2 = LanesFrom<1>(h1, ahead);
            behind = ahead;
        } else {
            h1 = HexValue(d, lookups, b1);
            h2 = HexValue(d, lookups, hn::LoadU(d, in + i + 2));
        }
        const auto pct = hn::Eq(b0, percent);
        const auto unit = hn::And(pct, hn::Eq(b1, u));
        const auto pair = hn::AndNot(unit, pct);
        const auto hexPair = Below<16>(d, hn::Or(h1, h2));
        auto bad = hn::Or(IsSpecial(d, lookups, b0), hn::AndNot(hexPair, pair));
        V value = hn::IfThenElse(pair, hn::Or(hn::ShiftLeft<4>(h1), h2), b0);
        // Bytes above 0x7F, as they stand or escaped (where the escapes are sound; an
        // unsound block is left anyway): in b0 only raw bytes can be, the rest being
        // "%", "u" and digits.
        const auto high = [&] { return hn::TestBit(value, set(0x80)); };
        const std::uint64_t pairs = MaskBits(d, pair);
        std::uint64_t drop = s.carry;
        std::uint64_t next = 0;
        Digits<N, 1, 2>(pairs, drop, next);
        std::size_t pending = 0;
        if constexpr (!kUnits) {
            // One test for the common block: nothing but bytes and "%XX" below 0x80.
            if (HWY_UNLIKELY(AnyOrHigh(d, hn::Or(bad, unit), value))) {
                if (!hn::AllFalse(d, bad))
                    return done(false);
                if (!hn::AllFalse(d, unit))
                    return done(true);
                if (!s.highBytes)
                    return done(false);
                s.units = false;
                r.sawHigh = true;
            }
        } else if (const std::uint64_t anyUnits = MaskBits(d, unit);
                   kShortWithoutUnits && anyUnits == 0 && s.pendingFront == 0) {
            // Most blocks of a page with "%u" escapes have none: the test of the
            // common block, with bytes above 0x7F refused.
            if (HWY_UNLIKELY(AnyOrHigh(d, bad, value)))
                return done(false);
        } else {
            V h3, h4, h5;
            if constexpr (kShiftedDigits) {
                h3 = LanesFrom<2>(h1, ahead);
                h4 = LanesFrom<3>(h1, ahead);
                h5 = LanesFrom<4>(h1, ahead);
            } else {
                h3 = HexValue(d, lookups, hn::LoadU(d, in + i + 3));
                h4 = HexValue(d, lookups, hn::LoadU(d, in + i + 4));
                h5 = HexValue(d, lookups, hn::LoadU(d, in + i + 5));
            }
            // German text has mostly "%u00" and two digits from 80 to FF: two bytes,
            // C2 or C3 and a continuation, at "%" and "u", read off the last two
            // digits; the lanes of "u" follow from where the escapes start, so the
            // bytes in front are not needed. Unless the block before left an escape
            // for this one to finish.
            const std::uint64_t units = anyUnits;
            const auto latin = hn::And(hn::And(hn::Eq(h2, hn::Zero(d)), hn::Eq(h3, hn::Zero(d))),
                                       hn::And(hn::Eq(hn::And(h4, set(0xF8)), set(8)), Below<16>(d, h5)));
            if (HWY_LIKELY(s.pendingFront == 0 && MaskBits(d, hn::And(unit, latin)) == units)) {
                if (HWY_UNLIKELY(!hn::AllFalse(d, hn::Or(bad, high()))))
                    return done(false);
                value = hn::IfThenElse(unit, hn::Or(set(0xC0), hn::ShiftRight<2>(h4)), value);
                value = hn::IfThenElse(MaskFromBits(d, units << 1),
                                       hn::Or(set(0x80), hn::Or(hn::ShiftLeft<4>(hn::And(h3, set(3))), h4)), value);
                Digits<N, 2, 5>(units, drop, next);
                pending = (units & kLast) != 0 ? 1 : 0;
                if (units != 0) {
                    s.highBytes = false;
                    r.sawUnit = true;
                }
            } else {
            V prev1, prev2;
            if (HWY_UNLIKELY(i == 0)) {
                // The first block begins behind a whole escape, so what stands in front
                // of it does not matter (and need not be there): zeros instead.
                std::uint8_t front[N + 2] = {};
                std::memcpy(front + 2, in, N);
                prev1 = hn::LoadU(d, front + 1);
                prev2 = hn::LoadU(d, front);
            } else {
                prev1 = hn::LoadU(d, in + i - 1);
                prev2 = hn::LoadU(d, in + i - 2);
            }
            const V h0 = HexValue(d, lookups, b0);
            const auto two = hn::And(hn::Eq(h2, hn::Zero(d)), Below<8>(d, h3)); // a character of two bytes
            const auto ascii = hn::And(two, hn::And(hn::Eq(h3, hn::Zero(d)), Below<8>(d, h4)));
            const auto surrogate = hn::AndNot(Below<8>(d, h3), hn::Eq(h2, set(0xD)));
            const auto hexUnit = hn::Eq(hn::And(hn::Or(hn::Or(h2, h3), hn::Or(h4, h5)), high4), hn::Zero(d));
            bad = hn::Or(bad, hn::And(unit, hn::Or(hn::Not(hexUnit), hn::Or(ascii, surrogate))));
            if (HWY_UNLIKELY(!hn::AllFalse(d, hn::Or(bad, high()))))
                return done(false);

            const V lead2 = hn::Or(set(0xC0), hn::Or(hn::ShiftLeft<2>(hn::And(h3, set(7))), hn::ShiftRight<2>(h4)));
            value = hn::IfThenElse(unit, hn::IfThenElse(two, lead2, hn::Or(set(0xE0), h2)), value);
            // The lane of "u": the continuation of two bytes, or the first of three.
            const auto uLane = hn::And(hn::Eq(prev1, percent), hn::Eq(b0, u));
            const auto uTwo = hn::And(hn::Eq(h1, hn::Zero(d)), Below<8>(d, h2));
            const V uValue =
                hn::IfThenElse(uTwo, hn::Or(set(0x80), hn::Or(hn::ShiftLeft<4>(hn::And(h3, set(3))), h4)),
                               hn::Or(set(0x80), hn::Or(hn::ShiftLeft<2>(h2), hn::ShiftRight<2>(h3))));
            value = hn::IfThenElse(uLane, uValue, value);
            // The first digit of a character of three bytes: its last continuation.
            const auto third = hn::AndNot(hn::And(hn::Eq(h0, hn::Zero(d)), Below<8>(d, h1)),
                                          hn::And(hn::Eq(prev2, percent), hn::Eq(prev1, u)));
            value = hn::IfThenElse(third, hn::Or(set(0x80), hn::Or(hn::ShiftLeft<4>(hn::And(h2, set(3))), h3)), value);

            const std::uint64_t units2 = MaskBits(d, hn::And(unit, two));
            const std::uint64_t units3 = MaskBits(d, unit) & ~units2;
            Digits<N, 2, 5>(units2, drop, next);
            Digits<N, 3, 5>(units3, drop, next);
            pending = ((units2 | units3) & kLast) != 0 ? 1 : (units3 & (kLast >> 1)) != 0 ? 2 : 0;
            if ((units2 | units3) != 0) {
                s.highBytes = false;
                r.sawUnit = true;
            }
            }
        }
        const std::uint64_t keep = ~drop & kLanes;
        s.carry = next;
        s.pendingFront = s.pendingWritten = pending;
        s.o += StoreKept(d, value, keep, s.o);
        r.stopped = false;
    }
    return done(false);
}
