// Randomized differential test of BigNum against GMP: sums, differences,
// products, divisions, modular powers and the hex and decimal texts, on
// operands of 1 to 64 words with all sign combinations and many values next to
// a power of 2^32. The seed is fixed and printed; WORDCRYPT_TEST_SEED
// overrides it. GMP decides the values; the sign flags follow the operations'
// own rules (the flag of a zero result is not visible to GMP).
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bignum/bignum.hpp"
#include "bignum/bignum_internal.hpp"
#include "platform/heap.hpp"
#include "tests/common/bignum_fixtures.hpp"
#include "tests/common/gmp_oracle.hpp"
#include "tests/common/seed.hpp"

namespace wordcrypt {
namespace {

using namespace BigNum;
using testing::Held;
using testing::Mpz;
using testing::WithTerminator;
using Words = std::vector<std::uint32_t>;

constexpr std::uint32_t Ones = 0xFFFFFFFF;
constexpr std::uint32_t MaxWordsTested = 64;
constexpr std::uint64_t DefaultSeed = 20240623;

// A generator per test, so that each test sees the same values whichever
// tests run before it.
std::mt19937_64 Generator(std::uint64_t salt) {
    return std::mt19937_64(testing::TestSeed(DefaultSeed) ^ (salt * 0x9E3779B97F4A7C15));
}

std::uint32_t Below(std::mt19937_64& rng, std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); }

// A magnitude of 1 to maxWords words in normal form, often next to a power of
// 2^32 or made of all-zero and all-one words.
Words RandomWords(std::mt19937_64& rng, std::uint32_t maxWords) {
    Words words(1 + Below(rng, maxWords));
    const auto small = [&rng] { return Below(rng, 4); };
    switch (Below(rng, 6)) {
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
    case 4:  // a small one-word value, zero included
        words = {Below(rng, 20)};
        break;
    default:
        for (auto& w : words) w = static_cast<std::uint32_t>(rng());
        break;
    }
    while (words.size() > 1 && words.back() == 0) words.pop_back();
    return words;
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
class BigNumGmp : public testing::UsageChecked {};

TEST_F(BigNumGmp, SumAndDiffMatchGmp) {
    auto rng = Generator(1);
    for (int i = 0; i < 3000; ++i) {
        Held A(RandomNumber(rng, MaxWordsTested));
        Held B(Below(rng, 8) == 0 ? CopyBN(A) : RandomNumber(rng, MaxWordsTested));
        if (Below(rng, 8) == 0) Negate(B);
        const Mpz a(A);
        const Mpz b(B);
        Mpz sum;
        Mpz difference;
        mpz_add(sum.get(), a.get(), b.get());
        mpz_sub(difference.get(), a.get(), b.get());
        // The result takes the flag of the operand of larger magnitude, A on a tie.
        const bool bLarger = CmpU(A, B) < 0;
        Held S(Sum(A, B));
        Held D(Diff(A, B));
        ASSERT_TRUE(Matches(S, sum, bLarger ? B.get()->negative : A.get()->negative)) << Describe("Sum", A, B);
        ASSERT_TRUE(Matches(D, difference, bLarger ? !B.get()->negative : A.get()->negative))
            << Describe("Diff", A, B);
    }
}

TEST_F(BigNumGmp, ProdMatchesGmp) {
    auto rng = Generator(2);
    for (int i = 0; i < 3000; ++i) {
        Held A(RandomNumber(rng, MaxWordsTested));
        Held B(RandomNumber(rng, MaxWordsTested));
        Mpz product;
        mpz_mul(product.get(), Mpz(A).get(), Mpz(B).get());
        Held P(Prod(A, B));
        ASSERT_TRUE(Matches(P, product, A.get()->negative != B.get()->negative)) << Describe("Prod", A, B);
    }
}

TEST_F(BigNumGmp, DivideMatchesGmpTruncatingDivision) {
    auto rng = Generator(3);
    for (int i = 0; i < 3000; ++i) {
        Held A(RandomNumber(rng, MaxWordsTested));
        Held B(Below(rng, 40) == 0 ? MakeNumber({0}, false) : RandomNumber(rng, 1 + A.get()->nwords));
        const Mpz a(A);
        const Mpz b(B);
        const bool aNeg = A.get()->negative;
        Held Q;
        Held R;
        Divide(A, B, Q.ref(), R.ref());
        Mpz q;
        Mpz r;
        if (mpz_sgn(b.get()) == 0) {
            mpz_set(r.get(), a.get());
        } else {
            mpz_tdiv_qr(q.get(), r.get(), a.get(), b.get());
        }
        ASSERT_TRUE(Matches(Q, q, mpz_sgn(q.get()) < 0)) << Describe("Divide", A, B);
        ASSERT_TRUE(Matches(R, r, aNeg && mpz_sgn(r.get()) != 0)) << Describe("Divide", A, B);
        ASSERT_TRUE(Matches(A, a, aNeg)) << "dividend restored";
        ASSERT_TRUE(Matches(B, b, mpz_sgn(b.get()) < 0)) << "divisor restored";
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
    for (int i = 0; i < 400; ++i) {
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
    for (const std::uint32_t bits : {24U, 80U, 240U, 672U, 1792U, 4608U}) {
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
    // Decimal output costs one full division per digit, so its operands are
    // mostly short; the input side takes the whole range.
    for (int i = 0; i < 400; ++i) {
        Held A(RandomNumber(rng, i % 50 == 0 ? MaxWordsTested : 16));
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
