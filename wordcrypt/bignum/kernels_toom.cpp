// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/bignum/kernels_toom.hpp"

#include <algorithm>

#include "wordcrypt/bignum/kernels_ntt.hpp"

namespace wordcrypt::BigNum::Kernels::Toom {
namespace {

// a = a0 + a1 X + a2 X^2 with X = B^k, k = ceil(n / 3) and a2 of h limbs;
// the values at 1, -1 and 2 take m = k + 1 limbs, their products 2m.
struct Pieces {
    explicit Pieces(Size n) : k((n + 2) / 3), h(n - 2 * k), m(k + 1) {}
    Size k, h, m;
};

// p1 := a(1), pm1 := |a(-1)|, p2 := a(2), each of m limbs; true when a(-1)
// is negative.
bool evaluate(const Limb* a, const Pieces& s, Limb* p1, Limb* pm1, Limb* p2) {
    const Size k = s.k;
    const Limb* a0 = a;
    const Limb* a1 = a + k;
    const Limb* a2 = a + 2 * k;
    p1[k] = Add(p1, a0, k, a2, s.h);
    const bool negative = AbsDiff(pm1, p1, k + 1, a1, k);
    p1[k] += AddN(p1, p1, a1, k);
    // a(2) = 2 (a1 + 2 a2) + a0 < 7 B^k.
    std::copy(a1, a1 + k, p2);
    p2[k] = Add1(p2 + s.h, p2 + s.h, k - s.h, AddMul1(p2, a2, s.h, 2));
    p2[k] = (p2[k] << 1) | LShift(p2, p2, k, 1);
    p2[k] += AddN(p2, p2, a0, k);
    return negative;
}

// r[offset ..] += c[0 .. 2m-1]; the limbs of c beyond r's end are zero.
void addAt(Limb* r, Size rn, Size offset, const Limb* c, Size cn) {
    Add(r + offset, r + offset, rn - offset, c, std::min(cn, rn - offset));
}

// With plus = c(x) and minus = |c(-x)| (negative when `negative`), both of l
// limbs: minus := (c(x) - c(-x)) / 2, the odd part times x, and plus :=
// c(x) - minus, the even part; neither is negative.
void splitParts(Limb* plus, Limb* minus, Size l, bool negative) {
    if (negative) {
        AddN(minus, plus, minus, l);
    } else {
        SubN(minus, plus, minus, l);
    }
    RShift(minus, minus, l, 1);
    SubN(plus, plus, minus, l);
}

// With c(X) = c0 + c1 X + ... + c4 X^4 the product, r holding c0 = c(0) in
// its low 2k limbs and c4 = c(inf) in its top 2h, and v1, vm1, v2 (2m limbs
// each) holding c(1), |c(-1)| and c(2): r := c(B^k). Every intermediate
// value below is not negative, so no step needs a sign.
void interpolate(Limb* r, const Pieces& s, Limb* v1, Limb* vm1, Limb* v2, bool vm1Negative) {
    const Size k = s.k;
    const Size l = 2 * s.m;
    const Size rn = 4 * k + 2 * s.h;
    const Limb* c0 = r;
    const Limb* c4 = r + 4 * k;
    // vm1 := (c(1) - c(-1)) / 2 = c1 + c3, v1 := c(1) - (c1 + c3) - c0 - c4 = c2.
    splitParts(v1, vm1, l, vm1Negative);
    Sub(v1, v1, l, c0, 2 * k);
    Sub(v1, v1, l, c4, 2 * s.h);
    // v2 := ((c(2) - c0 - 4 c2 - 16 c4) / 2 - (c1 + c3)) / 3 = c3.
    Sub(v2, v2, l, c0, 2 * k);
    SubMul1(v2, v1, l, 4);
    Sub1(v2 + 2 * s.h, v2 + 2 * s.h, l - 2 * s.h, SubMul1(v2, c4, 2 * s.h, 16));
    RShift(v2, v2, l, 1);
    SubN(v2, v2, vm1, l);
    DivExact3(v2, v2, l);
    // vm1 := c1.
    SubN(vm1, vm1, v2, l);
    std::fill(r + 2 * k, r + 4 * k, Limb{0});
    addAt(r, rn, k, vm1, l);
    addAt(r, rn, 2 * k, v1, l);
    addAt(r, rn, 3 * k, v2, l);
}

// a = a0 + a1 X + a2 X^2 + a3 X^3 with X = B^k, k = ceil(n / 4) and a3 of h
// limbs; the values at 1, -1, 2, -2 and 8 a(1/2) take m = k + 1 limbs.
struct Pieces4 {
    explicit Pieces4(Size n) : k((n + 3) / 4), h(n - 3 * k), m(k + 1) {}
    Size k, h, m;
};

// r[0 .. k] := 2 r[0 .. k] + a[0 .. an-1], an <= k, the value staying below B^(k+1).
void doubleAndAdd(Limb* r, Size k, const Limb* a, Size an) {
    r[k] = (r[k] << 1) | LShift(r, r, k, 1);
    r[k] += Add(r, r, k, a, an);
}

// p[0 .. 4] := a(1), |a(-1)|, a(2), |a(-2)|, 8 a(1/2), each of m limbs, with
// t (2m limbs) as scratch; bit 0 of the result is the sign of a(-1), bit 1
// that of a(-2).
unsigned evaluate4(const Limb* a, const Pieces4& s, Limb* const p[5], Limb* t) {
    const Size k = s.k;
    const Size h = s.h;
    const Limb* a0 = a;
    const Limb* a1 = a + k;
    const Limb* a2 = a + 2 * k;
    const Limb* a3 = a + 3 * k;
    Limb* const even = t;
    Limb* const odd = t + s.m;
    // a0 + a2 and a1 + a3.
    even[k] = AddN(even, a0, a2, k);
    odd[k] = Add(odd, a1, k, a3, h);
    AddN(p[0], even, odd, s.m);
    unsigned signs = AbsDiff(p[1], even, s.m, odd, s.m) ? 1U : 0U;
    // a0 + 4 a2 and 2 (a1 + 4 a3).
    std::copy(a0, a0 + k, even);
    even[k] = AddMul1(even, a2, k, 4);
    std::copy(a1, a1 + k, odd);
    odd[k] = Add1(odd + h, odd + h, k - h, AddMul1(odd, a3, h, 4));
    odd[k] = (odd[k] << 1) | LShift(odd, odd, k, 1);
    AddN(p[2], even, odd, s.m);
    if (AbsDiff(p[3], even, s.m, odd, s.m)) signs |= 2U;
    // 8 a0 + 4 a1 + 2 a2 + a3 = ((2 a0 + a1) 2 + a2) 2 + a3 < 15 B^k.
    Limb* const half = p[4];
    std::copy(a0, a0 + k, half);
    half[k] = 0;
    doubleAndAdd(half, k, a1, k);
    doubleAndAdd(half, k, a2, k);
    doubleAndAdd(half, k, a3, h);
    return signs;
}

// x[0 .. l-1] := x - c[0 .. cn-1] f, the result not negative.
void subMul(Limb* x, Size l, const Limb* c, Size cn, Limb f) {
    Sub1(x + cn, x + cn, l - cn, SubMul1(x, c, cn, f));
}

// With r holding c0 in its low 2k limbs and c6 in its top 2h, and v[0 .. 4]
// (2m limbs each) c(1), |c(-1)|, c(2), |c(-2)| and 64 c(1/2): r := c(B^k).
// Every intermediate value is not negative:
//   d1 = (c(1) - c(-1)) / 2 = c1 + c3 + c5,     s1 = c(1) - d1 = c0 + c2 + c4 + c6,
//   d2 = (c(2) - c(-2)) / 4 = c1 + 4 c3 + 16 c5, s2 = c(2) - 2 d2 = c0 + 4 c2 + 16 c4 + 64 c6,
//   c4 = ((s2 - c0 - 64 c6) - 4 (s1 - c0 - c6)) / 12,  c2 = s1 - c0 - c6 - c4,
//   O = (64 c(1/2) - 64 c0 - 16 c2 - 4 c4 - c6) / 2 = 16 c1 + 4 c3 + c5,
//   P = (O - d1) / 3 = 5 c1 + c3,  Q = (d2 - d1) / 3 = c3 + 5 c5,
//   c3 = (5 d1 - P - Q) / 3,  c1 = (P - c3) / 5,  c5 = (Q - c3) / 5.
void interpolate4(Limb* r, const Pieces4& s, Limb* const v[5], unsigned signs) {
    const Size k = s.k;
    const Size l = 2 * s.m;
    const Size rn = 6 * k + 2 * s.h;
    const Limb* c0 = r;
    const Limb* c6 = r + 6 * k;
    const Size n6 = 2 * s.h;
    Limb* const v1 = v[0];
    Limb* const vm1 = v[1];
    Limb* const v2 = v[2];
    Limb* const vm2 = v[3];
    Limb* const vh = v[4];
    // vm1 := d1, v1 := s1; vm2 := d2, v2 := s2.
    splitParts(v1, vm1, l, (signs & 1U) != 0);
    splitParts(v2, vm2, l, (signs & 2U) != 0);
    RShift(vm2, vm2, l, 1);
    // v1 := c2 + c4, v2 := 4 c2 + 16 c4, then v2 := c4 and v1 := c2.
    Sub(v1, v1, l, c0, 2 * k);
    Sub(v1, v1, l, c6, n6);
    Sub(v2, v2, l, c0, 2 * k);
    subMul(v2, l, c6, n6, 64);
    subMul(v2, l, v1, l, 4);
    RShift(v2, v2, l, 2);
    DivExact3(v2, v2, l);
    SubN(v1, v1, v2, l);
    // vh := O, then P; vm2 := Q.
    subMul(vh, l, c0, 2 * k, 64);
    subMul(vh, l, v1, l, 16);
    subMul(vh, l, v2, l, 4);
    Sub(vh, vh, l, c6, n6);
    RShift(vh, vh, l, 1);
    SubN(vh, vh, vm1, l);
    DivExact3(vh, vh, l);
    SubN(vm2, vm2, vm1, l);
    DivExact3(vm2, vm2, l);
    // vm1 := c3, vh := c1, vm2 := c5.
    Mul1(vm1, vm1, l, 5);
    SubN(vm1, vm1, vh, l);
    SubN(vm1, vm1, vm2, l);
    DivExact3(vm1, vm1, l);
    SubN(vh, vh, vm1, l);
    DivExactOdd(vh, vh, l, 5);
    SubN(vm2, vm2, vm1, l);
    DivExactOdd(vm2, vm2, l, 5);
    std::fill(r + 2 * k, r + 6 * k, Limb{0});
    addAt(r, rn, k, vh, l);
    addAt(r, rn, 2 * k, v1, l);
    addAt(r, rn, 3 * k, vm1, l);
    addAt(r, rn, 4 * k, v2, l);
    addAt(r, rn, 5 * k, vm2, l);
}

// Scratch of the subproducts, of m limbs at most (the others have k <= m and
// h <= k). Below the transform's range their scratch grows with their length
// (kernels.cpp), so the longest needs the most; a shorter one may take the
// transform where the longest does not (its length just below a step of the
// transform's), and a transform for up to m limbs needs at most as much as
// one for m.
Size productsRoom(Size m) {
    const Size transform = m >= NttLeastLength ? Ntt::MulScratchUpTo(m) : 0;
    return std::max(MulScratch(m, m), transform);
}

Size squaresRoom(Size m) {
    const Size transform = m >= NttLeastLength ? Ntt::SqrScratchUpTo(m) : 0;
    return std::max(SqrScratch(m), transform);
}

}  // namespace

void DivExactOdd(Limb* r, const Limb* a, Size n, Limb d) {
    // d^-1 mod 2^64 by Newton's iteration; each quotient limb q gives
    // d q = y + c B, c owed by the next limb (as DivExact3).
    Limb inverse = d;
    for (int i = 0; i < 5; ++i) inverse *= 2 - d * inverse;
    Limb borrow = 0;
    for (Size i = 0; i < n; ++i) {
        const Limb x = a[i];
        const Limb y = x - borrow;
        const Limb q = y * inverse;
        __extension__ const unsigned __int128 product = static_cast<unsigned __int128>(q) * d;
        borrow = Limb{x < borrow} + static_cast<Limb>(product >> LimbBits);
        r[i] = q;
    }
}

void DivExact3(Limb* r, const Limb* a, Size n) {
    // 3 x 0xAA..AB = 1 mod 2^64. Each quotient limb q gives 3 q = y + c B
    // with c = floor(3 q / B), which the next limb owes (Jebelean's exact
    // division).
    constexpr Limb Inverse = 0xAAAAAAAAAAAAAAABULL;
    constexpr Limb Third = 0x5555555555555555ULL;
    constexpr Limb TwoThirds = 0xAAAAAAAAAAAAAAAAULL;
    Limb borrow = 0;
    for (Size i = 0; i < n; ++i) {
        const Limb x = a[i];
        const Limb y = x - borrow;
        const Limb q = y * Inverse;
        borrow = Limb{x < borrow} + Limb{q > Third} + Limb{q > TwoThirds};
        r[i] = q;
    }
}

Size Mul3Scratch(Size n) { return 12 * Pieces(n).m + productsRoom(Pieces(n).m); }

Size Sqr3Scratch(Size n) { return 9 * Pieces(n).m + squaresRoom(Pieces(n).m); }

Size Mul4Scratch(Size n) { return 22 * Pieces4(n).m + productsRoom(Pieces4(n).m); }

Size Sqr4Scratch(Size n) { return 17 * Pieces4(n).m + squaresRoom(Pieces4(n).m); }

void Mul4(Limb* r, const Limb* a, const Limb* b, Size n, Limb* scratch) {
    const Pieces4 s(n);
    const Size m = s.m;
    Limb* const t = scratch;  // 2m
    Limb* const pa[5] = {t + 2 * m, t + 3 * m, t + 4 * m, t + 5 * m, t + 6 * m};
    Limb* const pb[5] = {t + 7 * m, t + 8 * m, t + 9 * m, t + 10 * m, t + 11 * m};
    Limb* const v[5] = {t + 12 * m, t + 14 * m, t + 16 * m, t + 18 * m, t + 20 * m};
    Limb* const next = t + 22 * m;
    const unsigned signs = evaluate4(a, s, pa, t) ^ evaluate4(b, s, pb, t);
    for (int i = 0; i < 5; ++i) Mul(v[i], pa[i], m, pb[i], m, next);
    Mul(r, a, s.k, b, s.k, next);
    Mul(r + 6 * s.k, a + 3 * s.k, s.h, b + 3 * s.k, s.h, next);
    interpolate4(r, s, v, signs);
}

void Sqr4(Limb* r, const Limb* a, Size n, Limb* scratch) {
    const Pieces4 s(n);
    const Size m = s.m;
    Limb* const t = scratch;  // 2m
    Limb* const pa[5] = {t + 2 * m, t + 3 * m, t + 4 * m, t + 5 * m, t + 6 * m};
    Limb* const v[5] = {t + 7 * m, t + 9 * m, t + 11 * m, t + 13 * m, t + 15 * m};
    Limb* const next = t + 17 * m;
    evaluate4(a, s, pa, t);
    for (int i = 0; i < 5; ++i) Sqr(v[i], pa[i], m, next);
    Sqr(r, a, s.k, next);
    Sqr(r + 6 * s.k, a + 3 * s.k, s.h, next);
    interpolate4(r, s, v, 0);
}

void Mul3(Limb* r, const Limb* a, const Limb* b, Size n, Limb* scratch) {
    const Pieces s(n);
    const Size m = s.m;
    Limb* const a1 = scratch;
    Limb* const b1 = a1 + m;
    Limb* const am1 = b1 + m;
    Limb* const bm1 = am1 + m;
    Limb* const a2 = bm1 + m;
    Limb* const b2 = a2 + m;
    Limb* const v1 = b2 + m;
    Limb* const vm1 = v1 + 2 * m;
    Limb* const v2 = vm1 + 2 * m;
    Limb* const next = v2 + 2 * m;
    const bool negative = evaluate(a, s, a1, am1, a2) != evaluate(b, s, b1, bm1, b2);
    Mul(v1, a1, m, b1, m, next);
    Mul(vm1, am1, m, bm1, m, next);
    Mul(v2, a2, m, b2, m, next);
    Mul(r, a, s.k, b, s.k, next);
    Mul(r + 4 * s.k, a + 2 * s.k, s.h, b + 2 * s.k, s.h, next);
    interpolate(r, s, v1, vm1, v2, negative);
}

void Sqr3(Limb* r, const Limb* a, Size n, Limb* scratch) {
    const Pieces s(n);
    const Size m = s.m;
    Limb* const a1 = scratch;
    Limb* const am1 = a1 + m;
    Limb* const a2 = am1 + m;
    Limb* const v1 = a2 + m;
    Limb* const vm1 = v1 + 2 * m;
    Limb* const v2 = vm1 + 2 * m;
    Limb* const next = v2 + 2 * m;
    evaluate(a, s, a1, am1, a2);
    Sqr(v1, a1, m, next);
    Sqr(vm1, am1, m, next);
    Sqr(v2, a2, m, next);
    Sqr(r, a, s.k, next);
    Sqr(r + 4 * s.k, a + 2 * s.k, s.h, next);
    interpolate(r, s, v1, vm1, v2, false);
}

}  // namespace wordcrypt::BigNum::Kernels::Toom
