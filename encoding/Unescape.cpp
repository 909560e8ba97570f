// Compiled once per instruction set (see foreach_target.h); the best one the
// processor has is chosen at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "encoding/Unescape.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include "encoding/Unescape.h"

#include <cstdint>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace mantelix {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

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
    const V digit = hn::Sub(c, hn::Set(d, '0'));
    const V letter = hn::Sub(hn::Or(c, hn::Set(d, 0x20)), hn::Set(d, 'a'));
    const auto isDigit = hn::Lt(digit, hn::Set(d, 10));
    const auto isLetter = hn::Lt(letter, hn::Set(d, 6));
    return hn::IfThenElse(isDigit, digit, hn::IfThenElse(isLetter, hn::Add(letter, hn::Set(d, 10)), hn::Set(d, 0xFF)));
}

template <class D, class V = hn::Vec<D>> HWY_INLINE hn::Mask<D> IsSpecial(D d, const Lookups&, V c) {
    return hn::Or(hn::Or(hn::Eq(c, hn::Set(d, '"')), hn::Eq(c, hn::Set(d, '\\'))),
                  hn::Or(hn::Eq(c, hn::Set(d, '\r')), hn::Eq(c, hn::Set(d, '\n'))));
}
#endif

template <class D> HWY_INLINE std::uint64_t Bits(D d, hn::Mask<D> m) {
    std::uint8_t bytes[8] = {};
    hn::StoreMaskBits(d, m, bytes);
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    return word;
}

// Asking for the page this far ahead keeps it coming from memory at the kernel's pace;
// only a hint, so the address is made without pointer arithmetic.
constexpr std::size_t kPrefetchAhead = 1024;

// The value of a hexadecimal digit, or -1.
HWY_INLINE int DigitValue(unsigned char c) {
    if (static_cast<unsigned>(c - '0') < 10u)
        return c - '0';
    const unsigned letter = static_cast<unsigned>((c | 0x20) - 'a');
    return letter < 6u ? static_cast<int>(letter) + 10 : -1;
}

// A "%u" escape of a block, as UTF-8.
struct Unit {
    unsigned lane;
    unsigned size; // 2 or 3 bytes
    unsigned char bytes[3];
};

// Reads the "%u" escape at `q`: false unless it is one that the blocks take (four
// digits, a character above ASCII that is no surrogate).
HWY_INLINE bool ReadUnit(const unsigned char* q, Unit& u) {
    const int d0 = DigitValue(q[2]), d1 = DigitValue(q[3]), d2 = DigitValue(q[4]), d3 = DigitValue(q[5]);
    if ((d0 | d1 | d2 | d3) < 0)
        return false;
    const unsigned unit = static_cast<unsigned>((d0 << 12) | (d1 << 8) | (d2 << 4) | d3);
    if (unit < 0x80 || (unit >= 0xD800 && unit <= 0xDFFF))
        return false;
    if (unit < 0x800) {
        u.size = 2;
        u.bytes[0] = static_cast<unsigned char>(0xC0 | (unit >> 6));
        u.bytes[1] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
    } else {
        u.size = 3;
        u.bytes[0] = static_cast<unsigned char>(0xE0 | (unit >> 12));
        u.bytes[1] = static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3F));
        u.bytes[2] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
    }
    return true;
}

