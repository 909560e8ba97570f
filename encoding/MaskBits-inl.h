// SPDX-License-Identifier: MIT
// Mask lanes as bits of a word and back, for the vector kernels of encoding/.
// Included once per instruction set (see foreach_target.h), hence the toggling guard.
#if defined(MANTELIX_ENCODING_MASKBITS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef MANTELIX_ENCODING_MASKBITS_INL_H_
#undef MANTELIX_ENCODING_MASKBITS_INL_H_
#else
#define MANTELIX_ENCODING_MASKBITS_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace mantelix {
namespace HWY_NAMESPACE {

// Straight from the register where the instruction set allows: through memory, a store
// of a few bytes and a load of more wait for each other.
template <class D> HWY_INLINE std::uint64_t MaskBits(D d, hwy::HWY_NAMESPACE::Mask<D> m) {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
    (void)d;
    return static_cast<std::uint64_t>(m.raw);
#elif HWY_ARCH_X86 && HWY_TARGET != HWY_EMU128 && HWY_TARGET != HWY_SCALAR
    (void)d;
    return hwy::HWY_NAMESPACE::detail::BitsFromMask(m);
#else
    std::uint8_t bytes[8] = {};
    hwy::HWY_NAMESPACE::StoreMaskBits(d, m, bytes);
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    return word;
#endif
}

template <class D> HWY_INLINE hwy::HWY_NAMESPACE::Mask<D> MaskFromBits(D d, std::uint64_t word) {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
    (void)d;
    hwy::HWY_NAMESPACE::Mask<D> m;
    m.raw = static_cast<decltype(m.raw)>(word);
    return m;
#elif HWY_ARCH_X86 && HWY_TARGET == HWY_AVX2
    return hwy::HWY_NAMESPACE::detail::LoadMaskBits256(d, word);
#elif HWY_ARCH_X86 && HWY_TARGET != HWY_EMU128 && HWY_TARGET != HWY_SCALAR
    return hwy::HWY_NAMESPACE::detail::LoadMaskBits(d, word);
#else
    std::uint8_t bytes[8];
    std::memcpy(bytes, &word, 8);
    return hwy::HWY_NAMESPACE::LoadMaskBits(d, bytes);
#endif
}

} // namespace HWY_NAMESPACE
} // namespace mantelix
HWY_AFTER_NAMESPACE();

#endif
