// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/rsa/crt_ifma.hpp"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#include <algorithm>
#include <new>

#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/bignum/kernels_cpu.hpp"
#include "wordcrypt/bignum/montgomery.hpp"

namespace wordcrypt::RSA::Ifma {
namespace {

namespace Kernels = BigNum::Kernels;

constexpr Size Digits = 20;  // of 52 bits: R = 2^1040 > 4m for m < 2^1024
constexpr Size Lanes = 24;   // three registers; the top four lanes stay 0
constexpr unsigned RBits = 1040;
constexpr Limb Mask52 = (Limb{1} << 52) - 1;
constexpr unsigned WindowBits = 5;
constexpr Size TableSize = Size{1} << WindowBits;

// d[0 .. 23] := the digits of x[0 .. 15].
void toDigits(Limb* d, const Limb* x) {
    for (Size j = 0; j < Lanes; ++j) {
        const Size limb = 52 * j / 64;
        const unsigned shift = 52 * j % 64;
        Limb v = 0;
        if (limb < PrimeLimbs) {
            v = x[limb] >> shift;
            if (shift > 12 && limb + 1 < PrimeLimbs) v |= x[limb + 1] << (64 - shift);
        }
        d[j] = v & Mask52;
    }
}

// x[0 .. 15] := the value of the normalised digits d[0 .. 19], below 2^1024.
void fromDigits(Limb* x, const Limb* d) {
    std::fill(x, x + PrimeLimbs, Limb{0});
    for (Size j = 0; j < Digits; ++j) {
        const Size limb = 52 * j / 64;
        const unsigned shift = 52 * j % 64;
        if (limb < PrimeLimbs) x[limb] |= d[j] << shift;
        if (shift > 12 && limb + 1 < PrimeLimbs) x[limb + 1] |= d[j] >> (64 - shift);
    }
}

// One modulus of the pair: its digits and -m^-1 mod 2^52.
struct Modulus {
    const Limb* digits;
    Limb k;
};

// r[0 .. 23] := the lanes X0, X1, X2 with each carry above 52 bits moved
// into the next lane. One vector pass settles it unless a lane then reaches
// 2^52 (a carry into a lane of all ones), which a scalar ripple finishes.
__attribute__((target("avx512f"))) void normalise(Limb* r, __m512i X0, __m512i X1, __m512i X2) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i mask = _mm512_set1_epi64(static_cast<long long>(Mask52));
    const __m512i C0 = _mm512_maskz_srli_epi64(0xFF, X0, 52);
    const __m512i C1 = _mm512_maskz_srli_epi64(0xFF, X1, 52);
    const __m512i C2 = _mm512_maskz_srli_epi64(0xFF, X2, 52);
    X0 = _mm512_add_epi64(_mm512_and_si512(X0, mask), _mm512_maskz_alignr_epi64(0xFF, C0, zero, 7));
    X1 = _mm512_add_epi64(_mm512_and_si512(X1, mask), _mm512_maskz_alignr_epi64(0xFF, C1, C0, 7));
    X2 = _mm512_add_epi64(_mm512_and_si512(X2, mask), _mm512_maskz_alignr_epi64(0xFF, C2, C1, 7));
    _mm512_storeu_si512(r, X0);
    _mm512_storeu_si512(r + 8, X1);
    _mm512_storeu_si512(r + 16, X2);
    const __mmask8 over = static_cast<__mmask8>(_mm512_cmpgt_epu64_mask(X0, mask) | _mm512_cmpgt_epu64_mask(X1, mask) |
                                                _mm512_cmpgt_epu64_mask(X2, mask));
    if (over == 0) return;
    Limb carry = 0;
    for (Size j = 0; j < Lanes; ++j) {
        const Limb v = r[j] + carry;
        r[j] = v & Mask52;
        carry = v >> 52;
    }
}

// r_k := a_k b_k / R mod m_k, below 2 m_k, for a_k, b_k below 2 m_k, both
// pairs at once, digit by digit of b (word-serial Montgomery). The digit y of
// the reduction comes from lane 0 in scalar form, so the vector chain waits
// only for it; high halves of the products belong one digit up, where the
// shift by one lane puts the running sum. Lanes are normalised at the end.
// r may be a or b.
__attribute__((target("avx512f,avx512ifma"))) void amm2(Limb* r1, const Limb* a1, const Limb* b1, Modulus m1,
                                                         Limb* r2, const Limb* a2, const Limb* b2, Modulus m2) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i A10 = _mm512_loadu_si512(a1);
    const __m512i A11 = _mm512_loadu_si512(a1 + 8);
    const __m512i A12 = _mm512_loadu_si512(a1 + 16);
    const __m512i A20 = _mm512_loadu_si512(a2);
    const __m512i A21 = _mm512_loadu_si512(a2 + 8);
    const __m512i A22 = _mm512_loadu_si512(a2 + 16);
    const __m512i M10 = _mm512_loadu_si512(m1.digits);
    const __m512i M11 = _mm512_loadu_si512(m1.digits + 8);
    const __m512i M12 = _mm512_loadu_si512(m1.digits + 16);
    const __m512i M20 = _mm512_loadu_si512(m2.digits);
    const __m512i M21 = _mm512_loadu_si512(m2.digits + 8);
    const __m512i M22 = _mm512_loadu_si512(m2.digits + 16);
    __m512i R10 = zero;
    __m512i R11 = zero;
    __m512i R12 = zero;
    __m512i R20 = zero;
    __m512i R21 = zero;
    __m512i R22 = zero;
    Limb low1 = 0;  // lane 0 of R10
    Limb low2 = 0;
    for (Size i = 0; i < Digits; ++i) {
        const Limb t1 = low1 + ((a1[0] * b1[i]) & Mask52);
        const Limb t2 = low2 + ((a2[0] * b2[i]) & Mask52);
        const Limb y1 = (t1 * m1.k) & Mask52;
        const Limb y2 = (t2 * m2.k) & Mask52;
        const auto c1 = static_cast<long long>((t1 + ((m1.digits[0] * y1) & Mask52)) >> 52);
        const auto c2 = static_cast<long long>((t2 + ((m2.digits[0] * y2) & Mask52)) >> 52);
        const __m512i B1 = _mm512_set1_epi64(static_cast<long long>(b1[i]));
        const __m512i B2 = _mm512_set1_epi64(static_cast<long long>(b2[i]));
        const __m512i Y1 = _mm512_set1_epi64(static_cast<long long>(y1));
        const __m512i Y2 = _mm512_set1_epi64(static_cast<long long>(y2));
        R10 = _mm512_madd52lo_epu64(_mm512_madd52lo_epu64(R10, A10, B1), M10, Y1);
        R11 = _mm512_madd52lo_epu64(_mm512_madd52lo_epu64(R11, A11, B1), M11, Y1);
        R12 = _mm512_madd52lo_epu64(_mm512_madd52lo_epu64(R12, A12, B1), M12, Y1);
        R20 = _mm512_madd52lo_epu64(_mm512_madd52lo_epu64(R20, A20, B2), M20, Y2);
        R21 = _mm512_madd52lo_epu64(_mm512_madd52lo_epu64(R21, A21, B2), M21, Y2);
        R22 = _mm512_madd52lo_epu64(_mm512_madd52lo_epu64(R22, A22, B2), M22, Y2);
        const __m512i H10 = _mm512_madd52hi_epu64(
            _mm512_madd52hi_epu64(_mm512_maskz_set1_epi64(1, c1), A10, B1), M10, Y1);
        const __m512i H11 = _mm512_madd52hi_epu64(_mm512_madd52hi_epu64(zero, A11, B1), M11, Y1);
        const __m512i H12 = _mm512_madd52hi_epu64(_mm512_madd52hi_epu64(zero, A12, B1), M12, Y1);
        const __m512i H20 = _mm512_madd52hi_epu64(
            _mm512_madd52hi_epu64(_mm512_maskz_set1_epi64(1, c2), A20, B2), M20, Y2);
        const __m512i H21 = _mm512_madd52hi_epu64(_mm512_madd52hi_epu64(zero, A21, B2), M21, Y2);
        const __m512i H22 = _mm512_madd52hi_epu64(_mm512_madd52hi_epu64(zero, A22, B2), M22, Y2);
        R10 = _mm512_add_epi64(_mm512_maskz_alignr_epi64(0xFF, R11, R10, 1), H10);
        R11 = _mm512_add_epi64(_mm512_maskz_alignr_epi64(0xFF, R12, R11, 1), H11);
        R12 = _mm512_add_epi64(_mm512_maskz_alignr_epi64(0xFF, zero, R12, 1), H12);
        R20 = _mm512_add_epi64(_mm512_maskz_alignr_epi64(0xFF, R21, R20, 1), H20);
        R21 = _mm512_add_epi64(_mm512_maskz_alignr_epi64(0xFF, R22, R21, 1), H21);
        R22 = _mm512_add_epi64(_mm512_maskz_alignr_epi64(0xFF, zero, R22, 1), H22);
        low1 = static_cast<Limb>(R10[0]);
        low2 = static_cast<Limb>(R20[0]);
    }
    normalise(r1, R10, R11, R12);
    normalise(r2, R20, R21, R22);
}

