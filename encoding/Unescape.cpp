// Compiled once per instruction set (see foreach_target.h); the best one the
// processor has is chosen at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "encoding/Unescape.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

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

// The value of each hexadecimal digit (either case); `ok` tells which lanes are one.
template <class D, class V = hn::Vec<D>> HWY_INLINE V HexValue(D d, V c, hn::Mask<D>& ok) {
    const V digit = hn::Sub(c, hn::Set(d, '0'));
    const V letter = hn::Sub(hn::Or(c, hn::Set(d, 0x20)), hn::Set(d, 'a'));
    const auto isDigit = hn::Lt(digit, hn::Set(d, 10));
    ok = hn::Or(isDigit, hn::Lt(letter, hn::Set(d, 6)));
    return hn::IfThenElse(isDigit, digit, hn::Add(letter, hn::Set(d, 10)));
}

template <class D> HWY_INLINE std::uint64_t Bits(D d, hn::Mask<D> m) {
    std::uint8_t bytes[8] = {};
    hn::StoreMaskBits(d, m, bytes);
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    return word;
}

// Per block: every lane's output byte is worked out from the bytes at it and up to
// five behind it (and two in front, for the continuations of a "%u" escape); the
// digits of escapes are then compressed away. A "%u" escape gives its character's
// UTF-8 bytes in the lanes of "%", "u" and, for three bytes, the first digit.
Unescaped UnescapeAny(const unsigned char* in, std::size_t n, char* out, const UnescapeOptions& options) {
    const hn::ScalableTag<std::uint8_t> d;
    using V = hn::Vec<decltype(d)>;
    constexpr std::size_t N = hn::MaxLanes(d);
    static_assert(N <= 64, "one mask word per vector");
    constexpr std::uint64_t kLanes = N == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << N) - 1;
    const auto set = [&](unsigned v) { return hn::Set(d, static_cast<std::uint8_t>(v)); };

    Unescaped r;
    bool highBytes = options.highBytes;
    bool units = options.units;
    char* o = out;
    std::size_t i = 0;
    std::uint64_t carry = 0; // digits at the start of this block of escapes already written
    // A "%u" escape at the end of the last block whose last bytes this block writes:
    // how far in front of the block it begins (and as many bytes of it are written).
    std::size_t pending = 0;
    for (;; i += N) {
        if (i + N + 5 > n)
            break;
        r.stopped = true; // unless the block is taken
        if (r.written >= options.stopAfter)
            break;
        const V b0 = hn::LoadU(d, in + i);
        // The first block begins behind a whole escape, so what stands in front of it
        // does not matter (and need not be there): zeros instead.
        V prev1, prev2;
        if (HWY_UNLIKELY(i == 0)) {
            std::uint8_t front[N + 2] = {};
            std::memcpy(front + 2, in, N);
            prev1 = hn::LoadU(d, front + 1);
            prev2 = hn::LoadU(d, front);
        } else {
            prev1 = hn::LoadU(d, in + i - 1);
            prev2 = hn::LoadU(d, in + i - 2);
        }
        hn::Mask<decltype(d)> ok0, ok1, ok2, ok3, ok4, ok5;
        const V h0 = HexValue(d, b0, ok0);
        const V h1 = HexValue(d, hn::LoadU(d, in + i + 1), ok1);
        const V h2 = HexValue(d, hn::LoadU(d, in + i + 2), ok2);
        const V h3 = HexValue(d, hn::LoadU(d, in + i + 3), ok3);
        const V h4 = HexValue(d, hn::LoadU(d, in + i + 4), ok4);
        const V h5 = HexValue(d, hn::LoadU(d, in + i + 5), ok5);
        (void)ok0;

        const auto pct = hn::Eq(b0, set('%'));
        const auto unit = hn::And(pct, hn::Eq(hn::LoadU(d, in + i + 1), set('u')));
        const auto pair = hn::AndNot(unit, pct);
        const auto special =
            hn::Or(hn::Or(hn::Eq(b0, set('"')), hn::Eq(b0, set('\\'))), hn::Or(hn::Eq(b0, set('\r')), hn::Eq(b0, set('\n'))));
        const auto two = hn::And(hn::Eq(h2, hn::Zero(d)), hn::Lt(h3, set(8))); // a character of two bytes
        const auto ascii = hn::And(two, hn::And(hn::Eq(h3, hn::Zero(d)), hn::Lt(h4, set(8))));
        const auto surrogate = hn::And(hn::Eq(h2, set(0xD)), hn::Gt(h3, set(7)));
        auto bad = hn::Or(special, hn::AndNot(hn::And(ok1, ok2), pair));
        bad = hn::Or(bad, hn::AndNot(hn::And(hn::And(ok2, ok3), hn::And(ok4, ok5)), unit));
        bad = hn::Or(bad, hn::And(unit, hn::Or(ascii, surrogate)));
        if (!hn::AllFalse(d, bad))
            break;
        // Only raw bytes can be above 0x7F in b0: the rest are "%", "u" and digits.
        const bool high = !hn::AllFalse(d, hn::Or(hn::TestBit(b0, set(0x80)), hn::And(pair, hn::Gt(h1, set(7)))));
        const bool anyUnit = !hn::AllFalse(d, unit);
        if ((high && (!highBytes || anyUnit)) || (anyUnit && !units))
            break;
        if (high) {
            units = false;
            r.sawHigh = true;
        }
        if (anyUnit) {
            highBytes = false;
            r.sawUnit = true;
        }

        V value = hn::IfThenElse(pair, hn::Or(hn::ShiftLeft<4>(h1), h2), b0);
        const V lead2 = hn::Or(set(0xC0), hn::Or(hn::ShiftLeft<2>(hn::And(h3, set(7))), hn::ShiftRight<2>(h4)));
        value = hn::IfThenElse(unit, hn::IfThenElse(two, lead2, hn::Or(set(0xE0), h2)), value);
        // The lane of "u": the continuation of two bytes, or the first of three.
        const auto uLane = hn::And(hn::Eq(prev1, set('%')), hn::Eq(b0, set('u')));
        const auto uTwo = hn::And(hn::Eq(h1, hn::Zero(d)), hn::Lt(h2, set(8)));
        const V uValue = hn::IfThenElse(uTwo, hn::Or(set(0x80), hn::Or(hn::ShiftLeft<4>(hn::And(h3, set(3))), h4)),
                                        hn::Or(set(0x80), hn::Or(hn::ShiftLeft<2>(h2), hn::ShiftRight<2>(h3))));
        value = hn::IfThenElse(uLane, uValue, value);
        // The first digit of a character of three bytes: its last continuation.
        const auto third = hn::AndNot(hn::And(hn::Eq(h0, hn::Zero(d)), hn::Lt(h1, set(8))),
                                      hn::And(hn::Eq(prev2, set('%')), hn::Eq(prev1, set('u'))));
        value = hn::IfThenElse(third, hn::Or(set(0x80), hn::Or(hn::ShiftLeft<4>(hn::And(h2, set(3))), h3)), value);

        // Which lanes are digits already accounted for, here and in the next block.
        const std::uint64_t pairs = Bits(d, pair);
        const std::uint64_t units2 = Bits(d, hn::And(unit, two));
        const std::uint64_t units3 = Bits(d, unit) & ~units2;
        std::uint64_t drop = carry;
        std::uint64_t next = 0;
        const auto digits = [&](std::uint64_t starts, unsigned from, unsigned to) {
            for (unsigned s = from; s <= to; ++s) {
                drop |= starts << s;
                next |= starts >> (N - s);
            }
        };
        digits(pairs, 1, 2);
        digits(units2, 2, 5);
        digits(units3, 3, 5);
        const std::uint64_t keep = ~drop & kLanes;
        carry = next;
        constexpr std::uint64_t kLast = std::uint64_t{1} << (N - 1);
        pending = ((units2 | units3) & kLast) != 0 ? 1 : (units3 & (kLast >> 1)) != 0 ? 2 : 0;

        std::uint8_t keepBytes[8];
        std::memcpy(keepBytes, &keep, 8);
        hn::StoreU(hn::Compress(value, hn::LoadMaskBits(d, keepBytes)), d, reinterpret_cast<std::uint8_t*>(o));
        const std::size_t written = hwy::PopCount(keep);
        o += written;
        r.written += written;
        r.stopped = false;
    }
    if (pending != 0) {
        // Left whole to the reading one byte at a time.
        r.written -= pending;
        r.consumed = i - pending;
    } else {
        // The digits of the last block's escapes that reach into the next one.
        r.consumed = i + hwy::PopCount(carry);
    }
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
