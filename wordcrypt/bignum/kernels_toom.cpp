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
    // vm1 := (c(1) - c(-1)) / 2 = c1 + c3.
    if (vm1Negative) {
        AddN(vm1, v1, vm1, l);
    } else {
        SubN(vm1, v1, vm1, l);
    }
    RShift(vm1, vm1, l, 1);
    // v1 := c(1) - (c1 + c3) - c0 - c4 = c2.
    SubN(v1, v1, vm1, l);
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

}  // namespace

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

// The subproducts have m, k = m - 1 (or m) and h <= k limbs. Below the
// transform's range their scratch grows with their length (kernels.cpp), so
// the longest needs the most; one of them may take the transform where a
// longer one does not (its length just below a power of two), and a
// transform for up to m limbs needs at most as much as one for m.
Size Mul3Scratch(Size n) {
    const Pieces s(n);
    const Size transform = s.m >= MulNttThreshold ? Ntt::MulScratch(s.m, s.m) : 0;
    return 12 * s.m + std::max(MulScratch(s.m, s.m), transform);
}

Size Sqr3Scratch(Size n) {
    const Pieces s(n);
    const Size transform = s.m >= MulNttThreshold ? Ntt::SqrScratch(s.m) : 0;
    return 9 * s.m + std::max(SqrScratch(s.m), transform);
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
