#include "bignum/bignum.hpp"
#include "primes/primes.hpp"
#include "primes/primes_internal.hpp"
#include "support/lowlevel.hpp"
#include "support/randcard.hpp"

namespace wordcrypt::Primes {

using namespace BigNum;

namespace {

bool initialised = false;

// The generator's fixed point: seeds that are multiples of 2^31 - 1 step to
// 2^31 - 1, which steps to itself.
constexpr std::uint32_t GeneratorModulus = 2147483647;

void unstickGenerator() {
    if (RandCard::seed % GeneratorModulus == 0) RandCard::seed = 1;
}

// True when a divides b exactly.
bool divides(BN a, BN b) {
    BN q = nullptr;
    BN r = nullptr;
    Divide(b, a, q, r);
    const bool zero = IsZero(r);
    Discard(q);
    Discard(r);
    return zero;
}

// New quotient of a by b; the remainder is dropped.
BN quotient(BN a, BN b) {
    BN q = nullptr;
    BN r = nullptr;
    Divide(a, b, q, r);
    Discard(r);
    return q;
}

// True when d x pwr equals target.
bool productEquals(BN d, BN pwr, BN target) {
    BN product = Prod(d, pwr);
    const bool equal = Cmp(product, target) == 0;
    Discard(product);
    return equal;
}

// True when base^exponent mod modulus equals expected.
bool powerEquals(BN base, BN exponent, BN modulus, BN expected) {
    BN power = ModularPower(base, exponent, modulus);
    const bool equal = Cmp(power, expected) == 0;
    Discard(power);
    return equal;
}

// The strong test proper, for B > 1, with B - 1 in bm1 and 1 in one.
bool strongTestBase2(BN B, BN bm1, BN one) {
    // Find B - 1 = 2^s d with d odd, searching s downward from above the
    // bit length of B, where 2^s certainly exceeds B - 1.
    std::uint32_t s = Nbits(B) + 1;
    BN pwr = CopyBN(one);
    for (std::uint32_t i = 0; i < s; ++i) Double(pwr);
    BN d = quotient(bm1, pwr);
    while (!productEquals(d, pwr, bm1)) {
        --s;
        Halve(pwr);
        Discard(d);
        d = quotient(bm1, pwr);
    }
    Discard(pwr);

    BN base = MakeBignum(2);
    bool probable = powerEquals(base, d, B, one);
    BN twoToR = CopyBN(one);
    for (std::uint32_t r = 0; r < s && !probable; ++r) {
        BN exponent = Prod(d, twoToR);
        probable = powerEquals(base, exponent, B, bm1);
        Discard(exponent);
        Double(twoToR);
    }
    Discard(twoToR);
    Discard(base);
    Discard(d);
    return probable;
}

}  // namespace

void Init() {
    if (initialised) return;
    initialised = true;
    LowLevel::Init();
    BigNum::Init();
}

bool SimplePrimeTest(BN B) {
    if (!IsOdd(B)) return false;
    for (std::size_t k = 1; SmallPrimes[k] != 0; ++k) {
        BN p = MakeBignum(static_cast<std::int32_t>(SmallPrimes[k]));
        const bool factor = divides(p, B);
        Discard(p);
        if (factor) return false;
    }
    return true;
}

bool FermatPseudoprime(BN B) {
    BN one = MakeBignum(1);
    bool probable = false;
    if (Cmp(B, one) > 0) {
        BN bm1 = CopyBN(B);
        Decr(bm1);
        probable = strongTestBase2(B, bm1, one);
        Discard(bm1);
    }
    Discard(one);
    return probable;
}

bool ProbablePrime(BN A) { return SimplePrimeTest(A) && FermatPseudoprime(A); }

BN RandomPrime(std::uint32_t N) {
    unstickGenerator();
    for (;;) {
        BN candidate = Rand(N);
        if (ProbablePrime(candidate)) return candidate;
        Discard(candidate);
    }
}

}  // namespace wordcrypt::Primes