// The 5-bit window of e[0 .. en-1] that starts at bit `position`.
unsigned window(const Limb* e, Size en, Size position) {
    const Size limb = position / 64;
    const unsigned shift = position % 64;
    if (limb >= en) return 0;
    Limb bits = e[limb] >> shift;
    if (shift > 64 - WindowBits && limb + 1 < en) bits |= e[limb + 1] << (64 - shift);
    return static_cast<unsigned>(bits & (TableSize - 1));
}

Size bitLength(const Limb* e, Size en) {
    const Size used = Kernels::Normalized(e, en);
    return used == 0 ? 0 : 64 * used - static_cast<Size>(__builtin_clzll(e[used - 1]));
}

// One power's part of the work space, in digits: the modulus, the table of
// c^j in the domain (c^j R mod m, below 2m) for j < 32, whose entries 0 and 1
// are R mod m and c R mod m, and the running power x.
struct Half {
    Limb modulus[Lanes];
    Limb table[TableSize][Lanes];
    Limb x[Lanes];
    Limb k;
};

// Fills h from the 16-limb m: t is scratch of cn + 17 + DivScratch limbs.
void prepare(Half& h, const Limb* m, const Limb* c, Size cn, Limb* t) {
    toDigits(h.modulus, m);
    h.k = BigNum::Montgomery::NegInverse(m[0]) & Mask52;
    Limb* const shifted = t;
    Limb* const scratch = t + cn + PrimeLimbs + 1;
    Limb reduced[PrimeLimbs];
    // R mod m: 2^1040 = 2^16 in limb 16.
    std::fill(shifted, shifted + PrimeLimbs + 1, Limb{0});
    shifted[PrimeLimbs] = Limb{1} << (RBits - 64 * PrimeLimbs);
    Kernels::Mod(reduced, shifted, PrimeLimbs + 1, m, PrimeLimbs, scratch);
    toDigits(h.table[0], reduced);
    // c R mod m: c shifted up by 1040 bits.
    std::fill(shifted, shifted + PrimeLimbs, Limb{0});
    shifted[PrimeLimbs + cn] = Kernels::LShift(shifted + PrimeLimbs, c, cn, RBits - 64 * PrimeLimbs);
    Kernels::Mod(reduced, shifted, cn + PrimeLimbs + 1, m, PrimeLimbs, scratch);
    toDigits(h.table[1], reduced);
}

