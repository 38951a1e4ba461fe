// SPDX-License-Identifier: Apache-2.0
// Tests of Primes: the small-prime table, trial division, the strong test to
// the base 2, random primes, perfect squares and the Jacobi symbol. Expected
// values come from hand arithmetic, OEIS-style reference computations (a
// word-sized Miller-Rabin and Euler's criterion in this file, the sieve and the
// prime search of tests/common/reference_primes.hpp) and GMP. Random cases
// start from a fixed seed that is printed; WORDCRYPT_TEST_SEED overrides it.

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/primes/primes.hpp"
#include "wordcrypt/primes/primes_internal.hpp"
#include "wordcrypt/support/randcard.hpp"
#include "tests/common/child_process.hpp"
#include "tests/common/gmp_oracle.hpp"
#include "tests/common/reference_primes.hpp"
#include "tests/common/seed.hpp"

namespace {

using namespace wordcrypt;
using BigNum::BN;
using wordcrypt::testing::DecimalText;
using wordcrypt::testing::FromDecimalText;
using wordcrypt::testing::FromMpz;
using wordcrypt::testing::GmpRandom;
using wordcrypt::testing::LiveNumbers;
using wordcrypt::testing::Mpz;
using wordcrypt::testing::PrimesUpTo;
using wordcrypt::testing::ReferenceProbablePrime;
using wordcrypt::testing::ReferenceRandomPrime;
using wordcrypt::testing::StrongBase2;

constexpr std::uint64_t DefaultSeed = 20240501;


// ---- References ----------------------------------------------------------------

// For a modulus below 2^32, so that every product fits in 64 bits.
std::uint64_t PowMod(std::uint64_t base, std::uint64_t exponent, std::uint64_t modulus) {
    // The remainder makes the result 0 for modulus 1, where 1 itself would be out of range.
    std::uint64_t result = 1 % modulus;
    std::uint64_t b = base % modulus;
    // Takes the exponent's bits from the lowest up, squaring b at each step. For 2^5 mod 7 (binary
    // 101), result becomes 2, b goes 4 then 2, and the top bit gives 2 x 2 = 4, which is 32 mod 7.
    for (; exponent != 0; exponent >>= 1) {
        if ((exponent & 1) != 0) result = result * b % modulus;
        b = b * b % modulus;
    }
    return result;
}

// Miller-Rabin to the base 2 on a number below 2^32, the textbook way (squaring).
bool StrongBase2(std::uint64_t n) {
    // Also turns away 2, although it is prime, as the library's test does; the method needs an odd
    // n.
    if (n < 3 || n % 2 == 0) return false;
    // Splits n - 1 into d x 2^s with d odd. For 2047, 2046 = 1023 x 2; as 2^11 = 2048 leaves 1 and
    // 1023 = 11 x 93, x is 1 and this composite passes.
    std::uint64_t d = n - 1;
    unsigned s = 0;
    for (; d % 2 == 0; d /= 2) ++s;
    std::uint64_t x = PowMod(2, d, n);
    if (x == 1 || x == n - 1) return true;
    // x already holds the case r = 0, so at most s - 1 squarings remain. For 13, d = 3 and s = 2:
    // x = 8 is neither 1 nor 12, but 64 mod 13 = 12 passes.
    for (unsigned r = 1; r < s; ++r) {
        x = x * x % n;
        if (x == n - 1) return true;
    }
    return false;
}

// Runs Primes::Init once, before the first test of the suite; the tests use the tables and
// functions of Primes without calling it themselves.
class PrimesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Primes::Init(); }
};

// Runs a predicate on a one-word number and checks that it leaves nothing live.
template <typename Predicate>
auto OnNumber(std::int64_t value, Predicate predicate) {
    // The number is made before the count is taken, so a difference afterwards can come only from
    // the predicate. Numbers are not freed by themselves: the caller discards each one.
    BN a = FromDecimalText(std::to_string(value));
    const std::uint32_t before = LiveNumbers();
    const auto result = predicate(a);
    EXPECT_EQ(LiveNumbers(), before) << "temporaries left by the call on " << value;
    BigNum::Discard(a);
    return result;
}

// ---- The table and the residue filters ------------------------------------------