// Per block: the bytes that stand for themselves and the values of "%XX" escapes in
// their lanes, the digits compressed away. "%u" escapes (a few per block at most, in
// UTF-8 text) are read one by one and their bytes written over those of "%", "u" and
// the first digit; one whose bytes would reach into the next block starts the next.
Unescaped UnescapeAny(const unsigned char* in, std::size_t n, char* out, const UnescapeOptions& options) {
    const hn::ScalableTag<std::uint8_t> d;
    using V = hn::Vec<decltype(d)>;
    constexpr std::size_t N = hn::MaxLanes(d);
    static_assert(N <= 64, "one mask word per vector");
    constexpr std::uint64_t kLanes = N == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << N) - 1;
    const auto set = [&](unsigned v) { return hn::Set(d, static_cast<std::uint8_t>(v)); };
    const V percent = set('%'), u = set('u');
    const Lookups lookups = LoadLookups(d);

    Unescaped r;
    bool highBytes = options.highBytes;
    bool units = options.units;
    char* o = out;
    std::size_t i = 0;
    std::uint64_t carry = 0; // digits at the start of this block of escapes already written
    Unit found[N / 6 + 1];
    for (;;) {
        if (i + N + 5 > n)
            break;
        r.stopped = true; // unless the block is taken
        if (r.written >= options.stopAfter)
            break;
        hwy::Prefetch(reinterpret_cast<const unsigned char*>(reinterpret_cast<std::uintptr_t>(in + i) + kPrefetchAhead));
        const V b0 = hn::LoadU(d, in + i);
        const V b1 = hn::LoadU(d, in + i + 1);
        const V h1 = HexValue(d, lookups, b1);
        const V h2 = HexValue(d, lookups, hn::LoadU(d, in + i + 2));
        const auto pct = hn::Eq(b0, percent);
        const auto unit = hn::And(pct, hn::Eq(b1, u));
        const auto pair = hn::AndNot(unit, pct);
        const auto hexPair = hn::Eq(hn::And(hn::Or(h1, h2), hn::Set(d, 0xF0)), hn::Zero(d));
        const auto bad = hn::Or(IsSpecial(d, lookups, b0), hn::AndNot(hexPair, pair));
        // Only raw bytes can be above 0x7F in b0: the rest are "%", "u" and digits.
        const auto high = hn::Or(hn::TestBit(b0, set(0x80)), hn::And(pair, hn::Gt(h1, set(7))));
        const V value = hn::IfThenElse(pair, hn::Or(hn::ShiftLeft<4>(h1), h2), b0);
        std::uint64_t drop = carry;
        std::uint64_t next = 0;
        std::size_t limit = N;
        std::size_t count = 0;
        // One test for the common block: nothing but bytes and "%XX" below 0x80.
        if (HWY_UNLIKELY(!hn::AllFalse(d, hn::Or(hn::Or(bad, unit), high)))) {
            if (!hn::AllFalse(d, bad))
                break;
            const bool anyHigh = !hn::AllFalse(d, high);
            std::uint64_t starts = Bits(d, unit);
            if ((anyHigh && (!highBytes || starts != 0)) || (starts != 0 && !units))
                break;
            bool ok = true;
            for (; starts != 0; starts &= starts - 1) {
                Unit& f = found[count];
                f.lane = static_cast<unsigned>(hwy::Num0BitsBelowLS1Bit_Nonzero64(starts));
                if (!ReadUnit(in + i + f.lane, f)) {
                    ok = false;
                    break;
                }
                if (f.lane + f.size > N) {
                    limit = f.lane; // taken whole by the next block
                    break;
                }
                // The digits that are not written over.
                const std::uint64_t digits = f.size == 2 ? 0xF : 0x7;
                const unsigned from = f.lane + f.size;
                if (from < N)
                    drop |= digits << from;
                if (from + 4 > N)
                    next |= digits >> (N - from);
                ++count;
            }
            if (!ok)
                break;
            if (anyHigh) {
                units = false;
                r.sawHigh = true;
            }
            if (count > 0) {
                highBytes = false;
                r.sawUnit = true;
            }
        }
        const std::uint64_t pairs = Bits(d, pair);
        drop |= (pairs << 1) | (pairs << 2);
        next |= (pairs >> (N - 1)) | (pairs >> (N - 2));
        std::uint64_t keep = ~drop & kLanes;
        if (HWY_UNLIKELY(limit < N)) {
            // Every escape in front of the limit ends in front of it.
            keep &= (std::uint64_t{1} << limit) - 1;
            next = 0;
        }
        carry = next;
        std::uint8_t keepBytes[8];
        std::memcpy(keepBytes, &keep, 8);
        hn::StoreU(hn::Compress(value, hn::LoadMaskBits(d, keepBytes)), d, reinterpret_cast<std::uint8_t*>(o));
        for (std::size_t k = 0; k < count; ++k) {
            const Unit& f = found[k];
            std::memcpy(o + hwy::PopCount(keep & ((std::uint64_t{1} << f.lane) - 1)), f.bytes, f.size);
        }
        const std::size_t written = hwy::PopCount(keep);
        o += written;
        r.written += written;
        r.stopped = false;
        i += limit;
    }
    // The digits of the last block's escapes that reach into the next one.
    r.consumed = i + hwy::PopCount(carry);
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
    *result = UnescapeAny(in, n, out, *options);
}

} // namespace HWY_NAMESPACE
} // namespace mantelix
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace mantelix {

HWY_EXPORT(UnescapeBodySimd);

Unescaped UnescapeBody(const unsigned char* in, std::size_t n, char* out, const UnescapeOptions& options) {
    Unescaped r;
    HWY_DYNAMIC_DISPATCH(UnescapeBodySimd)(in, n, out, &options, &r);
    return r;
}

} // namespace mantelix

#endif // HWY_ONCE
