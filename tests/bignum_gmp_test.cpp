// SPDX-License-Identifier: Apache-2.0
// Randomized differential test of BigNum against GMP: comparisons, sums,
// differences, products, divisions, modular powers and the hex and decimal
// texts. The arithmetic takes operands of 1 to 130 words, often of a length
// next to a Karatsuba crossover, in every sign combination, with many values
// next to a power of 2^32. The seed is fixed and printed; WORDCRYPT_TEST_SEED
// overrides it, and WORDCRYPT_TEST_CASES sets the number of random cases of
// the arithmetic tests (a long run: 1000000). GMP decides the values; the
// sign flags follow the operations' own rules (the flag of a zero result is
// not visible to GMP).
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/bignum/kernels.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "tests/common/bignum_fixtures.hpp"
#include "tests/common/gmp_oracle.hpp"
#include "tests/common/seed.hpp"

namespace wordcrypt {
namespace {

using namespace BigNum;
using testing::Below;
using testing::Held;
using testing::Mpz;
using testing::WithTerminator;
using Words = std::vector<std::uint32_t>;

constexpr std::uint32_t Ones = 0xFFFFFFFF;
constexpr std::uint32_t MaxWordsTested = 64;
constexpr std::uint32_t MaxArithmeticWords = 130;
constexpr std::uint64_t DefaultSeed = 20240623;

std::mt19937_64 Generator(std::uint64_t salt) {
    return testing::SaltedGenerator(DefaultSeed, salt);
}


// A magnitude of n words in normal form (fewer when the pattern gives high
// zero words), often next to a power of 2^32 or made of all-zero and all-one
// words.
Words WordsOfLength(std::mt19937_64& rng, std::uint32_t n) {
    Words words(n);
    const auto small = [&rng] { return Below(rng, 4); };
    switch (Below(rng, 5)) {
    case 0:  // 2^(32k) - small
        std::fill(words.begin(), words.end(), Ones);
        words[0] -= small();
        break;
    case 1:  // 2^(32(k-1)) + small
        words.back() = 1;
        words[0] += small();
        break;
    case 2:  // words picked from the boundary values
        for (auto& w : words) {
            const std::uint32_t picks[] = {0, 1, Ones, Ones - 1, 0x80000000, 0x7FFFFFFF,
                                           static_cast<std::uint32_t>(rng())};
            w = picks[Below(rng, 7)];
        }
        break;
    case 3:  // a top word over all-zero or all-one words
        std::fill(words.begin(), words.end(), Below(rng, 2) == 0 ? 0 : Ones);
        words.back() = static_cast<std::uint32_t>(rng());
        break;
    default:
        for (auto& w : words) w = static_cast<std::uint32_t>(rng());
        break;
    }
    while (words.size() > 1 && words.back() == 0) words.pop_back();
    return words;
}

// A magnitude of 1 to maxWords words, sometimes a small one-word value.
Words RandomWords(std::mt19937_64& rng, std::uint32_t maxWords) {
    if (Below(rng, 6) == 0) return {Below(rng, 20)};
    return WordsOfLength(rng, 1 + Below(rng, maxWords));
}

// Word counts on both sides of each Karatsuba crossover (a threshold of T
// limbs is reached at 2T - 1 words, and one level deeper at about 4T), the
// shortest and the longest.
std::vector<std::uint32_t> CrossoverLengths() {
    std::vector<std::uint32_t> lengths = {1, 2, 3, 4, 5, MaxArithmeticWords - 1, MaxArithmeticWords};
    for (const auto T : {BigNum::Kernels::MulKaratsubaThreshold, BigNum::Kernels::SqrKaratsubaThreshold}) {
        for (const auto limbs : {T, 2 * T - 1}) {
            for (std::uint32_t w = 2 * static_cast<std::uint32_t>(limbs) - 4; w <= 2 * limbs + 2; ++w) {
                if (w <= MaxArithmeticWords) lengths.push_back(w);
            }
        }
    }
    return lengths;
}

// A word count for the arithmetic tests: half the time one next to a
// crossover, otherwise any from 1 to 130.
std::uint32_t RandomLength(std::mt19937_64& rng) {
    static const std::vector<std::uint32_t> crossovers = CrossoverLengths();
    if (Below(rng, 2) == 0) return crossovers[Below(rng, static_cast<std::uint32_t>(crossovers.size()))];
    return 1 + Below(rng, MaxArithmeticWords);
}

// A listed number with these words; a zero never carries the flag.
BN MakeNumber(const Words& words, bool negative) {
    return testing::Make(words, negative && !(words.size() == 1 && words[0] == 0));
}

BN RandomNumber(std::mt19937_64& rng, std::uint32_t maxWords) {
    const Words words = RandomWords(rng, maxWords);
    return MakeNumber(words, Below(rng, 2) == 1);
}

bool NormalForm(BN A) { return A->nwords >= 1 && (A->nwords == 1 || A->val[A->nwords - 1] != 0); }

// A's value is `expected`, A is in normal form and its flag is `flag`.
::testing::AssertionResult Matches(BN A, const Mpz& expected, bool flag) {
    if (!NormalForm(A)) return ::testing::AssertionFailure() << "not in normal form";
    const Mpz actual(A);
    if (mpz_cmp(actual.get(), expected.get()) != 0) {
        return ::testing::AssertionFailure() << "value " << actual.text(16) << ", GMP " << expected.text(16);
    }
    if (A->negative != flag) return ::testing::AssertionFailure() << "flag " << A->negative << ", expected " << flag;
    return ::testing::AssertionSuccess();
}

std::string Describe(const char* op, BN A, BN B) {
    return std::string(op) + " of " + Mpz(A).text(16) + " and " + Mpz(B).text(16);
}

// The sign of an input text for A: "-" when negative, sometimes "+" otherwise.
std::string SignPrefix(std::mt19937_64& rng, BN A) {
    if (A->negative) return "-";
    return Below(rng, 4) == 0 ? "+" : "";
}

// The digits of a GMP text, without its sign.
std::string Magnitude(const std::string& text) { return text[0] == '-' ? text.substr(1) : text; }

// Every test must leave the usage counters and the heap as it found them.
class BigNumGmp : public testing::UsageChecked {
protected:
    // Notes the counters before one call.
    void noteCall() {
        usage_ = ReadUsage();
        blocks_ = Heap::BlocksInUse();
    }
    // Since noteCall, exactly `results` were listed and charged, and the heap
    // holds exactly their records and arrays: no temporary and no scratch
    // block outlived the call.
    ::testing::AssertionResult onlyResultsAdded(std::initializer_list<BN> results) const {
        const UsageCounts now = ReadUsage();
        std::uint32_t bytes = 0;
        for (const BN A : results) bytes += RecordCharge + 4 * A->nwords;
        if (now.BNcount - usage_.BNcount != results.size() || now.bytecount - usage_.bytecount != bytes) {
            return ::testing::AssertionFailure() << "usage grew by " << now.BNcount - usage_.BNcount << " numbers, "
                                                 << now.bytecount - usage_.bytecount << " bytes; expected "
                                                 << results.size() << ", " << bytes;
        }
        std::uint64_t blocks = 0;
        for (const BN A : results) blocks += HeapBlocksOf(A);
        if (Heap::BlocksInUse() - blocks_ != blocks) {
            return ::testing::AssertionFailure() << "heap blocks grew by " << Heap::BlocksInUse() - blocks_;
        }
        return ::testing::AssertionSuccess();
    }

private:
    UsageCounts usage_{};
    std::uint64_t blocks_ = 0;
};

// The four sign combinations of two operands (flags set directly, so a zero
// can carry the flag too).
constexpr bool SignCombinations[4][2] = {{false, false}, {false, true}, {true, false}, {true, true}};

TEST_F(BigNumGmp, CmpAndCmpUMatchGmp) {
    auto rng = Generator(7);
    const std::uint64_t cases = testing::TestCases(10000);
    for (std::uint64_t i = 0; i < cases; ++i) {
        const Words a = WordsOfLength(rng, RandomLength(rng));
        // Often the same words with one changed, so that the comparison is
        // decided below the top word.
        Words b = a;
        if (Below(rng, 3) == 0) {
            b = WordsOfLength(rng, RandomLength(rng));
        } else if (Below(rng, 4) != 0) {
            b[Below(rng, static_cast<std::uint32_t>(b.size()))] += Below(rng, 2) == 0 ? 1 : Ones;
            while (b.size() > 1 && b.back() == 0) b.pop_back();
        }
        for (const auto& signs : SignCombinations) {
            Held A(MakeNumber(a, signs[0]));
            Held B(MakeNumber(b, signs[1]));
            const Mpz x(A);
            const Mpz y(B);
            const int cmp = mpz_cmp(x.get(), y.get());
            const int cmpabs = mpz_cmpabs(x.get(), y.get());
            ASSERT_EQ(CmpU(A, B), (cmpabs > 0) - (cmpabs < 0)) << Describe("CmpU", A, B);
            ASSERT_EQ(Cmp(A, B), (cmp > 0) - (cmp < 0)) << Describe("Cmp", A, B);
        }
    }
}

TEST_F(BigNumGmp, SumAndDiffMatchGmp) {
    auto rng = Generator(1);
    const std::uint64_t cases = testing::TestCases(10000);
    for (std::uint64_t i = 0; i < cases; ++i) {
        const Words a = WordsOfLength(rng, RandomLength(rng));
        const std::uint32_t kind = Below(rng, 10);  // 0: B is A itself, 1: B equals A
        const Words b = kind <= 1 ? a : WordsOfLength(rng, RandomLength(rng));
        for (const auto& signs : SignCombinations) {
            Held A(testing::Make(a, signs[0]));
            Held ownB(kind == 0 ? nullptr : testing::Make(b, signs[1]));
            const BN B = kind == 0 ? A.get() : ownB.get();
            const Mpz x(A);
            const Mpz y(B);
            Mpz sum;
            Mpz difference;
            mpz_add(sum.get(), x.get(), y.get());
            mpz_sub(difference.get(), x.get(), y.get());
            // The result takes the flag of the operand of larger magnitude, A on a tie.
            const bool bLarger = mpz_cmpabs(x.get(), y.get()) < 0;
            noteCall();
            Held S(Sum(A, B));
            Held D(Diff(A, B));
            ASSERT_TRUE(onlyResultsAdded({S, D})) << Describe("Sum and Diff", A, B);
            ASSERT_TRUE(Matches(S, sum, bLarger ? B->negative : A.get()->negative)) << Describe("Sum", A, B);
            ASSERT_TRUE(Matches(D, difference, bLarger ? !B->negative : A.get()->negative))
                << Describe("Diff", A, B);
            ASSERT_TRUE(Matches(A, x, A.get()->negative) && Matches(B, y, B->negative)) << "operands unchanged";
        }
    }
}

TEST_F(BigNumGmp, ProdMatchesGmp) {
    auto rng = Generator(2);
    const std::uint64_t cases = testing::TestCases(10000);
    for (std::uint64_t i = 0; i < cases; ++i) {
        const std::uint32_t la = RandomLength(rng);
        const std::uint32_t kind = Below(rng, 6);  // 0: the square A x A, 1: equal lengths
        const Words a = WordsOfLength(rng, la);
        const Words b = WordsOfLength(rng, kind == 1 ? la : RandomLength(rng));
        for (const auto& signs : SignCombinations) {
            Held A(testing::Make(a, signs[0]));
            Held ownB(kind == 0 ? nullptr : testing::Make(b, signs[1]));
            const BN B = kind == 0 ? A.get() : ownB.get();
            Mpz product;
            mpz_mul(product.get(), Mpz(A).get(), Mpz(B).get());
            noteCall();
            Held P(Prod(A, B));
            ASSERT_TRUE(onlyResultsAdded({P})) << Describe("Prod", A, B);
            ASSERT_TRUE(Matches(P, product, A.get()->negative != B->negative)) << Describe("Prod", A, B);
            if (kind == 0) break;  // one number has one flag
        }
    }
}

// From a shorter operand of HugeLimbs limbs (the Toom-3 crossover) on, Prod
// reads the operands' words in place and writes the product into its record.
// Word counts on both sides of it, odd and even (an odd count's top limb
// ends in the record's zero padding word), squares and unbalanced shapes, a
// product of the transform's range, and operands cut short by ChangeSize,
// whose words above their count are left from the longer value: none of
// them may be read.
TEST_F(BigNumGmp, HugeProdsReadOnlyTheirOperandsWordsAndMatchGmp) {
    auto rng = Generator(21);
    const auto T = static_cast<std::uint32_t>(BigNum::Kernels::MulToom3Threshold);
    const auto N = static_cast<std::uint32_t>(BigNum::Kernels::MulNttThreshold);
    struct Shape {
        std::uint32_t aWords, bWords;  // bWords 0: the square A x A
    };
    const Shape shapes[] = {{2 * T - 2, 2 * T - 2}, {2 * T - 1, 2 * T - 1}, {2 * T, 2 * T},   {2 * T + 1, 2 * T - 1},
                            {2 * T - 1, 0},         {2 * T, 0},             {2 * T + 1, 0},   {6 * T + 3, 2 * T - 1},
                            {2 * T - 1, 6 * T + 1}, {2 * N + 1, 2 * N + 1}, {2 * N + 1, 0},   {2 * N + 3, 2 * N}};
    for (const auto& [aWords, bWords] : shapes) {
        for (int variant = 0; variant < 3; ++variant) {
            // Variant 2: longer random values cut to their counts.
            const auto make = [&rng, cut = variant == 2](std::uint32_t words) {
                BN X = MakeNumber(WordsOfLength(rng, words + (cut ? 9 : 0)), Below(rng, 2) == 1);
                if (cut) {
                    ChangeSize(X, words);
                    Prune(X);
                }
                return X;
            };
            Held A(make(aWords));
            Held ownB(bWords == 0 ? nullptr : make(bWords));
            const BN B = bWords == 0 ? A.get() : ownB.get();
            Mpz product;
            mpz_mul(product.get(), Mpz(A).get(), Mpz(B).get());
            noteCall();
            Held P(Prod(A, B));
            ASSERT_TRUE(onlyResultsAdded({P})) << Describe("Prod", A, B);
            ASSERT_TRUE(Matches(P, product, A.get()->negative != B->negative)) << Describe("Prod", A, B);
        }
    }
}

// Checks Divide(A, B) against mpz_tdiv_qr: values, flags (a zero quotient or
// remainder has the flag clear), the operands unchanged, only Q and R added.
class BigNumGmpDivide : public BigNumGmp {
protected:
    void check(BN A, BN B) {
        const Mpz a(A);
        const Mpz b(B);
        const bool aNeg = A->negative;
        const bool bNeg = B->negative;
        Mpz q;
        Mpz r;
        mpz_tdiv_qr(q.get(), r.get(), a.get(), b.get());
        noteCall();
        Held Q;
        Held R;
        Divide(A, B, Q.ref(), R.ref());
        ASSERT_TRUE(onlyResultsAdded({Q, R})) << Describe("Divide", A, B);
        ASSERT_TRUE(Matches(Q, q, mpz_sgn(q.get()) < 0)) << Describe("Divide", A, B);
        ASSERT_TRUE(Matches(R, r, aNeg && mpz_sgn(r.get()) != 0)) << Describe("Divide", A, B);
        ASSERT_TRUE(Matches(A, a, aNeg)) << "dividend restored";
        ASSERT_TRUE(Matches(B, b, bNeg)) << "divisor restored";
    }
};

TEST_F(BigNumGmpDivide, MatchesGmpTruncatingDivision) {
    auto rng = Generator(3);
    const std::uint64_t cases = testing::TestCases(10000);
    for (std::uint64_t i = 0; i < cases; ++i) {
        const Words a = WordsOfLength(rng, RandomLength(rng));
        // Divisors of one word and of one limb (two words) often; otherwise
        // any length, also longer than the dividend.
        const std::uint32_t kind = Below(rng, 4);
        const std::uint32_t bLength = kind == 0   ? 1
                                      : kind == 1 ? 2
                                      : kind == 2 ? 1 + Below(rng, static_cast<std::uint32_t>(a.size()))
                                                  : RandomLength(rng);
        Words b = WordsOfLength(rng, bLength);
        if (b == Words{0}) b = {1};
        for (const auto& signs : SignCombinations) {
            Held A(testing::Make(a, signs[0]));
            Held B(testing::Make(b, signs[1]));
            check(A, B);
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(BigNumGmpDivide, ByZeroGivesZeroAndTheDividendWithItsFlag) {
    auto rng = Generator(8);
    for (int i = 0; i < 200; ++i) {
        const Words a = WordsOfLength(rng, RandomLength(rng));
        for (const auto& signs : SignCombinations) {
            Held A(testing::Make(a, signs[0]));
            Held B(testing::Make({0}, signs[1]));
            noteCall();
            Held Q;
            Held R;
            Divide(A, B, Q.ref(), R.ref());
            ASSERT_TRUE(onlyResultsAdded({Q, R}));
            EXPECT_TRUE(Matches(Q, Mpz(Words{0}, false), false));
            EXPECT_TRUE(Matches(R, Mpz(A), signs[0])) << "a copy of A with its flag";
        }
    }
}

// Dividends made to need Algorithm D's add-back step: a = q (d1 B^(k+1) +
// d0 B^k) in 64-bit limbs with the k low divisor limbs all ones, so that the
// quotient limb estimated from the top limbs is q but the true one q - 1.
// Also scaled by 2^shift, which the division normalises away, and with the
// divisor's top word short of a limb (an odd word count).
TEST_F(BigNumGmpDivide, TakesTheAddBackStepAndStaysExact) {
    struct Case {
        std::uint64_t d1, d0;
        std::uint32_t lowLimbs;
        std::uint64_t q;
        std::uint32_t shift;
    };
    const std::uint64_t Top = std::uint64_t{1} << 63;
    const Case cases[] = {
        {Top, 0, 1, 2, 0},       {Top, 0, 1, 1, 0},  {Top, 12345, 2, ~std::uint64_t{0}, 0},
        {~std::uint64_t{0}, ~std::uint64_t{0}, 1, 7, 0}, {Top | 1, 5, 3, 1000, 17},
        {Top, 0, 1, 2, 32},      {Top + 99, 7, 5, Top, 63},
    };
    for (const Case& c : cases) {
        Mpz d;
        Mpz top;
        mpz_set_ui(d.get(), 1);
        mpz_mul_2exp(d.get(), d.get(), 64 * c.lowLimbs);
        mpz_sub_ui(d.get(), d.get(), 1);  // the low limbs, all ones
        Mpz high(Words{static_cast<std::uint32_t>(c.d0), static_cast<std::uint32_t>(c.d0 >> 32),
                       static_cast<std::uint32_t>(c.d1), static_cast<std::uint32_t>(c.d1 >> 32)},
                 false);
        mpz_mul_2exp(top.get(), high.get(), 64 * c.lowLimbs);
        mpz_add(d.get(), d.get(), top.get());
        Mpz a;
        mpz_mul_ui(a.get(), top.get(), c.q);
        mpz_mul_2exp(a.get(), a.get(), c.shift);
        mpz_mul_2exp(d.get(), d.get(), c.shift);
        for (const auto& signs : SignCombinations) {
            Held A(testing::FromMpz(a.get()));
            Held B(testing::FromMpz(d.get()));
            A.get()->negative = signs[0];
            B.get()->negative = signs[1];
            const std::uint64_t before = BigNum::Kernels::Testing::AddBackCount();
            check(A, B);
            EXPECT_GT(BigNum::Kernels::Testing::AddBackCount(), before)
                << "no add-back step for d1 " << c.d1 << ", q " << c.q << ", shift " << c.shift;
        }
    }
}

// ModularPower's value by GMP: the power of |base| reduced modulo |modulus|
// (exact for a zero modulus, 0 for magnitude 1), negated for a negative base
// and an odd exponent, because the remainders take the dividend's sign. The
// flag is the value's sign (flagged zeros are in bignum_montgomery_test).
::testing::AssertionResult PowerMatchesGmp(BN base, BN exponent, BN modulus) {
    const Mpz b(base);
    const Mpz signedExponent(exponent);
    const Mpz signedModulus(modulus);
    Mpz e(exponent);
    Mpz m(modulus);
    mpz_abs(e.get(), e.get());
    mpz_abs(m.get(), m.get());
    Mpz expected;
    if (mpz_cmp_ui(m.get(), 1) == 0) {
        mpz_set_ui(expected.get(), 0);
    } else if (mpz_sgn(m.get()) == 0) {
        mpz_pow_ui(expected.get(), b.get(), mpz_get_ui(e.get()));
    } else {
        Mpz magnitude;
        mpz_abs(magnitude.get(), b.get());
        mpz_powm(expected.get(), magnitude.get(), e.get(), m.get());
        if (mpz_sgn(b.get()) < 0 && mpz_odd_p(e.get())) mpz_neg(expected.get(), expected.get());
    }
    Held result(ModularPower(base, exponent, modulus));
    const std::string what = "ModularPower of " + b.text(16) + ", " + signedExponent.text(16) + ", " +
                             signedModulus.text(16);
    ::testing::AssertionResult match = Matches(result, expected, mpz_sgn(expected.get()) < 0);
    if (!match) return match << " for " << what;
    if (!Matches(base, b, mpz_sgn(b.get()) < 0)) return ::testing::AssertionFailure() << "base changed: " << what;
    if (!Matches(exponent, signedExponent, mpz_sgn(signedExponent.get()) < 0)) {
        return ::testing::AssertionFailure() << "exponent changed: " << what;
    }
    if (!Matches(modulus, signedModulus, mpz_sgn(signedModulus.get()) < 0)) {
        return ::testing::AssertionFailure() << "modulus changed: " << what;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(BigNumGmp, ModularPowerMatchesGmp) {
    // Moduli of 1 to 130 words (odd and even), exponents mostly short with
    // some as long as 40 words; a zero modulus asks for the exact power, so
    // its exponents stay small.
    auto rng = Generator(4);
    const std::uint64_t cases = testing::TestCases(2000);
    for (std::uint64_t i = 0; i < cases; ++i) {
        const bool zeroModulus = Below(rng, 10) == 0;
        const std::uint32_t modulusWords = Below(rng, 4) == 0 ? 130 : 40;
        Held base(RandomNumber(rng, zeroModulus ? 3 : modulusWords + 8));
        Held exponent(zeroModulus ? MakeNumber({Below(rng, 12)}, Below(rng, 2) == 1)
                                  : RandomNumber(rng, Below(rng, 8) == 0 ? 40 : 3));
        // A random modulus is never zero: a zero modulus with a long exponent
        // would ask for the exact power.
        Words modulus = zeroModulus ? Words{0} : Below(rng, 20) == 0 ? Words{1} : RandomWords(rng, modulusWords);
        if (!zeroModulus && modulus == Words{0}) modulus = {2};
        Held m(MakeNumber(modulus, Below(rng, 2) == 1));
        ASSERT_TRUE(PowerMatchesGmp(base, exponent, m));
    }
}

// m = 2^k - 1, 2^k + 1, 2^k, 3 x 2^k and moduli whose top word is all ones,
// next to the word and limb boundaries; small moduli; bases 0, 1, m - 1, m,
// m + 1 and longer than m; exponents 0, 1, 2, 65537 and a long one; every
// sign combination.
TEST_F(BigNumGmp, ModularPowerMatchesGmpForShapedModuli) {
    auto rng = Generator(7);
    std::deque<Mpz> moduli;
    const auto add = [&moduli](const Mpz& value) {
        moduli.emplace_back();
        mpz_set(moduli.back().get(), value.get());
    };
    for (const unsigned long small : {1UL, 2UL, 3UL, 4UL, 5UL, 6UL, 7UL}) {
        Mpz v;
        mpz_set_ui(v.get(), small);
        add(v);
    }
    for (const unsigned k : {31U, 32U, 33U, 63U, 64U, 65U, 127U, 128U, 129U, 1023U, 1024U, 2048U, 4160U}) {
        Mpz power;
        mpz_setbit(power.get(), k);
        Mpz v;
        mpz_sub_ui(v.get(), power.get(), 1);
        add(v);
        mpz_add_ui(v.get(), power.get(), 1);
        add(v);
        add(power);
        mpz_mul_ui(v.get(), power.get(), 3);
        add(v);
    }
    for (const std::uint32_t words : {1U, 2U, 3U, 16U, 32U, 33U, 64U, 65U}) {
        for (const bool odd : {true, false}) {
            Words w = RandomWords(rng, words);
            w.resize(words, static_cast<std::uint32_t>(rng()));
            w.back() = Ones;
            w[0] = odd ? (w[0] | 1) : (w[0] & ~1U);
            add(Mpz(w, false));
        }
    }
    for (const Mpz& modulus : moduli) {
        Mpz one;
        mpz_set_ui(one.get(), 1);
        std::deque<Mpz> bases(7);
        mpz_set_ui(bases[0].get(), 0);
        mpz_set_ui(bases[1].get(), 1);
        mpz_sub_ui(bases[2].get(), modulus.get(), 1);
        mpz_set(bases[3].get(), modulus.get());
        mpz_add_ui(bases[4].get(), modulus.get(), 1);
        mpz_mul(bases[5].get(), modulus.get(), modulus.get());
        mpz_add_ui(bases[5].get(), bases[5].get(), 12345);
        const Words random = RandomWords(rng, 70);
        mpz_set(bases[6].get(), Mpz(random, false).get());
        Mpz longExponent;
        mpz_setbit(longExponent.get(), 700);
        mpz_sub_ui(longExponent.get(), longExponent.get(), 0x1234567);
        std::deque<Mpz> exponents(6);
        mpz_set_ui(exponents[0].get(), 0);
        mpz_set_ui(exponents[1].get(), 1);
        mpz_set_ui(exponents[2].get(), 2);
        mpz_set_ui(exponents[3].get(), 65537);
        mpz_set(exponents[4].get(), longExponent.get());
        mpz_set_ui(exponents[5].get(), 3);
        for (std::size_t bi = 0; bi < bases.size(); ++bi) {
            for (std::size_t ei = 0; ei < exponents.size(); ++ei) {
                // Every sign combination, cycling so that each pair of base
                // and exponent meets several.
                const unsigned signs = static_cast<unsigned>(bi * 3 + ei * 5 + rng() % 8) % 8;
                Held base(testing::FromMpz(bases[bi].get()));
                Held exponent(testing::FromMpz(exponents[ei].get()));
                Held m(testing::FromMpz(modulus.get()));
                if ((signs & 1) != 0 && !IsZero(base)) Negate(base);
                if ((signs & 2) != 0 && !IsZero(exponent)) Negate(exponent);
                if ((signs & 4) != 0) Negate(m);
                ASSERT_TRUE(PowerMatchesGmp(base, exponent, m));
            }
        }
    }
}

// Exponents whose length lies next to each change of window width, and
// all-ones exponents (every window full), on odd and even moduli.
TEST_F(BigNumGmp, ModularPowerMatchesGmpAtEveryWindowWidth) {
    auto rng = Generator(8);
    for (const std::uint32_t bits : {24U, 32U, 96U, 224U, 640U, 1920U, 4352U}) {
        for (const std::uint32_t length : {bits - 1, bits, bits + 1}) {
            for (const bool allOnes : {false, true}) {
                Words e((length + 31) / 32);
                for (auto& w : e) w = allOnes ? Ones : static_cast<std::uint32_t>(rng());
                if (length % 32 != 0) e.back() &= (1U << (length % 32)) - 1;
                e.back() |= 1U << ((length - 1) % 32);
                Held exponent(MakeNumber(e, false));
                for (const bool odd : {true, false}) {
                    Words m = RandomWords(rng, 24);
                    m.back() |= 1;
                    m[0] = odd ? (m[0] | 1) : (m[0] & ~1U);
                    if (m == Words{1} || m == Words{0}) m = {odd ? 3U : 4U};
                    Held modulus(MakeNumber(m, false));
                    Held base(RandomNumber(rng, 24));
                    ASSERT_TRUE(PowerMatchesGmp(base, exponent, modulus)) << length << "-bit exponent";
                }
            }
        }
    }
}

TEST_F(BigNumGmp, HexTextMatchesGmp) {
    auto rng = Generator(5);
    for (int i = 0; i < 3000; ++i) {
        Held A(RandomNumber(rng, MaxWordsTested));
        const Mpz a(A);
        const std::string text = a.text(-16);  // upper case, "-" for a negative value

        const std::uint32_t needed = 8 * A.get()->nwords + (A.get()->negative ? 1 : 0);
        const std::uint32_t bufsize = needed - std::min(needed, 3U) + Below(rng, 6);
        std::string buffer(needed + 8, '#');
        ToHex(A, buffer, bufsize);
        std::string expected = bufsize < needed ? std::string(bufsize, '*') : text;
        if (bufsize >= needed && expected.size() < bufsize) expected += '\0';
        ASSERT_EQ(buffer, expected + std::string(buffer.size() - expected.size(), '#')) << text;

        std::string input = SignPrefix(rng, A) + std::string(Below(rng, 20), '0') + Magnitude(text);
        for (char& c : input) {
            if (Below(rng, 2) == 0) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        Held B(FromHex(WithTerminator(input)));
        ASSERT_TRUE(Matches(B, a, A.get()->negative)) << input;
    }
}

TEST_F(BigNumGmp, DecimalTextMatchesGmp) {
    auto rng = Generator(6);
    for (int i = 0; i < 2000; ++i) {
        Held A(RandomNumber(rng, MaxWordsTested));
        const std::string text = Mpz(A).text(10);
        const std::size_t size = 1 + Below(rng, static_cast<std::uint32_t>(text.size() + 2));
        std::string buffer(text.size() + 4, '#');
        ToDecimal(A, std::span<char>(buffer.data(), size));
        std::string expected = text.substr(0, size);
        if (size > text.size()) expected += '\0';
        ASSERT_EQ(buffer, expected + std::string(buffer.size() - expected.size(), '#')) << text;
    }
    for (int i = 0; i < 2000; ++i) {
        Held A(RandomNumber(rng, MaxWordsTested));
        const Mpz a(A);
        std::string input = SignPrefix(rng, A) + std::string(Below(rng, 5), '0') + Magnitude(a.text(10));
        // Sometimes the text ends at a NUL inside a longer array.
        if (Below(rng, 2) == 0) input += std::string("\0" "123", 4);
        Held B(FromDecimal(input));
        ASSERT_TRUE(Matches(B, a, A.get()->negative)) << input;
    }
}

}  // namespace
}  // namespace wordcrypt
