// SPDX-License-Identifier: Apache-2.0
// Tests of BigNum's records, usage accounting, addition, subtraction and
// comparison. Expected values are worked out by hand, with unsigned __int128,
// or by GMP.
#include "wordcrypt/bignum/bignum.hpp"

#include <gmp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <bit>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/platform/console.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "wordcrypt/platform/threadslot.hpp"
#include "tests/common/bignum_fixtures.hpp"
#include "tests/common/child_process.hpp"
#include "tests/common/gmp_oracle.hpp"
#include "tests/common/seed.hpp"

namespace wordcrypt {
namespace {

using namespace BigNum;
using testing::Held;
using testing::Make;
using testing::Mpz;
using testing::RtsLine;
using testing::RunInChild;
using testing::UsageChecked;
using testing::WordsOf;
using Words = std::vector<std::uint32_t>;

// The largest word, 2^32 - 1. Adding 1 to it gives 0 and a carry, so rows of Ones make a carry run
// through a whole number.
constexpr std::uint32_t Ones = 0xFFFFFFFF;
// A word with just its high bit set, 2^31. Doubling it moves the bit into the next word, and
// halving {0, 1} brings it back down.
constexpr std::uint32_t Top = 0x80000000;

// Builds the line a child process is expected to print for a usage report. The tests compare the
// child's whole output with such lines, so the wording and the CR LF ending must match ShowBNUsage
// byte for byte.
std::string UsageLine(std::uint32_t count, std::uint32_t bytes) {
    return "BN usage: " + std::to_string(count) + " Bignums, " + std::to_string(bytes) + " bytes.\r\n";
}

// The fixtures add nothing to UsageChecked. Each one gives a group of tests its own suite name,
// while all share the baseline before_ and the liveNumbers and liveBytes counts.
class BigNumRecords : public UsageChecked {};
class BigNumAccounting : public UsageChecked {};
class BigNumSignOfZero : public UsageChecked {};
class BigNumMagnitudes : public UsageChecked {};
class BigNumSigned : public UsageChecked {};
class BigNumComparison : public UsageChecked {};
class BigNumDifferential : public UsageChecked {};
class BigNumThreads : public UsageChecked {};

// ---- Records ---------------------------------------------------------------------

TEST_F(BigNumRecords, MakeBignumGivesOneWordSignAndMagnitude) {
    struct Case {
        std::int32_t n;
        std::uint32_t word;
        bool negative;
    };
    // The smallest 32-bit integer is written as -2147483647 - 1 because the literal 2147483648
    // does not fit an int. Its magnitude 2^31 does not fit an int32_t either, but it does fit the
    // unsigned word, hence Top.
    const Case cases[] = {
        {0, 0, false},           {1, 1, false},       {-1, 1, true},
        {2147483647, Top - 1, false}, {-2147483647, Top - 1, true},
        {-2147483647 - 1, Top, true},
    };
    for (const Case& c : cases) {
        Held A(MakeBignum(c.n));
        EXPECT_EQ(WordsOf(A), Words{c.word}) << c.n;
        EXPECT_EQ(A.get()->negative, c.negative) << c.n;
        EXPECT_EQ(liveNumbers(), 1U);
        // A number is charged 13 bytes plus 4 for each word, so one word costs 17. The byte counts
        // expected in the other tests follow from the same rule.
        EXPECT_EQ(liveBytes(), 17U);
    }
}

TEST_F(BigNumRecords, ZeroIsOneClearWordChargedSeventeenBytes) {
    Held A(Zero());
    EXPECT_EQ(WordsOf(A), Words{0});
    EXPECT_FALSE(A.get()->negative);
    EXPECT_EQ(liveBytes(), 17U);
}

TEST_F(BigNumRecords, CopyBNCopiesFlagAndHighZeroWordsAndIsChargedForThem) {
    // The value is 5 with two high zero words, so it is not in normal form. The copy has to keep
    // all three words, and each of the two numbers is charged 13 + 12 = 25 bytes.
    Held A(Make({5, 0, 0}, true));
    Held B(CopyBN(A));
    // Both the record and its word array must be new. With a shared array, changing or discarding
    // one number would damage the other.
    EXPECT_NE(B.get(), A.get());
    EXPECT_NE(B.get()->val, A.get()->val);
    EXPECT_EQ(WordsOf(B), (Words{5, 0, 0}));
    EXPECT_TRUE(B.get()->negative);
    EXPECT_EQ(liveNumbers(), 2U);
    EXPECT_EQ(liveBytes(), 2 * (13U + 12U));
    EXPECT_EQ(WordsOf(A), (Words{5, 0, 0}));
}

TEST_F(BigNumRecords, DiscardClearsTheVariableAndDropsTheCharge) {
    // A plain BN is used here instead of Held because the test discards the number itself and then
    // looks at the cleared variable. Three words are charged 13 + 12 = 25 bytes.
    BN A = Make({1, 2, 3});
    EXPECT_EQ(liveBytes(), 25U);
    Discard(A);
    EXPECT_EQ(A, nullptr);
    EXPECT_EQ(liveNumbers(), 0U);
    EXPECT_EQ(liveBytes(), 0U);
    // The first Discard left A null, so this one gets a null handle and has to leave it as it is.
    Discard(A);
    EXPECT_EQ(A, nullptr);
}

TEST_F(BigNumRecords, ChangeSizeKeepsLowWordsZeroFillsAndAdjustsTheCharge) {
    struct Case {
        Words in;
        std::uint32_t newsize;
        Words out;
    };
    // The cases keep the size, grow, shrink and drop every word. Shrinking {7, 8, 9} to one word
    // cuts off non-zero words too: ChangeSize looks at the count and not at the value.
    const Case cases[] = {
        {{7, 8}, 2, {7, 8}},
        {{7, 8}, 5, {7, 8, 0, 0, 0}},
        {{7, 8, 9}, 1, {7}},
        {{7}, 0, {}},
    };
    for (const Case& c : cases) {
        Held A(Make(c.in));
        // The array's address is kept so that the case with an unchanged size can show that the
        // words were left where they were.
        const DataPtr oldArray = A.get()->val;
        ChangeSize(A, c.newsize);
        EXPECT_EQ(A.get()->nwords, c.newsize);
        // At size 0 WordsOf is not called, and that case rests on the checks of nwords and of the
        // 13 bytes left for a record without words.
        EXPECT_EQ(c.newsize == 0 ? Words{} : WordsOf(A), c.out);
        EXPECT_EQ(liveBytes(), 13U + 4U * c.newsize);
        if (c.newsize == c.in.size()) {
            EXPECT_EQ(A.get()->val, oldArray) << "reallocated";
        }
    }
}

TEST_F(BigNumRecords, ChangeSizeToTheSameSizeTakesNoLock) {
    // With the lock held by this thread, a ChangeSize that locked would hang;
    // the alarm then ends the child.
    const auto result = RunInChild([] {
        // The number is made before the lock is taken and discarded after it is released, so
        // ChangeSize is the one operation that runs while this thread holds the lock.
        BN A = Make({4, 5});
        // SIGALRM ends a process that does not handle it, so a hang shows up as a non-zero status
        // after five seconds and does not block the whole test run.
        alarm(5);
        LockList();
        ChangeSize(A, 2);
        UnlockList();
        Discard(A);
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
}

TEST_F(BigNumRecords, ExtendOnlyGrowsWithZeroWords) {
    struct Case {
        Words in;
        std::uint32_t newsize;
        Words out;
    };
    // A size below the current one is no error and no request to shrink: Extend leaves {1, 2}
    // alone when asked for one word, where ChangeSize would cut it.
    const Case cases[] = {
        {{1, 2}, 1, {1, 2}},
        {{1, 2}, 2, {1, 2}},
        {{1, 2}, 5, {1, 2, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        BN A = Make(c.in);
        // Extend is given the variable itself, so the old handle is kept to show that growing
        // leaves A naming the same record. Other copies of the handle therefore stay valid.
        const BN handle = A;
        Extend(A, c.newsize);
        EXPECT_EQ(A, handle);
        EXPECT_EQ(WordsOf(A), c.out);
        EXPECT_EQ(liveBytes(), 13U + 4U * static_cast<std::uint32_t>(c.out.size()));
        Discard(A);
    }
}

TEST_F(BigNumRecords, PruneDropsHighZeroWordsKeepsOneWordAndTheFlag) {
    struct Case {
        Words in;
        bool negative;
        Words out;
    };
    // Only zero words at the high end go: {0, 5, 0} becomes {0, 5}, since its low zero word is
    // part of the value 5 x 2^32. A number made only of zero words keeps one of them, and a
    // negative flag survives even on zero.
    const Case cases[] = {
        {{0, 0, 0}, true, {0}},  {{0, 0, 0}, false, {0}},  {{5, 0, 0}, false, {5}},
        {{0, 5, 0}, true, {0, 5}}, {{0, 5}, false, {0, 5}}, {{0}, true, {0}},
    };
    for (const Case& c : cases) {
        BN A = Make(c.in, c.negative);
        const BN handle = A;
        Prune(A);
        EXPECT_EQ(A, handle);
        EXPECT_EQ(WordsOf(A), c.out);
        EXPECT_EQ(A->negative, c.negative);
        EXPECT_EQ(liveBytes(), 13U + 4U * static_cast<std::uint32_t>(c.out.size()));
        Discard(A);
    }
    // A number without words has no top word to look at. Prune must leave it empty, with its 13
    // bytes, and not add the single zero word that the other zeros end up with.
    BN empty = Make({});
    Prune(empty);
    EXPECT_EQ(empty->nwords, 0U);
    EXPECT_EQ(liveBytes(), 13U);
    Discard(empty);
}

TEST_F(BigNumRecords, InitAgainChangesNothing) {
    // The number is alive across the second Init. Had Init cleared the lists or the counters
    // again, the count of 1 and the 17 bytes would be lost.
    Held A(MakeBignum(3));
    Init();
    EXPECT_EQ(liveNumbers(), 1U);
    EXPECT_EQ(liveBytes(), 17U);
}

// ---- Usage report, stale handles, heap exhaustion, nil handles --------------------

TEST_F(BigNumAccounting, ShowBNUsageReportsNumbersAndBytes) {
    // The expected text below holds absolute counts, so it is right only when no number is alive
    // at the start. ASSERT stops the test here, before a misleading mismatch of the output.
    ASSERT_EQ(before_.BNcount, 0U) << "another test left numbers alive";
    const auto result = RunInChild([] {
        ShowBNUsage();
        BN A = MakeBignum(1);
        BN B = MakeBignum(-2);
        ShowBNUsage();
        // Neither the new number nor its copy is discarded, so the next report counts both: 2 + 2
        // numbers and 34 + 2 x 25 = 84 bytes.
        CopyBN(Make({1, 2, 3}));
        ShowBNUsage();
        Discard(A);
        Discard(B);
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "BN usage: 0 Bignums, 0 bytes.\r\n"
                          "BN usage: 2 Bignums, 34 bytes.\r\n"
                          "BN usage: 4 Bignums, 84 bytes.\r\n");
}

TEST_F(BigNumAccounting, BNUsageFollowsEveryCreationResizeAndRelease) {
    // Compares the counters with the baseline plus what this test has made, so numbers that were
    // alive before it do not matter.
    const auto expectUsage = [this](std::uint32_t numbers, std::uint32_t bytes) {
        const BNUsageCounts usage = BNUsage();
        EXPECT_EQ(usage.numbers, before_.BNcount + numbers);
        EXPECT_EQ(usage.bytes, before_.bytecount + bytes);
    };
    expectUsage(0, 0);
    Held A(MakeBignum(1));
    Held B(MakeBignum(-2));
    Held C(Make({1, 2, 3}));
    expectUsage(3, 17 + 17 + 25);
    // Going from 3 to 5 words adds 8 bytes to the 25 charged for C, which makes 33. The count of
    // numbers stays at 3.
    ChangeSize(C.get(), 5);
    expectUsage(3, 17 + 17 + 33);
    {
        // D lives only inside this block. Held discards it at the closing brace, which brings the
        // usage back to three numbers.
        const Held D(CopyBN(C));
        expectUsage(4, 17 + 17 + 33 + 33);
    }
    expectUsage(3, 17 + 17 + 33);
}

TEST_F(BigNumAccounting, BNUsageAgreesWithTheReport) {
    const auto result = RunInChild([] {
        // Prints the same state twice, once formatted here from BNUsage and once by ShowBNUsage.
        // Each call of both must therefore give two equal lines.
        const auto both = [] {
            const BNUsageCounts usage = BNUsage();
            Console::WriteText(UsageLine(usage.numbers, usage.bytes));
            ShowBNUsage();
        };
        both();
        BN A = Make({5, 6});
        both();
        Discard(A);
        both();
    });
    EXPECT_EQ(result.status, 0);
    // The child starts out with the numbers that were alive in this process, so the expected lines
    // count from before_. The two words of A add 13 + 8 = 21 bytes.
    const UsageCounts base = before_;
    const std::string empty = UsageLine(base.BNcount, base.bytecount);
    const std::string one = UsageLine(base.BNcount + 1, base.bytecount + 21);
    EXPECT_EQ(result.out, empty + empty + one + one + empty + empty);
}

TEST_F(BigNumAccounting, WriteCardWritesPlainDecimal) {
    const auto result = RunInChild([] {
        // Zero must still give one digit, 10 and 100 must keep their closing zeros, and 4294967295
        // is the largest 32-bit value. The space after each number shows that no padding is
        // written.
        for (const std::uint32_t n : {0U, 7U, 10U, 100U, 4294967295U}) {
            WriteCard(n);
            Console::WriteChar(' ');
        }
    });
    EXPECT_EQ(result.out, "0 7 10 100 4294967295 ");
}

TEST_F(BigNumAccounting, DiscardOfAStaleHandleReportsAndChangesNothing) {
    const UsageCounts base = before_;
    const auto result = RunInChild([] {
        BN A = MakeBignum(7);
        // Discard clears only the variable it is given. This second copy keeps the old handle and
        // so becomes stale once A is discarded.
        BN stale = A;
        BN other = Make({1, 2});
        Discard(A);
        ShowBNUsage();
        // The failed removal is reported on the console but does not stop the program, since the
        // child still ends with status 0. The reports before and after show the same usage: the 1
        // number and 21 bytes of other.
        Discard(stale);
        // Discard clears the variable even when the handle is not in the list. If it did not, this
        // text would appear in the output and the comparison below would fail.
        if (stale != nullptr) Console::WriteString("variable not cleared");
        ShowBNUsage();
        Discard(other);
        ShowBNUsage();
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, UsageLine(base.BNcount + 1, base.bytecount + 21) +
                              "BIGNUM ERROR: Cannot remove element from list.\r\n" +
                              UsageLine(base.BNcount + 1, base.bytecount + 21) +
                              UsageLine(base.BNcount, base.bytecount));
}

TEST_F(BigNumAccounting, StaleHandleIsReportedAfterItsStorageCouldHaveBeenReused) {
    // The handle is stale after `later` more releases; within the retire
    // depth its record is never given to a new number, so `b` stays intact.
    const UsageCounts base = before_;
    // The counts of later releases run from none up to RetireDepth - 1, the last one for which the
    // record of a must still be held back from reuse.
    for (const std::uint32_t later : {0U, 1U, Heap::RetireDepth - 1}) {
        const auto result = RunInChild([later] {
            BN a = MakeBignum(1);
            BN stale = a;
            Discard(a);
            // This number is made right after the release of a, when a heap without a retire queue
            // would be likeliest to hand out the same record again.
            BN b = MakeBignum(2);
            for (std::uint32_t i = 0; i < later; ++i) {
                BN t = Make({i, 1});
                Discard(t);
            }
            // Equal handles would mean that discarding stale removes the live number b. The test
            // prints a word about it, so the cause can be read from the output.
            if (b == stale) Console::WriteString("record reused; ");
            ShowBNUsage();
            Discard(stale);
            ShowBNUsage();
            // The count alone could be right while the words of b had been overwritten, so its
            // value is looked at as well.
            if (!Eq(b, 2)) Console::WriteString("live number changed; ");
            Discard(b);
            ShowBNUsage();
        });
        EXPECT_EQ(result.status, 0) << later;
        EXPECT_EQ(result.out, UsageLine(base.BNcount + 1, base.bytecount + 17) +
                                  "BIGNUM ERROR: Cannot remove element from list.\r\n" +
                                  UsageLine(base.BNcount + 1, base.bytecount + 17) +
                                  UsageLine(base.BNcount, base.bytecount))
            << later;
    }
}

TEST_F(BigNumAccounting, CounterOverflowStopsWhateverListTheChargeGoesTo) {
    // Four records claiming 2^28, 2^28, 2^28 and 2^28 - 38 words (no arrays)
    // are charged 3 (13 + 2^30) + 13 + 2^30 - 152 = 2^32 - 100 bytes, which
    // leaves room for 99 bytes below 2^32 - 1 = 4294967295. Then a second
    // thread, whose charges go to another list, runs `op`.
    ASSERT_EQ(before_.BNcount, 0U) << "another test left numbers alive";
    struct Case {
        const char* what;
        std::function<void()> op;
        std::string out;
    };
    // The first case goes from 2^32 - 100 to 2^32 - 15 = 4294967281 with 85 bytes, and 17 more
    // would pass the limit. In the second, 17 bytes give 4294967213 and 80 more give 4294967293,
    // so the one word that Extend adds, 4 bytes, no longer fits.
    const Case cases[] = {
        {"MakeBignum",
         [] {
             for (int i = 0; i < 5; ++i) MakeBignum(i);  // 85 bytes
             ShowBNUsage();
             MakeBignum(5);  // 17 more
         },
         UsageLine(9, 4294967281U)},
        {"ChangeSize",
         [] {
             BN A = MakeBignum(1);
             ShowBNUsage();
             ChangeSize(A, 21);  // 80 more: 2 bytes of room left
             ShowBNUsage();
             Extend(A, 22);
         },
         UsageLine(5, 4294967213U) + UsageLine(5, 4294967293U)},
    };
    for (const Case& c : cases) {
        const auto result = RunInChild([&c] {
            for (const std::uint32_t words : {MaxWords, MaxWords, MaxWords, MaxWords - 38}) {
                // The record is made without words and its nwords is then overwritten, so
                // AddToList charges gigabytes that were not allocated. Nothing may read or discard
                // such a record; the child just ends with them in the list.
                BN liar = NewRecord(false, 0);
                liar->nwords = words;
                AddToList(liar);
            }
            const std::uint32_t mainSlot = ThreadSlot::Current();
            // A new thread may be given the main thread's slot, and its charges would then go to
            // the same list. Such a thread returns at once and the loop starts another, until one
            // has a different slot. The join comes before ran is read again, so the flag needs no
            // lock.
            for (bool ran = false; !ran;) {
                std::thread([&] {
                    if (ThreadSlot::Current() == mainSlot) return;
                    ran = true;
                    c.op();
                }).join();
            }
            // Reached only if op returns. The expected output ends with the overflow line, so this
            // text makes the comparison fail.
            Console::WriteString("not stopped");
        });
        EXPECT_EQ(result.status, 9) << c.what;
        EXPECT_EQ(result.out, c.out + RtsLine(5, "whole overflow")) << c.what;
    }
}

TEST_F(BigNumAccounting, HeapExhaustionStopsWithTheReport) {
    struct Case {
        const char* what;
        std::uint64_t successes;  // allocations that still succeed
        std::function<void(BN)> op;
        std::string message;
    };
    const std::string oom = "\r\nOUT OF MEMORY\r\n";
    // Divide takes its results through variables, so both start as null. Using A as dividend and
    // divisor keeps the case to the one number the child makes.
    const auto divideBySelf = [](BN A) {
        BN Q = nullptr;
        BN R = nullptr;
        Divide(A, A, Q, R);
    };
    // The expected text tells which routine met the exhausted heap. Operations that begin with a
    // copy, such as Sum and Diff, print the OUT OF MEMORY line first; those that make or resize a
    // number directly give only the run-time line.
    const Case cases[] = {
        // A number of up to MaxInlineWords words is one heap block.
        {"CopyBN", 0, [](BN A) { CopyBN(A); }, oom},
        {"CopyBN, no array", 0,
         [](BN) {
             // The loop below has already set the heap to fail at once. That has to be lifted to
             // make big, whose MaxInlineWords + 1 words need a block besides the record. One
             // allocation is then allowed, so the copy gets its record and fails on its array.
             Heap::Testing::Reset();
             const BN big = Make(Words(MaxInlineWords + 1, 7));
             Heap::Testing::FailAfter(1);
             CopyBN(big);
         },
         oom},
        {"MakeBignum", 0, [](BN) { MakeBignum(5); }, ""},
        {"Zero", 0, [](BN) { Zero(); }, ""},
        {"ChangeSize", 0, [](BN A) { ChangeSize(A, 4); }, ""},
        {"Sum", 0, [](BN A) { Sum(A, A); }, oom},
        {"Diff", 0, [](BN A) { Diff(A, A); }, oom},
        {"Prod", 0, [](BN A) { Prod(A, A); }, ""},
        // Divide makes the quotient (a zero) first, then the remainder from
        // a copy of the dividend.
        {"Divide, no quotient", 0, divideBySelf, ""},
        {"Divide, no remainder", 1, divideBySelf, oom},
    };
    for (const Case& c : cases) {
        const auto result = RunInChild([&c] {
            BN A = Make({1, 2});
            // Set after A exists, so the number of successes counts only what op allocates.
            Heap::Testing::FailAfter(c.successes);
            c.op(A);
            Console::WriteString("not stopped");
        });
        EXPECT_EQ(result.status, 9) << c.what;
        EXPECT_EQ(result.out, c.message + RtsLine(3, "invalid location")) << c.what;
    }
}

// ModularPower's steps begin with a copy of the base, so an exhausted heap
// stops it with CopyBN's message, on every path but the modulus of magnitude
// 1, which makes only the zero it returns.
TEST_F(BigNumAccounting, ModularPowerOnAnExhaustedHeapReportsAsCopyBN) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> base, exponent, modulus;
        bool negativeModulus;
        std::string message;
    };
    const std::string oom = "\r\nOUT OF MEMORY\r\n";
    // The words are low first: {1, 2} is 2^33 + 1 and odd, {0, 2} is 2^33 and even. The last two
    // cases differ only in the sign of the modulus, and both must end without the OUT OF MEMORY
    // line.
    const Case cases[] = {
        {"odd modulus", {7}, {3}, {1, 2}, false, oom},
        {"even modulus", {7}, {3}, {0, 2}, false, oom},
        {"zero modulus (exact power)", {7}, {3}, {0}, false, oom},
        {"zero exponent", {7}, {0}, {5}, false, oom},
        {"zero base", {0}, {3}, {5}, false, oom},
        {"modulus 1", {7}, {3}, {1}, false, ""},
        {"modulus -1", {7}, {3}, {1}, true, ""},
    };
    for (const Case& c : cases) {
        const auto result = RunInChild([&c] {
            BN base = Make(c.base);
            BN exponent = Make(c.exponent);
            BN modulus = Make(c.modulus, c.negativeModulus);
            // All three operands are made before this, so the first allocation inside ModularPower
            // is the one that fails.
            Heap::Testing::FailAfter(0);
            ModularPower(base, exponent, modulus);
            Console::WriteString("not stopped");
        });
        EXPECT_EQ(result.status, 9) << c.what;
        EXPECT_EQ(result.out, c.message + RtsLine(3, "invalid location")) << c.what;
    }
}

TEST_F(BigNumAccounting, NilHandleStopsEveryOperationButDiscardIsZeroAndSign) {
    // Operations with two operands get the null on one side and a real number on the other. The
    // real one is made inside the child, since that is where it is used.
    const std::function<void()> ops[] = {
        [] { CopyBN(nullptr); },        [] { IsOdd(nullptr); },
        [] { Eq(nullptr, 0); },         [] { LowWord(nullptr); },
        [] { Nbits(nullptr); },         [] { Negate(nullptr); },
        [] { Incr(nullptr); },          [] { Decr(nullptr); },
        [] { Double(nullptr); },        [] { Halve(nullptr); },
        [] {
            Held A(MakeBignum(1));
            Cmp(A, nullptr);
        },
        [] {
            Held A(MakeBignum(1));
            Sum(nullptr, A);
        },
        [] {
            Held A(MakeBignum(1));
            Diff(A, nullptr);
        },
    };
    for (std::size_t i = 0; i < std::size(ops); ++i) {
        // Each operation stops its whole process, so each needs a child of its own.
        const auto result = RunInChild(ops[i]);
        EXPECT_EQ(result.status, 9) << "operation " << i;
        EXPECT_EQ(result.out, RtsLine(3, "invalid location")) << "operation " << i;
    }
    // Discard clears the variable it is given, so it needs a BN variable and cannot take a bare
    // nullptr.
    BN nil = nullptr;
    Discard(nil);
    EXPECT_TRUE(IsZero(nullptr));
    EXPECT_EQ(Sign(nullptr), 0);
}

// ---- The sign of zero --------------------------------------------------------------

TEST_F(BigNumSignOfZero, ZeroResultsCarryTheFlagAsTheOperationsDefine) {
    struct Case {
        const char* what;
        std::function<BN()> make;
        bool flag;
    };
    const auto flaggedZero = [] { return Make({0}, true); };
    // The operands are discarded when this returns, so the result is the only live number. The
    // check for one number and 17 bytes below depends on that.
    const auto binary = [](std::int32_t a, std::int32_t b, BN (*op)(BN, BN)) {
        Held A(MakeBignum(a));
        Held B(MakeBignum(b));
        return op(A, B);
    };
    // The operation changes A itself, and the same handle is returned as the result for the caller
    // to own.
    const auto inPlace = [](BN A, void (*op)(BN)) {
        op(A);
        return A;
    };
    // When magnitudes cancel, the zero keeps the flag of the first operand: (-5) + 5 is flagged
    // and 5 + (-5) is not. Negate, Double and Halve work on the stored flag even for zero, so
    // Halve(-1) gives a flagged zero. Incr(-1) reaches zero as well but clears the flag.
    const Case cases[] = {
        {"(-5) + 5", [&] { return binary(-5, 5, Sum); }, true},
        {"5 + (-5)", [&] { return binary(5, -5, Sum); }, false},
        {"(-2) - (-2)", [&] { return binary(-2, -2, Diff); }, true},
        {"2 - 2", [&] { return binary(2, 2, Diff); }, false},
        {"0 - 0", [&] { return binary(0, 0, Diff); }, false},
        {"-(0)", [&] { return inPlace(Zero(), Negate); }, true},
        {"Halve(-1)", [&] { return inPlace(MakeBignum(-1), Halve); }, true},
        {"Halve(1)", [&] { return inPlace(MakeBignum(1), Halve); }, false},
        {"Incr(-1)", [&] { return inPlace(MakeBignum(-1), Incr); }, false},
        {"Decr(1)", [&] { return inPlace(MakeBignum(1), Decr); }, false},
        {"Double(-0)", [&] { return inPlace(flaggedZero(), Double); }, true},
        {"Halve(-0)", [&] { return inPlace(flaggedZero(), Halve); }, true},
        {"CopyBN(-0)", [&] { Held Z(flaggedZero()); return CopyBN(Z); }, true},
        {"-0 + 0", [&] { Held Z(flaggedZero()); Held O(Zero()); return Sum(Z, O); }, true},
        {"0 + -0", [&] { Held Z(flaggedZero()); Held O(Zero()); return Sum(O, Z); }, false},
    };
    for (const Case& c : cases) {
        Held R(c.make());
        EXPECT_EQ(WordsOf(R), Words{0}) << c.what;
        EXPECT_EQ(R.get()->negative, c.flag) << c.what;
        // From here on the flag must not show. Each of these functions has to treat the flagged
        // and the plain zero alike, and only Cmp, tested next, tells them apart.
        EXPECT_TRUE(IsZero(R)) << c.what;
        EXPECT_EQ(Sign(R), 0) << c.what;
        EXPECT_TRUE(Eq(R, 0)) << c.what;
        EXPECT_FALSE(IsOdd(R)) << c.what;
        EXPECT_EQ(LowWord(R), 0U) << c.what;
        EXPECT_EQ(Nbits(R), 0U) << c.what;
        EXPECT_EQ(liveNumbers(), 1U) << c.what;
        EXPECT_EQ(liveBytes(), 17U) << c.what;
    }
}

TEST_F(BigNumSignOfZero, CmpReadsTheStoredFlagOfAZero) {
    Held negZero(Make({0}, true));
    Held zero(Zero());
    Held minusThree(MakeBignum(-3));
    Held three(MakeBignum(3));
    // Cmp decides by the flags when they differ, before it looks at magnitudes, so a flagged zero
    // is below a plain one. With equal flags the magnitudes count, reversed for negatives: that
    // puts the flagged zero above -3.
    EXPECT_EQ(Cmp(negZero, zero), -1);
    EXPECT_EQ(Cmp(zero, negZero), 1);
    EXPECT_EQ(Cmp(negZero, three), -1);
    EXPECT_EQ(Cmp(negZero, minusThree), 1);
    EXPECT_EQ(Cmp(minusThree, negZero), -1);
    EXPECT_EQ(Cmp(negZero, negZero), 0);
}

// The step from zero cannot go by the flag alone. Incr of a flagged zero would otherwise take 1
// from magnitude 0; it must give +1, and Decr must give -1 from either zero.
TEST_F(BigNumSignOfZero, IncrAndDecrOfEveryZero) {
    for (const bool flag : {false, true}) {
        Held up(Make({0}, flag));
        Incr(up);
        EXPECT_EQ(WordsOf(up), Words{1});
        EXPECT_FALSE(up.get()->negative);
        Held down(Make({0}, flag));
        Decr(down);
        EXPECT_EQ(WordsOf(down), Words{1});
        EXPECT_TRUE(down.get()->negative);
    }
}

// ---- Magnitudes: carries and borrows across words ---------------------------------

TEST_F(BigNumMagnitudes, CarriesAndBorrowsCrossWordBoundaries) {
    struct Case {
        const char* what;
        Words a;
        bool negative;
        std::function<void(BN)> op;
        Words out;
        bool outNegative;
    };
    // Turns an operation on two numbers into one on A alone. The words and the function are
    // captured by value because the parameters are gone when the returned lambda runs, and B is
    // made and discarded inside each call so that only A is counted afterwards.
    const auto with = [](Words b, void (*op)(BN, BN)) {
        return [b, op](BN A) {
            Held B(Make(b));
            op(A, B);
        };
    };
    const auto addShort = [](std::uint32_t b) { return [b](BN A) { AddShortU(A, b); }; };
    // Words are low first. In {Ones - 1} plus Ones the sum is 2^33 - 3, that is {Ones - 2, 1}. In
    // {5, 6} - {6, 5} the low word borrows and gives Ones, and the high word is 6 - 5 - 1 = 0 and
    // is dropped. Doubling {Top | 1, Top - 1} gives 2 with a carry, then 2 (2^31 - 1) + 1 = Ones.
    // Halving {3, 3} moves the low bit of the high word down into Top.
    const Case cases[] = {
        {"AddShortU carry into a new word", {Ones}, false, addShort(1), {0, 1}, false},
        {"AddShortU ripple over two words", {Ones, Ones}, false, addShort(1), {0, 0, 1}, false},
        {"AddShortU no carry, back to size", {5, 7}, false, addShort(Ones - 5), {Ones, 7}, false},
        {"AddShortU large addend", {Ones - 1}, false, addShort(Ones), {Ones - 2, 1}, false},
        {"AddShortU keeps the flag", {Ones}, true, addShort(2), {1, 1}, true},
        {"AddU ripple", {Ones, Ones}, false, with({1}, AddU), {0, 0, 1}, false},
        {"AddU shorter A", {1}, false, with({Ones, Ones}, AddU), {0, 0, 1}, false},
        {"AddU no carry", {1, 2}, false, with({3, 4}, AddU), {4, 6}, false},
        {"AddU to itself doubles", {Top, Top}, false, [](BN A) { AddU(A, A); }, {0, 1, 1}, false},
        {"AddU ignores flags", {2}, true, with({3}, AddU), {5}, true},
        {"SubU borrow over two words", {0, 0, 1}, false, with({1}, SubU), {Ones, Ones}, false},
        {"SubU borrow with equal words", {5, 6}, false, with({6, 5}, SubU), {Ones}, false},
        {"SubU borrow drops the top", {0, 1}, false, with({1}, SubU), {Ones}, false},
        {"SubU of itself", {9, 9}, true, [](BN A) { SubU(A, A); }, {0}, true},
        {"SubU full-word subtrahend", {Ones, Ones}, false, with({Ones, Ones - 1}, SubU), {0, 1},
         false},
        {"IncrU ripple", {Ones, Ones}, false, IncrU, {0, 0, 1}, false},
        {"IncrU no carry", {Ones, 3}, false, IncrU, {0, 4}, false},
        {"DecrU borrow", {0, 0, 1}, false, DecrU, {Ones, Ones}, false},
        {"DecrU no borrow", {0, 5}, false, DecrU, {Ones, 4}, false},
        {"Incr of 2^64 - 1", {Ones, Ones}, false, Incr, {0, 0, 1}, false},
        {"Incr of -2^32", {0, 1}, true, Incr, {Ones}, true},
        {"Decr of 2^32", {0, 1}, false, Decr, {Ones}, false},
        {"Decr of -(2^32 - 1)", {Ones}, true, Decr, {0, 1}, true},
        {"Double of 2^31", {Top}, false, Double, {0, 1}, false},
        {"Double across words", {Top | 1, Top - 1}, true, Double, {2, Ones}, true},
        {"Double of 2^64 - 1", {Ones, Ones}, false, Double, {Ones - 1, Ones, 1}, false},
        {"Halve of 2^32", {0, 1}, false, Halve, {Top}, false},
        {"Halve across words", {3, 3}, false, Halve, {Top | 1, 1}, false},
        {"Halve of 2^32 + 1", {1, 1}, false, Halve, {Top}, false},
        {"Halve of -5", {5}, true, Halve, {2}, true},
        {"Halve of 1", {1}, false, Halve, {0}, false},
        {"Negate", {1, 2}, false, Negate, {1, 2}, true},
    };
    for (const Case& c : cases) {
        Held A(Make(c.a, c.negative));
        c.op(A);
        EXPECT_EQ(WordsOf(A), c.out) << c.what;
        EXPECT_EQ(A.get()->negative, c.outNegative) << c.what;
        EXPECT_EQ(liveNumbers(), 1U) << c.what;
        // The charge must match the words that are left. An operation that grows the number in
        // case of a carry has to give the extra word back when none came.
        EXPECT_EQ(liveBytes(), 13U + 4U * static_cast<std::uint32_t>(c.out.size())) << c.what;
    }
}

TEST_F(BigNumMagnitudes, NbitsCountsSignificantBitsAndPrunesHighZeroWords) {
    struct Case {
        Words in;
        bool negative;
        std::uint32_t bits;
        Words after;
    };
    // The count is 32 for each word below the top one plus the bits of the top word: {7, 0x7FFF,
    // 0} has 32 + 15 = 47. The last column is the operand after the call, because Nbits itself
    // removes the high zero words.
    const Case cases[] = {
        {{0}, false, 0, {0}},           {{1}, false, 1, {1}},
        {{Ones}, false, 32, {Ones}},    {{0, 1}, false, 33, {0, 1}},
        {{Ones, Top}, true, 64, {Ones, Top}}, {{0x10, 0, 0}, false, 5, {0x10}},
        {{0, 0}, false, 0, {0}},        {{7, 0x7FFF, 0}, false, 47, {7, 0x7FFF}},
    };
    for (const Case& c : cases) {
        Held A(Make(c.in, c.negative));
        EXPECT_EQ(Nbits(A), c.bits) << ::testing::PrintToString(c.in);
        EXPECT_EQ(WordsOf(A), c.after) << ::testing::PrintToString(c.in);
        EXPECT_EQ(A.get()->negative, c.negative);
    }
}

TEST_F(BigNumMagnitudes, CmpUDecidesByWordCountsThenTopDown) {
    struct Case {
        Words a;
        Words b;
        std::int32_t expected;
    };
    // In {Ones, 1, 2} against {0, 2, 2} the top words are equal and the middle ones decide, so the
    // larger low word does not matter.
    const Case cases[] = {
        {{Ones}, {0, 1}, -1},
        {{0, 1}, {Ones}, 1},
        {{1, 0}, {5}, 1},  // high zero words count as larger: normal form is assumed
        {{5}, {1, 0}, -1},
        {{Ones, 1, 2}, {0, 2, 2}, -1},
        {{0, 2, 2}, {Ones, 1, 2}, 1},
        {{1, 7}, {2, 7}, -1},
        {{3, 7}, {3, 7}, 0},
        {{0}, {0}, 0},
    };
    for (const Case& c : cases) {
        // A is flagged negative and B is not, in every case, so a comparison that looked at the
        // flags would give -1 where 0 or 1 is expected.
        Held A(Make(c.a, true));
        Held B(Make(c.b, false));
        EXPECT_EQ(CmpU(A, B), c.expected)
            << ::testing::PrintToString(c.a) << " vs " << ::testing::PrintToString(c.b);
    }
}

TEST_F(BigNumMagnitudes, CmpUFindsAOneWordDifferenceAtEveryPlaceOfLongOperands) {
    // Equal words but for word p, one larger in B: B is the larger whatever
    // block of limbs (CmpU passes equal blocks of four limbs at once) holds
    // p, and whatever the odd top word.
    for (const std::uint32_t n : {7U, 8U, 9U, 16U, 17U, 24U}) {
        Words a(n);
        // The words differ from one another and stay far below Ones, so adding 1 to one of them
        // cannot wrap to 0 and make B the smaller number.
        for (std::uint32_t j = 0; j < n; ++j) a[j] = 0x9E3779B9U + j;
        Held A(Make(a));
        for (std::uint32_t p = 0; p < n; ++p) {
            Words b = a;
            ++b[p];
            Held B(Make(b));
            EXPECT_EQ(CmpU(A, B), -1) << n << " words, word " << p;
            EXPECT_EQ(CmpU(B, A), 1) << n << " words, word " << p;
        }
        Held same(Make(a));
        EXPECT_EQ(CmpU(A, same), 0) << n << " words";
    }
}

TEST_F(BigNumMagnitudes, EqIsOddLowWordIgnoreTheFlag) {
    Held minusFive(MakeBignum(-5));
    Held fiveWithHighZero(Make({5, 0}));
    Held twoWords(Make({5, 1}));
    Held minusThree(MakeBignum(-3));
    EXPECT_TRUE(Eq(minusFive, 5));
    // Eq compares the magnitude with a single word, and a number of more than one word is not
    // equal to it, even if the high word is zero. Callers need normal form for a useful answer.
    EXPECT_FALSE(Eq(fiveWithHighZero, 5));
    EXPECT_FALSE(Eq(twoWords, 5));
    EXPECT_TRUE(IsOdd(minusThree));
    EXPECT_TRUE(IsOdd(twoWords));
    // The temporary Held lives until the end of the full expression, so the number is discarded
    // only after IsOdd has read it.
    EXPECT_FALSE(IsOdd(Held(Make({4, 1}))));
    EXPECT_EQ(LowWord(twoWords), 5U);
    EXPECT_EQ(LowWord(minusFive), 5U);
    EXPECT_EQ(Sign(minusFive), -1);
    EXPECT_EQ(Sign(twoWords), 1);
    // IsZero does not need normal form: it holds for several zero words and for a number with no
    // words at all.
    Held zeroWords(Make({0, 0}, true));
    EXPECT_TRUE(IsZero(zeroWords));
    Held noWords(Make({}));
    EXPECT_TRUE(IsZero(noWords));
}

// ---- Signed arithmetic against a 128-bit reference ------------------------------

__extension__ typedef unsigned __int128 U128;

// A sign and a magnitude kept apart, as in a BigNum record, so that it can also stand for a zero
// with the negative flag.
struct Value {
    bool negative;
    U128 magnitude;
};

// Cuts the magnitude into words, low word first: 2^32 + 1 gives {1, 1}. A zero magnitude gives no
// words in the loop, so one zero word is added to reach normal form.
BN FromValue(const Value& v) {
    Words words;
    for (U128 m = v.magnitude; m != 0; m >>= 32) words.push_back(static_cast<std::uint32_t>(m));
    if (words.empty()) words.push_back(0);
    return Make(words, v.negative);
}

// The magnitude of A, which must be in normal form and fit in 128 bits.
U128 MagnitudeOf(BN A) {
    // These are EXPECT checks because ASSERT can be used only in functions that return void.
    EXPECT_GE(A->nwords, 1U);
    EXPECT_LE(A->nwords, 4U);
    EXPECT_TRUE(A->nwords == 1 || A->val[A->nwords - 1] != 0) << "not in normal form";
    U128 m = 0;
    // Goes from the top word down, shifting what it has by one word each time: {1, 1} gives 1,
    // then 2^32 + 1. The decrement sits in the condition because j is unsigned and cannot pass
    // below 0.
    for (std::uint32_t j = A->nwords; j-- > 0;) m = (m << 32) | A->val[j];
    return m;
}

// Signed reference sum of two values below 2^126 in magnitude.
Value ReferenceSum(const Value& a, const Value& b) {
    // With equal signs the magnitudes add; otherwise the smaller is taken from the larger, so the
    // unsigned subtraction cannot wrap. For -5 and 3 this gives -2. On a tie the first test gives
    // the zero the sign of a.
    if (a.negative == b.negative) return {a.negative, a.magnitude + b.magnitude};
    if (a.magnitude >= b.magnitude) return {a.negative, a.magnitude - b.magnitude};
    return {b.negative, b.magnitude - a.magnitude};
}

std::vector<Value> InterestingValues() {
    // Shifting a plain int by 32 or more is undefined, so the powers are built from a 128-bit 1.
    const U128 one = 1;
    const U128 magnitudes[] = {
        0, 1, 2, 5, Ones - 1, Ones, one << 32, (one << 32) + 1, (one << 64) - 1, one << 64,
        (one << 64) + Ones, (one << 96) - 1, one << 96, (one << 100) + (one << 31),
    };
    std::vector<Value> values;
    // Both signs are used for each of the 14 magnitudes, zero included. That gives 28 values and
    // 784 pairs, each of them added and subtracted.
    for (const U128 m : magnitudes) {
        values.push_back({false, m});
        values.push_back({true, m});
    }
    return values;
}

TEST_F(BigNumSigned, SumAndDiffMatchTheReferenceForAllSignsAndWordBoundaries) {
    const auto values = InterestingValues();
    for (const Value& a : values) {
        for (const Value& b : values) {
            Held A(FromValue(a));
            Held B(FromValue(b));
            for (const bool subtract : {false, true}) {
                // A difference is taken as the sum with the sign of b turned round. This holds for
                // zero too, so bb can be a flagged zero when b is a plain one.
                const Value bb{subtract ? !b.negative : b.negative, b.magnitude};
                const Value expected = ReferenceSum(a, bb);
                Held R(subtract ? Diff(A, B) : Sum(A, B));
                // std::to_string has no form for 128-bit integers, so the label goes through
                // double. It is only approximate: 2^64 - 1 and 2^64 read the same.
                const std::string what = (subtract ? "Diff " : "Sum ") +
                                         std::string(a.negative ? "-" : "+") +
                                         std::to_string(static_cast<double>(a.magnitude)) + " " +
                                         (b.negative ? "-" : "+") +
                                         std::to_string(static_cast<double>(b.magnitude));
                EXPECT_TRUE(MagnitudeOf(R) == expected.magnitude) << what;
                // A zero takes the flag of the operand of larger magnitude, A on a tie.
                const bool flag = expected.magnitude != 0 ? expected.negative
                                  : a.magnitude >= b.magnitude ? a.negative
                                                                : bb.negative;
                EXPECT_EQ(R.get()->negative, flag) << what;
                EXPECT_TRUE(MagnitudeOf(A) == a.magnitude && A.get()->negative == a.negative)
                    << "A changed by " << what;
                EXPECT_TRUE(MagnitudeOf(B) == b.magnitude && B.get()->negative == b.negative)
                    << "B changed by " << what;
                EXPECT_EQ(liveNumbers(), 3U) << what;
                // All three numbers are charged 13 bytes and 4 for each word they hold now, so a
                // result that kept spare words, or an operand that was resized, would show here.
                EXPECT_EQ(liveBytes(), 3 * 13U + 4U * (A.get()->nwords + B.get()->nwords +
                                                      R.get()->nwords))
                    << what;
            }
        }
    }
}

TEST_F(BigNumSigned, SmallSumsAndDifferences) {
    struct Case {
        std::int32_t a;
        std::int32_t b;
        std::int32_t sum;
        std::int32_t diff;
    };
    const Case cases[] = {
        {-7, 4, -3, -11}, {7, -4, 3, 11}, {-3, -4, -7, 1}, {3, 5, 8, -2}, {-2, -2, -4, 0},
    };
    for (const Case& c : cases) {
        Held A(MakeBignum(c.a));
        Held B(MakeBignum(c.b));
        Held S(Sum(A, B));
        Held D(Diff(A, B));
        Held expectedSum(MakeBignum(c.sum));
        Held expectedDiff(MakeBignum(c.diff));
        // Magnitude and sign are compared apart because Cmp would not do for zero: (-2) - (-2) is
        // a flagged zero, MakeBignum(0) a plain one, and Cmp puts the first below the second.
        EXPECT_EQ(CmpU(S, expectedSum), 0) << c.a << " + " << c.b;
        EXPECT_EQ(Sign(S), Sign(expectedSum)) << c.a << " + " << c.b;
        EXPECT_EQ(CmpU(D, expectedDiff), 0) << c.a << " - " << c.b;
        EXPECT_EQ(Sign(D), Sign(expectedDiff)) << c.a << " - " << c.b;
    }
}

TEST_F(BigNumSigned, SumOfANumberWithItself) {
    Held A(Make({Top, Ones}, true));
    Held S(Sum(A, A));
    // The low words give 2^31 + 2^31 = 2^32, that is 0 and a carry. The next give Ones + Ones + 1,
    // that is Ones and a carry, which becomes the third word.
    EXPECT_EQ(WordsOf(S), (Words{0, Ones, 1}));
    EXPECT_TRUE(S.get()->negative);
    Held D(Diff(A, A));
    EXPECT_EQ(WordsOf(D), Words{0});
    // The magnitudes tie, so the zero takes the flag of the first operand, which is negative here.
    EXPECT_TRUE(D.get()->negative);
}

TEST_F(BigNumComparison, CmpOrdersSignedValues) {
    struct Case {
        std::int32_t a;
        std::int32_t b;
        std::int32_t expected;
    };
    const Case cases[] = {
        {-3, -5, 1}, {-5, -3, -1}, {-3, 0, -1}, {0, -3, 1}, {5, 3, 1},
        {3, 5, -1},  {3, 3, 0},    {-3, -3, 0}, {0, 0, 0},  {-1, 1, -1},
    };
    for (const Case& c : cases) {
        Held A(MakeBignum(c.a));
        Held B(MakeBignum(c.b));
        EXPECT_EQ(Cmp(A, B), c.expected) << c.a << " vs " << c.b;
    }
    Held big(Make({0, 1}));
    Held minusBig(Make({0, 1}, true));
    Held minusOne(MakeBignum(-1));
    Held max32(Make({Ones}));
    EXPECT_EQ(Cmp(big, max32), 1);
    // -2^32 has more words than -1 but is the smaller number. The order of magnitudes has to be
    // turned round when both are negative, also when the word counts decide.
    EXPECT_EQ(Cmp(minusBig, minusOne), -1);
    EXPECT_EQ(Cmp(minusOne, minusBig), 1);
}

// ---- Randomized differential test against GMP -------------------------------------

constexpr std::uint64_t DefaultSeed = 20240517;

// Random magnitudes of 1 to 64 words, many of them next to a power of 2^32.
Words RandomWords(std::mt19937_64& rng) {
    const auto count = static_cast<std::size_t>(rng() % 64 + 1);
    Words words(count);
    switch (rng() % 4) {
    case 0:  // 2^(32k) - small: all-ones words
        for (auto& w : words) w = Ones;
        // Takes 0, 1 or 2 from a word of all ones, so no borrow into the next word is needed.
        words[0] -= static_cast<std::uint32_t>(rng() % 3);
        break;
    case 1:  // 2^(32k) + small
        std::fill(words.begin(), words.end(), 0U);
        // With a single word, back() and words[0] are the same word, and the value is then 1, 2 or
        // 3.
        words.back() = 1;
        words[0] += static_cast<std::uint32_t>(rng() % 3);
        break;
    // A top word picked as 0 is removed after the switch, so the number can end up shorter than
    // count. It can also be a single zero word.
    case 2:  // words of extreme values
        for (auto& w : words) {
            constexpr std::uint32_t picks[] = {0, 1, Top, Ones, Ones - 1};
            w = picks[rng() % std::size(picks)];
        }
        break;
    default:
        for (auto& w : words) w = static_cast<std::uint32_t>(rng());
        break;
    }
    while (words.size() > 1 && words.back() == 0) words.pop_back();
    return words;
}

// The normal-form words of |z|.
Words WordsOfMpz(mpz_srcptr z) {
    // The bit length rounded up to whole words: 33 bits give (33 + 31) / 32 = 2. For zero
    // mpz_sizeinbase returns 1, so there is room for one word.
    Words words((mpz_sizeinbase(z, 2) + 31) / 32);
    std::size_t count = 0;
    // The -1 asks for the least significant word first, as BigNum stores them. GMP leaves out the
    // sign, and for zero it writes nothing and sets count to 0, so the zero word has to be added
    // afterwards.
    mpz_export(words.data(), &count, -1, sizeof(std::uint32_t), 0, 0, z);
    words.resize(count);
    if (words.empty()) words.push_back(0);
    return words;
}

TEST_F(BigNumDifferential, AdditionSubtractionAndComparisonAgreeWithGmp) {
    const std::uint64_t seed = testing::TestSeed(DefaultSeed);
    std::mt19937_64 rng(seed);
    for (int i = 0; i < 3000; ++i) {
        const Words a = RandomWords(rng);
        // About one pair in eight has equal magnitudes. Independent long random numbers would
        // hardly ever be equal, and a sum or difference of zero and a CmpU of 0 would rarely be
        // tried.
        const Words b = rng() % 8 == 0 ? a : RandomWords(rng);
        // The two low bits of i go through all four pairs of signs in every four cases.
        const bool aNegative = (i & 1) != 0;
        const bool bNegative = (i & 2) != 0;
        const Mpz ga(a, aNegative);
        const Mpz gb(b, bNegative);
        Held A(Make(a, aNegative));
        Held B(Make(b, bNegative));
        // The seed is part of each message, so a failing run can be repeated with the same
        // numbers.
        const std::string what = "seed " + std::to_string(seed) + " case " + std::to_string(i);

        Mpz expected;
        mpz_add(expected.get(), ga.get(), gb.get());
        Held S(Sum(A, B));
        EXPECT_EQ(WordsOf(S), WordsOfMpz(expected.get())) << "Sum, " << what;
        if (mpz_sgn(expected.get()) != 0) {
            EXPECT_EQ(Sign(S), mpz_sgn(expected.get())) << "Sum, " << what;
        }

        mpz_sub(expected.get(), ga.get(), gb.get());
        Held D(Diff(A, B));
        EXPECT_EQ(WordsOf(D), WordsOfMpz(expected.get())) << "Diff, " << what;
        if (mpz_sgn(expected.get()) != 0) {
            EXPECT_EQ(Sign(D), mpz_sgn(expected.get())) << "Diff, " << what;
        }

        // Two zeros compare by their flags, as tested above.
        if (mpz_sgn(ga.get()) != 0 || mpz_sgn(gb.get()) != 0) {
            // mpz_cmp promises only the sign of its result, so it is reduced to -1, 0 or 1, the
            // values Cmp returns.
            const int cmp = mpz_cmp(ga.get(), gb.get());
            EXPECT_EQ(Cmp(A, B), (cmp > 0) - (cmp < 0)) << "Cmp, " << what;
        }
        const int cmpu = mpz_cmpabs(ga.get(), gb.get());
        EXPECT_EQ(CmpU(A, B), (cmpu > 0) - (cmpu < 0)) << "CmpU, " << what;
        // mpz_sizeinbase gives 1 for zero where Nbits gives 0, so zero is treated apart.
        EXPECT_EQ(Nbits(A), mpz_sgn(ga.get()) == 0 ? 0U : mpz_sizeinbase(ga.get(), 2)) << "Nbits, " << what;

        // The single-number operations run one after another on this copy. It holds a + 1, then a
        // - 1, then 2 (a - 1), and each step starts from the result of the one before.
        Held C(CopyBN(A));
        Incr(C);
        mpz_add_ui(expected.get(), ga.get(), 1);
        EXPECT_EQ(WordsOf(C), WordsOfMpz(expected.get())) << "Incr, " << what;
        EXPECT_EQ(Sign(C), mpz_sgn(expected.get())) << "Incr, " << what;
        Decr(C);
        Decr(C);
        mpz_sub_ui(expected.get(), ga.get(), 1);
        EXPECT_EQ(WordsOf(C), WordsOfMpz(expected.get())) << "Decr, " << what;
        EXPECT_EQ(Sign(C), mpz_sgn(expected.get())) << "Decr, " << what;
        Double(C);
        mpz_mul_2exp(expected.get(), expected.get(), 1);
        EXPECT_EQ(WordsOf(C), WordsOfMpz(expected.get())) << "Double, " << what;
        EXPECT_EQ(Sign(C), mpz_sgn(expected.get())) << "Double, " << what;
        Halve(C);
        Halve(C);
        // Two Halve calls drop two bits of the magnitude, which rounds toward zero, as the tdiv
        // division does. For a = -2 the value -6 goes to -3 and then -1, and -6 / 4 truncated is
        // -1 too.
        mpz_tdiv_q_2exp(expected.get(), expected.get(), 2);
        EXPECT_EQ(WordsOf(C), WordsOfMpz(expected.get())) << "Halve, " << what;
        EXPECT_EQ(Sign(C), mpz_sgn(expected.get())) << "Halve, " << what;
    }
}

// ---- Threads --------------------------------------------------------------------------

TEST_F(BigNumThreads, CountersStayExactWhileThreadsCreateAndDiscard) {
    constexpr int threads = 6;
    constexpr int rounds = 4;
    constexpr int perRound = 300;
    // One place more than there are workers, for the main thread, which reads the counters between
    // the two waits of each round.
    std::barrier sync(threads + 1);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&sync, t] {
            std::mt19937 rng(static_cast<std::uint32_t>(t));
            for (int round = 0; round < rounds; ++round) {
                std::vector<BN> kept;
                for (int i = 0; i < perRound; ++i) {
                    // One to five words of all ones, so the Incr below carries through every word
                    // and has to add a new one.
                    BN A = Make(Words(rng() % 5 + 1, Ones));
                    const auto b = static_cast<std::int32_t>(rng());
                    BN B = MakeBignum(b);
                    BN S = Sum(A, B);
                    Incr(A);  // grows through ChangeSize
                    // S is A + b, and A has since grown by 1, so the large parts cancel and b - 1
                    // is left in one word.
                    BN D = Diff(S, A);  // b - 1
                    // Worked out in 64 bits because b may be the smallest 32-bit integer, and b -
                    // 1 would then overflow. Its magnitude 2^31 + 1 still fits the unsigned word
                    // that Eq takes.
                    const std::int64_t d = std::int64_t{b} - 1;
                    EXPECT_TRUE(Eq(D, static_cast<std::uint32_t>(d < 0 ? -d : d)) &&
                                Sign(D) == (d > 0) - (d < 0))
                        << b;
                    Discard(A);
                    Discard(S);
                    kept.push_back(B);
                    kept.push_back(D);
                }
                // Between this wait and the next no worker makes or discards anything, so the main
                // thread reads counters at rest. Without the second wait the discards below could
                // run into the reading.
                sync.arrive_and_wait();  // everything kept in this round is live
                sync.arrive_and_wait();  // the main thread has read the counters
                for (BN& n : kept) Discard(n);
            }
        });
    }
    // 6 threads x 300 passes x the 2 numbers B and D make 3600 live numbers in each round.
    constexpr auto kept = static_cast<std::uint32_t>(threads * perRound * 2);
    for (int round = 0; round < rounds; ++round) {
        sync.arrive_and_wait();
        // Every kept number has one word.
        EXPECT_EQ(liveNumbers(), kept) << "round " << round;
        EXPECT_EQ(liveBytes(), 17 * kept) << "round " << round;
        sync.arrive_and_wait();
    }
    for (auto& w : workers) w.join();
}

TEST_F(BigNumThreads, NumbersMadeOnOneThreadAreResizedAndDiscardedOnOthersAtOnce) {
    // With more threads at once than there are lists, some threads share one
    // with a thread that holds its list alone.
    for (const std::uint32_t threads : {std::uint32_t{8}, ThreadSlot::Count + 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        constexpr std::uint32_t perThread = 2000;
        // The outer vector has its full size before the threads start and each thread fills only
        // its own entry, so filling needs no lock. The barrier then makes the entries visible to
        // the neighbours.
        std::vector<std::vector<BN>> made(threads);
        std::barrier sync(static_cast<std::ptrdiff_t>(threads) + 1);
        std::vector<std::thread> workers;
        for (std::uint32_t t = 0; t < threads; ++t) {
            workers.emplace_back([&made, &sync, t, threads] {
                for (std::uint32_t i = 0; i < perThread; ++i) made[t].push_back(Make(Words(i % 4 + 1, t)));
                sync.arrive_and_wait();  // everything is made
                sync.arrive_and_wait();  // the main thread has read the counters
                // Each thread takes its neighbour's numbers: every other one is
                // grown by two words first, then all are discarded, while the
                // neighbour does the same with the next thread's.
                std::vector<BN>& theirs = made[(t + 1) % threads];
                // The even entries have 1 or 3 words and grow to 3 or 5. They are resized by a
                // thread that did not make them, so the charge has to reach the list that holds
                // the number.
                for (std::size_t i = 0; i < theirs.size(); i += 2) Extend(theirs[i], theirs[i]->nwords + 2);
                for (BN& n : theirs) {
                    Discard(n);
                    EXPECT_EQ(n, nullptr);
                }
            });
        }
        sync.arrive_and_wait();
        // Words 1, 2, 3, 4 in turn: 500 of each per thread.
        const std::uint32_t count = threads * perThread;
        EXPECT_EQ(liveNumbers(), count);
        // Per thread this is 2000 x 13 = 26000 bytes for the records and 500 x 4 x 10 = 20000 for
        // the words, so 8 threads come to 368000 bytes.
        EXPECT_EQ(liveBytes(), count * 13 + threads * (perThread / 4) * 4 * (1 + 2 + 3 + 4));
        sync.arrive_and_wait();
        for (auto& w : workers) w.join();
        // A discard charged to the wrong list, or one that missed the two added words, would leave
        // something here once all threads have ended.
        EXPECT_EQ(liveNumbers(), 0U);
        EXPECT_EQ(liveBytes(), 0U);
    }
}

TEST_F(BigNumThreads, ReportWhileThreadsRunIsASumOfStatesEachThreadWasIn) {
    // Thread t holds at most one number, of 2^t words, which it makes, grows
    // by one word and discards over and over: its own counts go through
    // (0, 0), (1, 13 + 4 x 2^t), (1, 17 + 4 x 2^t) and back. Any sum of such
    // states has bytes = 13 k + 4 (sum of 2^t over the k holders) + 4 g, with
    // g <= k the holders that have grown; a pair read half before and half
    // after a change (one count without the other) gives none of these.
    constexpr std::uint32_t threads = 6;
    std::atomic<bool> stop{false};
    std::atomic<std::uint32_t> running{0};
    std::vector<std::thread> workers;
    for (std::uint32_t t = 0; t < threads; ++t) {
        workers.emplace_back([&stop, &running, t] {
            // A relaxed load is enough, since stop passes on no other data. The join at the end
            // does the synchronizing.
            for (bool first = true; !stop.load(std::memory_order_relaxed); first = false) {
                BN A = Make(Words(std::size_t{1} << t, t + 1));
                ChangeSize(A, (1U << t) + 1);
                Discard(A);
                // Counted once per thread, after a first full round. The main thread waits for all
                // of them, so its reports do not run before the workers have started.
                if (first) running.fetch_add(1);
            }
        });
    }
    while (running.load() < threads) std::this_thread::yield();
    // The loop variable holders serves twice: its set bits are the threads that hold a number, and
    // its value is the sum of their 2^t words. With threads 0 and 2 holding and one of them grown,
    // holders is 5, numbers is 2 and bytes is 26 + 20 + 4 = 50.
    const auto possible = [](std::uint32_t numbers, std::uint32_t bytes) {
        for (std::uint32_t holders = 0; holders < (1U << threads); ++holders) {
            if (static_cast<std::uint32_t>(std::popcount(holders)) != numbers) continue;
            for (std::uint32_t grown = 0; grown <= numbers; ++grown)
                if (bytes == 13 * numbers + 4 * holders + 4 * grown) return true;
        }
        return false;
    };
    std::uint32_t impossible = 0;
    std::uint32_t busy = 0;
    for (int i = 0; i < 100000; ++i) {
        const BNUsageCounts counts = BNUsage();
        const std::uint32_t numbers = counts.numbers - before_.BNcount;
        const std::uint32_t bytes = counts.bytes - before_.bytecount;
        if (!possible(numbers, bytes)) ++impossible;
        if (numbers != 0) ++busy;
    }
    stop = true;
    for (auto& w : workers) w.join();
    EXPECT_EQ(impossible, 0U);
    // Reports of no numbers and no bytes count as possible too, so the test would prove nothing if
    // every report had fallen between the rounds.
    EXPECT_GT(busy, 0U) << "no report saw a thread holding a number";
}

TEST_F(BigNumThreads, ProductsAndDivisionsInParallelThreadsMatchGmp) {
    // Operands long enough for Karatsuba and for Algorithm D; every thread
    // works on numbers of its own, with scratch of its own.
    constexpr int threads = 6;
    constexpr int perThread = 150;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            std::mt19937 rng(static_cast<std::uint32_t>(100 + t));
            const auto randomWords = [&rng](std::uint32_t n) {
                Words w(n);
                for (auto& x : w) x = rng();
                // The top word must not be zero: this keeps the operand in normal form with
                // exactly n words, and B can then not be a zero divisor.
                w.back() |= 1;
                return w;
            };
            for (int i = 0; i < perThread; ++i) {
                Held A(Make(randomWords(40 + rng() % 60)));
                // B has 2 to 61 words and A 40 to 99, so B can also be the longer one. The
                // quotient is then 0 and the remainder A.
                Held B(Make(randomWords(2 + rng() % 60)));
                Held P(Prod(A, B));
                Held Q;
                Held R;
                // Dividing the product by B must give back A with nothing left over, which ties
                // Divide to Prod. The second division below is compared with GMP's quotient and
                // remainder instead.
                Divide(P, B, Q.ref(), R.ref());
                Mpz product;
                mpz_mul(product.get(), Mpz(A).get(), Mpz(B).get());
                Mpz q;
                Mpz r;
                mpz_tdiv_qr(q.get(), r.get(), Mpz(A).get(), Mpz(B).get());
                Held Q2;
                Held R2;
                Divide(A, B, Q2.ref(), R2.ref());
                EXPECT_EQ(mpz_cmp(Mpz(P).get(), product.get()), 0) << "thread " << t;
                EXPECT_EQ(mpz_cmp(Mpz(Q).get(), Mpz(A).get()), 0) << "thread " << t;
                EXPECT_TRUE(IsZero(R)) << "thread " << t;
                EXPECT_EQ(mpz_cmp(Mpz(Q2).get(), q.get()), 0) << "thread " << t;
                EXPECT_EQ(mpz_cmp(Mpz(R2).get(), r.get()), 0) << "thread " << t;
            }
        });
    }
    for (auto& w : workers) w.join();
}

}  // namespace
}  // namespace wordcrypt
