// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <bit>
#include <cstdint>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/bignum/divide_keep.hpp"
#include "wordcrypt/bignum/kernels.hpp"

namespace wordcrypt::BigNum {
namespace {

using Kernels::Limb;
using Kernels::Size;

__extension__ typedef unsigned __int128 Wide;

Wide wideOf(const Small& x) { return (Wide{x.hi} << 64) | x.lo; }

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

// New A x B for operands of one or two significant limbs (SmallWords), by
// four 64 x 64-bit products.
BN smallProd(const BNrecord& a, const BNrecord& b, bool negative) {
    const Small x = SmallOf(a);
    const Small y = SmallOf(b);
    const Wide ll = Wide{x.lo} * y.lo;
    const Wide lh = Wide{x.lo} * y.hi;
    const Wide hl = Wide{x.hi} * y.lo;
    const Wide hh = Wide{x.hi} * y.hi;
    Limb r[4];
    r[0] = static_cast<Limb>(ll);
    // The middle column: three 64-bit parts and their carries.
    const Wide middle = (ll >> 64) + static_cast<Limb>(lh) + static_cast<Limb>(hl);
    r[1] = static_cast<Limb>(middle);
    const Wide upper = (middle >> 64) + (lh >> 64) + (hl >> 64) + static_cast<Limb>(hh);
    r[2] = static_cast<Limb>(upper);
    r[3] = static_cast<Limb>((upper >> 64) + (hh >> 64));
    return NewFromSmall(r, 4, negative);
}

// Operands of up to MediumWords words each take mediumProd: a schoolbook
// product straight from the records' words into limbs on the stack, one
// 64 x 64-bit product per pair of limbs, with no scratch, copies or kernel
// call.
constexpr std::uint32_t MediumWords = 8;

bool isMedium(const BNrecord& A) { return A.nwords - 1 < MediumWords; }

BN mediumProd(const BNrecord& a, const BNrecord& b, bool negative) {
    constexpr std::uint32_t MaxLimbs = MediumWords / 2;
    const std::uint32_t an = (a.nwords + 1) / 2;
    const std::uint32_t bn = (b.nwords + 1) / 2;
    Limb y[MaxLimbs];
    for (std::uint32_t j = 0; j < bn; ++j) y[j] = LimbAt(b.val, j);
    Limb r[2 * MaxLimbs] = {};
    for (std::uint32_t i = 0; i < an; ++i) {
        const Limb x = LimbAt(a.val, i);
        Limb carry = 0;
        for (std::uint32_t j = 0; j < bn; ++j) {
            const Wide t = Wide{x} * y[j] + r[i + j] + carry;
            r[i + j] = static_cast<Limb>(t);
            carry = static_cast<Limb>(t >> 64);
        }
        r[i + bn] = carry;
    }
    return NewFromSmall(r, an + bn, negative);
}

// Which results of a division are made.
struct Wanted {
    bool quotient;
    bool remainder;
};

// Divide for a dividend of one or two significant limbs and a divisor of no
// more limbs (and not zero): one 128-bit division.
void smallDivide(const BNrecord& a, const BNrecord& b, Wanted wanted, BN& quotient, BN& remainder) {
    const Wide x = wideOf(SmallOf(a));
    const Wide d = wideOf(SmallOf(b));
    Wide q;
    Wide r;
    if ((x >> 64) == 0) {
        // A 64-bit division (d is below 2^64 too, or the quotient is 0).
        const auto x0 = static_cast<Limb>(x);
        const auto d0 = static_cast<Limb>(d);
        q = (d >> 64) != 0 ? 0 : x0 / d0;
        r = (d >> 64) != 0 ? x : x0 % d0;
    } else {
        q = x / d;
        r = x - q * d;
    }
    const Limb qs[2] = {static_cast<Limb>(q), static_cast<Limb>(q >> 64)};
    const Limb rs[2] = {static_cast<Limb>(r), static_cast<Limb>(r >> 64)};
    if (wanted.quotient) quotient = NewFromSmall(qs, 2, a.negative != b.negative && q != 0);
    if (wanted.remainder) remainder = NewFromSmall(rs, 2, a.negative && r != 0, true);
}

// Products whose shorter operand has this many limbs or more read the
// operands' words in place and write the product into its record where the
// words already are limbs (hugeProd); below, the copies cost little.
constexpr Size HugeLimbs = Kernels::MulToom3Threshold;

// Whether the words at w may be read and written as limbs: on a little-
// endian processor (the limb convention's plain copy) and aligned for them.
bool wordsAreLimbs(const std::uint32_t* w) {
    return std::endian::native == std::endian::little && reinterpret_cast<std::uintptr_t>(w) % alignof(Limb) == 0;
}

// The limbs of x: its own words where they are limbs (the word above an odd
// count is zero, see BNrecord), else a copy made in `copy`.
const Limb* limbsOf(const Magnitude& x, Limb* copy) {
    if (wordsAreLimbs(x.record.val)) return reinterpret_cast<const Limb*>(x.record.val);
    x.load(copy);
    return copy;
}

// Limbs of scratch that limbsOf needs for x.
Size copyRoom(const Magnitude& x) { return wordsAreLimbs(x.record.val) ? 0 : x.limbs; }

// New u x v (u x u for a square, v the same), u of un >= vn >= HugeLimbs
// limbs and 2 (un + vn) <= MaxWords: the kernel writes the product straight
// into the new record's words when they are limbs (else into limbs of its
// own, then stored). The scratch comes first, so that exhaustion while the
// record is made releases it; exhaustion after it leaves no record behind.
BN hugeProd(const Magnitude& u, const Magnitude& v, bool square, bool negative) {
    const Size un = u.limbs;
    const Size vn = v.limbs;
    const Size kernel = square ? Kernels::SqrScratch(un) : Kernels::MulScratch(un, vn);
    LimbScratch scratch(kernel + copyRoom(u) + (square ? 0 : copyRoom(v)));
    Limb* const work = scratch.get();
    const Limb* const a = limbsOf(u, work + kernel);
    const Limb* const b = square ? a : limbsOf(v, work + kernel + copyRoom(u));
    BN result = NewRecordUnfilled(negative, static_cast<std::uint32_t>(2 * (un + vn)));
    const std::size_t ownBytes = (un + vn) * sizeof(Limb);
    Limb* own = nullptr;
    if (!wordsAreLimbs(result->val)) {
        own = static_cast<Limb*>(Heap::Allocate(ownBytes));
        if (own == nullptr) {
            AddToList(result);
            Discard(result);
            OutOfMemory();
        }
    }
    Limb* const r = own != nullptr ? own : reinterpret_cast<Limb*>(result->val);
    if (square) {
        Kernels::Sqr(r, a, un, work);
    } else {
        Kernels::Mul(r, a, un, b, vn, work);
    }
    // Normal form: the significant words; the word above an odd count is the
    // top limb's zero high half.
    result->nwords = Kernels::WordsFor(r, un + vn);
    if (own != nullptr) {
        Kernels::StoreLimbs(r, result->nwords, result->val);
        Heap::Release(own, ownBytes);
    }
    AddToList(result);
    return result;
}

}  // namespace

BN Prod(BN A, BN B) {
    const BNrecord& a = Deref(A);
    const BNrecord& b = Deref(B);
    const bool negative = a.negative != b.negative;
    if (IsSmall(a) && IsSmall(b)) return smallProd(a, b, negative);
    if (isMedium(a) && isMedium(b)) return mediumProd(a, b, negative);
    const Magnitude x(a);
    if (A == B) {
        const Size n = x.limbs;
        if (n >= HugeLimbs && 4 * n <= MaxWords) return hugeProd(x, x, true, negative);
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
    if (vn >= HugeLimbs && 2 * (un + vn) <= MaxWords) return hugeProd(longer, shorter, false, negative);
    LimbScratch scratch(2 * (un + vn) + Kernels::MulScratch(un, vn));
    Limb* const u = scratch.get();
    Limb* const v = u + un;
    Limb* const r = v + vn;
    longer.load(u);
    shorter.load(v);
    Kernels::Mul(r, u, un, v, vn, r + un + vn);
    return NewFromLimbs(r, un + vn, negative);
}

namespace {

// Divide's results, only those wanted made (the other left nullptr), in
// Divide's order: the quotient first.
void divide(BN A, BN B, Wanted wanted, BN& quotient, BN& remainder) {
    const BNrecord& a = Deref(A);
    const BNrecord& b = Deref(B);
    const Magnitude x(a);
    const Magnitude d(b);
    // The remainder of a non-zero dividend starts as a copy of it, after the
    // quotient: heap exhaustion while it is made is reported as CopyBN
    // reports it.
    if (d.limbs == 0) {
        if (wanted.quotient) quotient = Zero();
        if (wanted.remainder) remainder = CopyBN(A);
    } else if (x.limbs <= 2 && x.limbs >= d.limbs) {
        smallDivide(a, b, wanted, quotient, remainder);
    } else if (x.limbs < d.limbs) {
        // Also a zero dividend: two fresh zeros.
        if (wanted.quotient) quotient = Zero();
        if (wanted.remainder) {
            LimbScratch scratch(x.limbs);
            x.load(scratch.get());
            remainder = NewFromLimbs(scratch.get(), x.limbs, a.negative && x.limbs != 0, x.limbs != 0);
        }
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
        if (wanted.quotient) quotient = NewFromLimbs(q, qn, negativeQuotient && !zeroQuotient);
        if (wanted.remainder) remainder = NewFromLimbs(r, dn, a.negative && !zeroRemainder, true);
    }
}

}  // namespace

void Divide(BN A, BN B, BN& Q, BN& R) {
    BN quotient = nullptr;
    BN remainder = nullptr;
    divide(A, B, {true, true}, quotient, remainder);
    // Stored last, so that Q or R may be the caller's variable for A or B.
    // One variable for both receives the remainder alone.
    if (&Q == &R) Discard(quotient);
    Q = quotient;
    R = remainder;
}

BN DivideKeepQuotient(BN A, BN B) {
    BN quotient = nullptr;
    BN remainder = nullptr;
    divide(A, B, {true, false}, quotient, remainder);
    return quotient;
}

BN DivideKeepRemainder(BN A, BN B) {
    BN quotient = nullptr;
    BN remainder = nullptr;
    divide(A, B, {false, true}, quotient, remainder);
    return remainder;
}

}  // namespace wordcrypt::BigNum
