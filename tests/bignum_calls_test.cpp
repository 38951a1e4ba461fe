// SPDX-License-Identifier: Apache-2.0
// The cost of a call: the one- and two-limb paths of Sum, Diff, Prod, Divide
// (and its one-result forms) and Cmp against GMP at the limb boundaries (and the word-count rules for
// numbers with high zero words, by hand), the heap calls of a call once
// released records are recycled, and the stale-handle window while they are.
#include <gmp.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/bignum/divide_keep.hpp"
#include "wordcrypt/platform/console.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "tests/common/bignum_fixtures.hpp"
#include "tests/common/child_process.hpp"
#include "tests/common/gmp_oracle.hpp"

namespace wordcrypt {
namespace {

using namespace BigNum;
using testing::Held;
using testing::Make;
using testing::Mpz;
using testing::WordsOf;
using Words = std::vector<std::uint32_t>;

constexpr std::uint32_t Ones = 0xFFFFFFFF;
constexpr std::uint32_t Top = 0x80000000;

class ShortPaths : public testing::UsageChecked {};
class CachedPath : public testing::UsageChecked {};

// Magnitudes in normal form at every limb boundary up to and just past two
// limbs (five words take the general path), and up to and just past four
// (Prod's schoolbook path).
const std::vector<Words>& Magnitudes() {
    static const std::vector<Words> values = {
        {0},
        {1},
        {7},
        {Top},
        {Ones},
        {0, 1},
        {Ones, Ones},
        {1, Top},
        {0, 0, 1},
        {Ones, Ones, Ones},
        {0, 0, 0, 1},
        {Ones, Ones, Ones, Ones},
        {0x9E3779B9, 0x7F4A7C15, 0xF39CC060, 0x5CEDC834},
        {1, 0, 0, 0, 1},
        {Ones, Ones, Ones, Ones, Ones},
        // Prod's schoolbook path for operands of up to eight words, and past it.
        {Ones, Ones, Ones, Ones, Ones, Ones, Ones},
        {0, 0, 0, 0, 0, 0, 0, 1},
        {Ones, Ones, Ones, Ones, Ones, Ones, Ones, Ones},
        {0x9E3779B9, 0x7F4A7C15, 0xF39CC060, 0x5CEDC834, 0x2F3D8DD7, 0xA0761D64, 0x78BD642F, 0x1B873593},
        {1, 0, 0, 0, 0, 0, 0, 0, 1},
        {Ones, Ones, Ones, Ones, Ones, Ones, Ones, Ones, Ones},
    };
    return values;
}

// Whether R holds exactly `want` (in normal form) and the flag.
::testing::AssertionResult Holds(BN R, const Mpz& want, bool negative) {
    Held W(testing::FromMpz(want.get()));
    Words expected = WordsOf(W);
    if (WordsOf(R) != expected || R->negative != negative) {
        return ::testing::AssertionFailure() << Mpz(R).str() << (R->negative ? " (flag set)" : "") << ", want "
                                             << want.str() << (negative ? " (flag set)" : "");
    }
    return ::testing::AssertionSuccess();
}

TEST_F(ShortPaths, SumDiffProdDivideAndCmpMatchGmpAtLimbBoundaries) {
    for (const Words& x : Magnitudes()) {
        for (const Words& y : Magnitudes()) {
            for (int signs = 0; signs < 4; ++signs) {
                const bool xNegative = (signs & 1) != 0;
                const bool yNegative = (signs & 2) != 0;
                Held A(Make(x, xNegative));
                Held B(Make(y, yNegative));
                const Mpz a(A);
                const Mpz b(B);
                const std::string what = a.str() + (xNegative ? "(-)" : "") + ", " + b.str() + (yNegative ? "(-)" : "");
                const int magnitudes = mpz_cmpabs(a.get(), b.get());

                Mpz want;
                mpz_add(want.get(), a.get(), b.get());
                // A zero result takes the flag of the operand of larger
                // magnitude, A on a tie.
                Held S(Sum(A, B));
                EXPECT_TRUE(Holds(S, want, mpz_sgn(want.get()) < 0 ||
                                               (mpz_sgn(want.get()) == 0 && (magnitudes >= 0 ? xNegative : yNegative))))
                    << "Sum " << what;
                mpz_sub(want.get(), a.get(), b.get());
                Held D(Diff(A, B));
                EXPECT_TRUE(Holds(D, want, mpz_sgn(want.get()) < 0 ||
                                               (mpz_sgn(want.get()) == 0 && (magnitudes >= 0 ? xNegative : !yNegative))))
                    << "Diff " << what;
                mpz_mul(want.get(), a.get(), b.get());
                Held P(Prod(A, B));
                EXPECT_TRUE(Holds(P, want, xNegative != yNegative)) << "Prod " << what;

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
                EXPECT_TRUE(Holds(Q, q, mpz_sgn(q.get()) < 0)) << "quotient " << what;
                // By zero the remainder is a copy of A, flag included.
                EXPECT_TRUE(Holds(R, r, mpz_sgn(b.get()) == 0 ? xNegative : mpz_sgn(r.get()) < 0))
                    << "remainder " << what;
                // One result alone, and only it listed.
                const std::uint32_t listed = liveNumbers();
                Held keptQuotient(DivideKeepQuotient(A, B));
                EXPECT_EQ(liveNumbers(), listed + 1) << "DivideKeepQuotient " << what;
                EXPECT_TRUE(Holds(keptQuotient, q, mpz_sgn(q.get()) < 0)) << "DivideKeepQuotient " << what;
                Held keptRemainder(DivideKeepRemainder(A, B));
                EXPECT_EQ(liveNumbers(), listed + 2) << "DivideKeepRemainder " << what;
                EXPECT_TRUE(Holds(keptRemainder, r, mpz_sgn(b.get()) == 0 ? xNegative : mpz_sgn(r.get()) < 0))
                    << "DivideKeepRemainder " << what;

                // Cmp reads a zero's flag as stored: leave flagged zeros out.
                if ((mpz_sgn(a.get()) != 0 || !xNegative) && (mpz_sgn(b.get()) != 0 || !yNegative)) {
                    const int c = mpz_cmp(a.get(), b.get());
                    EXPECT_EQ(Cmp(A, B), c < 0 ? -1 : c > 0 ? 1 : 0) << "Cmp " << what;
                }
                EXPECT_EQ(WordsOf(A), x) << "A changed: " << what;
                EXPECT_EQ(WordsOf(B), y) << "B changed: " << what;
            }
        }
    }
}

TEST_F(ShortPaths, HighZeroWordsFollowTheWordCountRules) {
    // Sum and Diff take the operand of more words as the larger (CmpU) and
    // give the difference modulo 2^(32 x its words); Prod and Divide read
    // the value. Worked by hand.
    struct Case {
        Words a;
        bool aNegative;
        Words b;
        bool bNegative;
        Words sum;
        bool sumNegative;
    };
    const Case cases[] = {
        // 5 - 7 modulo 2^64, with A's flag.
        {{5, 0}, false, {7}, true, {0xFFFFFFFE, Ones}, false},
        // 5 - 7 modulo 2^96.
        {{5, 0, 0}, true, {7}, false, {0xFFFFFFFE, Ones, Ones}, true},
        // B has more words: 7 - 5 with B's flag.
        {{5}, false, {7, 0}, true, {2}, true},
        // 1 - 2^32 modulo 2^128.
        {{1, 0, 0, 0}, false, {0, 1}, true, {1, Ones, Ones, Ones}, false},
        // A tie of word counts decides by value; a same-sign sum is exact.
        {{Ones, 0}, false, {Ones, 0}, false, {0xFFFFFFFE, 1}, false},
    };
    for (const Case& c : cases) {
        Held A(Make(c.a, c.aNegative));
        Held B(Make(c.b, c.bNegative));
        Held S(Sum(A, B));
        EXPECT_EQ(WordsOf(S), c.sum) << c.a.size() << " and " << c.b.size() << " words";
        EXPECT_EQ(S.get()->negative, c.sumNegative) << c.a.size() << " and " << c.b.size() << " words";
        Held negatedB(Make(c.b, !c.bNegative));
        Held D(Diff(A, negatedB));
        EXPECT_EQ(WordsOf(D), c.sum) << "Diff, " << c.a.size() << " and " << c.b.size() << " words";
        EXPECT_EQ(D.get()->negative, c.sumNegative);
    }
    Held A(Make({3, 0, 0}));
    Held B(Make({5, 0}, true));
    Held P(Prod(A, B));
    EXPECT_EQ(WordsOf(P), Words{15});
    EXPECT_TRUE(P.get()->negative);
    // The same through the schoolbook path (operands of up to eight words).
    Held longA(Make({3, 0, 0, 0, 0, 0, 0}));
    Held longB(Make({5, 0, 0, 0, 0, 0}, true));
    Held longP(Prod(longA, longB));
    EXPECT_EQ(WordsOf(longP), Words{15});
    EXPECT_TRUE(longP.get()->negative);
    Held dividend(Make({10, 0, 0, 0}, true));
    Held divisor(Make({3, 0}));
    Held Q;
    Held R;
    Divide(dividend, divisor, Q.ref(), R.ref());
    EXPECT_EQ(WordsOf(Q), Words{3});
    EXPECT_TRUE(Q.get()->negative);
    EXPECT_EQ(WordsOf(R), Words{1});
    EXPECT_TRUE(R.get()->negative);
}

// Heap calls over `rounds` runs of `op` (each making and discarding its
// results) after a warm-up that fills the retire window, per round.
template <typename Op>
double HeapCallsPerRound(Op op, int rounds = 200) {
    for (std::uint32_t i = 0; i < Heap::RetireDepth + 64; ++i) op();
    const std::uint64_t before = Heap::AllocationCount();
    for (int i = 0; i < rounds; ++i) op();
    return static_cast<double>(Heap::AllocationCount() - before) / rounds;
}

TEST_F(CachedPath, ReachesTheHeapOnlyForArraysBeyondTheRecordsOwnRoom) {
    // Operands of `words` words (all words 0x9E3779B9, top word odd so that
    // Sum of equal-sized operands carries into one more word only above it).
    struct Case {
        std::uint32_t words;
        double sum;  // heap calls of Sum (the carry adds a word)
        double diff;
        double prod;  // of Prod of two such operands
        double prodBigEndian;  // the same where the words are not limbs
        double divide;  // of Divide of 2 x words by words
    };
    // Up to MaxInlineWords (256) a result lives in its record's recycled
    // block; a larger one has an array of its own, and scratch beyond 512
    // limbs (LimbScratch) is one more block: the division's scratch (u, v, q,
    // r and Algorithm D's) from 128 words on, the product's from 256 on. A
    // product of 180 limbs or more is written into its record's words where
    // they are limbs (little-endian); on a big-endian processor it is made
    // in limbs of its own first, one call more.
    static_assert(MaxInlineWords == 256, "the table assumes 256");
    const Case cases[] = {
        {1, 0, 0, 0, 0, 0},
        {2, 0, 0, 0, 0, 0},
        {4, 0, 0, 0, 0, 0},
        {8, 0, 0, 0, 0, 0},
        {64, 0, 0, 0, 0, 0},
        {128, 0, 0, 0, 0, 1},
        {256, 1, 0, 2, 2, 2},
        {512, 1, 1, 2, 3, 3},
    };
    constexpr bool wordsAreLimbs = std::endian::native == std::endian::little;
    for (const Case& c : cases) {
        Held A(Make(Words(c.words, 0x9E3779B9)));
        Held B(Make(Words(c.words, 0x7F4A7C15)));
        Held dividend(Make(Words(2 * c.words, 0xF39CC061)));
        const auto counted = [](auto op) {
            return HeapCallsPerRound([&] {
                BN r = op();
                Discard(r);
            });
        };
        EXPECT_EQ(counted([&] { return Sum(A, B); }), c.sum) << "Sum, " << c.words << " words";
        EXPECT_EQ(counted([&] { return Diff(A, B); }), c.diff) << "Diff, " << c.words << " words";
        EXPECT_EQ(counted([&] { return CopyBN(A); }), c.words > MaxInlineWords ? 1 : 0)
            << "CopyBN, " << c.words << " words";
        EXPECT_EQ(counted([&] { return Prod(A, B); }), wordsAreLimbs ? c.prod : c.prodBigEndian)
            << "Prod, " << c.words << " words";
        EXPECT_EQ(HeapCallsPerRound([&] {
                      BN q = nullptr;
                      BN r = nullptr;
                      Divide(dividend, A, q, r);
                      Discard(q);
                      Discard(r);
                  }),
                  c.divide)
            << "Divide, " << c.words << " words";
    }
}

TEST_F(CachedPath, StaleHandleStaysReportedWhileBlocksAreRecycled) {
    // With recycling running, no number made within the window gets the
    // released record, and the stale Discard is reported and changes nothing.
    const auto result = testing::RunInChild([] {
        for (std::uint32_t i = 0; i < 3 * Heap::RetireDepth; ++i) {
            BN t = MakeBignum(static_cast<std::int32_t>(i));
            Discard(t);
        }
        BN a = MakeBignum(1);
        BN stale = a;
        Discard(a);
        std::set<BN> made;
        const std::uint64_t heapCalls = Heap::AllocationCount();
        for (std::uint32_t i = 0; i + 1 < Heap::RetireDepth; ++i) {
            BN t = Make({i, 1});
            made.insert(t);
            Discard(t);
        }
        if (made.count(stale) != 0) Console::WriteString("record reused; ");
        if (Heap::AllocationCount() != heapCalls) Console::WriteString("not recycled; ");
        const BNUsageCounts before = BNUsage();
        Discard(stale);
        const BNUsageCounts after = BNUsage();
        if (before.numbers != after.numbers || before.bytes != after.bytes) Console::WriteString("counts changed");
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "BIGNUM ERROR: Cannot remove element from list.\r\n");
}

}  // namespace
}  // namespace wordcrypt
