// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/support/randcard.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "wordcrypt/platform/clock.hpp"
#include "wordcrypt/platform/console.hpp"
#include "tests/common/child_process.hpp"
#include "tests/common/seed.hpp"

namespace wordcrypt {
namespace {

using RandCard::seed;
using testing::RtsLine;
using testing::RunInChild;

// The tests drive one shared generator state, seed, directly: most write a start value, call a
// generator function, then check both the result and the seed left behind. Expected values come
// from a separate 64-bit reference step, hand-worked tables or a published check value. Cases that
// end the process, or that exercise one-time initialisation, run in a child process and are judged
// by its status and output. The seed and the test clock outlive a single test, so tests set what
// they depend on, and those that fix the clock release it again.
constexpr std::uint32_t M = 2147483647;  // 2^31 - 1
constexpr std::int32_t IntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t IntMax = std::numeric_limits<std::int32_t>::max();

// Independent reference of one step: 16807 * x mod (2^31 - 1) in 64 bits,
// a residue of 0 being held as 2^31 - 1.
std::uint32_t referenceStep(std::uint32_t x) {
    // The product stays below 2^47 (16807 < 2^15, x < 2^32), so it cannot wrap before the
    // reduction.
    const auto v = static_cast<std::uint32_t>(std::uint64_t{16807} * x % M);
    // M is prime and does not divide 16807, so only x = 0, M and 2M reach 0 here; the result
    // always lies in 1..M.
    return v == 0 ? M : v;
}

TEST(RandCard, InitSetsTheFixedNonZeroSeedOnlyOnce) {
    const auto result = RunInChild([] {
        // Starting from 0 proves that the printed 1 was written by Init.
        seed = 0;
        RandCard::Init();
        Console::WriteText(std::to_string(seed));
        Console::WriteChar(' ');
        RandCard::RandCardinal();
        // The draw has moved the seed from 1 to 16807; a second Init that reset it would print 1
        // again.
        RandCard::Init();
        Console::WriteText(std::to_string(seed));
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "1 16807");
}

TEST(RandCard, TenThousandthValueFromSeedOneIsThePublishedCheckValue) {
    // Park and Miller, CACM 31(10), 1988: from seed 1, x(10000) = 1043618065.
    seed = 1;
    std::uint32_t last = 0;
    for (int i = 0; i < 10000; ++i) last = RandCard::RandCardinal();
    EXPECT_EQ(last, 1043618065u);
    // The value returned is the new state itself, with no separate output step.
    EXPECT_EQ(seed, last);
}

TEST(RandCard, OneStepMultipliesBy16807ModuloTheMersennePrime) {
    struct Case {
        std::uint32_t from, to;
    };
    const Case cases[] = {
        {1, 16807},
        {2, 2 * 16807},
        {16807, 282475249},      // 16807^2, below the modulus
        {M - 1, M - 16807},      // -1 steps to -16807
        {0, M},                  // degenerate: 0 and 2^31 - 1 both step to
        {M, M},                  // 2^31 - 1, which steps to itself
        {0x80000000u, 16807},    // 2^31 = m + 1
        {0xFFFFFFFFu, 16807},    // 2^32 - 1 = 2m + 1
    };
    for (const auto& c : cases) {
        seed = c.from;
        EXPECT_EQ(RandCard::RandCardinal(), c.to) << c.from;
        EXPECT_EQ(seed, c.to) << c.from;
    }
}

TEST(RandCard, EverySeedStepsIntoTheGeneratorsRange) {
    const std::uint64_t testSeed = testing::TestSeed(20240611u);
    std::mt19937_64 rng(testSeed);
    for (int i = 0; i < 100000; ++i) {
        // Half of the seeds are 2^31 or more.
        const std::uint32_t from = static_cast<std::uint32_t>(rng());
        seed = from;
        const std::uint32_t next = RandCard::RandCardinal();
        // ASSERT stops at the first mismatch instead of reporting up to 100000 of them; the
        // printed test seed lets the run be repeated.
        ASSERT_EQ(next, referenceStep(from)) << from << ", test seed " << testSeed;
        ASSERT_GE(next, 1u) << from << ", test seed " << testSeed;
        ASSERT_LE(next, M) << from << ", test seed " << testSeed;
    }
}

TEST(RandCard, RandIntReturnsMinWithoutADrawWhenMinIsNotBelowMax) {
    struct Case {
        std::int32_t min, max;
    };
    // Reversed bounds are not swapped: 7..3 gives 7.
    const Case cases[] = {{5, 5}, {7, 3}, {IntMin, IntMin}, {IntMax, IntMin}, {-1, -1}};
    for (const auto& c : cases) {
        // A draw would turn 12345 into 207482415, so an unchanged seed shows that none took place.
        seed = 12345;
        EXPECT_EQ(RandCard::RandInt(c.min, c.max), c.min) << c.min << ".." << c.max;
        EXPECT_EQ(seed, 12345u) << c.min << ".." << c.max;
    }
}

TEST(RandCard, RandIntDrawsOnceAndReducesIntoTheRange) {
    struct Case {
        std::int32_t min, max;
    };
    const Case cases[] = {
        {0, 1},  // the parity of the next value
        {-10, -5},
        {1, 6},
        {IntMin, -2},                // the widest ranges allowed: 2^31 - 1 values
        {0, IntMax - 1},
        {-1073741824, 1073741822},
    };
    const std::uint32_t seeds[] = {1, 2, M - 1, 0x80000000u, 987654321};
    for (const auto& c : cases) {
        for (const std::uint32_t from : seeds) {
            seed = from;
            const std::uint32_t next = referenceStep(from);
            // Signed 64-bit arithmetic keeps a negative min from being converted to unsigned when
            // combined with next. For -10..-5 from seed 1: n = 6, next = 16807, 16807 % 6 = 1,
            // giving -9.
            const std::int64_t n = std::int64_t{c.max} - c.min + 1;
            const std::int64_t expected = c.min + static_cast<std::int64_t>(next % n);
            EXPECT_EQ(RandCard::RandInt(c.min, c.max), expected) << c.min << ".." << c.max;
            EXPECT_EQ(seed, next) << c.min << ".." << c.max;
        }
    }
}

TEST(RandCard, RandomizeSeedsFromHourMinuteAndSecond) {
    struct Case {
        std::uint8_t hour, minute, second;
        std::uint32_t expected;
    };
    // The seed is (hour * 24 + minute) * 60 + second, so 0:02:03 gives 123. The largest is 36719
    // at 23:59:59, and midnight takes the next number, 36720.
    const Case cases[] = {
        {0, 2, 3, 123},
        {12, 34, 56, (12 * 24 + 34) * 60 + 56},
        {1, 0, 0, 1440},
        {0, 24, 0, 1440},  // the hour factor is 24, so these two coincide
        {23, 59, 59, 36719},
        {0, 0, 1, 1},
        {0, 0, 0, 36720},  // 0 would be degenerate; midnight gets its own value
    };
    for (const auto& c : cases) {
        // The date, the fractions and the zone do not matter.
        for (const std::uint8_t fractions : {std::uint8_t{0}, std::uint8_t{99}}) {
            Clock::Testing::SetClock(Clock::DateTime{
                static_cast<std::uint16_t>(2000 + fractions), 2, 29, c.hour, c.minute,
                c.second, fractions, static_cast<std::int16_t>(fractions * 7 - 300),
                fractions != 0});
            // 777 is none of the expected values, so a Randomize that left the seed alone would
            // fail.
            seed = 777;
            RandCard::Randomize();
            EXPECT_EQ(seed, c.expected) << int{c.hour} << ":" << int{c.minute} << ":"
                                        << int{c.second};
        }
    }
    // Without this the fixed time would stay in force for later tests in the same process.
    Clock::Testing::SetClock(std::nullopt);
}

TEST(RandCard, RandomizeAtMidnightLeavesAWorkingGenerator) {
    Clock::Testing::SetClock(Clock::DateTime{2024, 1, 1, 0, 0, 0, 0, 0, false});
    RandCard::Randomize();
    Clock::Testing::SetClock(std::nullopt);
    EXPECT_GE(seed, 1u);
    // M is excluded because it steps to itself; from 1..M - 1 the generator can never reach it.
    EXPECT_LE(seed, M - 1);
    const std::uint32_t first = RandCard::RandCardinal();
    EXPECT_NE(first, M);
    EXPECT_NE(RandCard::RandCardinal(), first);
}

TEST(RandCard, RandIntWithARangeWiderThanTheIntegersStopsWithAnOverflowReport) {
    struct Case {
        std::int32_t min, max;
    };
    // These ranges hold 2^31 values, or 2^32 for the third, while the largest 32-bit signed count
    // is 2^31 - 1.
    const Case cases[] = {{0, IntMax}, {IntMin, -1}, {IntMin, IntMax}, {-1, IntMax - 1}};
    for (const auto& c : cases) {
        // The overflow report ends the process with status 9, which would otherwise take the test
        // runner down.
        const auto result = RunInChild([&] { RandCard::RandInt(c.min, c.max); });
        EXPECT_EQ(result.status, 9) << c.min << ".." << c.max;
        EXPECT_EQ(result.out, RtsLine(5, "whole overflow")) << c.min << ".." << c.max;
    }
}

// Eight threads drawing at once share out one sequence: together their draws
// are exactly the first 8 x 20000 values from seed 1 (each value once), and
// the seed ends where a single thread's 160000 draws end.
TEST(RandCardThreads, DrawsOnManyThreadsAreAPartitionOfTheSingleThreadSequence) {
    constexpr int Threads = 8;
    constexpr int PerThread = 20000;
    std::vector<std::uint32_t> expected(Threads * PerThread);
    std::uint32_t x = 1;
    for (auto& value : expected) value = x = referenceStep(x);
    seed = 1;
    // Each worker fills its own vector, so the generator is the only thing the threads share.
    std::vector<std::vector<std::uint32_t>> drawn(Threads, std::vector<std::uint32_t>(PerThread));
    {
        // Leaving this block joins the threads, so the seed and the vectors are read only after
        // the last draw.
        std::vector<std::jthread> workers;
        for (auto& mine : drawn)
            workers.emplace_back([&mine] {
                for (auto& value : mine) value = RandCard::RandCardinal();
            });
    }
    // This must come before expected is sorted, while back() is still the last value in drawing
    // order.
    EXPECT_EQ(seed, expected.back());
    std::vector<std::uint32_t> all;
    for (const auto& mine : drawn) all.insert(all.end(), mine.begin(), mine.end());
    // How the threads interleave is unpredictable, so both sides are sorted and compared as
    // collections.
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    // Two threads stepping from the same seed would return equal values, which sorting places side
    // by side.
    const auto repeated = std::adjacent_find(all.begin(), all.end());
    if (repeated != all.end()) ADD_FAILURE() << "value drawn twice: " << *repeated;
    EXPECT_TRUE(all == expected);
}

}  // namespace
}  // namespace wordcrypt
