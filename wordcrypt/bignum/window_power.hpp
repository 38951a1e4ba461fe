// SPDX-License-Identifier: Apache-2.0
// Left-to-right sliding-window powers over any modular product: the window
// code shared by the Montgomery context and the even-modulus path. Internal to
// BigNum (limbs as in bignum/kernels.hpp).
#pragma once

#include <cstring>

#include "wordcrypt/bignum/kernels.hpp"

namespace wordcrypt::BigNum {

// The window width (bits) for an exponent of exponentBits bits: 1 (plain
// square-and-multiply) for short exponents such as 65537, wider for longer
// ones.
Kernels::Size WindowBits(Kernels::Size exponentBits);

// Limbs of table a window power of n-limb values needs for an exponent of
// eBits bits: 2^(w-1) odd powers and the square.
inline Kernels::Size WindowTableLimbs(Kernels::Size n, Kernels::Size eBits) {
    return ((Kernels::Size{1} << (WindowBits(eBits) - 1)) + 1) * n;
}

// Significant bits of e[0 .. en-1] (0 for zero).
inline Kernels::Size BitLength(const Kernels::Limb* e, Kernels::Size en) {
    const Kernels::Size used = Kernels::Normalized(e, en);
    if (used == 0) return 0;
    return Kernels::LimbBits * used - static_cast<Kernels::Size>(__builtin_clzll(e[used - 1]));
}

// r := a^e for a non-zero e of `bits` bits, with ring.Sqr(r, x) and
// ring.Mul(r, x, y) on values of ring.Limbs() limbs (r may be x). Each window
// starts and ends at a set bit and is at most WindowBits(bits) long; table
// has WindowTableLimbs limbs. A w-bit exponent with k set bits and a window
// of 1 costs w - 1 squarings and k - 1 products.
template <class Ring>
void WindowPower(Ring& ring, Kernels::Limb* r, const Kernels::Limb* a, const Kernels::Limb* e,
                 Kernels::Size bits, Kernels::Limb* table) {
    using Kernels::Limb;
    using Kernels::Size;
    const Size n = ring.Limbs();
    const Size w = WindowBits(bits);
    const Size entries = Size{1} << (w - 1);
    const auto bitOf = [e](Size i) { return ((e[i / Kernels::LimbBits] >> (i % Kernels::LimbBits)) & 1) != 0; };

    // table[i] = a^(2i + 1).
    std::memcpy(table, a, n * sizeof(Limb));
    if (entries > 1) {
        Limb* const square = table + entries * n;
        ring.Sqr(square, a);
        for (Size i = 1; i < entries; ++i) ring.Mul(table + i * n, table + (i - 1) * n, square);
    }
    // The window from bit `top` down: its lowest bit `low` and its value.
    const auto window = [&](Size top, Size& low) {
        low = top + 1 >= w ? top + 1 - w : 0;
        while (!bitOf(low)) ++low;
        Limb value = 0;
        for (Size i = top + 1; i-- > low;) value = (value << 1) | (bitOf(i) ? 1 : 0);
        return value;
    };
    Size low = 0;
    const Limb first = window(bits - 1, low);
    std::memcpy(r, table + (first >> 1) * n, n * sizeof(Limb));
    for (Size i = low; i-- > 0;) {
        if (!bitOf(i)) {
            ring.Sqr(r, r);
            continue;
        }
        const Limb value = window(i, low);
        for (Size j = low; j <= i; ++j) ring.Sqr(r, r);
        ring.Mul(r, r, table + (value >> 1) * n);
        i = low;
    }
}

}  // namespace wordcrypt::BigNum
