#include <utility>

#include "bignum/bignum.hpp"
#include "primes/primes.hpp"
#include "primes/primes_internal.hpp"
#include "support/lowlevel.hpp"

namespace wordcrypt::Primes {

using namespace BigNum;

namespace {

// A mod CombinedFactorA x CombinedFactorB, for a non-negative A.
std::uint32_t combinedResidue(BN A) {
    BN factorA = MakeBignum(CombinedFactorA);
    BN factorB = MakeBignum(CombinedFactorB);
    BN modulus = Prod(factorA, factorB);
    BN q = nullptr;
    BN r = nullptr;
    Divide(A, modulus, q, r);
    const std::uint32_t residue = LowWord(r);
    Discard(q);
    Discard(r);
    Discard(modulus);
    Discard(factorB);
    Discard(factorA);
    return residue;
}

// One Newton step for the square root of A: (x + A div x) div 2, as a new
// number. For x = 0 the division by zero gives 0 (BigNum's rule).
BN newtonStep(BN A, BN x) {
    BN q = nullptr;
    BN r = nullptr;
    Divide(A, x, q, r);
    Discard(r);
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

// True when the integer square root of A, found by Newton's iteration from
// (A + 1) div 2, squares to A.
bool squareRootSquares(BN A) {
    BN x = CopyBN(A);
    Incr(x);
    Halve(x);
    BN xold = nullptr;
    for (;;) {
        xold = x;
        x = newtonStep(A, xold);
        if (Cmp(x, xold) >= 0) break;
        Discard(xold);
    }
    bool square = false;
    if (Cmp(x, xold) == 0) {
        BN product = Prod(x, x);
        square = sameValue(product, A);
        Discard(product);
    }
    Discard(xold);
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
        BN q = nullptr;
        BN r = nullptr;
        Divide(a, b, q, r);
        Discard(q);
        Discard(a);
        a = r;
    }
    const std::int32_t symbol = Eq(b, 1) ? j : 0;
    Discard(a);
    Discard(b);
    return symbol;
}

}  // namespace wordcrypt::Primes
