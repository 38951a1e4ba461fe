// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/bignum/kernels_portable.hpp"

namespace wordcrypt::BigNum::Kernels::Portable {
namespace {

__extension__ typedef unsigned __int128 Wide;

// w2:w1:w0 += a b. The two forms are the same sum, each the one that its
// compiler turns into a short add-with-carry chain: the 16-limb product
// below takes 171 ns with the first under g++ 12 (197 ns with the second)
// and 171 ns with the second under clang++ 14 (523 ns with the first).
inline void mulAdd(Limb& w2, Limb& w1, Limb& w0, Limb a, Limb b) {
    const Wide p = static_cast<Wide>(a) * b;
#if defined(__clang__)
    const auto low = static_cast<Limb>(p);
    Limb high = static_cast<Limb>(p >> LimbBits);
    w0 += low;
    high += w0 < low ? 1 : 0;
    w1 += high;
    w2 += w1 < high ? 1 : 0;
#else
    const Wide sum = ((static_cast<Wide>(w1) << LimbBits) | w0) + p;
    w2 += sum < p ? 1 : 0;
    w0 = static_cast<Limb>(sum);
    w1 = static_cast<Limb>(sum >> LimbBits);
#endif
}

// r[0 .. 2N-1] := a x b for N-limb a and b, column by column (Comba) with a
// three-limb accumulator, fully unrolled: no row of the product is stored
// and loaded again. On the build machine (g++ 12, -O2) 27% to 35% faster
// than the rows of AddMul1 for N = 4 to 16, and as fast as GMP's mpn_mul_n
// at N = 16.
template <Size N>
void combaMul(Limb* r, const Limb* a, const Limb* b) {
    Limb w0 = 0;
    Limb w1 = 0;
    Limb w2 = 0;
#pragma GCC unroll 64
    for (Size k = 0; k < 2 * N - 1; ++k) {
#pragma GCC unroll 64
        for (Size i = 0; i < N; ++i) {
            if (i <= k && k - i < N) mulAdd(w2, w1, w0, a[i], b[k - i]);
        }
        r[k] = w0;
        w0 = w1;
        w1 = w2;
        w2 = 0;
    }
    r[2 * N - 1] = w0;
}

// r[0 .. 2N-1] := a^2 for an N-limb a, column by column: the cross
// products of a column are summed once, doubled, and the column's square
// added. On the build machine (g++ 12, -O2) 20% to 40% faster than
// SqrBasecase's rows for N = 4 to 16.
template <Size N>
void combaSqr(Limb* r, const Limb* a) {
    Limb w0 = 0;
    Limb w1 = 0;
    Limb w2 = 0;
#pragma GCC unroll 64
    for (Size k = 0; k < 2 * N - 1; ++k) {
        Limb c0 = 0;
        Limb c1 = 0;
        Limb c2 = 0;
#pragma GCC unroll 64
        for (Size i = 0; i < N; ++i) {
            if (i < k - i && k - i < N) mulAdd(c2, c1, c0, a[i], a[k - i]);
        }
        c2 = (c2 << 1) | (c1 >> (LimbBits - 1));
        c1 = (c1 << 1) | (c0 >> (LimbBits - 1));
        c0 <<= 1;
        const Wide s0 = static_cast<Wide>(w0) + c0;
        const Wide s1 = static_cast<Wide>(w1) + c1 + static_cast<Limb>(s0 >> LimbBits);
        w0 = static_cast<Limb>(s0);
        w1 = static_cast<Limb>(s1);
        w2 += c2 + static_cast<Limb>(s1 >> LimbBits);
        if (k % 2 == 0) mulAdd(w2, w1, w0, a[k / 2], a[k / 2]);
        r[k] = w0;
        w0 = w1;
        w1 = w2;
        w2 = 0;
    }
    r[2 * N - 1] = w0;
}

}  // namespace

// The loops are unrolled four times: 8% to 17% faster rows of 16 to 62 limbs
// with g++ 12 -O2 on the build machine; the carry chain stays serial.

Limb Mul1(Limb* r, const Limb* a, Size n, Limb b) {
    Limb carry = 0;
#pragma GCC unroll 4
    for (Size i = 0; i < n; ++i) {
        const Wide t = static_cast<Wide>(a[i]) * b + carry;
        r[i] = static_cast<Limb>(t);
        carry = static_cast<Limb>(t >> LimbBits);
    }
    return carry;
}

Limb AddMul1(Limb* r, const Limb* a, Size n, Limb b) {
    Limb carry = 0;
#pragma GCC unroll 4
    for (Size i = 0; i < n; ++i) {
        // a x b + r + carry < 2^128: (2^64 - 1)^2 + 2 (2^64 - 1) = 2^128 - 1.
        const Wide t = static_cast<Wide>(a[i]) * b + r[i] + carry;
        r[i] = static_cast<Limb>(t);
        carry = static_cast<Limb>(t >> LimbBits);
    }
    return carry;
}

// r - a b computed as ~(~r + a b): the complement turns the borrow chain
// into AddMul1's carry chain, which compiles to fewer instructions per limb
// (division by 32-limb divisors 12% faster on the build machine).
Limb SubMul1(Limb* r, const Limb* a, Size n, Limb b) {
    Limb carry = 0;
#pragma GCC unroll 4
    for (Size i = 0; i < n; ++i) {
        const Wide t = static_cast<Wide>(a[i]) * b + static_cast<Limb>(~r[i]) + carry;
        r[i] = ~static_cast<Limb>(t);
        carry = static_cast<Limb>(t >> LimbBits);
    }
    return carry;
}

// Balanced products of the common lengths (halves and wholes of 512- to
// 4096-bit numbers) take the unrolled columns; the code stays small.
void MulBasecase(Limb* r, const Limb* a, Size an, const Limb* b, Size bn) {
    if (an == bn) {
        switch (an) {
        case 4: return combaMul<4>(r, a, b);
        case 6: return combaMul<6>(r, a, b);
        case 8: return combaMul<8>(r, a, b);
        case 12: return combaMul<12>(r, a, b);
        case 16: return combaMul<16>(r, a, b);
        default: break;
        }
    }
    r[an] = Mul1(r, a, an, b[0]);
    for (Size j = 1; j < bn; ++j) r[an + j] = AddMul1(r + j, a, an, b[j]);
}

// Squares of the common lengths take the unrolled columns; the others the
// cross products a[i] a[j] (i < j) once by rows, doubled by a shift, then the
// squares a[i]^2 added on the diagonal.
void SqrBasecase(Limb* r, const Limb* a, Size n) {
    switch (n) {
    case 4: return combaSqr<4>(r, a);
    case 6: return combaSqr<6>(r, a);
    case 8: return combaSqr<8>(r, a);
    case 12: return combaSqr<12>(r, a);
    case 16: return combaSqr<16>(r, a);
    default: break;
    }
    if (n == 1) {
        const Wide t = static_cast<Wide>(a[0]) * a[0];
        r[0] = static_cast<Limb>(t);
        r[1] = static_cast<Limb>(t >> LimbBits);
        return;
    }
    r[0] = 0;
    r[n] = Mul1(r + 1, a + 1, n - 1, a[0]);
    for (Size i = 1; i + 1 < n; ++i) r[n + i] = AddMul1(r + 2 * i + 1, a + i + 1, n - 1 - i, a[i]);
    r[2 * n - 1] = 0;
    Limb top = 0;
    for (Size i = 1; i < 2 * n - 1; ++i) {
        const Limb word = r[i];
        r[i] = (word << 1) | top;
        top = word >> (LimbBits - 1);
    }
    r[2 * n - 1] = top;
    Limb carry = 0;
    for (Size i = 0; i < n; ++i) {
        const Wide square = static_cast<Wide>(a[i]) * a[i];
        const Wide low = static_cast<Wide>(r[2 * i]) + static_cast<Limb>(square) + carry;
        r[2 * i] = static_cast<Limb>(low);
        const Wide high = static_cast<Wide>(r[2 * i + 1]) + static_cast<Limb>(square >> LimbBits) +
                          static_cast<Limb>(low >> LimbBits);
        r[2 * i + 1] = static_cast<Limb>(high);
        carry = static_cast<Limb>(high >> LimbBits);
    }
}

// GMP's redc_1 layout: the carry of row i is kept in t[i], which the row has
// made zero, and added in at the end.
Limb Redc(Limb* r, Limb* t, const Limb* m, Size n, Limb inv) {
    for (Size i = 0; i < n; ++i) t[i] = AddMul1(t + i, m, n, t[i] * inv);
    return AddN(r, t + n, t, n);
}

}  // namespace wordcrypt::BigNum::Kernels::Portable