// r := x / R mod m, the least residue, in 16 limbs, from x in digits.
void leave(Limb* r, const Limb* x, const Limb* m) {
    fromDigits(r, x);
    // x / R with x below 2m is at most m, and m only for x = 0 mod m.
    if (Kernels::Cmp(r, m, PrimeLimbs) >= 0) Kernels::SubN(r, r, m, PrimeLimbs);
}

}  // namespace

bool Available() { return BigNum::Kernels::Cpu().power52 != nullptr; }

void DualPower(Limb* m1, Limb* m2, const Limb* c, Size cn, const Limb* dp, Size dpn, const Limb* dq, Size dqn,
               const Limb* p, const Limb* q) {
    BigNum::LimbScratch space(2 * (sizeof(Half) / sizeof(Limb) + 1) + cn + PrimeLimbs + 1 +
                              Kernels::DivScratch(cn + PrimeLimbs + 1, PrimeLimbs),
                              true);
    Half* const halves = new (space.get()) Half[2];
    Half& a = halves[0];
    Half& b = halves[1];
    Limb* const t = space.get() + 2 * (sizeof(Half) / sizeof(Limb) + 1);
    prepare(a, p, c, cn, t);
    prepare(b, q, c, cn, t);
    const Modulus ma{a.modulus, a.k};
    const Modulus mb{b.modulus, b.k};
    for (Size j = 2; j < TableSize; ++j) {
        amm2(a.table[j], a.table[j - 1], a.table[1], ma, b.table[j], b.table[j - 1], b.table[1], mb);
    }

    const Size bits = std::max<Size>({bitLength(dp, dpn), bitLength(dq, dqn), 1});
    Size position = (bits - 1) / WindowBits * WindowBits;
    std::copy(a.table[window(dp, dpn, position)], a.table[window(dp, dpn, position)] + Lanes, a.x);
    std::copy(b.table[window(dq, dqn, position)], b.table[window(dq, dqn, position)] + Lanes, b.x);
    while (position != 0) {
        position -= WindowBits;
        for (unsigned s = 0; s < WindowBits; ++s) amm2(a.x, a.x, a.x, ma, b.x, b.x, b.x, mb);
        amm2(a.x, a.x, a.table[window(dp, dpn, position)], ma, b.x, b.x, b.table[window(dq, dqn, position)], mb);
    }
    const Limb one[Lanes] = {1};
    amm2(a.x, a.x, one, ma, b.x, b.x, one, mb);
    leave(m1, a.x, p);
    leave(m2, b.x, q);
}

}  // namespace wordcrypt::RSA::Ifma

#else

namespace wordcrypt::RSA::Ifma {

bool Available() { return false; }

void DualPower(Limb*, Limb*, const Limb*, Size, const Limb*, Size, const Limb*, Size, const Limb*, const Limb*) {}

}  // namespace wordcrypt::RSA::Ifma

#endif