TEST_F(PrimesTest, SmallPrimesHoldsTheFirst200PrimesThenZero) {
    // 1223 is the 200th prime and the limit is inclusive, so the reference list has exactly the
    // length of the table.
    const std::vector<std::uint32_t> primes = PrimesUpTo(1223);
    ASSERT_EQ(primes.size(), 200U);
    for (std::size_t i = 0; i < 200; ++i) EXPECT_EQ(Primes::SmallPrimes[i], primes[i]) << i;
    // The entry after the last prime is a zero that marks the end.
    EXPECT_EQ(Primes::SmallPrimes[200], 0U);
}

TEST_F(PrimesTest, ResidueFiltersPassExactlyTheSquares) {
    std::vector<Primes::ResidueFilter> filters{Primes::Filter128};
    // Checks the filter for 128 and the combined ones with the same loop.
    filters.insert(filters.end(), Primes::CombinedFilters.begin(), Primes::CombinedFilters.end());
    std::uint64_t product = 1;
    for (const Primes::ResidueFilter& f : filters) {
        std::vector<bool> square(f.m, false);
        // Squaring every x below m reaches every square residue, since x and x + m have the same
        // square modulo m. For m = 128, x = 13 gives 169 and marks 41.
        for (std::uint32_t x = 0; x < f.m; ++x) square[x * x % f.m] = true;
        for (std::uint32_t r = 0; r < f.m; ++r) {
            EXPECT_EQ(Primes::PassesFilter(f, r), square[r]) << "m = " << f.m << ", r = " << r;
        }
        // The combined product covers only the other moduli; 128 has a filter of its own.
        if (f.m != 128) product *= f.m;
    }
    // The product stays below 2^32 = 4294967296, so a remainder by it fits in one 32-bit word.
    EXPECT_EQ(product, 3989930175U);
    // Widened to 64 bits so that a wrong pair of factors cannot wrap round to the right product.
    EXPECT_EQ(std::uint64_t{Primes::CombinedFactorA} * Primes::CombinedFactorB, product);
}

// ---- Trial division, the strong test, the combination ------------------------

TEST_F(PrimesTest, DesignCasesOfTheThreeTests) {
    // In each row, probable holds exactly when simple and fermat both hold. Table primes such as 3
    // and 1223 divide themselves, so trial division rejects them and they do not count as probable
    // primes. 1 has no prime factor and passes trial division, but fails the strong test. 3400013
    // is composite and still passes everything, because both its factors lie above the table. A
    // negative number can pass trial division but not the strong test.
    struct Case {
        std::int64_t n;
        bool simple, fermat, probable;
    };
    // 2047 = 23 x 89 and 3400013 = 1597 x 2129 are strong pseudoprimes to the
    // base 2; 1229 is the first prime above the table.
    const Case cases[] = {
        {0, false, false, false},       {1, true, false, false},
        {2, false, false, false},       {3, false, true, false},
        {1223, false, true, false},     {1224, false, false, false},
        {1229, true, true, true},       {1231, true, true, true},
        {2047, false, true, false},     {3400013, true, true, true},
        {1229 * 1231, true, false, false}, {-1229, true, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OnNumber(c.n, Primes::SimplePrimeTest), c.simple) << c.n;
        EXPECT_EQ(OnNumber(c.n, Primes::FermatPseudoprime), c.fermat) << c.n;
        EXPECT_EQ(OnNumber(c.n, Primes::ProbablePrime), c.probable) << c.n;
    }
}

TEST_F(PrimesTest, StrongTestAgreesWithReferenceOnEveryNumberBelow6000) {
    for (std::int64_t n = 0; n < 6000; ++n) {
        // The range includes composites that pass, such as 2047, 3277 and 4033, so agreement here
        // is more than a check of primality.
        const bool expected = n >= 3 && StrongBase2(static_cast<std::uint64_t>(n));
        EXPECT_EQ(OnNumber(n, Primes::FermatPseudoprime), expected) << n;
    }
}

