// SPDX-License-Identifier: Apache-2.0
#include <algorithm>

#include "wordcrypt/bignum/kernels_div.hpp"

namespace wordcrypt::BigNum::Kernels {
namespace {

Limb block(Limb* q, Limb* w, Size p, const Limb* d, Size dn, Limb* scratch);

// w[0 .. 2p-1] by a normalised d[0 .. p-1], the quotient below 2 B^p:
// q[0 .. p-1] := its low limbs, w[0 .. p-1] := the remainder; returns the
// quotient's top limb (0 or 1).
Limb core(Limb* q, Limb* w, const Limb* d, Size p, Limb* scratch) {
    if (p < DivRecursiveThreshold) {
        Limb top = 0;
        if (Cmp(w + p, d, p) >= 0) {
            SubN(w + p, w + p, d, p);
            top = 1;
        }
        DivideSchoolbook(q, w, 2 * p, d, p);
        return top;
    }
    const Size lo = p / 2;
    const Size hi = p - lo;
    const Limb top = block(q + lo, w + lo, hi, d, p, scratch);
    // The remainder of the high block is below d: no top limb here.
    block(q, w, lo, d, p, scratch);
    return top;
}

// w[0 .. dn+p-1] by a normalised d[0 .. dn-1], p <= dn limbs of quotient:
// the quotient of the top 2p limbs by the top p limbs of d, which is at
// most 2 too large, corrected by its product with the low dn - p limbs.
// q[0 .. p-1] := the quotient's low limbs, w[0 .. dn-1] := the remainder;
// returns the quotient's top limb.
Limb block(Limb* q, Limb* w, Size p, const Limb* d, Size dn, Limb* scratch) {
    Limb top = core(q, w + dn - p, d + dn - p, p, scratch);
    if (p == dn) return top;
    const Size rest = dn - p;
    Limb* const t = scratch;
    if (p >= rest) {
        Mul(t, q, p, d, rest, t + dn);
    } else {
        Mul(t, d, rest, q, p, t + dn);
    }
    Limb borrow = SubN(w, w, t, dn);
    if (top != 0) borrow += SubN(w + p, w + p, d, rest);
    while (borrow != 0) {
        top -= Sub1(q, q, p, 1);
        borrow -= AddN(w, w, d, dn);
    }
    return top;
}

}  // namespace

Size DivideRecursiveScratch(Size dn) {
    // A block's product has x + y <= dn limbs, so y <= dn / 2, and needs no
    // scratch below Karatsuba's crossover. Otherwise: by pieces of y limbs
    // 2 (y + x mod y + ..) <= 8 y <= 4 dn (Euclid's remainders halve every
    // other step) plus a balanced product's scratch, which grows with the
    // length below the transform's range; a transform, possible only from
    // twice its least length on, takes at most 5 bit_ceil(x + y - 1) <= 10 dn
    // limbs (the AVX2 one, of 32-bit points: at most 7/3 of its points, fewer
    // than 4 (x + y) of them).
    if (dn / 2 < MulKaratsubaThreshold) return dn;
    const Size transform = dn / 2 >= NttLeastLength ? 10 * dn : 0;
    return dn + 4 * dn + transform + MulScratch(dn, dn);
}

void DivideRecursive(Limb* q, Limb* u, Size un, const Limb* d, Size dn, Limb* scratch) {
    // Blocks of dn quotient limbs from the top, the first one shorter; each
    // block's window has the previous remainder as its top dn limbs.
    const Size qn = un - dn;
    const Size first = qn % dn == 0 ? dn : qn % dn;
    Size j = qn - first;
    if (first < DivRecursiveThreshold) {
        DivideSchoolbook(q + j, u + j, dn + first, d, dn);
    } else {
        block(q + j, u + j, first, d, dn, scratch);
    }
    while (j > 0) {
        j -= dn;
        block(q + j, u + j, dn, d, dn, scratch);
    }
}

}  // namespace wordcrypt::BigNum::Kernels
