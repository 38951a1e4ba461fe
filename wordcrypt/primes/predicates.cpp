// SPDX-License-Identifier: Apache-2.0
#include <cstdint>
#include <utility>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/bignum/divide_keep.hpp"
#include "wordcrypt/primes/primes.hpp"
#include "wordcrypt/primes/primes_internal.hpp"
#include "wordcrypt/support/lowlevel.hpp"

namespace wordcrypt::Primes {

using namespace BigNum;

namespace {

// The magnitude of A modulo CombinedFactorA x CombinedFactorB, folded from
// its words with 64-bit arithmetic (the modulus lies below 2^32).
std::uint32_t combinedResidue(BN A) {
    constexpr std::uint64_t modulus = std::uint64_t{CombinedFactorA} * CombinedFactorB;
    const BNrecord& a = Deref(A);
    std::uint64_t r = 0;
    for (std::uint32_t i = a.nwords; i-- > 0;) r = ((r << 32) | a.val[i]) % modulus;
    return static_cast<std::uint32_t>(r);
}

// New 2^k.
BN powerOfTwo(std::uint32_t k) {
    BN x = NewRecord(false, k / 32 + 1);
    x->val[k / 32] = std::uint32_t{1} << (k % 32);
    AddToList(x);
    return x;
}

// One Newton step for the square root of A: (x + A div x) div 2, as a new
// number. For x = 0 the division by zero gives 0 (BigNum's rule).
BN newtonStep(BN A, BN x) {
    BN q = DivideKeepQuotient(A, x);
    BN next = Sum(x, q);
    Discard(q);
    Halve(next);
    return next;
}

// True when a and b have the same value (a zero equals a zero whatever its
// flag, unlike for Cmp).
bool sameValue(BN a, BN b) {
    BN difference = Diff(a, b);
    const bool same = IsZero(difference);
    Discard(difference);
    return same;
}

// True when the integer square root of A squares to A. Newton's iteration
// from 2^ceil(bits / 2), which is at least the root, descends to the root in
// a few steps; the first step that does not descend shows it has been
// reached.
bool squareRootSquares(BN A) {
    BN x = powerOfTwo((Nbits(A) + 1) / 2);
    for (;;) {
        BN next = newtonStep(A, x);
        if (Cmp(next, x) >= 0) {
            Discard(next);
            break;
        }
        Discard(x);
        x = next;
    }
    BN product = Prod(x, x);
    const bool square = sameValue(product, A);
    Discard(product);
    Discard(x);
    return square;
}

std::uint32_t lowBits(BN A, std::uint32_t mask) { return LowLevel::IAND(LowWord(A), mask); }

}  // namespace

bool IsPerfectSquare(BN A) {
    if (Sign(A) < 0) return false;
    if (!PassesFilter(Filter128, lowBits(A, 127))) return false;
    const std::uint32_t largeMod = combinedResidue(A);
    for (const ResidueFilter& f : CombinedFilters) {
        if (!PassesFilter(f, largeMod % f.m)) return false;
    }
    return squareRootSquares(A);
}

std::int32_t Jacobi(BN k, BN n) {
    if (Sign(n) <= 0 || !IsOdd(n)) return 0;
    BN a = CopyBN(k);
    BN b = CopyBN(n);
    std::int32_t j = 1;
    if (Sign(a) < 0) {
        Negate(a);
        if (lowBits(b, 3) == 3) j = -1;
    }
    while (!IsZero(a)) {
        while (!IsOdd(a)) {
            Halve(a);
            const std::uint32_t b8 = lowBits(b, 7);
            if (b8 == 3 || b8 == 5) j = -j;
        }
        std::swap(a, b);
        if (lowBits(a, 3) == 3 && lowBits(b, 3) == 3) j = -j;
        BN r = DivideKeepRemainder(a, b);
        Discard(a);
        a = r;
    }
    const std::int32_t symbol = Eq(b, 1) ? j : 0;
    Discard(a);
    Discard(b);
    return symbol;
}

}  // namespace wordcrypt::Primes
