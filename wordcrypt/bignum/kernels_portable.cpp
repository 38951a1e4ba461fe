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

// r[0 .. 4H-1] := a^2 for a 2H-limb a = a1 B^H + a0 from three column
// squares of H limbs (Karatsuba): the middle term 2 a0 a1 is
// a0^2 + a1^2 - (a0 - a1)^2. Like the other basecases it runs the same
// instructions whatever the limbs hold: |a0 - a1| by a masked negation,
// the middle term added over all the limbs above it. On the build machine
// (g++ 12 -O2) 32 limbs take about 0.8 of the time of SqrBasecase's rows.
template <Size H>
void splitSqr(Limb* r, const Limb* a) {
    combaSqr<H>(r, a);
    combaSqr<H>(r + 2 * H, a + H);
    Limb d[H];
    const Limb negative = SubN(d, a, a + H, H);
    const Limb mask = 0 - negative;
    Limb carry = negative;
    for (Size i = 0; i < H; ++i) {
        const Wide x = static_cast<Wide>(d[i] ^ mask) + carry;
        d[i] = static_cast<Limb>(x);
        carry = static_cast<Limb>(x >> LimbBits);
    }
    Limb m[2 * H];
    combaSqr<H>(m, d);
    Limb mid[3 * H] = {};
    const Limb sum = AddN(mid, r, r + 2 * H, 2 * H);
    mid[2 * H] = sum - SubN(mid, mid, m, 2 * H);
    // a^2 < B^(4H): no carry leaves r.
    AddN(r + H, r + H, mid, 3 * H);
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
    case 24: return splitSqr<12>(r, a);
    case 32: return splitSqr<16>(r, a);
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

// Column by column (product scanning) with a three-limb accumulator: column
// k < n adds the products q[i] m[k-i] and t[k], and its quotient limb
// q[k] = acc x inv (kept in t[k], already read) makes the column zero;
// columns n to 2n-1 give r. No row is stored and loaded again: on the build
// machine (g++ 12 -O2) 0.80 to 0.86 of the time of AddMul1's rows for 16 to
// 128 limbs (clang++ 14: 0.78 to 0.96).
Limb Redc(Limb* r, Limb* t, const Limb* m, Size n, Limb inv) {
    Limb w0 = 0;
    Limb w1 = 0;
    Limb w2 = 0;
    const auto addLimb = [&](Limb x) {
        const Wide sum = ((static_cast<Wide>(w1) << LimbBits) | w0) + x;
        w2 += sum < x ? 1 : 0;
        w0 = static_cast<Limb>(sum);
        w1 = static_cast<Limb>(sum >> LimbBits);
    };
    for (Size k = 0; k < n; ++k) {
        for (Size i = 0; i < k; ++i) mulAdd(w2, w1, w0, t[i], m[k - i]);
        addLimb(t[k]);
        const Limb q = w0 * inv;
        t[k] = q;
        mulAdd(w2, w1, w0, q, m[0]);
        w0 = w1;
        w1 = w2;
        w2 = 0;
    }
    for (Size k = n; k < 2 * n; ++k) {
        for (Size i = k - n + 1; i < n; ++i) mulAdd(w2, w1, w0, t[i], m[k - i]);
        addLimb(t[k]);
        r[k - n] = w0;
        w0 = w1;
        w1 = w2;
        w2 = 0;
    }
    return w0;
}

}  // namespace wordcrypt::BigNum::Kernels::Portable