TEST_F(PrimesTest, StrongPseudoprimesBelowAMillionPassTheStrongTestButNotTrialDivision) {
    // Every strong pseudoprime to the base 2 below 10^6 (OEIS A001262: 2047,
    // 3277, 4033, ...), recomputed here: composite and passing the reference.
    const std::vector<std::uint32_t> primes = PrimesUpTo(1000000);
    // Indices run to 999999, which is enough because the limit 1000000 is not prime itself.
    std::vector<bool> isPrime(1000000, false);
    for (std::uint32_t p : primes) isPrime[p] = true;
    std::vector<std::uint32_t> pseudoprimes;
    // Even numbers are skipped, as the strong test rejects them all.
    for (std::uint32_t n = 3; n < 1000000; n += 2) {
        if (!isPrime[n] && StrongBase2(n)) pseudoprimes.push_back(n);
    }
    // A fixed count and the two first values guard the reference itself; an empty list would let
    // the loop below pass without testing anything.
    ASSERT_EQ(pseudoprimes.size(), 46U);
    EXPECT_EQ(pseudoprimes.front(), 2047U);
    EXPECT_EQ(pseudoprimes[1], 3277U);
    for (std::uint32_t n : pseudoprimes) {
        EXPECT_TRUE(OnNumber(n, Primes::FermatPseudoprime)) << n;
        // Below 1223^2 every composite has a factor in the table.
        EXPECT_FALSE(OnNumber(n, Primes::ProbablePrime)) << n;
    }
}

TEST_F(PrimesTest, CarmichaelNumbersFollowTheStrongTestNotFermatsLittleTheorem) {
    // Carmichael numbers (OEIS A002997) pass Fermat's test to every coprime
    // base; only those that are strong pseudoprimes to 2 (15841, 29341, ...)
    // pass here.
    const std::uint64_t carmichael[] = {561,   1105,  1729,  2465,  2821,  6601,  8911,
                                        10585, 15841, 29341, 41041, 46657, 52633, 62745,
                                        63973, 75361, 101101, 126217, 162401, 172081};
    // The list holds both kinds, so the expected answer is computed for each. For 561, 560 = 35 x
    // 2^4 and 2^35 leaves 263; squaring gives 166, 67 and 1 but never 560, so it fails.
    for (std::uint64_t n : carmichael) {
        EXPECT_EQ(OnNumber(static_cast<std::int64_t>(n), Primes::FermatPseudoprime), StrongBase2(n))
            << n;
    }
    // Chernick's (6k+1)(12k+1)(18k+1) with three primes above 1223 gives
    // Carmichael numbers that trial division cannot reject.
    int checked = 0;
    // Starting at 205 makes the smallest factor 6 x 205 + 1 = 1231, just beyond the table. The
    // loop ends after three numbers whose three factors are all prime.
    for (unsigned long k = 205; checked < 3; ++k) {
        Mpz f1, f2, f3, n;
        mpz_set_ui(f1.get(), 6 * k + 1);
        mpz_set_ui(f2.get(), 12 * k + 1);
        mpz_set_ui(f3.get(), 18 * k + 1);
        // GMP returns 0 for a composite; one composite factor is enough to drop this k.
        if (mpz_probab_prime_p(f1.get(), 30) == 0 || mpz_probab_prime_p(f2.get(), 30) == 0 ||
            mpz_probab_prime_p(f3.get(), 30) == 0) {
            continue;
        }
        mpz_mul(n.get(), f1.get(), f2.get());
        mpz_mul(n.get(), n.get(), f3.get());
        BN a = FromMpz(n.get());
        EXPECT_TRUE(Primes::SimplePrimeTest(a)) << n.str();
        // As trial division lets these through, the strong test alone decides. The products exceed
        // 2^32 (about 1.1 x 10^10 for k = 205), so the reference is the overload for GMP numbers,
        // not the word-sized one above.
        EXPECT_EQ(Primes::ProbablePrime(a), StrongBase2(n.get())) << n.str();
        BigNum::Discard(a);
        ++checked;
    }
}

