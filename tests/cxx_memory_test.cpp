// SPDX-License-Identifier: Apache-2.0
// An exhausted heap inside a Number call throws std::bad_alloc and leaks
// nothing: a sequence of calls is run with the heap failing at its first,
// second, third... allocation in turn, until it completes; after every
// failure the live numbers and the heap are as before the sequence, and the
// completed run gives GMP's values. The module's own callers keep the report.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <new>
#include <string>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "wordcrypt/wordcrypt.hpp"
#include "tests/common/child_process.hpp"
#include "tests/common/gmp_oracle.hpp"

namespace wordcrypt {
namespace {

using testing::Mpz;

// Operands of 1, 2, 3 and about 60 words, so that the calls take the short
// paths, the general paths and heap scratch (the 4000-bit product).
const char* const BigHex =
    "C6A4A7935BD1E995F39CC0605CEDC8349E3779B97F4A7C15D2B74407B1CE6E93"
    "8CB92BA72F3D8DD7A0761D6478BD642F1B873593CC9E2D51E6546B64A5A9F9B3";

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// The calls under test; returns the text of a value that depends on all of
// them.
std::string Sequence() {
    const Number small = -1234567;
    const Number two = std::uint64_t{0xFEDCBA9876543210};
    const Number three = Number::from_string("-123456789012345678901234567");
    const Number big = Number::from_string(Repeat(BigHex, 4), 16);
    Number copy = big;
    copy = three;
    Number sum = big + small;
    sum -= two;
    Number product = big * big;
    product *= three;
    const Number quotient = product / two;
    Number remainder = product % three;
    remainder += -quotient;
    const Number power = two.pow_mod(three * three, big);
    const Number all = sum + product + quotient + remainder + power + copy;
    return all.to_string(16) + " " + (small * two).to_string();
}

std::string Reference() {
    Mpz small, two, three, big, sum, product, quotient, remainder, power, exponent, all, tail;
    mpz_set_si(small.get(), -1234567);
    mpz_set_str(two.get(), "FEDCBA9876543210", 16);
    mpz_set_str(three.get(), "-123456789012345678901234567", 10);
    mpz_set_str(big.get(), Repeat(BigHex, 4).c_str(), 16);
    mpz_add(sum.get(), big.get(), small.get());
    mpz_sub(sum.get(), sum.get(), two.get());
    mpz_mul(product.get(), big.get(), big.get());
    mpz_mul(product.get(), product.get(), three.get());
    mpz_tdiv_q(quotient.get(), product.get(), two.get());
    mpz_tdiv_r(remainder.get(), product.get(), three.get());
    mpz_sub(remainder.get(), remainder.get(), quotient.get());
    mpz_mul(exponent.get(), three.get(), three.get());
    mpz_powm(power.get(), two.get(), exponent.get(), big.get());
    mpz_add(all.get(), sum.get(), product.get());
    mpz_add(all.get(), all.get(), quotient.get());
    mpz_add(all.get(), all.get(), remainder.get());
    mpz_add(all.get(), all.get(), power.get());
    mpz_add(all.get(), all.get(), three.get());
    mpz_mul(tail.get(), small.get(), two.get());
    std::string hex = all.text(16);
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex + " " + tail.str();
}

TEST(NumberMemory, AnExhaustedHeapAtEveryAllocationThrowsAndLeaksNothing) {
    const std::string want = Reference();
    static_cast<void>(Sequence());  // starts the modules and fills the caches
    const std::uint32_t numbers = live_numbers();
    const std::uint32_t bytes = live_bytes();
    const std::uint64_t blocks = Heap::BlocksInUse();
    const std::uint64_t heapBytes = Heap::BytesInUse();
    std::uint64_t failures = 0;
    for (std::uint64_t successes = 0;; ++successes) {
        std::string got;
        bool thrown = false;
        Heap::Testing::FailAfter(successes);
        try {
            got = Sequence();
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
        Heap::Testing::Reset();
        ASSERT_EQ(live_numbers(), numbers) << "after " << successes << " allocations";
        ASSERT_EQ(live_bytes(), bytes) << "after " << successes << " allocations";
        ASSERT_EQ(Heap::BlocksInUse(), blocks) << "after " << successes << " allocations";
        ASSERT_EQ(Heap::BytesInUse(), heapBytes) << "after " << successes << " allocations";
        if (!thrown) {
            EXPECT_EQ(got, want);
            break;
        }
        ++failures;
    }
    // Every allocation of the sequence failed once (the strings' own
    // allocations do not go through the module's heap).
    EXPECT_GT(failures, 20U);
}

TEST(NumberMemory, AFailedCallLeavesItsOperandsAndTargetAsTheyWere) {
    Number a = Number::from_string(Repeat(BigHex, 2), 16);
    const Number b = Number::from_string(Repeat(BigHex, 3), 16);
    Number target = 42;
    Heap::Testing::FailAfter(0);
    EXPECT_THROW(target = a * b, std::bad_alloc);
    EXPECT_THROW(target = a, std::bad_alloc);
    EXPECT_THROW(a += b, std::bad_alloc);
    Heap::Testing::Reset();
    EXPECT_EQ(target, 42);
    EXPECT_EQ(a.to_string(16), Repeat(BigHex, 2));
    EXPECT_EQ(b.to_string(16), Repeat(BigHex, 3));
}

TEST(NumberMemory, ModuleCallsStillStopWithTheReport) {
    // The same exhaustion outside the layer, also on a thread that has just
    // had a layer call throw.
    const auto result = testing::RunInChild([] {
        const Number a = 5;
        Heap::Testing::FailAfter(0);
        try {
            const Number b = a * a;
        } catch (const std::bad_alloc&) {
            BigNum::Prod(a.handle(), a.handle());
        }
    });
    EXPECT_EQ(result.status, 9);
    EXPECT_EQ(result.out, "#RTS: unhandled exception #3: invalid location\r\n");
}

}  // namespace
}  // namespace wordcrypt
