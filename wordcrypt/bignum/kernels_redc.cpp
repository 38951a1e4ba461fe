// SPDX-License-Identifier: Apache-2.0
// Low half products, and the Montgomery reduction made of them for long
// moduli (kernels.hpp).
#include <algorithm>
#include <cstring>

#include "wordcrypt/bignum/kernels.hpp"

namespace wordcrypt::BigNum::Kernels {
namespace {

// The low part k of a split of n limbs (Mulders, "On short multiplications
// and divisions", 2000): one full product of the low k limbs and two low half
// products of the n - k limbs above. A k of about 0.7 n leaves the two short
// halves small enough that the whole costs less than the full product.
Size lowSplit(Size n) { return n - (3 * n) / 10; }

// r[0 .. n-1] := (a x b) mod B^n by rows of decreasing length.
void mulLoBasecase(Limb* r, const Limb* a, const Limb* b, Size n) {
    Mul1(r, a, n, b[0]);
    for (Size j = 1; j < n; ++j) AddMul1(r + j, a, n - j, b[j]);
}

// a[0 .. n-1] == 0.
bool allZero(const Limb* a, Size n) { return Normalized(a, n) == 0; }

// r[0 .. n-1] := a + b modulo B^n - 1 (the carry out added back in), a value
// in [0, B^n - 1]; r may be a or b.
void addWrap(Limb* r, const Limb* a, const Limb* b, Size n) {
    // a + b <= 2 B^n - 2, so the carry added back carries no further.
    Add1(r, r, n, AddN(r, a, b, n));
}

// r[0 .. n-1] := x[0 .. n-1] rotated right by one bit: x / 2 modulo B^n - 1.
void halveWrap(Limb* r, const Limb* x, Size n) {
    const Limb low = x[0] & 1;
    RShift(r, x, n, 1);
    r[n - 1] |= low << (LimbBits - 1);
}

// r[0 .. h] := a[0 .. h-1] - a[h .. 2h-1] modulo B^h + 1, in [0, B^h] (r[h] is
// 0 or 1).
void foldPlus(Limb* r, const Limb* a, Size h) {
    r[h] = 0;
    // On a borrow the wrapped difference plus B^h + 1 is the difference plus 1.
    if (SubN(r, a, a + h, h) != 0) r[h] = Add1(r, r, h, 1);
}

// r[0 .. h] := x y modulo B^h + 1 for x and y in [0, B^h] (h + 1 limbs each,
// the top limb 0 or 1), a value in [0, B^h]; p has 2h limbs for the product.
void mulPlus(Limb* r, const Limb* x, const Limb* y, Size h, Limb* p, Limb* scratch) {
    // B^h is -1: a top limb makes the product 1 or the other factor negated.
    if (x[h] != 0 && y[h] != 0) {
        std::fill(r, r + h + 1, Limb{0});
        r[0] = 1;
        return;
    }
    if (x[h] != 0 || y[h] != 0) {
        const Limb* const other = x[h] != 0 ? y : x;
        std::fill(r, r + h + 1, Limb{0});
        if (allZero(other, h)) return;
        // B^h + 1 - other, in [2, B^h]: the wrapped 0 - other, plus 1.
        SubN(r, r, other, h);
        r[h] = Add1(r, r, h, 1);
        return;
    }
    Mul(p, x, h, y, h, scratch);
    foldPlus(r, p, h);
}

}  // namespace

Size MulWrapScratch(Size n) {
    if (n % 2 != 0 || n < MulWrapSplitThreshold) return 2 * n + MulScratch(n, n);
    const Size h = n / 2;
    return 8 * h + 4 + std::max(MulWrapScratch(h), MulScratch(h, h));
}

// Below the threshold (or for an odd n) the full product folded. Above it
// B^n - 1 = (B^h - 1)(B^h + 1) for n = 2h: the product modulo each factor
// (the first recursively, the second by one h-limb product), joined by the
// Chinese remainder theorem: W = w2 + (B^h + 1) k with k = (w1 - w2) / 2
// modulo B^h - 1, since B^h + 1 is 2 there.
void MulWrap(Limb* r, const Limb* a, const Limb* b, Size n, Limb* scratch) {
    if (n % 2 != 0 || n < MulWrapSplitThreshold) {
        Mul(scratch, a, n, b, n, scratch + 2 * n);
        addWrap(r, scratch, scratch + n, n);
        return;
    }
    const Size h = n / 2;
    Limb* const fa = scratch;
    Limb* const fb = fa + h;
    Limb* const w1 = fb + h;
    Limb* const xa = w1 + h;      // h + 1 limbs
    Limb* const xb = xa + h + 1;  // h + 1 limbs
    Limb* const w2 = xb + h + 1;  // h + 1 limbs
    Limb* const p = w2 + h + 1;   // 2h limbs
    Limb* const next = p + 2 * h + 1;
    addWrap(fa, a, a + h, h);
    addWrap(fb, b, b + h, h);
    MulWrap(w1, fa, fb, h, next);
    foldPlus(xa, a, h);
    foldPlus(xb, b, h);
    mulPlus(w2, xa, xb, h, p, next);
    // w2 modulo B^h - 1 is its low limbs plus its top one.
    Limb* const k = fa;
    Limb* const w2Low = fb;
    std::memcpy(w2Low, w2, h * sizeof(Limb));
    Add1(w2Low, w2Low, h, w2[h]);  // w2 <= B^h: no carry out when w2[h] is 1
    // k := (w1 - w2) / 2 modulo B^h - 1; a borrow wraps by B^h - 1, one less
    // than the B^h the subtraction added.
    if (SubN(k, w1, w2Low, h) != 0) Sub1(k, k, h, 1);
    halveWrap(k, k, h);
    std::memcpy(r, k, h * sizeof(Limb));
    std::memcpy(r + h, k, h * sizeof(Limb));
    // W = k (B^h + 1) + w2, the carry out of n limbs added back.
    Limb carry = Add(r, r, n, w2, h + 1);
    if (carry != 0) Add1(r, r, n, carry);
}

Size MulLoScratch(Size n) {
    if (n < MulLoSplitThreshold) return 0;
    const Size k = lowSplit(n);
    const Size h = n - k;
    return std::max(2 * k + MulScratch(k, k), h + MulLoScratch(h));
}

void MulLo(Limb* r, const Limb* a, const Limb* b, Size n, Limb* scratch) {
    if (n < MulLoSplitThreshold) {
        mulLoBasecase(r, a, b, n);
        return;
    }
    // a b mod B^n = a0 b0 + B^k (a1 b0 + a0 b1) mod B^n, with a = a1 B^k + a0.
    const Size k = lowSplit(n);
    const Size h = n - k;
    Mul(scratch, a, k, b, k, scratch + 2 * k);
    std::memcpy(r, scratch, n * sizeof(Limb));
    MulLo(scratch, a + k, b, h, scratch + h);
    AddN(r + k, r + k, scratch, h);
    MulLo(scratch, a, b + k, h, scratch + h);
    AddN(r + k, r + k, scratch, h);
}

Size RedcProductsScratch(Size n) { return 2 * n + std::max(MulLoScratch(n), MulWrapScratch(n)); }

// q = t mInv mod B^n is the q of the limb by limb reduction, so the result is
// the same. A zero low half t0 gives q = 0 and the result t1. Otherwise
// t + q m = t1 B^n + t0 + H B^n + L is a multiple of B^n with t0 + L = B^n,
// so the result is t1 + H + 1. Modulo B^n - 1, q m is H + L, so the folded
// sum W + t0 is H + 1 there; it lies in [1, B^n - 1] (t0 is not zero), as
// H + 1 does (H < m), so it is H + 1.
Limb RedcProducts(Limb* r, const Limb* t, const Limb* m, const Limb* mInv, Size n, Limb* scratch) {
    if (allZero(t, n)) {
        std::memcpy(r, t + n, n * sizeof(Limb));
        return 0;
    }
    Limb* const q = scratch;
    Limb* const w = q + n;
    Limb* const work = w + n;
    MulLo(q, t, mInv, n, work);
    MulWrap(w, q, m, n, work);
    addWrap(w, w, t, n);
    return AddN(r, t + n, w, n);
}

}  // namespace wordcrypt::BigNum::Kernels