// Trial division works on the candidate's words, a run of table primes at a
// time; these numbers put every table prime, alone and next to its
// neighbours, into multi-word numbers whose words sit at 0 and 2^32 - 1.
TEST_F(PrimesTest, TrialDivisionFindsEveryTableFactorInMultiWordNumbers) {
    // Being prime and far above the table, it adds no small factor, so a rejection can come only
    // from the table primes multiplied in.
    Mpz cofactor;  // a prime of seven words
    mpz_ui_pow_ui(cofactor.get(), 2, 200);
    mpz_nextprime(cofactor.get(), cofactor.get());
    std::vector<std::string> numbers;
    auto add = [&numbers](const Mpz& value) { numbers.push_back(value.str()); };
    const std::vector<std::uint32_t> primes = PrimesUpTo(1223);
    // Index 0, the prime 2, is left out. This gives 199 numbers with one odd table prime and 198
    // with two adjacent ones.
    for (std::size_t i = 1; i < primes.size(); ++i) {
        Mpz n;
        mpz_mul_ui(n.get(), cofactor.get(), primes[i]);
        add(n);
        // The last prime has no successor. n already holds the cofactor times primes[i], so one
        // more multiplication makes the pair.
        if (i + 1 < primes.size()) {
            mpz_mul_ui(n.get(), n.get(), primes[i + 1]);
            add(n);
        }
    }
    for (unsigned words = 1; words <= 8; ++words) {
        Mpz power;
        mpz_ui_pow_ui(power.get(), 2, 32 * words);
        // Subtracting 1 sets every word to 2^32 - 1, while adding a small offset leaves zero words
        // above the lowest. Each length from one to eight words is covered, plus one more for the
        // numbers above the power.
        for (const long offset : {-1L, 1L, 3L, -3L, 1229L}) {
            Mpz n;
            // GMP's _ui functions take unsigned operands, so a negative offset is negated and
            // subtracted.
            if (offset < 0) {
                mpz_sub_ui(n.get(), power.get(), static_cast<unsigned long>(-offset));
            } else {
                mpz_add_ui(n.get(), power.get(), static_cast<unsigned long>(offset));
            }
            add(n);
        }
    }
    Mpz last;  // 1223 x 1217 x the cofactor: the last run of the table
    mpz_mul_ui(last.get(), cofactor.get(), 1223 * 1217);
    add(last);
    // The bare cofactor must pass, which shows that the products are not rejected for their size.
    add(cofactor);

    int rejected = 0;
    for (const std::string& text : numbers) {
        const Mpz n(text);
        BN a = FromMpz(n.get());
        const std::uint32_t before = LiveNumbers();
        const bool expected = wordcrypt::testing::NoSmallFactor(n.get());
        EXPECT_EQ(Primes::SimplePrimeTest(a), expected) << text;
        EXPECT_EQ(LiveNumbers(), before);
        // Counts by the reference's verdict, which the library has just been compared with.
        rejected += expected ? 0 : 1;
        BigNum::Discard(a);
    }
    // The 199 single and 198 paired products alone give 397 rejections, above the limit of 396, so
    // a reference that found no factors would be noticed.
    EXPECT_GE(rejected, 2 * 198) << "every table prime times the cofactor is rejected";
}

// B = c 2^k + 1: the run of zero bits at the bottom of B - 1 ends inside the
// low word, at a word boundary or in a higher word.
TEST_F(PrimesTest, StrongTestFindsTheOddPartOfBMinus1AcrossWords) {
    // Both outcomes are counted, so the test cannot pass on numbers that all give the same answer.
    int passed = 0;
    int failed = 0;
    // The values sit just below, on and above multiples of 32, where the lowest set bit of B - 1
    // moves from one word to the next.
    for (const unsigned long k : {1UL, 2UL, 5UL, 31UL, 32UL, 33UL, 63UL, 64UL, 65UL, 96UL, 127UL, 128UL, 200UL}) {
        // c stays odd so that exactly k zero bits lie at the bottom of B - 1. With c = 3 and k =
        // 2, B = 13 and B - 1 = 12 = 3 x 2^2. The 30 values of c and 13 of k make 390 numbers.
        for (unsigned long c = 1; c < 60; c += 2) {
            Mpz n;
            mpz_set_ui(n.get(), c);
            mpz_mul_2exp(n.get(), n.get(), k);
            mpz_add_ui(n.get(), n.get(), 1);
            BN a = FromMpz(n.get());
            const bool expected = StrongBase2(n.get());
            EXPECT_EQ(Primes::FermatPseudoprime(a), expected) << c << " x 2^" << k << " + 1";
            (expected ? passed : failed) += 1;
            BigNum::Discard(a);
        }
    }
    EXPECT_GT(passed, 30);
    EXPECT_GT(failed, 30);
}

