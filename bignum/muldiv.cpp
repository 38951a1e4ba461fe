#include <cstdint>

#include "bignum/bignum.hpp"
#include "bignum/bignum_internal.hpp"
#include "support/arith64.hpp"
#include "support/lowlevel.hpp"

namespace wordcrypt::BigNum {
namespace {

// The highest set bit of a non-zero word, found from a starting mask chosen
// by the word's byte length.
std::uint32_t topBitMask(std::uint32_t word) {
    std::uint32_t mask = word < 0x100 ? 0x80 : word < 0x10000 ? 0x8000 : word < 0x1000000 ? 0x800000 : 0x80000000;
    while (LowLevel::IAND(mask, word) == 0) mask >>= 1;
    return mask;
}

// Index of the highest non-zero word; the number must not be zero.
std::uint32_t topWordIndex(const BNrecord& A) {
    std::uint32_t j = A.nwords - 1;
    while (A.val[j] == 0) --j;
    return j;
}

}  // namespace

void Addpart(BN result, Arith64::CARD64 product, std::uint32_t k) {
    const DataPtr words = Deref(result).val;
    std::uint32_t carry = 0;
    for (const std::uint32_t half : {product.low, product.high}) {
        const std::uint32_t partial = words[k] + half;
        const std::uint32_t total = partial + carry;
        carry = (partial < half || total < partial) ? 1 : 0;
        words[k] = total;
        ++k;
    }
    for (; carry != 0; ++k) {
        ++words[k];
        carry = words[k] == 0 ? 1 : 0;
    }
}

BN Prod(BN A, BN B) {
    const BNrecord& a = Deref(A);
    const BNrecord& b = Deref(B);
    BN result = NewRecord(a.negative != b.negative, 0);
    AddToList(result);
    // ChangeSize zeroes the words it adds.
    ChangeSize(result, a.nwords + b.nwords);
    for (std::uint32_t i = 0; i < a.nwords; ++i) {
        for (std::uint32_t j = 0; j < b.nwords; ++j) {
            Addpart(result, Arith64::Mul32(a.val[i], b.val[j]), i + j);
        }
    }
    Prune(result);
    return result;
}

// Shift-and-subtract long division, one quotient bit per pass from the top
// bit of A downward. Invariants: R = A - Q x B, BK = B x K, K a power of two,
// and R < 2 x BK, so SubU always subtracts the smaller magnitude.
void DivideU(BN A, BN B, BN& Q, BN& R) {
    const BNrecord& a = Deref(A);
    BN quotient = Zero();
    BN remainder = CopyBN(A);
    remainder->negative = false;
    Prune(remainder);
    const std::uint32_t top = topWordIndex(a);
    BN K = NewRecord(false, top + 1);
    K->val[top] = topBitMask(a.val[top]);
    AddToList(K);
    BN BK = Prod(B, K);
    while (CmpU(remainder, B) >= 0) {
        if (CmpU(remainder, BK) >= 0) {
            AddU(quotient, K);
            SubU(remainder, BK);
        }
        Halve(K);
        Halve(BK);
    }
    Prune(quotient);
    Prune(remainder);
    Discard(K);
    Discard(BK);
    Q = quotient;
    R = remainder;
}

void Divide(BN A, BN B, BN& Q, BN& R) {
    BNrecord& a = Deref(A);
    BNrecord& b = Deref(B);
    BN quotient = nullptr;
    BN remainder = nullptr;
    if (IsZero(B)) {
        quotient = Zero();
        remainder = CopyBN(A);
    } else if (IsZero(A)) {
        quotient = Zero();
        remainder = Zero();
    } else {
        const bool Aneg = a.negative;
        const bool Bneg = b.negative;
        a.negative = false;
        b.negative = false;
        DivideU(A, B, quotient, remainder);
        a.negative = Aneg;
        b.negative = Bneg;
        if (Aneg != Bneg && !IsZero(quotient)) quotient->negative = true;
        if (Aneg && !IsZero(remainder)) remainder->negative = true;
    }
    // Stored last, so that Q or R may be the caller's variable for A or B.
    Q = quotient;
    R = remainder;
}

}  // namespace wordcrypt::BigNum
