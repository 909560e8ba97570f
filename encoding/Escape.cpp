// Compiled once per instruction set (see foreach_target.h); the best one the
// processor has is chosen at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "encoding/Escape.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include "encoding/Escape.h"
#include "encoding/Utf8.h"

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

// In UTF-8 text the kernels take ASCII and characters of two bytes themselves; such a
// character becomes "%u0" for its lead byte and three digits for its continuation.
template <class D> HWY_INLINE hn::Mask<D> IsLead2(D d, hn::Vec<D> v) {
    return hn::Lt(hn::Sub(v, hn::Set(d, 0xC2)), hn::Set(d, 0x1E));
}

template <class D> HWY_INLINE hn::Mask<D> IsContinuation(D d, hn::Vec<D> v) {
    return hn::Eq(hn::And(v, hn::Set(d, 0xC0)), hn::Set(d, 0x80));
}

HWY_INLINE bool IsLead2Byte(unsigned char b) {
    return b >= 0xC2 && b <= 0xDF;
}

// How many bytes of the block `raw`, loaded from `at` (with `prev` loaded from one
// byte before), the vector path takes: all, or those in front of the first it
// cannot, and never a lead byte without the continuation behind it.
template <class D> HWY_INLINE std::size_t Utf8Limit(D d, hn::Vec<D> raw, hn::Vec<D> prev, const unsigned char* at) {
    const auto cont = IsContinuation(d, raw);
    const auto other = hn::AndNot(hn::Or(IsLead2(d, raw), cont), hn::TestBit(raw, hn::Set(d, 0x80)));
    const auto bad = hn::Or(other, hn::Xor(cont, IsLead2(d, prev)));
    const intptr_t first = hn::FindFirstTrue(d, bad);
    std::size_t limit = first < 0 ? hn::Lanes(d) : static_cast<std::size_t>(first);
    if (limit > 0 && IsLead2Byte(at[limit - 1]))
        --limit;
    return limit;
}

