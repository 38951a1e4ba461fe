// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "wordcrypt/bignum/integer_internal.hpp"

namespace wordcrypt::BigNum::Integer {
namespace {

// Signed arithmetic on sign-and-magnitude numbers held as 64-bit limbs. Loaded copies a record's
// words into scratch limbs, the operations run the kernels on views of such limbs, and MakeFrom
// turns the raw result into a new listed number in normal form. Quotient truncates toward zero,
// Remainder takes the sign of a, and Modulo gives no negative result; the divisor must not be
// zero. The forms with a one-limb second operand start from the record itself, and a null handle
// counts as zero.
Size limbsOf(BN A) { return A == nullptr ? 0 : Kernels::LimbsFor(A->nwords); }

// -1, 0, +1 comparing the magnitudes.
int compareMagnitudes(const View& a, const View& b) {
    // Limb counts decide only because views carry no high zero limbs.
    if (a.n != b.n) return a.n < b.n ? -1 : 1;
    return a.n == 0 ? 0 : Kernels::Cmp(a.limbs, b.limbs, a.n);
}

// |a| + |b| or ||a| - |b||, with the sign of the sum of a and b's magnitudes
// signed by aNegative and bNegative.
BN signedSum(const View& a, const View& b, bool bNegative) {
    // Signs that differ mean the smaller magnitude is subtracted from the larger, whose sign wins:
    // 5 + (-7) takes b as larger, computes 7 - 5 = 2 and returns -2. Equal magnitudes leave 0, and
    // MakeFrom drops the flag.
    const bool aLarger = compareMagnitudes(a, b) >= 0;
    const View& larger = aLarger ? a : b;
    const View& other = aLarger ? b : a;
    const bool negative = aLarger ? a.negative : bNegative;
    LimbScratch scratch(larger.n + 1);
    Limb* const r = scratch.get();
    if (a.negative != bNegative) {
        if (larger.n != 0) Kernels::Sub(r, larger.limbs, larger.n, other.limbs, other.n);
        return MakeFrom(r, larger.n, negative);
    }
    // The carry out of the top limb becomes a limb of its own, which is why the scratch has
    // larger.n + 1 limbs.
    r[larger.n] = larger.n == 0 ? 0 : Kernels::Add(r, larger.limbs, larger.n, other.limbs, other.n);
    return MakeFrom(r, larger.n + 1, negative);
}

}  // namespace

// The view points into scratch_, so scratch_ has to be initialised before view_, and the view must
// not outlive this object.
Loaded::Loaded(BN A) : scratch_(limbsOf(A)), view_{scratch_.get(), 0, false} {
    if (A == nullptr) return;
    const BNrecord& a = Deref(A);
    Kernels::LoadLimbs(a.val, a.nwords, scratch_.get());
    view_.n = Kernels::Normalized(scratch_.get(), Kernels::LimbsFor(a.nwords));
    // The module's operations may leave the flag set on a zero; clearing it here lets Compare and
    // signedSum trust the flag.
    view_.negative = a.negative && view_.n != 0;
}

// With n = 0 the limbs are not read, so callers pass nullptr to get a zero.
BN MakeFrom(const Limb* limbs, Size n, bool negative) {
    n = Kernels::Normalized(limbs, n);
    return NewFromLimbs(limbs, n, negative && n != 0);
}

BN Make(const View& a) { return MakeFrom(a.limbs, a.n, a.negative); }

int Compare(const View& a, const View& b) {
    if (a.negative != b.negative) return a.negative ? -1 : 1;
    const int c = compareMagnitudes(a, b);
    // Among negative numbers the larger magnitude is the smaller value: for -3 and -5, c is -1 and
    // the result is 1.
    return a.negative ? -c : c;
}

// Needs an >= dn >= 1. r receives dn limbs and q, unless it is null, an - dn + 1.
void DivideLimbs(Limb* q, Limb* r, const Limb* a, Size an, const Limb* d, Size dn) {
    if (dn == 1) {
        if (q != nullptr) {
            r[0] = Kernels::DivRem1(q, a, an, d[0]);
        } else {
            r[0] = Kernels::Mod1(a, an, d[0]);
        }
        return;
    }
    LimbScratch scratch(Kernels::DivScratch(an, dn));
    if (q != nullptr) {
        Kernels::DivRem(q, r, a, an, d, dn, scratch.get());
    } else {
        Kernels::Mod(r, a, an, d, dn, scratch.get());
    }
}

void MultiplyLimbs(Limb* r, const Limb* a, Size an, const Limb* b, Size bn) {
    // The longer operand goes first, so the one-limb test below needs to look at bn alone.
    if (an < bn) {
        std::swap(a, b);
        std::swap(an, bn);
    }
    if (bn == 1) {
        r[an] = Kernels::Mul1(r, a, an, b[0]);
        return;
    }
    // The same limbs on both sides mean a square, which has its own kernel and scratch size.
    if (a == b && an == bn) {
        LimbScratch scratch(Kernels::SqrScratch(an));
        Kernels::Sqr(r, a, an, scratch.get());
        return;
    }
    LimbScratch scratch(Kernels::MulScratch(an, bn));
    Kernels::Mul(r, a, an, b, bn, scratch.get());
}

BN Add(const View& a, const View& b) { return signedSum(a, b, b.negative); }

// Adds b with its sign turned; a zero b keeps a clear flag, as views of zero have.
BN Subtract(const View& a, const View& b) { return signedSum(a, b, !b.negative && b.n != 0); }

BN Multiply(const View& a, const View& b) {
    if (a.n == 0 || b.n == 0) return MakeFrom(nullptr, 0, false);
    LimbScratch scratch(a.n + b.n);
    MultiplyLimbs(scratch.get(), a.limbs, a.n, b.limbs, b.n);
    return MakeFrom(scratch.get(), a.n + b.n, a.negative != b.negative);
}

BN Quotient(const View& a, const View& b) {
    // Fewer limbs mean |a| < |b|. With equal counts the division itself yields 0 when a is
    // smaller.
    if (a.n < b.n) return MakeFrom(nullptr, 0, false);
    const Size qn = a.n - b.n + 1;
    // One scratch holds the quotient followed by the remainder, which is dropped.
    LimbScratch scratch(qn + b.n);
    DivideLimbs(scratch.get(), scratch.get() + qn, a.limbs, a.n, b.limbs, b.n);
    return MakeFrom(scratch.get(), qn, a.negative != b.negative);
}

BN Remainder(const View& a, const View& b) {
    if (a.n < b.n) return Make(a);
    LimbScratch scratch(b.n);
    DivideLimbs(nullptr, scratch.get(), a.limbs, a.n, b.limbs, b.n);
    return MakeFrom(scratch.get(), b.n, a.negative);
}

BN Modulo(const View& a, const View& b) {
    LimbScratch scratch(b.n);
    Limb* const r = scratch.get();
    if (a.n < b.n) {
        // SubN below works on b.n limbs of both operands, so a shorter a is padded with zeros. For
        // -7 modulo 5, r is 2 and the result 5 - 2 = 3.
        std::fill_n(r, b.n, Limb{0});
        if (a.n != 0) std::memcpy(r, a.limbs, a.n * sizeof(Limb));
    } else {
        DivideLimbs(nullptr, r, a.limbs, a.n, b.limbs, b.n);
    }
    // A negative a with a non-zero remainder r gives |b| - r.
    if (a.negative && Kernels::Normalized(r, b.n) != 0) Kernels::SubN(r, b.limbs, r, b.n);
    return MakeFrom(r, b.n, false);
}

// The record's magnitude loaded into limbs[0 .. n-1] of a scratch with one
// limb to spare.
struct Operand {
    explicit Operand(BN A) : scratch(limbsOf(A) + 1) {
        if (A == nullptr) return;
        const BNrecord& a = Deref(A);
        Kernels::LoadLimbs(a.val, a.nwords, scratch.get());
        n = Kernels::Normalized(scratch.get(), Kernels::LimbsFor(a.nwords));
        negative = a.negative && n != 0;
    }
    LimbScratch scratch;
    Size n = 0;
    bool negative = false;
};

// A one-limb operand as a record on the stack, never listed, for the
// module's operations, which only read their operands: its words are a
// whole limb (see BNrecord) in normal form.
class SmallRecord {
public:
    // record_ takes the address and the high word of words_, so words_ must stay declared first. A
    // magnitude of 5 gives one word, 2^32 gives two.
    SmallRecord(Limb magnitude, bool negative)
        : words_{static_cast<std::uint32_t>(magnitude), static_cast<std::uint32_t>(magnitude >> 32)},
          record_{nullptr, nullptr, words_, 0, words_[1] != 0 ? 2U : 1U, 2, 0, RecordState::Unlisted,
                  negative && magnitude != 0} {}
    // A copy's val would still point at the words of the object it was copied from.
    SmallRecord(const SmallRecord&) = delete;
    SmallRecord& operator=(const SmallRecord&) = delete;
    BN get() { return &record_; }

private:
    std::uint32_t words_[2];
    BNrecord record_;
};

// The module's Sum straight from A's words into the result, which is all it
// allocates; its zero keeps no flag.
BN AddSmall(BN A, Limb b, bool bNegative) {
    if (A == nullptr) return MakeFrom(&b, 1, bNegative);
    SmallRecord small(b, bNegative);
    const BN sum = Sum(A, small.get());
    // Sum may leave the flag set on a zero result.
    if (IsZero(sum)) sum->negative = false;
    return sum;
}

BN MultiplySmall(BN A, Limb b, bool bNegative) {
    Operand a(A);
    Limb* const r = a.scratch.get();
    if (a.n == 0 || b == 0) return MakeFrom(nullptr, 0, false);
    // The product overwrites the operand in place, and its carry goes into the limb Operand keeps
    // spare.
    r[a.n] = Kernels::Mul1(r, r, a.n, b);
    return MakeFrom(r, a.n + 1, a.negative != bNegative);
}

BN DivideSmall(BN A, Limb b, bool bNegative, bool remainder) {
    Operand a(A);
    Limb* const r = a.scratch.get();
    // b must not be zero. The quotient replaces the operand in r while the remainder comes back as
    // one limb: -7 by 2 gives -3 and -1.
    const Limb rest = a.n == 0 ? 0 : Kernels::DivRem1(r, r, a.n, b);
    if (remainder) return MakeFrom(&rest, 1, a.negative);
    return MakeFrom(r, a.n, a.negative != bNegative);
}

}  // namespace wordcrypt::BigNum::Integer
