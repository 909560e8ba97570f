// Compiled once per instruction set (see foreach_target.h); the best one the
// processor has is chosen at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "encoding/Escape.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include "encoding/Escape.h"

#include <cstring>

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
constexpr std::size_t kPrefetchAhead = 1024;

HWY_INLINE void PrefetchAhead(const unsigned char* at) {
    hwy::Prefetch(reinterpret_cast<const unsigned char*>(reinterpret_cast<std::uintptr_t>(at) + kPrefetchAhead));
}

HWY_ALIGN constexpr std::uint8_t kRowBit[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};

template <class D> HWY_INLINE hn::Vec<D> HighNibble(D d, hn::Vec<D> v) {
    const hn::RepartitionToWide<D> d16;
    return hn::And(hn::BitCast(d, hn::ShiftRight<4>(hn::BitCast(d16, v))), hn::Set(d, 0x0F));
}

// Which lanes the table keeps: the low nibble picks a byte of row bits (zero from the
// half the byte is not in), the high nibble picks the bit.
template <bool kHigh, class D, class V = hn::Vec<D>>
HWY_INLINE hn::Mask<D> Kept(D d, V rowsAscii, V rowsHigh, V rowBit, V v, V high) {
    const V index = hn::And(v, hn::Set(d, 0x8F));
    V rows = hn::TableLookupBytesOr0(rowsAscii, index);
    if constexpr (kHigh)
        rows = hn::Or(rows, hn::TableLookupBytesOr0(rowsHigh, hn::Xor(index, hn::Set(d, 0x80))));
    return hn::TestBit(rows, hn::TableLookupBytes(rowBit, high));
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
template <class D> HWY_INLINE char* EmitQuads(D d, hn::Vec<D> quads, std::size_t count, char* o) {
    hn::StoreU(hn::Compress(quads, hn::Ne(quads, hn::Zero(d))), d, reinterpret_cast<std::uint8_t*>(o));
    return o + count;
}

template <bool kHigh>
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
    // this order makes quads m hold input bytes 16m..16m+15 in order; in the lanes
    // of the reordered vector those are the groups 4k+m (`quarter[m]`).
    HWY_ALIGN std::uint32_t order[hn::MaxLanes(d32)];
    std::uint64_t quarter[4] = {};
    for (std::size_t k = 0; k < blocks; ++k) {
        for (std::size_t m = 0; m < 4; ++m) {
            order[4 * k + m] = static_cast<std::uint32_t>(m * blocks + k);
            quarter[m] |= std::uint64_t{0xF} << (16 * k + 4 * m);
        }
    }
    const auto groups = hn::SetTableIndices(d32, order);
    const V percent = hn::Set(d, '%');
    const V zero = hn::Zero(d);

    char* o = out;
    std::size_t i = 0;
    // Four bytes to spare keep every whole-vector store inside the caller's buffer.
    for (; i + N + 4 <= n; i += N) {
        PrefetchAhead(in + i);
        const V raw = hn::LoadU(d, in + i);
        const V v = hn::BitCast(d, hn::TableLookupLanes(hn::BitCast(d32, raw), groups));
        const V high = HighNibble(d, v);
        const auto kept = Kept<kHigh>(d, rowsAscii, rowsHigh, rowBit, v, high);
        std::uint8_t bits[8];
        hn::StoreMaskBits(d, kept, bits);
        std::uint64_t escaped;
        std::memcpy(&escaped, bits, 8);
        escaped = ~escaped;
        if (escaped == 0) {
            hn::StoreU(raw, d, reinterpret_cast<std::uint8_t*>(o));
            o += N;
            continue;
        }
        const V keptBytes = hn::VecFromMask(d, kept);
        const V first = hn::IfVecThenElse(keptBytes, v, percent);
        const V hi = hn::AndNot(keptBytes, hn::TableLookupBytes(hexDigits, high));
        const V lo = hn::AndNot(keptBytes, hn::TableLookupBytes(hexDigits, hn::And(v, hn::Set(d, 0x0F))));
        const auto a0 = hn::BitCast(d16, hn::InterleaveLower(d, first, hi));
        const auto a1 = hn::BitCast(d16, hn::InterleaveUpper(d, first, hi));
        const auto b0 = hn::BitCast(d16, hn::InterleaveLower(d, lo, zero));
        const auto b1 = hn::BitCast(d16, hn::InterleaveUpper(d, lo, zero));
        auto count = [&](std::size_t m) { return N / 4 + 2 * hwy::PopCount(escaped & quarter[m]); };
        o = EmitQuads(d, hn::BitCast(d, hn::InterleaveLower(d16, a0, b0)), count(0), o);
        o = EmitQuads(d, hn::BitCast(d, hn::InterleaveUpper(d16, a0, b0)), count(1), o);
        o = EmitQuads(d, hn::BitCast(d, hn::InterleaveLower(d16, a1, b1)), count(2), o);
        o = EmitQuads(d, hn::BitCast(d, hn::InterleaveUpper(d16, a1, b1)), count(3), o);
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

// Writes what the four bytes of `quads` become; bit j of `escaped` is set when byte j is escaped.
template <class D> HWY_INLINE char* PickQuads(D d, hn::Vec<D> quads, unsigned escaped, char* o) {
    hn::StoreU(hn::TableLookupBytes(quads, hn::Load(d, kShuffles.pick[escaped])), d,
               reinterpret_cast<std::uint8_t*>(o));
    return o + kShuffles.length[escaped];
}

template <bool kHigh>
std::size_t EscapeBlocks(const unsigned char* in, std::size_t n, char* out, const EscapeTable& table,
                         std::size_t& done) {
    const hn::Full128<std::uint8_t> d;
    const hn::Full128<std::uint16_t> d16;
    using V = hn::Vec<decltype(d)>;
    MANTELIX_ESCAPE_LOOKUPS(d, table);
    const V percent = hn::Set(d, '%');

    char* o = out;
    std::size_t i = 0;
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
        const V lo = hn::TableLookupBytes(hexDigits, hn::And(v, hn::Set(d, 0x0F)));
        const auto a0 = hn::BitCast(d16, hn::InterleaveLower(d, v, hi));
        const auto a1 = hn::BitCast(d16, hn::InterleaveUpper(d, v, hi));
        const auto b0 = hn::BitCast(d16, hn::InterleaveLower(d, lo, percent));
        const auto b1 = hn::BitCast(d16, hn::InterleaveUpper(d, lo, percent));
        o = PickQuads(d, hn::BitCast(d, hn::InterleaveLower(d16, a0, b0)), escaped & 15u, o);
        o = PickQuads(d, hn::BitCast(d, hn::InterleaveUpper(d16, a0, b0)), (escaped >> 4) & 15u, o);
        o = PickQuads(d, hn::BitCast(d, hn::InterleaveLower(d16, a1, b1)), (escaped >> 8) & 15u, o);
        o = PickQuads(d, hn::BitCast(d, hn::InterleaveUpper(d16, a1, b1)), escaped >> 12, o);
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
        written =
            high ? EscapeCompressed<true>(in, n, out, table, done) : EscapeCompressed<false>(in, n, out, table, done);
    else
#endif
        written = high ? EscapeBlocks<true>(in, n, out, table, done) : EscapeBlocks<false>(in, n, out, table, done);
    return written + EscapeBytesScalar(in + done, n - done, out + written, table);
#endif
}

} // namespace

std::size_t EscapeBytesSimd(const unsigned char* in, std::size_t n, char* out, const EscapeTable* table) {
    return EscapeAny(in, n, out, *table);
}

std::size_t EscapedSizeSimd(const unsigned char* in, std::size_t n, const EscapeTable* table) {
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
} // namespace

HWY_EXPORT(EscapeBytesSimd);
HWY_EXPORT(EscapedSizeSimd);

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
    return HWY_DYNAMIC_DISPATCH(EscapeBytesSimd)(in, n, out, &table);
}

std::size_t EscapedSize(const unsigned char* in, std::size_t n, const EscapeTable& table) {
    return HWY_DYNAMIC_DISPATCH(EscapedSizeSimd)(in, n, &table);
}

} // namespace mantelix

#endif // HWY_ONCE
