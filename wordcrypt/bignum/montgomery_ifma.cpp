// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/bignum/montgomery_ifma.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "wordcrypt/bignum/montgomery.hpp"
#include "wordcrypt/bignum/window_power.hpp"

namespace wordcrypt::BigNum::Montgomery::Ifma {
namespace {

constexpr unsigned DigitBits = 52;
constexpr Size Lanes = 8;

// The digits P of R = 2^(52P) for a modulus of `bits` bits: R >= 4m keeps the
// almost-Montgomery products below 2m.
Size digitsFor(Size bits) { return (bits + 2 + DigitBits - 1) / DigitBits; }

// The lanes K = 8N that hold P digits.
Size lanesFor(Size digits) { return (digits + Lanes - 1) / Lanes * Lanes; }

// Limbs of 2^(104P), the square of R.
Size squareLimbs(Size p) { return 2 * DigitBits * p / Kernels::LimbBits + 1; }

}  // namespace

Size ScratchLimbs(Size n, Size eBits) {
    const Size p = digitsFor(Kernels::LimbBits * n);
    const Size k = lanesFor(p);
    const Size square = squareLimbs(p) + n + Kernels::DivScratch(squareLimbs(p), n);
    return 4 * k + std::max(WindowTableLimbs(k, eBits), square);
}

}  // namespace wordcrypt::BigNum::Montgomery::Ifma

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace wordcrypt::BigNum::Montgomery::Ifma {
namespace {

constexpr Limb Mask52 = (Limb{1} << DigitBits) - 1;
constexpr Size MaxVectors = 10;
// Every lane: the masked forms of the intrinsics, whose unmasked twins read an
// undefined source that g++ 12 reports.
constexpr __mmask8 All = 0xFF;

// d[0 .. k-1] := the 52-bit digits of a[0 .. n-1] (zero above its value).
void toDigits(Limb* d, Size k, const Limb* a, Size n) {
    for (Size j = 0; j < k; ++j) {
        const Size bit = DigitBits * j;
        const Size limb = bit / Kernels::LimbBits;
        const unsigned shift = static_cast<unsigned>(bit % Kernels::LimbBits);
        Limb v = limb < n ? a[limb] >> shift : 0;
        if (shift > Kernels::LimbBits - DigitBits && limb + 1 < n) v |= a[limb + 1] << (Kernels::LimbBits - shift);
        d[j] = v & Mask52;
    }
}

// a[0 .. n-1] := the value of the digits d[0 .. k-1], which fits n limbs.
void fromDigits(Limb* a, Size n, const Limb* d, Size k) {
    std::fill(a, a + n, Limb{0});
    for (Size j = 0; j < k; ++j) {
        const Size bit = DigitBits * j;
        const Size limb = bit / Kernels::LimbBits;
        const unsigned shift = static_cast<unsigned>(bit % Kernels::LimbBits);
        if (limb >= n) break;
        a[limb] |= d[j] << shift;
        if (shift > Kernels::LimbBits - DigitBits && limb + 1 < n) a[limb + 1] |= d[j] >> (Kernels::LimbBits - shift);
    }
}

__extension__ typedef unsigned __int128 Wide;

// r := a b / R mod m, below 2m for a, b below 2m, one digit of b a pass
// (P passes; the lanes of a, b and m above P hold zeros):
// the accumulator's lowest digit is made a multiple of 2^52 by q m and
// dropped, so the accumulator moves down one lane. Its lanes are never
// carried within the loop: each pass adds less than 2^54 to a lane, so after
// P <= 80 passes a lane stays below 2^61. The low halves of a_j b_i and
// m_j q belong to digit j, the high halves to digit j + 1, that is to lane j
// after the move; the high halves are summed apart (h), so that the move
// waits only for the low ones. r may be a or b.
template <Size N>
__attribute__((target("avx512f,avx512ifma"))) void mulAlmost(Limb* r, const Limb* a, const Limb* b, const Limb* m,
                                                              Limb k0, Size passes) {
    __m512i A[N];
    __m512i M[N];
    __m512i acc[N];
    const __m512i zero = _mm512_setzero_si512();
#pragma GCC unroll 10
    for (Size v = 0; v < N; ++v) {
        A[v] = _mm512_loadu_si512(a + Lanes * v);
        M[v] = _mm512_loadu_si512(m + Lanes * v);
        acc[v] = zero;
    }
    const Limb a0 = a[0];
    const Limb a1 = a[1];
    const Limb m0 = m[0];
    const Limb m1 = m[1];
    // Lane 0 is kept in `low` by scalar products, off the vectors' latency:
    // the vectors' own lane 0 is dropped by each move and set from `low`
    // after the last.
    Limb low = 0;
    for (Size i = 0; i < passes; ++i) {
        const Limb lane1 = static_cast<Limb>(acc[0][1]);
        const Limb bi = b[i];
        const __m512i B = _mm512_set1_epi64(static_cast<long long>(bi));
        __m512i h[N];
#pragma GCC unroll 10
        for (Size v = 0; v < N; ++v) {
            acc[v] = _mm512_madd52lo_epu64(acc[v], A[v], B);
            h[v] = _mm512_madd52hi_epu64(zero, A[v], B);
        }
        const Wide ab0 = static_cast<Wide>(a0) * bi;
        const Limb next = lane1 + ((a1 * bi) & Mask52) + static_cast<Limb>(ab0 >> DigitBits);
        const Limb t = low + (static_cast<Limb>(ab0) & Mask52);
        const Limb q = (t * k0) & Mask52;
        // t + (m0 q mod 2^52) is the multiple of 2^52 at or above t, so its
        // carry is known before q.
        const Limb carry = (t >> DigitBits) + ((t & Mask52) != 0 ? 1 : 0);
        low = next + carry + static_cast<Limb>(static_cast<Wide>(m0) * q >> DigitBits) + ((m1 * q) & Mask52);
        const __m512i Q = _mm512_set1_epi64(static_cast<long long>(q));
#pragma GCC unroll 10
        for (Size v = 0; v < N; ++v) {
            acc[v] = _mm512_madd52lo_epu64(acc[v], M[v], Q);
            h[v] = _mm512_madd52hi_epu64(h[v], M[v], Q);
        }
#pragma GCC unroll 10
        for (Size v = 0; v + 1 < N; ++v) {
            acc[v] = _mm512_add_epi64(_mm512_maskz_alignr_epi64(All, acc[v + 1], acc[v], 1), h[v]);
        }
        acc[N - 1] = _mm512_add_epi64(_mm512_maskz_alignr_epi64(All, zero, acc[N - 1], 1), h[N - 1]);
    }
    acc[0] = _mm512_mask_set1_epi64(acc[0], 1, static_cast<long long>(low));

    // The carries: each lane's bits above 52 go one lane up, after which a
    // lane exceeds 2^52 - 1 by little, so the rest is a carry of at most 1
    // per lane; those ripple as in an addition of the lanes' generate
    // (above 2^52 - 1) and propagate (equal to it) bits. The value is below
    // 2m < R, so nothing leaves the top lane.
    const __m512i mask = _mm512_set1_epi64(static_cast<long long>(Mask52));
    __m512i up[N];
#pragma GCC unroll 10
    for (Size v = 0; v < N; ++v) up[v] = _mm512_maskz_srli_epi64(All, acc[v], DigitBits);
#pragma GCC unroll 10
    for (Size v = 0; v < N; ++v) {
        const __m512i below = v == 0 ? zero : up[v - 1];
        acc[v] = _mm512_add_epi64(_mm512_and_si512(acc[v], mask), _mm512_maskz_alignr_epi64(All, up[v], below, 7));
    }
    Wide generate = 0;
    Wide propagate = 0;
#pragma GCC unroll 10
    for (Size v = 0; v < N; ++v) {
        generate |= Wide{_mm512_cmpgt_epu64_mask(acc[v], mask)} << (Lanes * v);
        propagate |= Wide{_mm512_cmpeq_epu64_mask(acc[v], mask)} << (Lanes * v);
    }
    const Wide carries = ((generate << 1) + propagate) ^ propagate;
    const __m512i one = _mm512_set1_epi64(1);
#pragma GCC unroll 10
    for (Size v = 0; v < N; ++v) {
        const auto lanes = static_cast<__mmask8>(carries >> (Lanes * v));
        acc[v] = _mm512_and_si512(_mm512_mask_add_epi64(acc[v], lanes, acc[v], one), mask);
        _mm512_storeu_si512(r + Lanes * v, acc[v]);
    }
}

using MulAlmost = void (*)(Limb*, const Limb*, const Limb*, const Limb*, Limb, Size);

template <Size... V>
constexpr auto mulTable(std::index_sequence<V...>) {
    return std::array<MulAlmost, sizeof...(V)>{mulAlmost<V + 1>...};
}
constexpr auto MulAlmosts = mulTable(std::make_index_sequence<MaxVectors>{});

// The ring of WindowPower: values below 2m in P digits, held in K lanes.
class Ring {
public:
    Ring(const Limb* m, Size p, Limb k0)
        : m_(m), p_(p), k_(lanesFor(p)), k0_(k0), mul_(MulAlmosts[k_ / Lanes - 1]) {}
    Size Limbs() const { return k_; }
    void Mul(Limb* r, const Limb* a, const Limb* b) const { mul_(r, a, b, m_, k0_, p_); }
    void Sqr(Limb* r, const Limb* a) const { mul_(r, a, a, m_, k0_, p_); }

private:
    const Limb* m_;
    Size p_;
    Size k_;
    Limb k0_;
    MulAlmost mul_;
};

Size bitsOf(const Limb* m, Size n) {
    return Kernels::LimbBits * n - static_cast<Size>(__builtin_clzll(m[n - 1]));
}

}  // namespace

namespace {

// The digits of a power's modulus and its R^2 mod m, from scratch laid out
// as md, x, y, one (K lanes each) and the rest.
struct Setup {
    Size p, k;
    Limb *md, *x, *y, *one, *rest;

    Setup(const Limb* m, Size n, Limb* scratch)
        : p(digitsFor(bitsOf(m, n))), k(lanesFor(p)), md(scratch), x(md + k), y(x + k), one(y + k), rest(one + k) {
        // R^2 mod m into y, by Algorithm D's remainder of 2^(104P).
        const Size sl = squareLimbs(p);
        std::fill(rest, rest + sl, Limb{0});
        rest[sl - 1] = Limb{1} << (2 * DigitBits * p % Kernels::LimbBits);
        Kernels::Mod(rest + sl, rest, sl, m, n, rest + sl + n);
        toDigits(y, k, rest + sl, n);
        toDigits(md, k, m, n);
        std::fill(one, one + k, Limb{0});
        one[0] = 1;
    }
};

// r := v / R mod m in [0, m) for v below 2m: the product by 1 is at most m.
void leave(Limb* r, Limb* v, const Ring& ring, const Setup& s, const Limb* m, Size n) {
    ring.Mul(v, v, s.one);
    fromDigits(r, n, v, s.k);
    if (Kernels::Cmp(r, m, n) >= 0) Kernels::SubN(r, r, m, n);
}

// x := 2x over the first p digits, carried digit by digit; the value must
// stay below R.
void twice(Limb* x, Size p) {
    Limb carry = 0;
    for (Size j = 0; j < p; ++j) {
        const Limb v = 2 * x[j] + carry;
        x[j] = v & Mask52;
        carry = v >> DigitBits;
    }
}

// x := 2x, below 2m again for x below 2m (twoM: 2m in digits): less 2m when
// that leaves no borrow. 4m <= R, so the doubling stays below R.
void doubleBelow(Limb* x, const Limb* twoM, Limb* t, Size p) {
    twice(x, p);
    Limb borrow = 0;
    for (Size j = 0; j < p; ++j) {
        const Limb v = x[j] - twoM[j] - borrow;
        t[j] = v & Mask52;
        borrow = v >> 63;
    }
    if (borrow == 0) std::memcpy(x, t, p * sizeof(Limb));
}

}  // namespace

void Power(Limb* r, const Limb* a, const Limb* m, Size n, const Limb* e, Size bits, Limb* scratch) {
    const Setup s(m, n, scratch);
    const Ring ring(s.md, s.p, NegInverse(m[0]) & Mask52);
    toDigits(s.x, s.k, a, n);
    ring.Mul(s.x, s.x, s.y);
    WindowPower(ring, s.y, s.x, e, bits, s.rest);
    leave(r, s.y, ring, s, m, n);
}

void TwoToThe(Limb* r, const Limb* m, Size n, const Limb* e, Size bits, Limb* scratch) {
    const Setup s(m, n, scratch);
    const Ring ring(s.md, s.p, NegInverse(m[0]) & Mask52);
    // 2m in the rest's first lanes, the doubling's scratch after it.
    Limb* const twoM = s.rest;
    Limb* const t = twoM + s.k;
    std::memcpy(twoM, s.md, s.k * sizeof(Limb));
    twice(twoM, s.p);
    // 2 in the domain: R^2 / R, doubled; then one bit at a time.
    ring.Mul(s.x, s.y, s.one);
    doubleBelow(s.x, twoM, t, s.p);
    for (Size i = bits - 1; i-- > 0;) {
        ring.Sqr(s.x, s.x);
        if (((e[i / Kernels::LimbBits] >> (i % Kernels::LimbBits)) & 1) != 0) doubleBelow(s.x, twoM, t, s.p);
    }
    leave(r, s.x, ring, s, m, n);
}

}  // namespace wordcrypt::BigNum::Montgomery::Ifma

#endif
