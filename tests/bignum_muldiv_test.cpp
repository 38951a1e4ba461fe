// SPDX-License-Identifier: Apache-2.0
// Tests of BigNum's product, division and modular power. Expected values are
// worked out by hand or with unsigned __int128 / signed __int128 arithmetic,
// whose division truncates toward zero and gives the remainder the sign of the
// dividend, as Divide does.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "tests/common/bignum_fixtures.hpp"

namespace wordcrypt {
namespace {

using namespace BigNum;
using testing::Held;
using testing::Make;
using testing::WordsOf;
using Words = std::vector<std::uint32_t>;
__extension__ typedef __int128 Int128;  // the wide reference
__extension__ typedef unsigned __int128 Card128;

constexpr std::uint32_t Ones = 0xFFFFFFFF;

// Words of a magnitude below 2^128, least significant first, in normal form.
Words WordsOf(Card128 magnitude) {
    Words words;
    do {
        words.push_back(static_cast<std::uint32_t>(magnitude));
        magnitude >>= 32;
    } while (magnitude != 0);
    return words;
}

BN MakeValue(Int128 value) {
    const Card128 magnitude = value < 0 ? -static_cast<Card128>(value) : static_cast<Card128>(value);
    return Make(WordsOf(magnitude), value < 0);
}

std::string Show(Int128 value) {
    Card128 magnitude = value < 0 ? -static_cast<Card128>(value) : static_cast<Card128>(value);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    return (value < 0 ? "-" : "") + digits;
}

// The value must be in normal form with the given words and flag.
void ExpectNumber(BN A, const Words& words, bool negative, const std::string& what) {
    EXPECT_EQ(WordsOf(A), words) << what;
    EXPECT_EQ(A->negative, negative) << what;
}

// A number of normal form whose flag is set exactly when the value is negative.
void ExpectValue(BN A, Int128 value, const std::string& what) {
    const Card128 magnitude = value < 0 ? -static_cast<Card128>(value) : static_cast<Card128>(value);
    ExpectNumber(A, WordsOf(magnitude), value < 0, what);
}

// The usage check of every test, with a check for one operation.
class TemporariesChecked : public testing::UsageChecked {
protected:
    // The live numbers beyond `held` are exactly `results`, charged for their
    // words: the operation left no temporary behind.
    void expectOnlyResultsLive(std::uint32_t held, std::initializer_list<BN> results) {
        std::uint32_t bytes = 0;
        for (const BN A : results) bytes += RecordCharge + 4 * A->nwords;
        EXPECT_EQ(liveNumbers() - held, results.size());
        EXPECT_EQ(liveBytes() - heldBytes_, bytes);
    }
    void noteHeld() { heldBytes_ = liveBytes(); }

private:
    std::uint32_t heldBytes_ = 0;
};

class BigNumProduct : public TemporariesChecked {};
class BigNumDivision : public TemporariesChecked {};
class BigNumPower : public TemporariesChecked {};

// ---- Product ----------------------------------------------------------------------

TEST_F(BigNumProduct, ProductsCarryAcrossWordsAndTakeTheSignRule) {
    struct Case {
        Words a;
        bool aNeg;
        Words b;
        bool bNeg;
        Words product;
        bool negative;
    };
    const Case cases[] = {
        {{Ones}, false, {Ones}, false, {1, Ones - 1}, false},
        {{3}, true, {0}, false, {0}, true},
        {{0}, false, {3}, true, {0}, true},
        {{0}, true, {0}, true, {0}, false},
        {{3}, true, {4}, true, {12}, false},
        {{3}, true, {4}, false, {12}, true},
        {{3}, false, {4}, true, {12}, true},
        // A 1-word by 3-word product keeps at most 4 words after pruning.
        {{2}, false, {Ones, Ones, Ones}, false, {Ones - 1, Ones, Ones, 1}, false},
        {{1}, false, {5, 0, 1}, false, {5, 0, 1}, false},
        // (2^64 - 1)^2 = 2^128 - 2^65 + 1
        {{Ones, Ones}, true, {Ones, Ones}, false, {1, 0, Ones - 1, Ones}, true},
        // 2^32 x 2^64 = 2^96
        {{0, 1}, false, {0, 0, 1}, false, {0, 0, 0, 1}, false},
    };
    for (const Case& c : cases) {
        Held A(Make(c.a, c.aNeg));
        Held B(Make(c.b, c.bNeg));
        noteHeld();
        Held P(Prod(A, B));
        ExpectNumber(P, c.product, c.negative, "product");
        expectOnlyResultsLive(2, {P});
        ExpectNumber(A, c.a, c.aNeg, "A unchanged");
        ExpectNumber(B, c.b, c.bNeg, "B unchanged");
    }
}

TEST_F(BigNumProduct, MatchesWideArithmeticNearWordBoundaries) {
    const Card128 magnitudes[] = {
        1, 2, Ones, Card128{1} << 32, (Card128{1} << 32) + 1, (Card128{1} << 63) - 1,
        Card128{1} << 63, ~std::uint64_t{0}, 0x123456789ABCDEFULL,
    };
    for (const Card128 x : magnitudes) {
        for (const Card128 y : magnitudes) {
            for (const int signs : {0, 1, 2, 3}) {
                const bool xNeg = (signs & 1) != 0;
                const bool yNeg = (signs & 2) != 0;
                Held A(Make(WordsOf(x), xNeg));
                Held B(Make(WordsOf(y), yNeg));
                Held P(Prod(A, B));
                ExpectNumber(P, WordsOf(x * y), xNeg != yNeg, "product");
            }
        }
    }
}

TEST_F(BigNumProduct, SquaresANumberGivenTwice) {
    Held A(Make({Ones, Ones, Ones}, true));
    Held P(Prod(A, A));
    // (2^96 - 1)^2 = 2^192 - 2^97 + 1
    ExpectNumber(P, {1, 0, 0, Ones - 1, Ones, Ones}, false, "square");
}

// ---- Division ---------------------------------------------------------------------

TEST_F(BigNumDivision, TruncatesTowardZeroRemainderTakesDividendSign) {
    struct Case {
        Int128 a, b, q, r;
    };
    const Case cases[] = {
        {7, 2, 3, 1},     {7, -2, -3, 1},  {-7, 2, -3, -1}, {-7, -2, 3, -1},
        {-6, 3, -2, 0},   {6, -3, -2, 0},  {-6, -3, 2, 0},  {5, 7, 0, 5},
        {-5, 7, 0, -5},   {5, -7, 0, 5},   {7, 7, 1, 0},    {-7, 7, -1, 0},
        {1, 1, 1, 0},     {Ones, 1, Ones, 0},
        {Int128{1} << 64, Int128{1} << 32, Int128{1} << 32, 0},
    };
    for (const Case& c : cases) {
        const std::string what = Show(c.a) + " / " + Show(c.b);
        Held A(MakeValue(c.a));
        Held B(MakeValue(c.b));
        noteHeld();
        BN Q = nullptr;
        BN R = nullptr;
        Divide(A, B, Q, R);
        Held q(Q);
        Held r(R);
        // A zero quotient or remainder never carries the flag.
        ExpectValue(Q, c.q, what + " quotient");
        ExpectValue(R, c.r, what + " remainder");
        expectOnlyResultsLive(2, {Q, R});
        ExpectValue(A, c.a, what + " A unchanged");
        ExpectValue(B, c.b, what + " B unchanged");
    }
}

TEST_F(BigNumDivision, MatchesWideArithmeticForAllSignCombinations) {
    const Int128 magnitudes[] = {
        1, 2, 3, 10, Ones - 1, Ones, Int128{1} << 32, (Int128{1} << 32) + 1,
        (Int128{1} << 64) - 1, Int128{1} << 64, (Int128{1} << 64) + Ones,
        (Int128{1} << 96) - 1, Int128{1} << 96, (Int128{1} << 126) + 12345,
        (Int128{0x0123456789ABCDEF} << 64) | 0xFEDCBA9876543210,
    };
    for (const Int128 x : magnitudes) {
        for (const Int128 y : magnitudes) {
            for (const int signs : {0, 1, 2, 3}) {
                const Int128 a = (signs & 1) != 0 ? -x : x;
                const Int128 b = (signs & 2) != 0 ? -y : y;
                const std::string what = Show(a) + " / " + Show(b);
                Held A(MakeValue(a));
                Held B(MakeValue(b));
                BN Q = nullptr;
                BN R = nullptr;
                Divide(A, B, Q, R);
                Held q(Q);
                Held r(R);
                ExpectValue(Q, a / b, what + " quotient");
                ExpectValue(R, a % b, what + " remainder");
            }
        }
    }
}

TEST_F(BigNumDivision, ByZeroGivesZeroAndACopyOfTheDividendWithItsFlag) {
    struct Case {
        Words a;
        bool aNeg;
        Words b;
        bool bNeg;
    };
    const Case cases[] = {
        {{5}, false, {0}, false},
        {{5}, true, {0}, false},
        {{0, 0, 1}, true, {0}, true},
        {{0}, true, {0}, false},
        {{0}, false, {0}, false},
    };
    for (const Case& c : cases) {
        Held A(Make(c.a, c.aNeg));
        Held B(Make(c.b, c.bNeg));
        noteHeld();
        BN Q = nullptr;
        BN R = nullptr;
        Divide(A, B, Q, R);
        Held q(Q);
        Held r(R);
        ExpectNumber(Q, {0}, false, "quotient");
        ExpectNumber(R, c.a, c.aNeg, "remainder");
        EXPECT_NE(R, A.get()) << "the remainder is a new number";
        expectOnlyResultsLive(2, {Q, R});
    }
}

TEST_F(BigNumDivision, OfZeroGivesTwoFreshZeros) {
    for (const bool zeroNeg : {false, true}) {
        for (const bool bNeg : {false, true}) {
            Held A(Make({0}, zeroNeg));
            Held B(Make({7, 1}, bNeg));
            BN Q = nullptr;
            BN R = nullptr;
            Divide(A, B, Q, R);
            Held q(Q);
            Held r(R);
            ExpectNumber(Q, {0}, false, "quotient");
            ExpectNumber(R, {0}, false, "remainder");
        }
    }
}

TEST_F(BigNumDivision, OfANumberByItselfRestoresTheSharedFlag) {
    for (const bool negative : {false, true}) {
        Held A(Make({9, 0, 3}, negative));
        BN Q = nullptr;
        BN R = nullptr;
        Divide(A, A, Q, R);
        Held q(Q);
        Held r(R);
        ExpectNumber(Q, {1}, false, "quotient");
        ExpectNumber(R, {0}, false, "remainder");
        ExpectNumber(A, {9, 0, 3}, negative, "A unchanged");
    }
}

TEST_F(BigNumDivision, MayStoreTheQuotientIntoTheDividendsVariable) {
    Held keep(MakeValue(-100));
    Held B(MakeValue(7));
    BN A = keep.get();
    BN R = nullptr;
    Divide(A, B, A, R);
    Held q(A);
    Held r(R);
    ExpectValue(A, -14, "quotient");
    ExpectValue(R, -2, "remainder");
    ExpectValue(keep, -100, "dividend unchanged");
}

// One variable for quotient and remainder receives the remainder; the
// quotient is released, so only the remainder is left live (each path of
// Divide: a zero divisor, a dividend below the divisor, one-word and
// multi-word divisors).
TEST_F(BigNumDivision, OneVariableForQuotientAndRemainderReceivesTheRemainderAlone) {
    struct Case {
        Int128 a, b, r;
    };
    const Case cases[] = {
        {-100, 7, -2},
        {100, 0, 100},
        {5, -7, 5},
        // 2^100 = 1267650600228229401496703205376, so 376 + 345 = 721.
        {(Int128{1} << 100) + 12345, 1000, 721},
        // 2^100 = 2^36 (2^64 + 1) - 2^36, so r = 3 - 2^36 + (2^64 + 1).
        {(Int128{1} << 100) + 3, (Int128{1} << 64) + 1, (Int128{1} << 64) - (Int128{1} << 36) + 4},
    };
    for (const Case& c : cases) {
        const std::string what = Show(c.a) + " / " + Show(c.b);
        Held A(MakeValue(c.a));
        Held B(MakeValue(c.b));
        noteHeld();
        BN X = nullptr;
        Divide(A, B, X, X);
        Held x(X);
        ExpectValue(X, c.r, what + " remainder");
        expectOnlyResultsLive(2, {X});
    }
}

// ---- Modular power ------------------------------------------------------------------

// base^|exponent| by square-and-multiply on wide integers, reduced after every
// product with the remainder of truncating division (0 for modulus 0 means no
// reduction; the values must stay below 2^127).
Int128 ReferencePower(Int128 base, Int128 exponent, Int128 modulus) {
    const auto reduce = [modulus](Int128 v) { return modulus == 0 ? v : v % modulus; };
    if (modulus == 1 || modulus == -1) return 0;
    Card128 e = exponent < 0 ? -static_cast<Card128>(exponent) : static_cast<Card128>(exponent);
    Int128 result = 1;
    Int128 b = reduce(base);
    for (; e != 0; e >>= 1) {
        if ((e & 1) != 0) result = reduce(result * b);
        if (e > 1) b = reduce(b * b);
    }
    return result;
}

TEST_F(BigNumPower, FollowsTheRulesForEveryModulusExponentAndBaseSign) {
    struct Case {
        Int128 base, exponent, modulus, result;
    };
    const Case cases[] = {
        {4, 13, 497, 445},
        {3, 4, 0, 81},
        {-2, 3, 5, -3},
        {-2, 2, 5, 4},
        {-2, 3, 0, -8},
        {7, 0, 5, 1},
        {0, 0, 5, 1},
        {0, 0, 0, 1},
        {0, 5, 7, 0},
        {7, 5, 1, 0},
        {7, 5, -1, 0},
        {-7, 0, 1, 0},
        {4, -13, 497, 445},   // the exponent's flag is ignored
        {4, 13, -497, 445},   // a negative modulus acts as its magnitude
        {-4, 13, -497, -445},
        {1000, 3, 7, 6},
        {-5, 3, 5, 0},        // a zero result has the flag clear
        {2, 100, 0, Int128{1} << 100},
        {Ones, 2, 0, Int128{Ones} * Ones},
    };
    for (const Case& c : cases) {
        const std::string what = Show(c.base) + " ^ " + Show(c.exponent) + " mod " + Show(c.modulus);
        Held base(MakeValue(c.base));
        Held exponent(MakeValue(c.exponent));
        Held modulus(MakeValue(c.modulus));
        noteHeld();
        Held result(ModularPower(base, exponent, modulus));
        ExpectValue(result, c.result, what);
        expectOnlyResultsLive(3, {result});
        ExpectValue(base, c.base, what + " base unchanged");
        ExpectValue(exponent, c.exponent, what + " exponent unchanged");
        ExpectValue(modulus, c.modulus, what + " modulus unchanged");
    }
}

TEST_F(BigNumPower, MatchesWideArithmeticForMultiWordModuli) {
    const Int128 bases[] = {2, -3, Ones, -(Int128{1} << 40) - 7, (Int128{1} << 62) + 11};
    const Int128 exponents[] = {1, 2, 3, 65537, Ones, -(Int128{1} << 40) - 1};
    const Int128 moduli[] = {3, Ones, Int128{1} << 32, (Int128{1} << 61) - 1, -((Int128{1} << 63) - 25)};
    for (const Int128 b : bases) {
        for (const Int128 e : exponents) {
            for (const Int128 m : moduli) {
                const std::string what = Show(b) + " ^ " + Show(e) + " mod " + Show(m);
                Held base(MakeValue(b));
                Held exponent(MakeValue(e));
                Held modulus(MakeValue(m));
                Held result(ModularPower(base, exponent, modulus));
                ExpectValue(result, ReferencePower(b, e, m), what);
            }
        }
    }
}

TEST_F(BigNumPower, GivesModulusOneZeroForAnyOperands) {
    for (const bool negative : {false, true}) {
        Held base(Make({5, 6, 7}, true));
        Held exponent(Make({0, 0, 1}));
        Held modulus(Make({1}, negative));
        Held result(ModularPower(base, exponent, modulus));
        ExpectNumber(result, {0}, false, "result");
    }
}

}  // namespace
}  // namespace wordcrypt
