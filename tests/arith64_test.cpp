// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/support/arith64.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "tests/common/child_process.hpp"

namespace wordcrypt {
namespace {

using namespace Arith64;
using testing::RtsLine;
using testing::RunInChild;
// Holds the full product of two 64-bit operands, so a result can be checked before it is cut to 64
// bits. The __extension__ prefix keeps a pedantic build from objecting to the non-standard type.
__extension__ typedef unsigned __int128 u128;  // the 128-bit reference

// The reference arithmetic of these tests is native 64- and 128-bit.
constexpr std::uint64_t Max32 = 0xFFFFFFFFu;
// The smallest value with a nonzero high word; Two32 - 1 is the largest that a saturating 32-bit
// result can still give exactly.
constexpr std::uint64_t Two32 = 0x100000000u;
// The first value whose top bit is set. Diff64 accepts only operands below it.
constexpr std::uint64_t Two63 = 0x8000000000000000u;
constexpr std::uint64_t Max64 = 0xFFFFFFFFFFFFFFFFu;

// Splits a native value into its two words. The braces rely on CARD64 declaring high before low:
// 2^32 + 5 becomes {1, 5}.
CARD64 C(std::uint64_t v) {
    return CARD64{static_cast<std::uint32_t>(v >> 32), static_cast<std::uint32_t>(v)};
}

// Inverse of C. The high word is widened before the shift, because shifting a 32-bit value by 32
// is undefined.
std::uint64_t U(CARD64 v) { return (std::uint64_t{v.high} << 32) | v.low; }

// Boundary values of 64-bit operands: 0, 1, around 2^32 and 2^63, and 2^64 - 1.
constexpr std::uint64_t Boundaries64[] = {
    0, 1, 2, 10, 0xFFFF, 0x10000, Max32 - 1, Max32, Two32, Two32 + 1, Two32 + 5,
    Two63 - 1, Two63, Two63 + 1, 10000000000000000000u, Max64 - Max32, Max64 - 1, Max64};

// Boundary values of 32-bit operands.
constexpr std::uint32_t Boundaries32[] = {0,          1,          2,           3,
                                          10,         0xFFFF,     0x10000,     0x10001,
                                          0x7FFFFFFF, 0x80000000, 0xFFFFFFFE,  0xFFFFFFFF};

// Random operands with random bit lengths, so that small and large values
// both come up. The seed is printed and can be set with WORDCRYPT_TEST_SEED.
class RandomOperands {
public:
    // The generator is seeded from seed_, which works because seed_ is declared before rng_ and
    // members are initialized in declaration order.
    RandomOperands() : seed_(chooseSeed()), rng_(seed_) {}
    std::uint64_t seed() const { return seed_; }
    // The shift is 0 to 63, never the undefined 64, and a shift of 63 leaves just 0 or 1. Since
    // C++17 the left operand of >> is evaluated first, so one seed gives one sequence of operands.
    std::uint64_t Next64() { return rng_() >> (rng_() % 64); }
    // A shift of 32 to 63 leaves at most 32 bits, so the cast drops nothing. Zero can come up,
    // which matters to a caller that divides by the result.
    std::uint32_t Next32() { return static_cast<std::uint32_t>(rng_() >> (32 + rng_() % 32)); }

private:
    // Base 0 lets the variable be decimal, 0x hexadecimal or octal with a leading 0. Text that
    // holds no number gives seed 0, not the default.
    static std::uint64_t chooseSeed() {
        const char* text = std::getenv("WORDCRYPT_TEST_SEED");
        return text != nullptr ? std::strtoull(text, nullptr, 0) : 20240611u;
    }
    std::uint64_t seed_;
    std::mt19937_64 rng_;
};

constexpr int RandomRounds = 200000;

TEST(Arith64, WordOrderConversionsKeepTheValue) {
    for (const std::uint64_t v : Boundaries64) {
        const CARD64API api = ToAPI64(C(v));
        EXPECT_EQ(api.low, static_cast<std::uint32_t>(v));
        EXPECT_EQ(api.high, static_cast<std::uint32_t>(v >> 32));
        EXPECT_EQ(U(FromAPI64(api)), v);
    }
    // The same value, 2^32 + 2, written in both layouts: CARD64 lists the high word first and
    // CARD64API the low word. C and the brace initializers in these tests depend on that member
    // order.
    const CARD64 ordered{1, 2};
    const CARD64API apiOrdered{2, 1};
    EXPECT_EQ(ordered.high, 1u);
    EXPECT_EQ(apiOrdered.low, 2u);
}

// The boundaries include 2^32, whose low word is 0, and 2^32 - 1, whose high word is 0, so looking
// at one word alone would fail here.
TEST(Arith64, IsZeroOnlyWhenBothWordsAreZero) {
    for (const std::uint64_t v : Boundaries64) EXPECT_EQ(IsZero(C(v)), v == 0) << v;
}

TEST(Arith64, Compare64OrdersByHighWordThenLowWord) {
    // 2^32 against 2^32 - 1: the larger number has the smaller low word, so the high word must
    // decide first.
    EXPECT_EQ(Compare64(CARD64{1, 0}, CARD64{0, 0xFFFFFFFF}), 1);
    for (const std::uint64_t a : Boundaries64) {
        for (const std::uint64_t b : Boundaries64) {
            const int expected = a > b ? 1 : a < b ? -1 : 0;
            EXPECT_EQ(Compare64(C(a), C(b)), expected) << a << " vs " << b;
        }
    }
}

TEST(Arith64, AddAndSubtractCarryAndBorrowAcrossTheWords) {
    for (const std::uint64_t a : Boundaries64) {
        for (const std::uint32_t b : Boundaries32) {
            // Tests that a + b fits without computing a sum that could wrap. For a = 2^64 - 1 only
            // b = 0 passes. Pairs outside the range would end the process, so they are run in
            // child processes by the last test.
            if (Max64 - a >= b) {
                CARD64 x = C(a);
                Add64(x, b);
                EXPECT_EQ(U(x), a + b) << a << " + " << b;
            }
            if (a >= b) {
                CARD64 x = C(a);
                Sub64(x, b);
                EXPECT_EQ(U(x), a - b) << a << " - " << b;
            }
        }
        // Decrementing 0 is a run-time error, not a wrap to 2^64 - 1.
        if (a != 0) {
            CARD64 x = C(a);
            DEC64(x);
            EXPECT_EQ(U(x), a - 1) << a;
        }
    }
}

TEST(Arith64, Sum64AndLongSub64AreExactWithinRange) {
    for (const std::uint64_t a : Boundaries64) {
        for (const std::uint64_t b : Boundaries64) {
            if (Max64 - a >= b) {
                EXPECT_EQ(U(Sum64(C(a), C(b))), a + b) << a << " + " << b;
            }
            if (a >= b) {
                // LongSub64 overwrites its first operand, so each pair starts from a fresh copy;
                // Sum64 returns its result instead.
                CARD64 x = C(a);
                LongSub64(x, C(b));
                EXPECT_EQ(U(x), a - b) << a << " - " << b;
            }
        }
    }
}

TEST(Arith64, ShortSubSaturatesDifferencesOf2To32OrMore) {
    // The true difference is 2^32, one too many for 32 bits, and is clamped. The next line's
    // difference is exactly 2^32 - 1, so the same result there is not a clamped one.
    EXPECT_EQ(ShortSub(C(Two32 + 5), C(5)), 0xFFFFFFFFu);
    EXPECT_EQ(ShortSub(C(Two32 + 5), C(6)), 0xFFFFFFFFu);
    for (const std::uint64_t a : Boundaries64) {
        for (const std::uint64_t b : Boundaries64) {
            // Saturation applies only upwards: a negative difference is reported as an overflow
            // and ends the process.
            if (a < b) continue;
            const std::uint64_t d = a - b;
            EXPECT_EQ(ShortSub(C(a), C(b)), d > Max32 ? Max32 : d) << a << " - " << b;
        }
    }
}

TEST(Arith64, Diff64IsTheTwosComplementDifference) {
    const INT64 minusOne = Diff64(C(0), C(1));
    EXPECT_EQ(minusOne.high, -1);
    EXPECT_EQ(minusOne.low, 0xFFFFFFFFu);
    for (const std::uint64_t a : Boundaries64) {
        for (const std::uint64_t b : Boundaries64) {
            // Operands of 2^63 or more end the process. Below that the difference lies within plus
            // or minus 2^63 - 1, so the signed reference subtraction cannot overflow.
            if (a >= Two63 || b >= Two63) continue;
            const std::int64_t d = static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b);
            const INT64 r = Diff64(C(a), C(b));
            // The right shift of the signed difference keeps its sign: for d = -1 the high word is
            // -1 and the low word 0xFFFFFFFF.
            EXPECT_EQ(r.high, static_cast<std::int32_t>(d >> 32)) << a << " - " << b;
            EXPECT_EQ(r.low, static_cast<std::uint32_t>(d)) << a << " - " << b;
        }
    }
}

TEST(Arith64, IncrementHelpersReportTheCarry) {
    struct Inc32Case {
        std::uint32_t x, y;
        bool carryIn;
        std::uint32_t sum;
        bool carryOut;
    };
    const Inc32Case inc32[] = {
        {0xFFFFFFFF, 1, false, 0, true},
        {0xFFFFFFFF, 0xFFFFFFFF, false, 0xFFFFFFFE, true},
        {0xFFFFFFFE, 1, false, 0xFFFFFFFF, false},
        {5, 6, true, 11, false},  // the carry is assigned, not accumulated
        {0, 0, true, 0, false},
    };
    for (const auto& c : inc32) {
        std::uint32_t x = c.x;
        bool carry = c.carryIn;
        // INC32 overwrites carry without adding it: 5 + 6 with carry set gives 11 and clears it.
        // The sum wraps modulo 2^32.
        INC32(x, c.y, carry);
        EXPECT_EQ(x, c.sum) << c.x << " + " << c.y;
        EXPECT_EQ(carry, c.carryOut) << c.x << " + " << c.y;
    }

    struct AdcCase {
        std::uint16_t from, to;
        bool carryIn;
        std::uint16_t sum;
        bool carryOut;
    };
    const AdcCase adc[] = {
        {1, 2, false, 3, false},         {1, 2, true, 4, false},
        {0, 0xFFFF, true, 0, true},      {1, 0xFFFF, false, 0, true},
        {0xFFFF, 0xFFFF, true, 0xFFFF, true}, {0xFFFF, 0, false, 0xFFFF, false},
    };
    for (const auto& c : adc) {
        std::uint16_t to = c.to;
        bool carry = c.carryIn;
        // Unlike INC32, ADC adds the incoming carry and then replaces it, so calls can be chained
        // from low word to high. 0xFFFF + 0xFFFF + 1 is 0x1FFFF: the sum is 0xFFFF with carry out.
        ADC(c.from, to, carry);
        EXPECT_EQ(to, c.sum) << c.from << " + " << c.to << " + " << c.carryIn;
        EXPECT_EQ(carry, c.carryOut) << c.from << " + " << c.to << " + " << c.carryIn;
    }
}

TEST(Arith64, Mul32IsTheExactProductAtTheBoundaries) {
    // (2^32 - 1)^2 is 2^64 - 2^33 + 1, which gives the words 0xFFFFFFFE and 1.
    const CARD64 square = Mul32(0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(square.high, 0xFFFFFFFEu);
    EXPECT_EQ(square.low, 1u);
    for (const std::uint32_t a : Boundaries32) {
        for (const std::uint32_t b : Boundaries32) {
            // One factor is widened first; a 32-bit multiplication would wrap and lose the high
            // word.
            EXPECT_EQ(U(Mul32(a, b)), std::uint64_t{a} * b) << a << " * " << b;
        }
    }
}

TEST(Arith64, Mul64AndShortMul64AreTheProductModulo2To64) {
    // 2^64 - 1 is -1 modulo 2^64, so its square is 1. Products that do not fit wrap silently here,
    // whereas Add64 and Sum64 stop on overflow.
    EXPECT_EQ(U(Mul64(C(Max64), C(Max64))), 1u);
    EXPECT_EQ(U(Mul64(C(Max64), C(1))), Max64);
    EXPECT_EQ(U(ShortMul64(C(Two63), 2)), 0u);
    for (const std::uint64_t a : Boundaries64) {
        for (const std::uint64_t b : Boundaries64) {
            EXPECT_EQ(U(Mul64(C(a), C(b))), a * b) << a << " * " << b;
        }
        for (const std::uint32_t b : Boundaries32) {
            EXPECT_EQ(U(ShortMul64(C(a), b)), a * b) << a << " * " << b;
        }
    }
}

TEST(Arith64, LongDiv64GivesTheFullQuotientAndRemainder) {
    struct Case {
        std::uint64_t a;
        std::uint32_t b;
        std::uint64_t quotient;
        std::uint32_t remainder;
    };
    const Case byHand[] = {
        {Max64, 1, Max64, 0},
        {Max64, 0xFFFFFFFF, Two32 + 1, 0},
        {0, 7, 0, 0},
        {Two63, 3, 3074457345618258602u, 2},
    };
    for (const auto& c : byHand) {
        CARD64 q{};
        // Starts at a nonzero value so that a remainder of 0 passes only if LongDiv64 really
        // stores it.
        std::uint32_t r = 1;
        LongDiv64(C(c.a), c.b, q, r);
        EXPECT_EQ(U(q), c.quotient) << c.a << " / " << c.b;
        EXPECT_EQ(r, c.remainder) << c.a << " / " << c.b;
    }
    for (const std::uint64_t a : Boundaries64) {
        for (const std::uint32_t b : Boundaries32) {
            // Division by 0 ends the process in LongDiv64 and is undefined for the native
            // reference.
            if (b == 0) continue;
            CARD64 q{};
            std::uint32_t r = 0;
            LongDiv64(C(a), b, q, r);
            EXPECT_EQ(U(q), a / b) << a << " / " << b;
            EXPECT_EQ(r, a % b) << a << " / " << b;
        }
    }
}

TEST(Arith64, Div10DividesByTen) {
    struct Case {
        std::uint64_t number, quotient;
        std::uint32_t remainder;
    };
    // The first two numbers have the top bit set, so a signed division would go wrong. 2^64 - 1 is
    // 10 * 1844674407370955161 + 5.
    const Case cases[] = {
        {10000000000000000000u, 1000000000000000000u, 0},
        {Max64, 1844674407370955161u, 5},
        {Max32, 429496729u, 5},
        {9, 0, 9},
        {0, 0, 0},
    };
    for (const auto& c : cases) {
        CARD64 q{};
        std::uint32_t r = 0;
        Div10(C(c.number), q, r);
        EXPECT_EQ(U(q), c.quotient) << c.number;
        EXPECT_EQ(r, c.remainder) << c.number;
    }
}

TEST(Arith64, ShortDivSaturatesQuotientsOf2To32OrMore) {
    // 2^32 / 1 does not fit 32 bits and is clamped; 2^32 / 2 is 2^31 and comes back exact,
    // although the dividend's high word is nonzero.
    EXPECT_EQ(ShortDiv(C(Two32), 1), 0xFFFFFFFFu);
    EXPECT_EQ(ShortDiv(C(Two32), 2), 0x80000000u);
    for (const std::uint64_t a : Boundaries64) {
        for (const std::uint32_t b : Boundaries32) {
            if (b == 0) continue;
            const std::uint64_t q = a / b;
            EXPECT_EQ(ShortDiv(C(a), b), q > Max32 ? Max32 : q) << a << " / " << b;
        }
    }
}

TEST(Arith64, Float64ConvertsHighTimes2To32PlusLow) {
    for (const std::uint64_t v : Boundaries64) {
        // Exact equality is intended: values above 2^53 may have no exact double, and FLOAT64 must
        // round them as the native conversion does. 2^64 - 1, for example, becomes 2^64.
        EXPECT_EQ(FLOAT64(C(v)), static_cast<double>(v)) << v;
    }
    EXPECT_EQ(FLOAT64(CARD64{1, 0}), 4294967296.0);
    EXPECT_EQ(FLOAT64(CARD64{0, 0xFFFFFFFF}), 4294967295.0);
}

TEST(Arith64, OrdlSaturatesNegativeAndLargeValues) {
    struct Case {
        INT64 number;
        std::uint32_t expected;
    };
    // Only a high word of 0 passes the low word through. Negative numbers go to the maximum, not
    // to 0: {-1, 5} is 5 - 2^32 and still gives 0xFFFFFFFF.
    const Case cases[] = {
        {{0, 0}, 0},
        {{0, 1}, 1},
        {{0, 0xFFFFFFFF}, 0xFFFFFFFF},                    // 2^32 - 1
        {{1, 0}, 0xFFFFFFFF},                             // 2^32
        {{std::numeric_limits<std::int32_t>::max(), 0xFFFFFFFF}, 0xFFFFFFFF},  // 2^63 - 1
        {{std::numeric_limits<std::int32_t>::min(), 0}, 0xFFFFFFFF},  // bits of 2^63
        {{-1, 0xFFFFFFFF}, 0xFFFFFFFF},                   // bits of 2^64 - 1, i.e. -1
        {{-1, 5}, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ORDL(c.number), c.expected) << c.number.high << ":" << c.number.low;
    }
}

TEST(Arith64, RandomProductsAndQuotientsMatchA128BitReference) {
    RandomOperands rng;
    // Adds the seed to any failure message below, so that the failing sequence can be replayed.
    SCOPED_TRACE("WORDCRYPT_TEST_SEED=" + std::to_string(rng.seed()));
    for (int i = 0; i < RandomRounds; ++i) {
        const std::uint32_t a32 = rng.Next32();
        const std::uint32_t b32 = rng.Next32();
        // ASSERT, unlike EXPECT, leaves the test at the first mismatch, so a broken routine does
        // not print up to 200000 failures.
        ASSERT_EQ(U(Mul32(a32, b32)), static_cast<std::uint64_t>(u128{a32} * b32))
            << a32 << " * " << b32;

        const std::uint64_t a = rng.Next64();
        const std::uint64_t b = rng.Next64();
        ASSERT_EQ(U(Mul64(C(a), C(b))), static_cast<std::uint64_t>(u128{a} * b))
            << a << " * " << b;

        // Next32 can return 0, which LongDiv64 refuses, so 1 takes its place.
        const std::uint32_t divisor = b32 != 0 ? b32 : 1;
        CARD64 q{};
        std::uint32_t r = 0;
        LongDiv64(C(a), divisor, q, r);
        // Multiplies back in 128 bits: the quotient is below 2^64 and the divisor below 2^32, so
        // nothing wraps and a wrong quotient cannot match by chance. Together with the remainder
        // being below the divisor, this admits just one quotient and remainder.
        ASSERT_EQ(u128{U(q)} * divisor + r, u128{a}) << a << " / " << divisor;
        ASSERT_LT(r, divisor) << a << " / " << divisor;
    }
}

// One misuse and the report expected from it: number and message go into the expected run-time
// error line, while name only labels a failed check.
struct FailureCase {
    const char* name;
    std::function<void()> body;
    int number;
    const char* message;
};

TEST(Arith64, OutOfRangeUseStopsWithTheRunTimeErrorReport) {
    // Overflow and underflow report 5, Diff64 operands out of its range 1, and a zero divisor 6.
    // The last case shows that a zero dividend does not excuse a zero divisor.
    const FailureCase cases[] = {
        {"Add64 past 2^64 - 1", [] { CARD64 a = C(Max64); Add64(a, 1); }, 5, "whole overflow"},
        {"Add64 carry into a full high word",
         [] { CARD64 a = C(Max64 - 1); Add64(a, 0xFFFFFFFF); }, 5, "whole overflow"},
        {"Sum64 high words overflow", [] { Sum64(C(Two63), C(Two63)); }, 5, "whole overflow"},
        {"Sum64 low carry overflows", [] { Sum64(C(Max64), C(1)); }, 5, "whole overflow"},
        {"Sub64 below 0", [] { CARD64 a = C(0); Sub64(a, 1); }, 5, "whole overflow"},
        {"Sub64 borrow from a zero high word", [] { CARD64 a = C(5); Sub64(a, 6); }, 5,
         "whole overflow"},
        {"DEC64 of 0", [] { CARD64 a = C(0); DEC64(a); }, 5, "whole overflow"},
        {"LongSub64 high words", [] { CARD64 a = C(Two32); LongSub64(a, C(2 * Two32)); }, 5,
         "whole overflow"},
        {"LongSub64 borrow on equal high words",
         [] { CARD64 a = C(Two32 + 5); LongSub64(a, C(Two32 + 6)); }, 5, "whole overflow"},
        {"ShortSub with B > A", [] { ShortSub(C(Max64 - 1), C(Max64)); }, 5, "whole overflow"},
        {"Diff64 with A of 2^63", [] { Diff64(C(Two63), C(0)); }, 1, "expression out of bounds"},
        {"Diff64 with B of 2^64 - 1", [] { Diff64(C(0), C(Max64)); }, 1,
         "expression out of bounds"},
        {"LongDiv64 by 0",
         [] { CARD64 q{}; std::uint32_t r = 0; LongDiv64(C(1), 0, q, r); }, 6,
         "zero or negative divisor"},
        {"ShortDiv by 0", [] { ShortDiv(C(0), 0); }, 6, "zero or negative divisor"},
    };
    for (const auto& c : cases) {
        // Each body ends its process, so each gets a child of its own; run directly, the first
        // would end the whole test program.
        const auto result = RunInChild(c.body);
        EXPECT_EQ(result.status, 9) << c.name;
        // The whole output is compared, so anything printed besides the one report line also
        // fails.
        EXPECT_EQ(result.out, RtsLine(c.number, c.message)) << c.name;
    }
}

}  // namespace
}  // namespace wordcrypt
