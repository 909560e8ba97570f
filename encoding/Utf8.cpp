// Compiled once per instruction set (see foreach_target.h); the best one the
// processor has is chosen at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "encoding/Utf8.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "encoding/Utf8.h"

#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace mantelix {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

std::size_t AsciiPrefixLengthSimd(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128
    const hn::ScalableTag<std::int8_t> d;
    const std::size_t N = hn::Lanes(d);
    const auto zero = hn::Zero(d);
    for (; i + N <= n; i += N) {
        const auto high = hn::Lt(hn::LoadU(d, reinterpret_cast<const std::int8_t*>(p + i)), zero);
        if (!hn::AllFalse(d, high))
            return i + static_cast<std::size_t>(hn::FindFirstTrue(d, high));
    }
#endif
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

} // namespace HWY_NAMESPACE
} // namespace mantelix
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace mantelix {

HWY_EXPORT(AsciiPrefixLengthSimd);

namespace {

// Below this many bytes choosing a kernel costs more than it saves.
constexpr std::size_t kVectorMinimum = 32;

bool eightAscii(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return (w & 0x8080808080808080u) == 0;
}

} // namespace

std::size_t AsciiPrefixLength(const unsigned char* p, std::size_t n) {
    if (n < kVectorMinimum) {
        std::size_t i = 0;
        while (i < n && p[i] < 0x80)
            ++i;
        return i;
    }
    return HWY_DYNAMIC_DISPATCH(AsciiPrefixLengthSimd)(p, n);
}

void ScanUtf8(Utf8Scan& scan, const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    while (scan.wellFormed && i < n) {
        if (scan.pending == 0) {
            // Pages are mostly ASCII: skip it a vector at a time.
            if (n - i >= 16 && eightAscii(p + i) && eightAscii(p + i + 8))
                i += AsciiPrefixLength(p + i, n - i);
            if (i == n)
                break;
            const unsigned char b = p[i++];
            if (b < 0x80)
                continue;
            scan.sawNonAscii = true;
            scan.lower = 0x80;
            scan.upper = 0xBF;
            if (b >= 0xC2 && b <= 0xDF) {
                scan.pending = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                scan.pending = 2;
                if (b == 0xE0)
                    scan.lower = 0xA0; // shorter forms exist below U+0800
                else if (b == 0xED)
                    scan.upper = 0x9F; // U+D800..U+DFFF are surrogates
            } else if (b >= 0xF0 && b <= 0xF4) {
                scan.pending = 3;
                if (b == 0xF0)
                    scan.lower = 0x90; // shorter forms exist below U+10000
                else if (b == 0xF4)
                    scan.upper = 0x8F; // nothing above U+10FFFF
            } else {
                scan.wellFormed = false; // a continuation byte, C0, C1 or F5..FF
            }
        } else {
            const unsigned char b = p[i++];
            if (b < scan.lower || b > scan.upper) {
                scan.wellFormed = false;
            } else {
                --scan.pending;
                scan.lower = 0x80;
                scan.upper = 0xBF;
            }
        }
    }
}

bool IsValidUtf8WithNonAscii(std::string_view text) {
    Utf8Scan scan;
    ScanUtf8(scan, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return EndsWellFormed(scan) && scan.sawNonAscii;
}

} // namespace mantelix

#endif // HWY_ONCE
