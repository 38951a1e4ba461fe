// SPDX-License-Identifier: Apache-2.0
// Constant-time helpers for code that handles secrets (private to the
// library and its tests). A mask is all ones for true and all zeros for
// false; none of these functions branches on, or indexes memory by, its
// operands.
//
// Secret() and Declassify() tell valgrind's memcheck which bytes are secret:
// in a build with WORDCRYPT_CT_VALIDATION defined (the constant-time test
// builds), Secret() marks bytes undefined, so that memcheck reports every
// branch and address that depends on them, and Declassify() marks a value
// that may be public (a tag comparison's result, a length the format fixes)
// defined again. In every other build both do nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(WORDCRYPT_CT_VALIDATION)
#include <valgrind/memcheck.h>
#endif

namespace wordcrypt::ConstTime {

template <typename T>
concept Word = std::is_unsigned_v<T> && !std::is_same_v<T, bool>;

// All ones when `bit` (0 or 1) is 1.
template <Word T>
constexpr T MaskFromBit(T bit) {
    return static_cast<T>(T{0} - bit);
}

// All ones when x == 0.
template <Word T>
constexpr T IsZero(T x) {
    // The top bit of ~x & (x - 1) is set exactly when x == 0.
    using U = std::make_unsigned_t<decltype(x + 0u)>;
    const T top = static_cast<T>(static_cast<U>(~x & static_cast<T>(x - 1)) >> (sizeof(T) * 8 - 1));
    return MaskFromBit<T>(top);
}

template <Word T>
constexpr T Equal(T a, T b) {
    return IsZero<T>(static_cast<T>(a ^ b));
}

// All ones when a < b.
template <Word T>
constexpr T Less(T a, T b) {
    // The borrow of a - b, from the top bits (Hacker's Delight 2-12).
    const T borrow = static_cast<T>(((~a & b) | (~(a ^ b) & static_cast<T>(a - b))) >> (sizeof(T) * 8 - 1));
    return MaskFromBit<T>(borrow);
}

// mask ? a : b
template <Word T>
constexpr T Select(T mask, T a, T b) {
    return static_cast<T>((mask & a) | (~mask & b));
}

// dst[i] = mask ? src[i] : dst[i] for i < n.
inline void ConditionalCopy(std::uint8_t mask, std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = Select(mask, src[i], dst[i]);
}

// All ones when the n bytes at a and b are equal; reads every byte.
inline std::uint8_t BytesEqual(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < n; ++i) difference = static_cast<std::uint8_t>(difference | (a[i] ^ b[i]));
    return IsZero(difference);
}

inline void Secret([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t n) {
#if defined(WORDCRYPT_CT_VALIDATION)
    VALGRIND_MAKE_MEM_UNDEFINED(p, n);
#endif
}

inline void Declassify([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t n) {
#if defined(WORDCRYPT_CT_VALIDATION)
    VALGRIND_MAKE_MEM_DEFINED(p, n);
#endif
}

}  // namespace wordcrypt::ConstTime