TEST_F(PrimesTest, LargeKnownPrimesAndTheirNeighboursAreClassified) {
    // 2^e - 1 is prime for each of these exponents. The numbers take 2, 3, 4 and 17 words with
    // every bit below 2^e set.
    const unsigned mersenneExponents[] = {61, 89, 127, 521};
    for (unsigned e : mersenneExponents) {
        Mpz prime, composite;
        mpz_ui_pow_ui(prime.get(), 2, e);
        mpz_sub_ui(prime.get(), prime.get(), 1);
        mpz_add_ui(composite.get(), prime.get(), 2);  // 2^e + 1, divisible by 3
        BN p = FromMpz(prime.get());
        BN c = FromMpz(composite.get());
        // Both operands are already live here, so the later comparison covers the temporaries of
        // the two calls together.
        const std::uint32_t before = LiveNumbers();
        EXPECT_TRUE(Primes::ProbablePrime(p)) << "2^" << e << " - 1";
        EXPECT_FALSE(Primes::ProbablePrime(c)) << "2^" << e << " + 1";
        EXPECT_EQ(LiveNumbers(), before);
        BigNum::Discard(p);
        BigNum::Discard(c);
    }
}

TEST_F(PrimesTest, ProbablePrimeAgreesWithReferenceOnRandomOddNumbers) {
    std::mt19937_64 rng(wordcrypt::testing::TestSeed(DefaultSeed));
    for (int i = 0; i < 300; ++i) {
        Mpz n;
        // Sizes from 20 to 169 bits, though the loop below adds 32 bits at a time: 20 gives one
        // word, 33 gives two and 169 gives six.
        const unsigned bits = 20 + static_cast<unsigned>(rng() % 150);
        mpz_set_ui(n.get(), 0);
        for (unsigned b = 0; b < bits; b += 32) {
            mpz_mul_2exp(n.get(), n.get(), 32);
            mpz_add_ui(n.get(), n.get(), static_cast<unsigned long>(rng() & 0xFFFFFFFFU));
        }
        // Makes the number odd, since an even one would be settled by the factor 2 alone.
        mpz_setbit(n.get(), 0);
        BN a = FromMpz(n.get());
        EXPECT_EQ(Primes::ProbablePrime(a), ReferenceProbablePrime(n.get())) << n.str();
        BigNum::Discard(a);
    }
}

// ---- Random primes ---------------------------------------------------------------

TEST_F(PrimesTest, RandomPrimeReturnsTheFirstCandidatePassingTheTest) {
    struct Case {
        std::uint32_t seed, words;
    };
    const Case cases[] = {{1, 1}, {12345, 1}, {777, 2}, {2024, 3}, {99, 4}};
    for (const Case& c : cases) {
        // The generator's state is a global, so it is set before each search. The reference starts
        // from the same seed in its own variable and leaves there the state it ends in.
        RandCard::seed = c.seed;
        std::uint32_t state = c.seed;
        Mpz expected;
        ReferenceRandomPrime(state, c.words, expected.get());
        const std::uint32_t before = LiveNumbers();
        BN p = Primes::RandomPrime(c.words);
        // The prime returned is the only number left live, and the caller must discard it.
        EXPECT_EQ(LiveNumbers(), before + 1);
        EXPECT_EQ(DecimalText(p), expected.str()) << "seed " << c.seed << ", " << c.words << " words";
        // Equal end states show that both searches drew equally often; a matching prime alone
        // would not reveal extra draws.
        EXPECT_EQ(RandCard::seed, state);
        // GMP judges the prime separately, since the reference search could share a mistake with
        // the library.
        Mpz got(DecimalText(p));
        EXPECT_GT(mpz_probab_prime_p(got.get(), 30), 0);
        // The prime has at most 32 x words - 1 bits, so the top bit of its highest word is clear:
        // one word gives at most 31 bits.
        EXPECT_LT(mpz_sizeinbase(got.get(), 2), 32U * c.words);
        BigNum::Discard(p);
    }
}

