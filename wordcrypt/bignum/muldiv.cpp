// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <cstdint>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/bignum/kernels.hpp"

namespace wordcrypt::BigNum {
namespace {

using Kernels::Limb;
using Kernels::Size;

// A's word count without high zero words (0 for zero).
std::uint32_t significantWords(const BNrecord& A) {
    std::uint32_t n = A.nwords;
    while (n > 0 && A.val[n - 1] == 0) --n;
    return n;
}

// The magnitude of A as limbs: their count (no high zero limbs) and a loader.
struct Magnitude {
    explicit Magnitude(const BNrecord& A) : record(A), words(significantWords(A)), limbs(Kernels::LimbsFor(words)) {}
    void load(Limb* into) const { Kernels::LoadLimbs(record.val, words, into); }
    const BNrecord& record;
    std::uint32_t words;
    Size limbs;
};

}  // namespace

BN NewFromLimbs(const Limb* limbs, Size n, bool negative, bool asCopy) {
    n = Kernels::Normalized(limbs, n);
    const std::uint32_t nwords = Kernels::WordsFor(limbs, n);
    const BN result = asCopy ? NewRecordAsCopy(negative, nwords) : NewRecord(negative, nwords);
    if (n != 0) Kernels::StoreLimbs(limbs, nwords, result->val);
    AddToList(result);
    return result;
}

BN Prod(BN A, BN B) {
    const BNrecord& a = Deref(A);
    const BNrecord& b = Deref(B);
    const bool negative = a.negative != b.negative;
    const Magnitude x(a);
    if (A == B) {
        const Size n = x.limbs;
        if (n == 0) return NewFromLimbs(nullptr, 0, negative);
        LimbScratch scratch(3 * n + Kernels::SqrScratch(n));
        Limb* const u = scratch.get();
        Limb* const r = u + n;
        x.load(u);
        Kernels::Sqr(r, u, n, r + 2 * n);
        return NewFromLimbs(r, 2 * n, negative);
    }
    // The longer operand goes first.
    const Magnitude y(b);
    const Magnitude& longer = x.limbs >= y.limbs ? x : y;
    const Magnitude& shorter = x.limbs >= y.limbs ? y : x;
    const Size un = longer.limbs;
    const Size vn = shorter.limbs;
    if (vn == 0) return NewFromLimbs(nullptr, 0, negative);
    LimbScratch scratch(2 * (un + vn) + Kernels::MulScratch(un, vn));
    Limb* const u = scratch.get();
    Limb* const v = u + un;
    Limb* const r = v + vn;
    longer.load(u);
    shorter.load(v);
    Kernels::Mul(r, u, un, v, vn, r + un + vn);
    return NewFromLimbs(r, un + vn, negative);
}

void Divide(BN A, BN B, BN& Q, BN& R) {
    const BNrecord& a = Deref(A);
    const BNrecord& b = Deref(B);
    BN quotient = nullptr;
    BN remainder = nullptr;
    const Magnitude x(a);
    const Magnitude d(b);
    // The remainder of a non-zero dividend starts as a copy of it, after the
    // quotient: heap exhaustion while it is made is reported as CopyBN
    // reports it.
    if (d.limbs == 0) {
        quotient = Zero();
        remainder = CopyBN(A);
    } else if (x.limbs < d.limbs) {
        // Also a zero dividend: two fresh zeros.
        LimbScratch scratch(x.limbs);
        x.load(scratch.get());
        quotient = Zero();
        remainder = NewFromLimbs(scratch.get(), x.limbs, a.negative && x.limbs != 0, x.limbs != 0);
    } else {
        const bool negativeQuotient = a.negative != b.negative;
        const Size an = x.limbs;
        const Size dn = d.limbs;
        const Size qn = an - dn + 1;
        LimbScratch scratch(an + 2 * dn + qn + Kernels::DivScratch(an, dn));
        Limb* const u = scratch.get();
        Limb* const v = u + an;
        Limb* const q = v + dn;
        Limb* const r = q + qn;
        x.load(u);
        d.load(v);
        if (dn == 1) {
            r[0] = Kernels::DivRem1(q, u, an, v[0]);
        } else {
            Kernels::DivRem(q, r, u, an, v, dn, r + dn);
        }
        const bool zeroQuotient = Kernels::Normalized(q, qn) == 0;
        const bool zeroRemainder = Kernels::Normalized(r, dn) == 0;
        quotient = NewFromLimbs(q, qn, negativeQuotient && !zeroQuotient);
        remainder = NewFromLimbs(r, dn, a.negative && !zeroRemainder, true);
    }
    // Stored last, so that Q or R may be the caller's variable for A or B.
    // One variable for both receives the remainder alone.
    if (&Q == &R) Discard(quotient);
    Q = quotient;
    R = remainder;
}

}  // namespace wordcrypt::BigNum
