// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/bignum/kernels_cpu.hpp"
#include "wordcrypt/bignum/kernels_portable.hpp"

namespace wordcrypt::BigNum {
namespace {

constexpr std::uint32_t AllOnes = 0xFFFFFFFF;
constexpr std::uint32_t TopBit = 0x80000000;

using Kernels::Limb;
using Kernels::Size;

// |A| := the value of x[0 .. n-1]; A is resized once, to its normal form,
// when its word count changes.
void storeMagnitude(BN A, const Limb* x, Size n) {
    BNrecord& a = Deref(A);
    const std::uint32_t nwords = Kernels::WordsFor(x, n);
    if (nwords != a.nwords) ChangeSize(A, nwords);
    Kernels::StoreLimbs(x, nwords, a.val);
}

// New A + B with B's flag taken as bNegative, for operands of one or two
// limbs (SmallWords): the words are read as limbs directly and the result is
// written once. The rules are those of signedSum below, word counts first
// (CmpU) and the difference modulo 2^(32 nwords) of the larger operand.
BN smallSum(const BNrecord& a, const BNrecord& b, bool bNegative) {
    const bool aNegative = a.negative;
    const Small x = SmallOf(a);
    const Small y = SmallOf(b);
    const bool aBelow = a.nwords != b.nwords ? a.nwords < b.nwords : (x.hi != y.hi ? x.hi < y.hi : x.lo < y.lo);
    const Small& larger = aBelow ? y : x;
    const Small& other = aBelow ? x : y;
    const std::uint32_t largerWords = aBelow ? b.nwords : a.nwords;
    Limb r[3];
    if (aNegative != bNegative) {
        r[0] = larger.lo - other.lo;
        r[1] = larger.hi - other.hi - (larger.lo < other.lo ? 1 : 0);
        r[2] = 0;
        // Modulo 2^(32 nwords) of the larger operand, as SubU gives it.
        if (largerWords <= 2) r[1] = 0;
        if (largerWords % 2 != 0) r[(largerWords - 1) / 2] &= 0xFFFFFFFF;
    } else {
        r[0] = larger.lo + other.lo;
        const Limb carry = r[0] < other.lo ? 1 : 0;
        r[1] = larger.hi + other.hi + carry;
        r[2] = (r[1] < other.hi || (carry != 0 && r[1] == other.hi)) ? 1 : 0;
    }
    return NewFromSmall(r, 3, aBelow ? bNegative : aNegative, true);
}

// a + b + carry (or a - b - borrow) and the new carry, 0 or 1: the
// processor's add-with-carry on x86-64.
template <bool Subtract>
Limb step(Limb a, Limb b, Limb& carry) {
#if defined(__x86_64__)
    unsigned long long t;
    if constexpr (Subtract) {
        carry = _subborrow_u64(static_cast<unsigned char>(carry), a, b, &t);
    } else {
        carry = _addcarry_u64(static_cast<unsigned char>(carry), a, b, &t);
    }
    return t;
#else
    if constexpr (Subtract) {
        const Limb t = a - b;
        const Limb u = t - carry;
        carry = (a < b ? 1 : 0) | (t < carry ? 1 : 0);
        return u;
    } else {
        const Limb t = a + b;
        const Limb u = t + carry;
        carry = (t < a ? 1 : 0) | (u < carry ? 1 : 0);
        return u;
    }
#endif
}

#if defined(__x86_64__)
// The limbs 0 .. n-1 (n >= 1) of r := x + y, or x - y, in word arrays that
// hold whole limbs; returns the carry or borrow. The kernels' AddN and SubN
// are one adc (sbb) chain in assembly on x86-64, which reads and writes the
// words as bytes of memory, whatever their C++ type.
template <bool Subtract>
Limb carryLoop(std::uint32_t* r, const std::uint32_t* x, const std::uint32_t* y, std::uint32_t n) {
    Limb* const rl = reinterpret_cast<Limb*>(r);
    const Limb* const xl = reinterpret_cast<const Limb*>(x);
    const Limb* const yl = reinterpret_cast<const Limb*>(y);
    return Subtract ? Kernels::SubN(rl, xl, yl, n) : Kernels::AddN(rl, xl, yl, n);
}

// Whether the loop above runs: on x86-64 unless the portable kernels are
// forced (WORDCRYPT_BIGNUM_KERNELS=portable), so that tests run both.
// (A pointer comparison: the name's text would cost a walk per call.)
bool carryLoopRuns() { return Kernels::Cpu().mulBasecase != &Kernels::Portable::MulBasecase; }
#endif

// r := |larger| + |other| or |larger| - |other| (modulo 2^(32 nwords) of the
// larger), straight from the records' words (r may be either's words, since
// limb i is read before it is written): limb by limb, then a copy of
// the larger's words once no carry or borrow is left. Returns the limbs
// written (one more than the larger's when a sum carries out of a whole top
// limb).
template <bool Subtract>
std::uint32_t addOrSubtract(std::uint32_t* r, const BNrecord& larger, const BNrecord& other) {
    const std::uint32_t ln = (larger.nwords + 1) / 2;
    const std::uint32_t on = (other.nwords + 1) / 2;
    const std::uint32_t* const x = larger.val;
    const std::uint32_t* const y = other.val;
    Limb carry = 0;
    std::uint32_t i = 0;
#if defined(__x86_64__)
    if (on != 0 && carryLoopRuns()) {
        carry = carryLoop<Subtract>(r, x, y, on);
        i = on;
    }
#endif
    for (; i < on; ++i) PutLimb(r, i, step<Subtract>(LimbAt(x, i), LimbAt(y, i), carry));
    for (; i < ln && carry != 0; ++i) PutLimb(r, i, step<Subtract>(LimbAt(x, i), 0, carry));
    if (i < ln && r != x) std::copy_n(x + 2 * i, 2 * (ln - i), r + 2 * i);
    if constexpr (Subtract) {
        // The difference modulo 2^(32 nwords), as SubU gives it.
        if (larger.nwords % 2 != 0) r[larger.nwords] = 0;
        return ln;
    }
    if (carry == 0) return ln;
    // An odd count leaves the top limb's high half for the carry.
    if (larger.nwords % 2 != 0) {
        r[larger.nwords] = 1;
        return ln;
    }
    PutLimb(r, ln, 1);
    return ln + 1;
}

// The word count of a result written by addOrSubtract: the significant
// words of its limbs, at least one (the word above an odd count is the top
// limb's zero high half). Two records of no words (being built) give a zero.
std::uint32_t resultWords(std::uint32_t* r, std::uint32_t limbs) {
    std::uint32_t nwords = 2 * limbs;
    while (nwords > 1 && r[nwords - 1] == 0) --nwords;
    if (nwords == 0) {
        r[0] = 0;
        r[1] = 0;
        nwords = 1;
    }
    return nwords;
}

// New A + B with B's flag taken as bNegative. The result is the magnitude of
// the larger operand (A on a tie) plus or minus the other's, with the larger
// operand's flag; it is written once, into a record with room for a carry
// (with `spare`, for a carry out of one more whole limb than it needs, so
// that SumInto can add to it in place).
BN signedSum(BN A, BN B, bool bNegative, bool spare = false) {
    const BNrecord& a = Deref(A);
    const BNrecord& b = Deref(B);
    if (!spare && IsSmall(a) && IsSmall(b)) return smallSum(a, b, bNegative);
    const bool aNegative = a.negative;
    const std::int32_t AgtB = CmpU(A, B);
    const BNrecord& larger = AgtB < 0 ? b : a;
    const BNrecord& other = AgtB < 0 ? a : b;
    // CmpU decides by the word counts first, so `other` has no more words.
    // Heap exhaustion is reported as for CopyBN, with which the result starts.
    const bool subtract = aNegative != bNegative;
    const std::uint32_t words = spare ? 2 * ((larger.nwords + 1) / 2) + 2 : larger.nwords + (subtract ? 0 : 1);
    const BN result = NewRecordUnfilled(AgtB < 0 ? bNegative : aNegative, words, true);
    const std::uint32_t limbs = subtract ? addOrSubtract<true>(result->val, larger, other)
                                         : addOrSubtract<false>(result->val, larger, other);
    result->nwords = resultWords(result->val, limbs);
    AddToList(result);
    return result;
}

}  // namespace

// ---- Magnitudes ----------------------------------------------------------------

std::int32_t CmpU(BN A, BN B) {
    const BNrecord& a = Deref(A);
    const BNrecord& b = Deref(B);
    if (b.nwords < a.nwords) return 1;
    if (a.nwords < b.nwords) return -1;
    // The top word of an odd count, then whole limbs from the top: equal
    // blocks of four limbs are passed over with one test (their words'
    // differences or-ed together, which needs no byte order), and the limbs
    // of the first block that differs are compared one at a time.
    std::uint32_t limbs = a.nwords / 2;
    if (a.nwords % 2 != 0) {
        const std::uint32_t x = a.val[2 * limbs];
        const std::uint32_t y = b.val[2 * limbs];
        if (x != y) return x > y ? 1 : -1;
    }
    const auto rawLimb = [](const std::uint32_t* w, std::uint32_t i) {
        std::uint64_t v;
        std::memcpy(&v, w + 2 * i, sizeof v);
        return v;
    };
    while (limbs >= 4) {
        const std::uint32_t i = limbs - 4;
        const std::uint64_t differ = (rawLimb(a.val, i + 3) ^ rawLimb(b.val, i + 3)) |
                                     (rawLimb(a.val, i + 2) ^ rawLimb(b.val, i + 2)) |
                                     (rawLimb(a.val, i + 1) ^ rawLimb(b.val, i + 1)) |
                                     (rawLimb(a.val, i) ^ rawLimb(b.val, i));
        if (differ != 0) break;
        limbs = i;
    }
    while (limbs-- > 0) {
        const Limb x = LimbAt(a.val, limbs);
        const Limb y = LimbAt(b.val, limbs);
        if (x != y) return x > y ? 1 : -1;
    }
    return 0;
}

void AddU(BN A, BN B) {
    BNrecord& a = Deref(A);
    const BNrecord& b = Deref(B);
    const Size an = Kernels::LimbsFor(a.nwords);
    const Size bn = Kernels::LimbsFor(b.nwords);
    const Size n = std::max(an, bn);
    // When A and B are the same record, both are loaded before A changes.
    LimbScratch scratch(2 * n + 1);
    Limb* const x = scratch.get();
    Limb* const y = x + n + 1;
    Kernels::LoadLimbs(a.val, a.nwords, x);
    Kernels::LoadLimbs(b.val, b.nwords, y);
    std::fill(x + an, x + n, Limb{0});
    x[n] = Kernels::Add(x, x, n, y, bn);
    storeMagnitude(A, x, n + 1);
}

void AddShortU(BN A, std::uint32_t B) {
    BNrecord& a = Deref(A);
    std::uint32_t carry = B;
    for (std::uint32_t j = 0; j < a.nwords && carry != 0; ++j) {
        const std::uint64_t total = std::uint64_t{a.val[j]} + carry;
        a.val[j] = static_cast<std::uint32_t>(total);
        carry = static_cast<std::uint32_t>(total >> 32);
    }
    if (carry != 0 || a.nwords == 0) {
        const std::uint32_t top = a.nwords;
        ChangeSize(A, top + 1);
        a.val[top] = carry;
    } else if (a.val[a.nwords - 1] == 0) {
        Prune(A);
    }
}

void SubU(BN A, BN B) {
    BNrecord& a = Deref(A);
    const BNrecord& b = Deref(B);
    if (a.nwords == 0) return;
    // B's words beyond A's count are never read; a final borrow is dropped.
    const std::uint32_t bWords = std::min(a.nwords, b.nwords);
    const Size an = Kernels::LimbsFor(a.nwords);
    const Size bn = Kernels::LimbsFor(bWords);
    LimbScratch scratch(an + bn);
    Limb* const x = scratch.get();
    Limb* const y = x + an;
    Kernels::LoadLimbs(a.val, a.nwords, x);
    Kernels::LoadLimbs(b.val, bWords, y);
    Kernels::Sub(x, x, an, y, bn);
    // The difference modulo 2^(32 nwords): an odd count has half a top limb.
    if (a.nwords % 2 != 0) x[an - 1] &= 0xFFFFFFFF;
    storeMagnitude(A, x, an);
}

void IncrU(BN A) {
    BNrecord& a = Deref(A);
    for (std::uint32_t j = 0; j < a.nwords; ++j) {
        if (a.val[j] != AllOnes) {
            ++a.val[j];
            return;
        }
        a.val[j] = 0;
    }
    const std::uint32_t top = a.nwords;
    ChangeSize(A, top + 1);
    a.val[top] = 1;
}

void DecrU(BN A) {
    BNrecord& a = Deref(A);
    for (std::uint32_t j = 0; j < a.nwords; ++j) {
        if (a.val[j] != 0) {
            --a.val[j];
            break;
        }
        a.val[j] = AllOnes;
    }
    if (a.nwords > 1 && a.val[a.nwords - 1] == 0) Prune(A);
}

// ---- Tests and comparisons -------------------------------------------------------

bool IsZero(BN val) {
    if (val == nullptr) return true;
    return std::all_of(val->val, val->val + val->nwords, [](std::uint32_t w) { return w == 0; });
}

std::int32_t Sign(BN val) {
    if (IsZero(val)) return 0;
    return val->negative ? -1 : 1;
}

bool IsOdd(BN A) { return (Deref(A).val[0] & 1U) != 0; }

bool Eq(BN A, std::uint32_t N) {
    const BNrecord& a = Deref(A);
    return a.nwords == 1 && a.val[0] == N;
}

std::uint32_t LowWord(BN A) { return Deref(A).val[0]; }

std::int32_t Cmp(BN A, BN B) {
    const bool aNegative = Deref(A).negative;
    const bool bNegative = Deref(B).negative;
    if (aNegative && bNegative) return CmpU(B, A);
    if (aNegative) return -1;
    if (bNegative) return 1;
    return CmpU(A, B);
}

std::uint32_t Nbits(BN A) {
    BNrecord& a = Deref(A);
    if (a.nwords == 0) return 0;
    if (a.val[a.nwords - 1] == 0) {
        Prune(A);
        if (a.val[a.nwords - 1] == 0) return 0;
    }
    const std::uint32_t top = a.val[a.nwords - 1];
    std::uint32_t n = 32 * a.nwords;
    for (std::uint32_t mask = TopBit; top < mask; mask >>= 1) --n;
    return n;
}

// ---- In-place changes ----------------------------------------------------------

void Negate(BN A) {
    BNrecord& a = Deref(A);
    a.negative = !a.negative;
}

void Incr(BN A) {
    BNrecord& a = Deref(A);
    if (a.negative && !IsZero(A)) {
        DecrU(A);
        if (IsZero(A)) a.negative = false;
    } else {
        a.negative = false;
        IncrU(A);
    }
}

void Decr(BN A) {
    BNrecord& a = Deref(A);
    if (IsZero(A)) a.negative = true;
    if (a.negative) {
        IncrU(A);
    } else {
        DecrU(A);
    }
}

void Double(BN A) {
    BNrecord& a = Deref(A);
    const bool carryOut = (a.val[a.nwords - 1] & TopBit) != 0;
    std::uint32_t carry = 0;
    for (std::uint32_t j = 0; j < a.nwords; ++j) {
        const std::uint32_t word = a.val[j];
        a.val[j] = (word << 1) | carry;
        carry = word >> 31;
    }
    if (carryOut) {
        const std::uint32_t top = a.nwords;
        Extend(A, top + 1);
        a.val[top] = 1;
    }
}

void Halve(BN A) {
    BNrecord& a = Deref(A);
    std::uint32_t carry = 0;
    for (std::uint32_t j = a.nwords; j-- > 0;) {
        const std::uint32_t word = a.val[j];
        a.val[j] = (word >> 1) | carry;
        carry = (word & 1U) != 0 ? TopBit : 0;
    }
    if (a.val[a.nwords - 1] == 0) Prune(A);
}

// ---- Addition and subtraction ----------------------------------------------------

BN Sum(BN A, BN B) { return signedSum(A, B, Deref(B).negative); }

BN Diff(BN A, BN B) { return signedSum(A, B, !Deref(B).negative); }

BN SumWithRoom(BN A, BN B, bool bNegative) { return signedSum(A, B, bNegative, true); }

bool SumInto(BN C, BN B, bool bNegative) {
    BNrecord& c = Deref(C);
    const BNrecord& b = Deref(B);
    const bool cNegative = c.negative;
    const std::int32_t CgtB = CmpU(C, B);
    const BNrecord& larger = CgtB < 0 ? b : c;
    const BNrecord& other = CgtB < 0 ? c : b;
    const bool subtract = cNegative != bNegative;
    // The limbs written: the larger's, and one more when a sum may carry out
    // of a whole top limb (an odd count keeps the carry in its top limb).
    const std::uint32_t ln = (larger.nwords + 1) / 2;
    bool mayCarry = false;
    if (!subtract && larger.nwords % 2 == 0 && ln != 0) {
        const Limb top = LimbAt(larger.val, ln - 1);
        const Limb otherTop = (other.nwords + 1) / 2 == ln ? LimbAt(other.val, ln - 1) : 0;
        // A carry from below adds at most one more.
        mayCarry = top + otherTop < top || top + otherTop == ~Limb{0};
    }
    if (2 * (ln + (mayCarry ? 1 : 0)) > c.room) return false;
    const std::uint32_t written = subtract ? addOrSubtract<true>(c.val, larger, other)
                                           : addOrSubtract<false>(c.val, larger, other);
    c.negative = CgtB < 0 ? bNegative : cNegative;
    SetWordCount(C, resultWords(c.val, written));
    return true;
}

}  // namespace wordcrypt::BigNum