TEST_F(PrimesTest, RandomPrimeReplaysTheReferenceSearchFromRandomSeeds) {
    // The exclusive or gives this test a different random sequence from the one that uses the seed
    // unchanged.
    std::mt19937_64 rng(wordcrypt::testing::TestSeed(DefaultSeed) ^ 0x5eed);
    for (const std::uint32_t words : {1U, 2U, 3U, 5U, 8U, 16U, 32U}) {
        for (int i = 0; i < 3; ++i) {
            // Gives seeds from 1 to 2^31 - 2, which leaves out 0 and 2^31 - 1, two of the stuck
            // seeds tested separately below.
            const std::uint32_t seed = static_cast<std::uint32_t>(1 + rng() % 2147483646U);
            RandCard::seed = seed;
            std::uint32_t state = seed;
            Mpz expected;
            ReferenceRandomPrime(state, words, expected.get());
            BN p = Primes::RandomPrime(words);
            EXPECT_EQ(DecimalText(p), expected.str()) << "seed " << seed << ", " << words << " words";
            EXPECT_EQ(RandCard::seed, state) << "seed " << seed << ", " << words << " words";
            BigNum::Discard(p);
        }
    }
}

TEST_F(PrimesTest, RandomPrimeRecoversFromAStuckGenerator) {
    // These seeds all step to 2^31 - 1 and stay there; the search restarts
    // the generator from 1 instead of drawing one composite for ever.
    const std::uint32_t stuck[] = {0, 2147483647U, 4294967294U};
    for (std::uint32_t seed : stuck) {
        RandCard::seed = seed;
        // The reference starts at 1, where the library restarts, so all three seeds must lead to
        // the same prime.
        std::uint32_t state = 1;
        Mpz expected;
        ReferenceRandomPrime(state, 2, expected.get());
        BN p = Primes::RandomPrime(2);
        EXPECT_EQ(DecimalText(p), expected.str()) << "seed " << seed;
        BigNum::Discard(p);
    }
}

TEST_F(PrimesTest, RandomPrimeOfZeroWordsStopsWithOverflowReport) {
    // The call ends the process, so it runs in a child and its result is dropped. The output must
    // be the report alone, with status 9.
    const auto run =
        wordcrypt::testing::RunInChild([] { static_cast<void>(Primes::RandomPrime(0)); });
    EXPECT_EQ(run.out, wordcrypt::testing::RtsLine(5, "whole overflow"));
    EXPECT_EQ(run.status, 9);
}

// ---- Perfect squares ------------------------------------------------------------

TEST_F(PrimesTest, PerfectSquareDesignCases) {
    // Its square lies just above 2^80 and needs 81 bits, so the root has two words and the square
    // three.
    const std::uint64_t root = (std::uint64_t{1} << 40) + 12345;  // two words
    Mpz big;
    mpz_set_str(big.get(), "340282366920938463463374607431768211507", 10);  // 2^128 + 51
    Mpz bigSquare;
    mpz_mul(bigSquare.get(), big.get(), big.get());
    Mpz bigSquarePlus1;
    // The direct neighbours of a large square differ from it only in the lowest bits, so a root
    // that is off by one or an inexact final comparison would show.
    mpz_add_ui(bigSquarePlus1.get(), bigSquare.get(), 1);
    Mpz bigSquareMinus1;
    mpz_sub_ui(bigSquareMinus1.get(), bigSquare.get(), 1);
    Mpz twoWordSquare;
    mpz_ui_pow_ui(twoWordSquare.get(), root, 2);
    struct Case {
        std::string n;
        bool square;
    };
    // 3989930175 is the product of the combined moduli and leaves 0 for each, so those filters let
    // it through. It leaves 63 modulo 128, which no square does, as odd squares leave 1 modulo 8.
    // Zero counts as a square; negative numbers never do.
    const Case cases[] = {
        {"0", true},
        {"1", true},
        {"4", true},
        {"9", true},
        {"2", false},
        {"31689", false},
        {"31684", true},
        {"-4", false},
        {"-1", false},
        {"3989930175", false},
        {twoWordSquare.str(), true},
        {bigSquare.str(), true},
        {bigSquarePlus1.str(), false},
        {bigSquareMinus1.str(), false},
    };
    for (const Case& c : cases) {
        BN a = FromDecimalText(c.n);
        const std::uint32_t before = LiveNumbers();
        EXPECT_EQ(Primes::IsPerfectSquare(a), c.square) << c.n;
        EXPECT_EQ(LiveNumbers(), before) << c.n;
        BigNum::Discard(a);
    }
}