// The three lanes an escaped byte of UTF-8 text becomes, where `p` holds the byte in
// front of each: for ASCII "%" and its two digits; for a lead byte "%u0"; for a
// continuation the last three digits of the character's code unit.
template <class D, class V = hn::Vec<D>>
HWY_INLINE void Utf8Lanes(D d, V v, V p, V high, V hexDigits, V& first, V& hi, V& lo) {
    const hn::RepartitionToWide<D> d16;
    const auto lead = hn::Gt(v, hn::Set(d, 0xBF));
    const auto cont = IsContinuation(d, v);
    const V top = hn::And(hn::BitCast(d, hn::ShiftRight<2>(hn::BitCast(d16, p))), hn::Set(d, 7));
    const V middle = hn::Or(hn::BitCast(d, hn::ShiftLeft<2>(hn::BitCast(d16, hn::And(p, hn::Set(d, 3))))),
                            hn::And(high, hn::Set(d, 3)));
    first = hn::IfThenElse(cont, hn::TableLookupBytes(hexDigits, top), hn::Set(d, '%'));
    hi = hn::IfThenElse(lead, hn::Set(d, 'u'),
                        hn::TableLookupBytes(hexDigits, hn::IfThenElse(cont, middle, high)));
    lo = hn::IfThenElse(lead, hn::Set(d, '0'), hn::TableLookupBytes(hexDigits, hn::And(v, hn::Set(d, 0x0F))));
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
    const auto reorder = [&](V x) { return hn::BitCast(d, hn::TableLookupLanes(hn::BitCast(d32, x), groups)); };
    const auto maskBits = [&](hn::Mask<decltype(d)> m) {
        std::uint8_t bits[8];
        hn::StoreMaskBits(d, m, bits);
        std::uint64_t word;
        std::memcpy(&word, bits, 8);
        return word;
    };
    const V percent = hn::Set(d, '%');
    const V zero = hn::Zero(d);

    char* o = out;
    std::size_t i = 0;
    // Four bytes to spare keep every whole-vector store inside the caller's buffer.
    while (i + N + 4 <= n) {
        PrefetchAhead(in + i);
        const V raw = hn::LoadU(d, in + i);
        const V v = reorder(raw);
        const V high = HighNibble(d, v);
        const auto kept = Kept<kHigh>(d, rowsAscii, rowsHigh, rowBit, v, high);
        const std::uint64_t escaped = ~maskBits(kept);
        if (escaped == 0) {
            hn::StoreU(raw, d, reinterpret_cast<std::uint8_t*>(o));
            o += N;
            i += N;
            continue;
        }
        const V keptBytes = hn::VecFromMask(d, kept);
        V first, hi, lo;
        std::size_t limit = N;
        std::uint64_t taken = ~std::uint64_t{0};
        if (kUtf8 && !hn::AllFalse(d, hn::TestBit(raw, hn::Set(d, 0x80)))) {
            const V prev = hn::LoadU(d, in + i - 1);
            limit = Utf8Limit(d, raw, prev, in + i);
            if (limit < N)
                taken = maskBits(hn::MaskFromVec(reorder(hn::VecFromMask(d, hn::FirstN(d, limit)))));
            Utf8Lanes(d, v, reorder(prev), high, hexDigits, first, hi, lo);
            first = hn::IfVecThenElse(keptBytes, v, first);
            hi = hn::AndNot(keptBytes, hi);
            lo = hn::AndNot(keptBytes, lo);
        } else {
            first = hn::IfVecThenElse(keptBytes, v, percent);
            hi = hn::AndNot(keptBytes, hn::TableLookupBytes(hexDigits, high));
            lo = hn::AndNot(keptBytes, hn::TableLookupBytes(hexDigits, hn::And(v, hn::Set(d, 0x0F))));
        }
        const auto a0 = hn::BitCast(d16, hn::InterleaveLower(d, first, hi));
        const auto a1 = hn::BitCast(d16, hn::InterleaveUpper(d, first, hi));
        const auto b0 = hn::BitCast(d16, hn::InterleaveLower(d, lo, zero));
        const auto b1 = hn::BitCast(d16, hn::InterleaveUpper(d, lo, zero));
        // Bytes past the limit are stored too, but behind the end of what is counted.
        auto count = [&](std::size_t m) {
            return hwy::PopCount(taken & quarter[m]) + 2 * hwy::PopCount(escaped & taken & quarter[m]);
        };
        o = EmitQuads(d, hn::BitCast(d, hn::InterleaveLower(d16, a0, b0)), count(0), o);
        o = EmitQuads(d, hn::BitCast(d, hn::InterleaveUpper(d16, a0, b0)), count(1), o);
        o = EmitQuads(d, hn::BitCast(d, hn::InterleaveLower(d16, a1, b1)), count(2), o);
        o = EmitQuads(d, hn::BitCast(d, hn::InterleaveUpper(d16, a1, b1)), count(3), o);
        i += limit;
        if (limit < N - 1)
            break;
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

// With kUtf8 as for EscapeCompressed.
template <bool kHigh, bool kUtf8>
std::size_t EscapeBlocks(const unsigned char* in, std::size_t n, char* out, const EscapeTable& table,
                         std::size_t& done) {
    const hn::Full128<std::uint8_t> d;
    const hn::Full128<std::uint16_t> d16;
    using V = hn::Vec<decltype(d)>;
    MANTELIX_ESCAPE_LOOKUPS(d, table);
    const V percent = hn::Set(d, '%');

    char* o = out;
    std::size_t i = 0;
    while (i + 16 <= n) {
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
        std::uint8_t bits[8];
        hn::StoreMaskBits(d, kept, bits);
        const unsigned escaped = ~(bits[0] | (unsigned{bits[1]} << 8)) & 0xFFFFu;

        V first = percent;
        V hi, lo;
        std::size_t limit = 16;
        if (kUtf8 && !hn::AllFalse(d, hn::TestBit(v, hn::Set(d, 0x80)))) {
            const V prev = hn::LoadU(d, in + i - 1);
            limit = Utf8Limit(d, v, prev, in + i);
            Utf8Lanes(d, v, prev, high, hexDigits, first, hi, lo);
        } else {
            hi = hn::TableLookupBytes(hexDigits, high);
            lo = hn::TableLookupBytes(hexDigits, hn::And(v, hn::Set(d, 0x0F)));
        }
        const auto a0 = hn::BitCast(d16, hn::InterleaveLower(d, v, hi));
        const auto a1 = hn::BitCast(d16, hn::InterleaveUpper(d, v, hi));
        const auto b0 = hn::BitCast(d16, hn::InterleaveLower(d, lo, first));
        const auto b1 = hn::BitCast(d16, hn::InterleaveUpper(d, lo, first));
        const V quads[4] = {hn::BitCast(d, hn::InterleaveLower(d16, a0, b0)),
                            hn::BitCast(d, hn::InterleaveUpper(d16, a0, b0)),
                            hn::BitCast(d, hn::InterleaveLower(d16, a1, b1)),
                            hn::BitCast(d, hn::InterleaveUpper(d16, a1, b1))};
        if (!kUtf8 || limit == 16) {
            for (unsigned q = 0; q < 4; ++q)
                o = PickQuads(d, quads[q], (escaped >> (4 * q)) & 15u, o);
            i += 16;
            continue;
        }
        // Only the first `limit` bytes: a quad cut by the limit counts only its front.
        for (unsigned q = 0; 4 * q < limit; ++q) {
            const unsigned e = (escaped >> (4 * q)) & 15u;
            const std::size_t left = limit - 4 * q;
            char* const at = o;
            o = PickQuads(d, quads[q], e, o);
            if (left < 4)
                o = at + left + 2 * hwy::PopCount(e & ((1u << left) - 1));
        }
        i += limit;
        if (limit < 15)
            break;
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
    // The kernels look at the byte in front of each block, so the first character
    // goes on its own.
    std::size_t i = detail::EscapeUtf8Chars(in, n, 0, 1, o, table, r.invalid, cut);
    while (i < n && !cut) {
        std::size_t done = 0;
#if MANTELIX_ESCAPE_COMPRESS
        if (compress)
            o += EscapeCompressed<false, true>(in + i, n - i, o, table, done);
        else
#endif
            o += EscapeBlocks<false, true>(in + i, n - i, o, table, done);
        i += done;
        if (i < n)
            i = detail::EscapeUtf8Chars(in, n, i, n - i < block ? n : i + 1, o, table, r.invalid, cut);
    }
    r.consumed = i;
    r.written = static_cast<std::size_t>(o - out);
    return r;
#endif
}

} // namespace

std::size_t EscapeBytesSimd(const unsigned char* in, std::size_t n, char* out, const EscapeTable* table) {
    return EscapeAny(in, n, out, *table);
}

void EscapeUtf8Simd(const unsigned char* in, std::size_t n, char* out, const EscapeTable* table, Utf8Escaped* r) {
    *r = EscapeUtf8Any(in, n, out, *table);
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
    return HWY_DYNAMIC_DISPATCH(EscapeBytesSimd)(in, n, out, &table);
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
    HWY_DYNAMIC_DISPATCH(EscapeUtf8Simd)(in, n, out, &table, &r);
    return r;
}

std::size_t EscapedSize(const unsigned char* in, std::size_t n, const EscapeTable& table) {
    return HWY_DYNAMIC_DISPATCH(EscapedSizeSimd)(in, n, &table);
}

} // namespace mantelix

#endif // HWY_ONCE
