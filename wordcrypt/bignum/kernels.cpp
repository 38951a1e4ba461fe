// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/bignum/kernels.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "wordcrypt/bignum/kernels_cpu.hpp"
#include "wordcrypt/bignum/kernels_ntt.hpp"
#include "wordcrypt/bignum/kernels_toom.hpp"

namespace wordcrypt::BigNum::Kernels {
namespace {

__extension__ typedef unsigned __int128 Wide;

// a[0 .. n-1] == 0.
bool isZero(const Limb* a, Size n) {
    for (Size i = 0; i < n; ++i) {
        if (a[i] != 0) return false;
    }
    return true;
}

// Karatsuba products on halves: a = a1 B^l + a0 with l = ceil(n / 2), and
// a0 b1 + a1 b0 = a0 b0 + a1 b1 - (a0 - a1)(b0 - b1). The scratch of a level
// is |a0 - a1|, |b0 - b1| and their product, 4 l limbs, then the next level's.
Size karatsubaScratch(Size n, Size threshold) {
    Size total = 0;
    while (n >= threshold) {
        const Size l = (n + 1) / 2;
        total += 4 * l;
        n = l;
    }
    return total;
}

// With r = z0 (2l limbs) and z2 (2h limbs) above it, adds B^l (z0 + z2 + m)
// (add) or B^l (z0 + z2 - m) in place, the sum being the middle term, which
// is not negative. The high half of z0 plus the low half of z2 is formed
// once and serves both halves of the middle (as GMP's mpn_toom22_mul does).
void interpolate(Limb* r, Size l, Size h, const Limb* m, bool add) {
    Limb* const mid = r + l;
    Limb* const high = r + 2 * l;
    Limb cy = AddN(high, mid, high, l);
    const Limb cy2 = cy + AddN(mid, high, r, l);
    cy += Add(high, high, l, r + 3 * l, 2 * h - l);
    if (add) {
        cy += AddN(mid, mid, m, 2 * l);
    } else {
        const Limb borrow = SubN(mid, mid, m, 2 * l);
        if (borrow > cy) {
            // The borrow takes the carry cy2 that would leave r[2l .. 3l).
            Add1(high, high, l, cy2);
            return;
        }
        cy -= borrow;
    }
    Add1(high, high, 2 * h, cy2);
    if (2 * h > l) Add1(r + 3 * l, r + 3 * l, 2 * h - l, cy);
}

void karatsubaMul(Limb* r, const Limb* a, const Limb* b, Size n, Limb* ws) {
    if (n < MulKaratsubaThreshold) {
        MulBasecase(r, a, n, b, n);
        return;
    }
    const Size l = (n + 1) / 2;
    const Size h = n - l;
    Limb* const t = ws;
    Limb* const u = ws + l;
    Limb* const m = ws + 2 * l;
    Limb* const next = ws + 4 * l;
    const bool negative = AbsDiff(t, a, l, a + l, h) != AbsDiff(u, b, l, b + l, h);
    karatsubaMul(m, t, u, l, next);
    karatsubaMul(r, a, b, l, next);
    karatsubaMul(r + 2 * l, a + l, b + l, h, next);
    interpolate(r, l, h, m, negative);
}

void karatsubaSqr(Limb* r, const Limb* a, Size n, Limb* ws) {
    if (n < SqrKaratsubaThreshold) {
        SqrBasecase(r, a, n);
        return;
    }
    const Size l = (n + 1) / 2;
    const Size h = n - l;
    Limb* const t = ws;
    Limb* const m = ws + 2 * l;
    Limb* const next = ws + 4 * l;
    AbsDiff(t, a, l, a + l, h);
    karatsubaSqr(m, t, l, next);
    karatsubaSqr(r, a, l, next);
    karatsubaSqr(r + 2 * l, a + l, h, next);
    interpolate(r, l, h, m, false);
}

// The models beside MulNttThreshold: Toom's time for an by bn limbs (an >=
// bn) in pieces of bn, and the transform's that runs for it, with the least
// length from which it may be taken.
struct Costs {
    double toom;
    double transform;
    Size least;
};

Costs costs(Size an, Size bn, bool square) {
    const bool vector = Ntt::Vector(an, bn);
    const auto n = static_cast<double>(Ntt::Points(an, bn));
    const double pieces = static_cast<double>(an) / static_cast<double>(bn);
    return {ToomNanos * std::pow(static_cast<double>(bn), ToomExponent) * pieces,
            (vector ? VectorNttNanosPerPoint : NttNanosPerPoint) * n * std::log2(n),
            vector ? (square ? VectorSqrNttThreshold : VectorMulNttThreshold) : MulNttThreshold};
}

// Whether the transform takes a product (or square) of an by bn limbs (an >=
// bn): where the model finds it cheaper, from its least length on.
bool useNtt(Size an, Size bn, bool square = false) {
    if (bn < NttLeastLength) return false;
    const Costs c = costs(an, bn, square);
    return bn >= c.least && c.transform < c.toom;
}

// Balanced products by the method of their length.
void mulBalanced(Limb* r, const Limb* a, const Limb* b, Size n, Limb* ws) {
    if (n < MulToom3Threshold) {
        karatsubaMul(r, a, b, n, ws);
    } else if (n < MulToom4Threshold) {
        Toom::Mul3(r, a, b, n, ws);
    } else {
        Toom::Mul4(r, a, b, n, ws);
    }
}

// The scratch of the balanced products below the transform's range grows
// with n (the Toom scratch functions rely on it): Karatsuba's does, and above
// each crossover the largest of the methods so far does by induction (the
// Toom scratch counts a transform's for its longest subproduct, which covers
// its shorter ones).
Size mulBalancedScratch(Size n) {
    const Size karatsuba = karatsubaScratch(n, MulKaratsubaThreshold);
    if (n < MulToom3Threshold) return karatsuba;
    const Size toom3 = std::max(karatsuba, Toom::Mul3Scratch(n));
    if (n < MulToom4Threshold) return toom3;
    return std::max(toom3, Toom::Mul4Scratch(n));
}

Size sqrBalancedScratch(Size n) {
    const Size karatsuba = karatsubaScratch(n, SqrKaratsubaThreshold);
    if (n < SqrToom3Threshold) return karatsuba;
    const Size toom3 = std::max(karatsuba, Toom::Sqr3Scratch(n));
    if (n < SqrToom4Threshold) return toom3;
    return std::max(toom3, Toom::Sqr4Scratch(n));
}

}  // namespace

static_assert(MulToom3Threshold >= Toom::MinLength && SqrToom3Threshold >= Toom::MinLength);
static_assert(MulToom4Threshold >= Toom::MinLength4 && SqrToom4Threshold >= Toom::MinLength4);

// ---- Limb convention ----------------------------------------------------------

void LoadLimbs(const std::uint32_t* words, std::uint32_t nwords, Limb* limbs) {
    const Size n = LimbsFor(nwords);
    if (n == 0) return;
    if constexpr (std::endian::native == std::endian::little) {
        limbs[n - 1] = 0;
        std::memcpy(limbs, words, sizeof(std::uint32_t) * nwords);
    } else {
        for (Size i = 0; i < nwords / 2; ++i) limbs[i] = words[2 * i] | (Limb{words[2 * i + 1]} << 32);
        if (nwords % 2 != 0) limbs[n - 1] = words[nwords - 1];
    }
}

void StoreLimbs(const Limb* limbs, std::uint32_t nwords, std::uint32_t* words) {
    if constexpr (std::endian::native == std::endian::little) {
        if (nwords != 0) std::memcpy(words, limbs, sizeof(std::uint32_t) * nwords);
    } else {
        for (std::uint32_t j = 0; j < nwords; ++j) {
            words[j] = static_cast<std::uint32_t>(limbs[j / 2] >> (32 * (j % 2)));
        }
    }
}

std::uint32_t WordsFor(const Limb* limbs, Size n) {
    n = Normalized(limbs, n);
    if (n == 0) return 1;
    return static_cast<std::uint32_t>(2 * n - ((limbs[n - 1] >> 32) == 0 ? 1 : 0));
}

Size Normalized(const Limb* a, Size n) {
    while (n > 0 && a[n - 1] == 0) --n;
    return n;
}

// ---- Linear kernels -------------------------------------------------------------

int Cmp(const Limb* a, const Limb* b, Size n) {
    for (Size i = n; i-- > 0;) {
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

// On x86-64 (baseline instructions, no CPU check) an adc or sbb chain
// counted by lea and jrcxz, which leave the carry flag alone: the n mod 4
// single limbs, then four a pass (the compiler turns the wide sums below into
// setc/add pairs, three times the instructions). Elsewhere the wide sums,
// unrolled four times as the hot kernels are (12% to 18% faster at 32 limbs).
#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// r := a + b, or a - b when Subtract (sbb in place of adc; the borrow is the
// carry flag); returns the carry or borrow. The assembler's .if picks the
// instruction.
template <bool Subtract>
Limb addSubN(Limb* r, const Limb* a, const Limb* b, Size n) {
    Limb x0;
    Limb x1;
    Size count = n & 3;
    const Size blocks = n >> 2;
    __asm__ volatile(
        "xorl %k[x0], %k[x0]\n\t"
        "jrcxz 2f\n"
        "1:\n\t"
        "movq (%[a]), %[x0]\n\t"
        ".if %c[sub]\n\tsbbq (%[b]), %[x0]\n\t.else\n\tadcq (%[b]), %[x0]\n\t.endif\n\t"
        "movq %[x0], (%[r])\n\t"
        "leaq 8(%[a]), %[a]\n\t"
        "leaq 8(%[b]), %[b]\n\t"
        "leaq 8(%[r]), %[r]\n\t"
        "leaq -1(%%rcx), %%rcx\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n"
        "2:\n\t"
        "movq %[blocks], %%rcx\n\t"
        "jrcxz 4f\n"
        "3:\n\t"
        "movq (%[a]), %[x0]\n\t"
        "movq 8(%[a]), %[x1]\n\t"
        ".if %c[sub]\n\tsbbq (%[b]), %[x0]\n\tsbbq 8(%[b]), %[x1]\n\t"
        ".else\n\tadcq (%[b]), %[x0]\n\tadcq 8(%[b]), %[x1]\n\t.endif\n\t"
        "movq %[x0], (%[r])\n\t"
        "movq %[x1], 8(%[r])\n\t"
        "movq 16(%[a]), %[x0]\n\t"
        "movq 24(%[a]), %[x1]\n\t"
        ".if %c[sub]\n\tsbbq 16(%[b]), %[x0]\n\tsbbq 24(%[b]), %[x1]\n\t"
        ".else\n\tadcq 16(%[b]), %[x0]\n\tadcq 24(%[b]), %[x1]\n\t.endif\n\t"
        "movq %[x0], 16(%[r])\n\t"
        "movq %[x1], 24(%[r])\n\t"
        "leaq 32(%[a]), %[a]\n\t"
        "leaq 32(%[b]), %[b]\n\t"
        "leaq 32(%[r]), %[r]\n\t"
        "leaq -1(%%rcx), %%rcx\n\t"
        "jrcxz 4f\n\t"
        "jmp 3b\n"
        "4:\n\t"
        "movl $0, %k[x0]\n\t"
        "adcl $0, %k[x0]\n\t"
        : [x0] "=&r"(x0), [x1] "=&r"(x1), [r] "+r"(r), [a] "+r"(a), [b] "+r"(b), "+c"(count)
        : [blocks] "r"(blocks), [sub] "i"(Subtract ? 1 : 0)
        : "cc", "memory");
    return x0;
}

}  // namespace

Limb AddN(Limb* r, const Limb* a, const Limb* b, Size n) { return addSubN<false>(r, a, b, n); }

Limb SubN(Limb* r, const Limb* a, const Limb* b, Size n) { return addSubN<true>(r, a, b, n); }

#else
Limb AddN(Limb* r, const Limb* a, const Limb* b, Size n) {
    Limb carry = 0;
#pragma GCC unroll 4
    for (Size i = 0; i < n; ++i) {
        const Wide t = static_cast<Wide>(a[i]) + b[i] + carry;
        r[i] = static_cast<Limb>(t);
        carry = static_cast<Limb>(t >> LimbBits);
    }
    return carry;
}

Limb SubN(Limb* r, const Limb* a, const Limb* b, Size n) {
    Limb borrow = 0;
#pragma GCC unroll 4
    for (Size i = 0; i < n; ++i) {
        // The high limb of the wide difference is all ones exactly on a borrow.
        const Wide t = static_cast<Wide>(a[i]) - b[i] - borrow;
        r[i] = static_cast<Limb>(t);
        borrow = static_cast<Limb>(t >> LimbBits) & 1;
    }
    return borrow;
}
#endif

Limb Add(Limb* r, const Limb* a, Size an, const Limb* b, Size bn) {
    const Limb carry = AddN(r, a, b, bn);
    return Add1(r + bn, a + bn, an - bn, carry);
}

Limb Add1(Limb* r, const Limb* a, Size n, Limb b) {
    Size i = 0;
    for (; i < n && b != 0; ++i) {
        const Limb t = a[i] + b;
        b = t < b ? 1 : 0;
        r[i] = t;
    }
    if (r != a) std::copy(a + i, a + n, r + i);
    return b;
}

bool AbsDiff(Limb* r, const Limb* a, Size l, const Limb* b, Size h) {
    const bool bLarger = isZero(a + h, l - h) && Cmp(a, b, h) < 0;
    if (bLarger) {
        SubN(r, b, a, h);
        std::fill(r + h, r + l, Limb{0});
    } else {
        Sub(r, a, l, b, h);
    }
    return bLarger;
}

Limb Sub(Limb* r, const Limb* a, Size an, const Limb* b, Size bn) {
    const Limb borrow = SubN(r, a, b, bn);
    return Sub1(r + bn, a + bn, an - bn, borrow);
}

Limb Sub1(Limb* r, const Limb* a, Size n, Limb b) {
    Size i = 0;
    for (; i < n && b != 0; ++i) {
        const Limb t = a[i] - b;
        b = b > a[i] ? 1 : 0;
        r[i] = t;
    }
    if (r != a) std::copy(a + i, a + n, r + i);
    return b;
}

Limb LShift(Limb* r, const Limb* a, Size n, unsigned s) {
    const Limb out = a[n - 1] >> (LimbBits - s);
    for (Size i = n - 1; i > 0; --i) r[i] = (a[i] << s) | (a[i - 1] >> (LimbBits - s));
    r[0] = a[0] << s;
    return out;
}

Limb RShift(Limb* r, const Limb* a, Size n, unsigned s) {
    const Limb out = a[0] << (LimbBits - s);
    for (Size i = 0; i + 1 < n; ++i) r[i] = (a[i] >> s) | (a[i + 1] << (LimbBits - s));
    r[n - 1] = a[n - 1] >> s;
    return out;
}

Limb Mul1(Limb* r, const Limb* a, Size n, Limb b) { return Cpu().mul1(r, a, n, b); }

Limb AddMul1(Limb* r, const Limb* a, Size n, Limb b) { return Cpu().addMul1(r, a, n, b); }

Limb SubMul1(Limb* r, const Limb* a, Size n, Limb b) { return Cpu().subMul1(r, a, n, b); }

// ---- Products -------------------------------------------------------------------

void MulBasecase(Limb* r, const Limb* a, Size an, const Limb* b, Size bn) {
    Cpu().mulBasecase(r, a, an, b, bn);
}

void SqrBasecase(Limb* r, const Limb* a, Size n) { Cpu().sqrBasecase(r, a, n); }

double MulNanos(Size an, Size bn) {
    const Costs c = costs(an, bn, false);
    return bn >= c.least ? std::min(c.toom, c.transform) : c.toom;
}

// An unbalanced product takes the longer operand in pieces of bn limbs: the
// first piece's product goes to r, every later one through 2 bn limbs of
// scratch, added in at its offset.
Size MulScratch(Size an, Size bn) {
    if (bn < MulKaratsubaThreshold) return 0;
    if (useNtt(an, bn)) return Ntt::MulScratch(an, bn);
    const Size balanced = mulBalancedScratch(bn);
    if (an == bn) return balanced;
    const Size rest = an % bn;
    const Size last = rest == 0 ? 0 : MulScratch(bn, rest);
    return 2 * bn + std::max(balanced, last);
}

Size SqrScratch(Size n) { return useNtt(n, n, true) ? Ntt::SqrScratch(n) : sqrBalancedScratch(n); }

void Mul(Limb* r, const Limb* a, Size an, const Limb* b, Size bn, Limb* scratch) {
    if (bn < MulKaratsubaThreshold) {
        MulBasecase(r, a, an, b, bn);
        return;
    }
    if (useNtt(an, bn)) {
        Ntt::Mul(r, a, an, b, bn, scratch);
        return;
    }
    if (an == bn) {
        mulBalanced(r, a, b, bn, scratch);
        return;
    }
    Limb* const piece = scratch;
    Limb* const next = scratch + 2 * bn;
    mulBalanced(r, a, b, bn, next);
    for (Size offset = bn; offset < an; offset += bn) {
        const Size p = std::min(bn, an - offset);
        if (p == bn) {
            mulBalanced(piece, a + offset, b, bn, next);
        } else {
            Mul(piece, b, bn, a + offset, p, next);
        }
        // r[offset .. offset+bn-1] holds the top of the products so far.
        const Limb carry = AddN(r + offset, r + offset, piece, bn);
        std::copy(piece + bn, piece + bn + p, r + offset + bn);
        Add1(r + offset + bn, r + offset + bn, p, carry);
    }
}

void Sqr(Limb* r, const Limb* a, Size n, Limb* scratch) {
    if (n < SqrToom3Threshold) {
        karatsubaSqr(r, a, n, scratch);
    } else if (useNtt(n, n, true)) {
        Ntt::Sqr(r, a, n, scratch);
    } else if (n < SqrToom4Threshold) {
        Toom::Sqr3(r, a, n, scratch);
    } else {
        Toom::Sqr4(r, a, n, scratch);
    }
}

}  // namespace wordcrypt::BigNum::Kernels