// Roots next to powers of 2^32, where Newton's iteration starts one bit
// above the root or right on it; a square's neighbours are not squares.
TEST_F(PrimesTest, PerfectSquareAtWordBoundaries) {
    for (unsigned words = 1; words <= 5; ++words) {
        for (const long offset : {-1L, 0L, 1L}) {
            Mpz root;
            // With one word and offset -1, the root is 4294967295 and its square 2^64 - 2^33 + 1
            // fills two words; offset 1 moves the square into a third.
            mpz_ui_pow_ui(root.get(), 2, 32 * words);
            if (offset < 0) mpz_sub_ui(root.get(), root.get(), 1);
            if (offset > 0) mpz_add_ui(root.get(), root.get(), 1);
            Mpz square;
            mpz_mul(square.get(), root.get(), root.get());
            Mpz values[4];
            mpz_set(values[0].get(), square.get());
            mpz_sub_ui(values[1].get(), square.get(), 1);
            mpz_add_ui(values[2].get(), square.get(), 1);
            // The root is tested as a number too. At offset 0 it is 2^(32 x words), the square of
            // 2^(16 x words), so the expected answer comes from GMP and is not fixed by position.
            mpz_set(values[3].get(), root.get());
            for (const Mpz& v : values) {
                BN a = FromMpz(v.get());
                EXPECT_EQ(Primes::IsPerfectSquare(a), mpz_perfect_square_p(v.get()) != 0) << v.str();
                BigNum::Discard(a);
            }
        }
    }
}

TEST_F(PrimesTest, Number31689PassesEveryResidueFilter) {
    // So the square-root step is what rejects it (178^2 = 31684).
    EXPECT_TRUE(Primes::PassesFilter(Primes::Filter128, 31689 % 128));
    // Each filter sees only the remainder, which may equal that of a true square. Modulo 128, for
    // example, 31689 leaves 73, and so does 29^2 = 841.
    for (const Primes::ResidueFilter& f : Primes::CombinedFilters) {
        EXPECT_TRUE(Primes::PassesFilter(f, 31689 % f.m)) << f.m;
    }
}

TEST_F(PrimesTest, PerfectSquareAgreesWithIntegerSquareRootBelow40000) {
    for (std::int64_t n = 0; n < 40000; ++n) {
        // r is counted up to the integer square root, so n is a square exactly when r x r gives n
        // back. For 15, r stops at 3 and 9 differs.
        std::int64_t r = 0;
        while ((r + 1) * (r + 1) <= n) ++r;
        EXPECT_EQ(OnNumber(n, Primes::IsPerfectSquare), r * r == n) << n;
    }
}

TEST_F(PrimesTest, PerfectSquareAgreesWithGmpOnRandomValuesAndSquares) {
    GmpRandom random(DefaultSeed, 31689);
    for (int i = 0; i < 300; ++i) {
        Mpz x;
        // The bit limit goes from 1 to 200, so the squares reach 400 bits.
        mpz_urandomb(x.get(), random.get(), 1 + static_cast<mp_bitcnt_t>(i % 200));
        Mpz candidates[3];
        mpz_set(candidates[0].get(), x.get());
        mpz_mul(candidates[1].get(), x.get(), x.get());
        // The sum can itself be a square when x is small: x = 0 and i = 0 give 1. The expected
        // value is therefore taken from GMP, not assumed to be false.
        mpz_add_ui(candidates[2].get(), candidates[1].get(), 1 + static_cast<unsigned long>(i));
        for (const Mpz& c : candidates) {
            BN a = FromMpz(c.get());
            EXPECT_EQ(Primes::IsPerfectSquare(a), mpz_perfect_square_p(c.get()) != 0) << c.str();
            BigNum::Discard(a);
        }
    }
}

// ---- Jacobi symbol ---------------------------------------------------------------

std::int32_t JacobiOf(std::int64_t k, std::int64_t n) {
    BN a = FromDecimalText(std::to_string(k));
    BN b = FromDecimalText(std::to_string(n));
    // Taken once both operands exist, so the check after the call sees only what Jacobi leaves
    // behind.
    const std::uint32_t before = LiveNumbers();
    const std::int32_t j = Primes::Jacobi(a, b);
    EXPECT_EQ(LiveNumbers(), before) << "(" << k << "/" << n << ")";
    BigNum::Discard(a);
    BigNum::Discard(b);
    return j;
}

