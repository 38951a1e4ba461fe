/*
 * Numbers here are 32-bit words, lowest first, with the sign held apart as a flag. The routines
 * ending in U work on magnitudes alone, most of them changing their first operand in place, while
 * the signed ones read the flags to choose between adding and subtracting magnitudes. Comparison
 * goes by word count first, so routines that can leave a zero top word prune it before they
 * return. Sum and Diff build a new record and leave their operands as they were.
 */
#include <algorithm>
#include <cstdint>

#include "bignum/bignum.hpp"
#include "bignum/bignum_internal.hpp"

namespace wordcrypt::BigNum {
namespace {

constexpr std::uint32_t AllOnes = 0xFFFFFFFF;
constexpr std::uint32_t TopBit = 0x80000000;

// Word j of the magnitude, 0 beyond its words.
std::uint32_t wordAt(const BNrecord& A, std::uint32_t j) { return j < A.nwords ? A.val[j] : 0; }

}  // namespace

// ---- Magnitudes ----------------------------------------------------------------

std::int32_t CmpU(BN A, BN B) {
    const BNrecord& a = Deref(A);
    const BNrecord& b = Deref(B);
    // The longer number wins without a look at its words, which is right only when neither has
    // zero words on top.
    if (b.nwords < a.nwords) return 1;
    if (a.nwords < b.nwords) return -1;
    for (std::uint32_t j = a.nwords; j-- > 0;) {
        if (a.val[j] != b.val[j]) return a.val[j] > b.val[j] ? 1 : -1;
    }
    return 0;
}

void AddU(BN A, BN B) {
    BNrecord& a = Deref(A);
    const BNrecord& b = Deref(B);
    // The sum of two n-word magnitudes fits n + 1 words, so the last carry always has a place to
    // go.
    const std::uint32_t size = std::max(a.nwords, b.nwords) + 1;
    Extend(A, size);
    // When A and B are the same record, word j of B is read before it is
    // overwritten as word j of A.
    std::uint32_t carry = 0;
    for (std::uint32_t j = 0; j < size; ++j) {
        const std::uint32_t addend = wordAt(b, j);
        const std::uint32_t partial = a.val[j] + addend;
        const std::uint32_t total = partial + carry;
        // At most one of the two additions wraps. For FFFFFFFF + 1 the first gives partial 0 < 1,
        // so the carry is 1 and the next word receives it.
        carry = (partial < addend || total < partial) ? 1 : 0;
        a.val[j] = total;
    }
    Prune(A);
}

void AddShortU(BN A, std::uint32_t B) {
    BNrecord& a = Deref(A);
    // The extra word must start at zero: it is what stops the carry loop, which has no bound of
    // its own.
    Extend(A, a.nwords + 1);
    a.val[0] += B;
    bool carry = a.val[0] < B;
    for (std::uint32_t j = 1; carry; ++j) {
        ++a.val[j];
        carry = a.val[j] == 0;
    }
    Prune(A);
}

// A's magnitude must be at least B's, since words of B beyond A's length are not read and a borrow
// out of the top word is dropped.
void SubU(BN A, BN B) {
    BNrecord& a = Deref(A);
    const BNrecord& b = Deref(B);
    std::uint32_t borrow = 0;
    for (std::uint32_t j = 0; j < a.nwords; ++j) {
        const std::uint32_t word = a.val[j];
        const std::uint32_t subtrahend = wordAt(b, j);
        a.val[j] = word - subtrahend - borrow;
        borrow = (subtrahend > word || (subtrahend == word && borrow != 0)) ? 1 : 0;
    }
    Prune(A);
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
    // Reached when every word was FFFFFFFF and is now 0, so the value becomes a single 1 one word
    // higher.
    const std::uint32_t top = a.nwords;
    ChangeSize(A, top + 1);
    a.val[top] = 1;
}

// A must not be zero, or every word would wrap to FFFFFFFF; Incr and Decr test for zero before
// they come here.
void DecrU(BN A) {
    BNrecord& a = Deref(A);
    for (std::uint32_t j = 0; j < a.nwords; ++j) {
        if (a.val[j] != 0) {
            --a.val[j];
            break;
        }
        a.val[j] = AllOnes;
    }
    // The borrow can empty the top word: words {0, 1} become {FFFFFFFF, 0}, then one word. A lone
    // zero word stays.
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

// The flag is ignored, and a value with zero words on top does not match.
bool Eq(BN A, std::uint32_t N) {
    const BNrecord& a = Deref(A);
    return a.nwords == 1 && a.val[0] == N;
}

std::uint32_t LowWord(BN A) { return Deref(A).val[0]; }

std::int32_t Cmp(BN A, BN B) {
    const bool aNegative = Deref(A).negative;
    const bool bNegative = Deref(B).negative;
    // Of two negative numbers the one with the smaller magnitude is the greater, hence the swap.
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
    // With two words and top = 5, n starts at 64 and the mask takes 29 steps down to 4, giving 35
    // bits.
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
    // Flagging zero as negative first sends it to IncrU, so 0 becomes -1.
    if (IsZero(A)) a.negative = true;
    if (a.negative) {
        IncrU(A);
    } else {
        DecrU(A);
    }
}

void Double(BN A) {
    BNrecord& a = Deref(A);
    // Read before the loop shifts the top word; the record grows only when a bit really leaves it.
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
    // From the top down, because each word's low bit becomes the top bit of the word below. The
    // last bit is dropped, so -3 becomes -1.
    for (std::uint32_t j = a.nwords; j-- > 0;) {
        const std::uint32_t word = a.val[j];
        a.val[j] = (word >> 1) | carry;
        carry = (word & 1U) != 0 ? TopBit : 0;
    }
    if (a.val[a.nwords - 1] == 0) Prune(A);
}

// ---- Addition and subtraction ----------------------------------------------------

BN Sum(BN A, BN B) {
    const bool aNegative = Deref(A).negative;
    const bool bNegative = Deref(B).negative;
    const std::int32_t AgtB = CmpU(A, B);
    // The result starts as a copy of the operand of larger magnitude (A on a
    // tie) and keeps that operand's flag.
    BN result = CopyBN(AgtB < 0 ? B : A);
    const BN other = AgtB < 0 ? A : B;
    // Subtracting from the larger magnitude meets SubU's condition: 3 + (-5) starts as -5, becomes
    // magnitude 2 and ends as -2.
    if (aNegative != bNegative) {
        SubU(result, other);
    } else {
        AddU(result, other);
    }
    result->negative = AgtB < 0 ? bNegative : aNegative;
    return result;
}

BN Diff(BN A, BN B) {
    BN negatedB = CopyBN(B);
    Negate(negatedB);
    BN result = Sum(A, negatedB);
    // Sum returns a copy of its own, so the negated operand can go even when it was the larger
    // one.
    Discard(negatedB);
    return result;
}

}  // namespace wordcrypt::BigNum
