// SPDX-License-Identifier: MIT
// Compiled once per instruction set (see foreach_target.h); the best one the
// processor has is chosen at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "encoding/Utf8Blocks.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "encoding/SimdDispatch.h"

#include "encoding/Utf8.h"

#include <cstdint>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace mantelix {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

// What can be wrong about a byte, given the one in front of it: looked up by the
// nibbles of both, one bit per kind of fault; a fault is where all three agree. What
// is left are continuations where the two bytes before want one, and the other way.
constexpr std::uint8_t kTooShort = 1 << 0;  // a lead or ASCII where a continuation is due
constexpr std::uint8_t kTooLong = 1 << 1;   // a continuation after ASCII
constexpr std::uint8_t kOverlong3 = 1 << 2; // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;  // F4 90.. and F5..
constexpr std::uint8_t kSurrogate = 1 << 4; // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5; // C0, C1
constexpr std::uint8_t kTooLarge1000 = 1 << 6;
constexpr std::uint8_t kOverlong4 = 1 << 6; // F0 80..8F
constexpr std::uint8_t kTwoConts = 1 << 7;  // a continuation after a continuation
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

HWY_ALIGN constexpr std::uint8_t kFirstHigh[16] = {
    kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
    kTwoConts, kTwoConts, kTwoConts, kTwoConts,
    kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
HWY_ALIGN constexpr std::uint8_t kFirstLow[16] = {
    kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
    kCarry | kTooLarge, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000 | kSurrogate, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000};
HWY_ALIGN constexpr std::uint8_t kSecondHigh[16] = {
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooShort, kTooShort, kTooShort, kTooShort};

template <class D> HWY_INLINE hn::Vec<D> High(D d, hn::Vec<D> v) {
    const hn::RepartitionToWide<D> d16;
    return hn::And(hn::BitCast(d, hn::ShiftRight<4>(hn::BitCast(d16, v))), hn::Set(d, 0x0F));
}

std::size_t Blocks(const unsigned char* p, std::size_t n, bool& nonAscii) {
    const hn::ScalableTag<std::uint8_t> d;
    using V = hn::Vec<decltype(d)>;
    const std::size_t N = hn::Lanes(d);
    const V firstHigh = hn::LoadDup128(d, kFirstHigh);
    const V firstLow = hn::LoadDup128(d, kFirstLow);
    const V secondHigh = hn::LoadDup128(d, kSecondHigh);
    const V low = hn::Set(d, 0x0F);
    std::size_t i = 0;
    bool high = false;
    for (; i + N <= n; i += N) {
        const V v = hn::LoadU(d, p + i);
        if (hn::AllFalse(d, hn::TestBit(v, hn::Set(d, 0x80)))) {
            // Only a character cut by the block's end needs the bytes in front.
            if (i == 0 || (p[i - 1] < 0xC0 && p[i - 2] < 0xE0 && p[i - 3] < 0xF0))
                continue;
        }
        high = true;
        // The input begins on a whole character: in front of it reads as ASCII.
        V prev1, prev2, prev3;
        if (HWY_UNLIKELY(i == 0)) {
            std::uint8_t front[64 + 3] = {};
            std::memcpy(front + 3, p, N);
            prev1 = hn::LoadU(d, front + 2);
            prev2 = hn::LoadU(d, front + 1);
            prev3 = hn::LoadU(d, front);
        } else {
            prev1 = hn::LoadU(d, p + i - 1);
            prev2 = hn::LoadU(d, p + i - 2);
            prev3 = hn::LoadU(d, p + i - 3);
        }
        const V cases = hn::And(hn::And(hn::TableLookupBytes(firstHigh, High(d, prev1)),
                                        hn::TableLookupBytes(firstLow, hn::And(prev1, low))),
                                hn::TableLookupBytes(secondHigh, High(d, v)));
        const auto third = hn::Or(hn::Gt(prev2, hn::Set(d, 0xDF)), hn::Gt(prev3, hn::Set(d, 0xEF)));
        const V must = hn::IfThenElseZero(third, hn::Set(d, 0x80));
        if (!hn::AllTrue(d, hn::Eq(hn::Xor(cases, must), hn::Zero(d))))
            break;
    }
    nonAscii = high;
    // Back to the last whole character: the rest is for the reading one byte at a time.
    for (std::size_t back = 1; back <= 3 && back <= i; ++back) {
        const unsigned char b = p[i - back];
        if (b >= 0xC0) {
            if ((b >= 0xF0 ? 4u : b >= 0xE0 ? 3u : 2u) > back)
                i -= back;
            break;
        }
        if (b < 0x80)
            break;
    }
    return i;
}

#else

std::size_t Blocks(const unsigned char*, std::size_t, bool& nonAscii) {
    nonAscii = false;
    return 0;
}

#endif

} // namespace

std::size_t ValidUtf8BlocksSimd(const unsigned char* p, std::size_t n, bool* nonAscii) {
    ::mantelix::detail::CountKernelCall(HWY_TARGET);
    return Blocks(p, n, *nonAscii);
}

} // namespace HWY_NAMESPACE
} // namespace mantelix
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace mantelix {

HWY_EXPORT(ValidUtf8BlocksSimd);

std::size_t ValidUtf8Blocks(const unsigned char* p, std::size_t n, bool& nonAscii) {
    bool high = false;
    const std::size_t done = MANTELIX_DISPATCH(ValidUtf8BlocksSimd)(p, n, &high);
    nonAscii = high;
    return done;
}

} // namespace mantelix

#endif // HWY_ONCE