TEST_F(PrimesTest, JacobiDesignCases) {
    struct Case {
        std::int64_t k, n;
        std::int32_t j;
    };
    // Any k over 1 gives 1, even 0, while a common factor gives 0, as in 3/9. For 8/21, 8 = 2^3
    // and 21 leaves 5 modulo 8, so (2/21) = -1 and its cube is -1. For 19/45, the factor 3 counts
    // twice and cancels, leaving (19/5) = (4/5) = 1.
    const Case cases[] = {{0, 1, 1},  {0, 3, 0},  {2, 3, -1}, {2, 7, 1},   {-1, 3, -1},
                          {-1, 5, 1}, {3, 9, 0},  {8, 21, -1}, {19, 45, 1}, {5, 1, 1}};
    for (const Case& c : cases) EXPECT_EQ(JacobiOf(c.k, c.n), c.j) << c.k << "/" << c.n;
    // The symbol is defined for odd positive n. For an even, negative or zero n the library
    // returns 0, whatever k is, even for k = 1.
    for (std::int64_t k : {-5, 0, 1, 3, 7, 100}) {
        EXPECT_EQ(JacobiOf(k, 8), 0) << k;
        EXPECT_EQ(JacobiOf(k, -7), 0) << k;
        EXPECT_EQ(JacobiOf(k, 0), 0) << k;
    }
}

TEST_F(PrimesTest, JacobiAgreesWithEulersCriterionOverAGrid) {
    // (k/n) is the product over the prime factors p of n of (k/p), and
    // (k/p) = k^((p-1)/2) mod p read as -1, 0 or +1.
    const std::vector<std::uint32_t> primes = PrimesUpTo(200);
    // Only odd n are used, so p = 2 never divides n and (p - 1) / 2 is the right exponent wherever
    // it is needed. Primes up to 200 are enough to factor every n below 200.
    for (std::int64_t n = 1; n < 200; n += 2) {
        for (std::int64_t k = -40; k <= 120; ++k) {
            std::int32_t expected = 1;
            std::int64_t rest = n;
            for (std::uint32_t p : primes) {
                // A repeated prime factor contributes once for each time it divides n. For n = 1
                // nothing divides, and expected stays 1.
                for (; rest % p == 0; rest /= p) {
                    // In C++ the remainder of a negative k is not positive, so p is added before
                    // the second reduction: -40 modulo 7 gives -5, then 2.
                    const std::uint64_t residue = static_cast<std::uint64_t>(((k % p) + p) % p);
                    const std::uint64_t euler = PowMod(residue, (p - 1) / 2, p);
                    // Euler's power is 0, 1 or p - 1, and the last stands for -1. For k = 2, p = 7
                    // gives 2^3 mod 7 = 1, while p = 5 gives 2^2 = 4, read as -1.
                    expected *= euler == 0 ? 0 : (euler == 1 ? 1 : -1);
                }
            }
            EXPECT_EQ(JacobiOf(k, n), expected) << "(" << k << "/" << n << ")";
        }
    }
}

TEST_F(PrimesTest, JacobiAgreesWithGmpOnLargeNumbers) {
    GmpRandom random(DefaultSeed, 4507);
    for (int i = 0; i < 100; ++i) {
        Mpz k, n;
        mpz_urandomb(k.get(), random.get(), 250);
        // Every third k is negative, which brings in the sign rule for (-1/n).
        if (i % 3 == 0) mpz_neg(k.get(), k.get());
        // The limit for n grows from 10 to 208 bits while that for k stays at 250, so k is usually
        // the larger operand and has to be reduced first.
        mpz_urandomb(n.get(), random.get(), 10 + static_cast<mp_bitcnt_t>(i * 2));
        // Setting the lowest bit makes n odd and also keeps it from being zero, so the symbol is
        // defined for every pair.
        mpz_setbit(n.get(), 0);
        BN a = FromMpz(k.get());
        BN b = FromMpz(n.get());
        EXPECT_EQ(Primes::Jacobi(a, b), mpz_jacobi(k.get(), n.get())) << k.str() << " / " << n.str();
        BigNum::Discard(a);
        BigNum::Discard(b);
    }
}

}  // namespace
