// SPDX-License-Identifier: Apache-2.0
// Differential test of BigNum's decimal and hex texts against GMP's
// (mpz_get_str, mpz_set_str): every length of 1 to 130 words, the lengths
// next to the sizes where the decimal conversions change method and next to
// each level of their divide and conquer, a few long numbers, values next to
// powers of ten and of 2^32, all signs, flagged zeros, texts cut to small
// buffers. The seed is fixed and printed; WORDCRYPT_TEST_SEED overrides it.
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/bignum/kernels_div_newton.hpp"
#include "wordcrypt/platform/console.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "tests/common/bignum_fixtures.hpp"
#include "tests/common/child_process.hpp"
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

constexpr std::uint64_t DefaultSeed = 20261230;
constexpr std::uint32_t Ones = 0xFFFFFFFF;
constexpr std::size_t ChunkDigits = 19;

std::mt19937_64 Generator(std::uint64_t salt) {
    return testing::SaltedGenerator(DefaultSeed, salt);
}


// The limbs (two words each) that hold numbers of up to `chunks` chunks of 19
// digits: a chunk takes log2(10^19) = 63.1 bits.
std::uint32_t LimbsOfChunks(std::size_t chunks) { return static_cast<std::uint32_t>(chunks * 631 / 640); }

// Word counts 1 to 130, and those next to the sizes where the decimal
// conversions start to cut numbers into pieces, and where the pieces' count
// doubles (threshold x 2^k chunks).
std::vector<std::uint32_t> WordCounts() {
    std::set<std::uint32_t> counts;
    for (std::uint32_t n = 1; n <= 130; ++n) counts.insert(n);
    std::vector<std::uint32_t> limbs = {LimbsOfChunks(FromDecimalThreshold)};
    for (std::uint32_t k = 0; k <= 5; ++k) {
        limbs.push_back(LimbsOfChunks(ToDecimalThreshold << k));
        limbs.push_back(LimbsOfChunks(FromDecimalPiece << k));
    }
    for (const std::uint32_t l : limbs) {
        for (std::uint32_t w = 2 * l - 3; w <= 2 * l + 4; ++w) counts.insert(w);
    }
    return {counts.begin(), counts.end()};
}

// Digit counts next to the chunk size, to the FromDecimal threshold and to the
// lengths where its pieces' count doubles (19 x piece x 2^k digits), and some
// long texts.
std::vector<std::size_t> DigitCounts() {
    std::set<std::size_t> counts = {1, 2, 18, 19, 20, 37, 38, 39, 10000, 30011};
    std::vector<std::size_t> chunks = {FromDecimalThreshold};
    for (std::size_t k = 0; k <= 7; ++k) chunks.push_back(FromDecimalPiece << k);
    for (const std::size_t c : chunks) {
        for (std::size_t d = ChunkDigits * c - 2; d <= ChunkDigits * c + 2; ++d) counts.insert(d);
    }
    return {counts.begin(), counts.end()};
}

// A magnitude of exactly n words in one of several shapes.
Words Shaped(std::mt19937_64& rng, std::uint32_t n, int shape) {
    Words words(n);
    switch (shape) {
    case 0:  // all ones: 2^(32n) - 1
        std::fill(words.begin(), words.end(), Ones);
        break;
    case 1:  // 2^(32(n-1)): one top bit over zero words
        words.back() = 1;
        break;
    case 2:  // words from the boundary values
        for (auto& w : words) {
            const std::uint32_t picks[] = {0, 1, Ones, 0x80000000, static_cast<std::uint32_t>(rng())};
            w = picks[Below(rng, 5)];
        }
        break;
    default:
        for (auto& w : words) w = static_cast<std::uint32_t>(rng());
        break;
    }
    if (words.back() == 0) words.back() = 1 + Below(rng, Ones);
    return words;
}

std::string DecimalOf(const Mpz& value) { return value.text(10); }

// BigNum's decimal text of A in a buffer of `size` characters, followed by
// guard characters that must stay untouched.
std::string ToDecimalIn(BN A, std::size_t size) {
    std::string buffer(size + 4, '#');
    ToDecimal(A, std::span<char>(buffer.data(), size));
    return buffer;
}

// GMP's text cut by hand as ToDecimal cuts it: the sign and the leading
// digits that fit, a NUL when room is left, then the guards.
std::string CutText(const std::string& text, std::size_t size) {
    std::string expected = text.substr(0, size);
    if (size > text.size()) expected += '\0';
    return expected + std::string(size + 4 - expected.size(), '#');
}

bool NormalForm(BN A) { return A->nwords >= 1 && (A->nwords == 1 || A->val[A->nwords - 1] != 0); }

::testing::AssertionResult Matches(BN A, const Mpz& expected, bool flag) {
    if (!NormalForm(A)) return ::testing::AssertionFailure() << "not in normal form";
    const Mpz actual(A);
    if (mpz_cmp(actual.get(), expected.get()) != 0) return ::testing::AssertionFailure() << "value differs";
    if (A->negative != flag) return ::testing::AssertionFailure() << "flag " << A->negative;
    return ::testing::AssertionSuccess();
}

std::string Digits(const std::string& text) { return text[0] == '-' ? text.substr(1) : text; }

// "-" and the digits for a negative number, the digits alone otherwise.
std::string Signed(bool negative, std::string digits) {
    if (negative) digits.insert(digits.begin(), '-');
    return digits;
}

// The usage counters and the heap, to check each call on its own.
struct Census {
    Census() : usage(ReadUsage()), blocks(Heap::BlocksInUse()), bytes(Heap::BytesInUse()) {}
    UsageCounts usage;
    std::uint64_t blocks;
    std::uint64_t bytes;
};

// Nothing was added since `before`, or exactly the number A: one listed
// record charged 13 + 4 x nwords bytes, in the heap blocks that it holds.
::testing::AssertionResult Unchanged(const Census& before, BN A = nullptr) {
    const Census now;
    const std::uint32_t numbers = A == nullptr ? 0 : 1;
    const std::uint32_t charge = A == nullptr ? 0 : RecordCharge + 4 * A->nwords;
    const std::uint64_t blocks = A == nullptr ? 0 : HeapBlocksOf(A);
    const std::uint64_t bytes = A == nullptr ? 0 : HeapBytesOf(A);
    if (now.usage.BNcount != before.usage.BNcount + numbers || now.usage.bytecount != before.usage.bytecount + charge) {
        return ::testing::AssertionFailure() << "usage " << now.usage.BNcount << " numbers, " << now.usage.bytecount
                                             << " bytes; before " << before.usage.BNcount << ", " << before.usage.bytecount;
    }
    if (now.blocks != before.blocks + blocks || now.bytes != before.bytes + bytes) {
        return ::testing::AssertionFailure() << "heap " << now.blocks << " blocks, " << now.bytes << " bytes; before "
                                             << before.blocks << ", " << before.bytes;
    }
    return ::testing::AssertionSuccess();
}

class BigNumTextGmp : public testing::UsageChecked {
protected:
    // ToDecimal of A matches GMP's text in a buffer with room to spare, and
    // cut to a few smaller sizes; FromDecimal reads it back. Each call leaves
    // the usage counters and the heap as they were, but for the new number.
    void checkDecimal(std::mt19937_64& rng, const Words& words, bool negative) {
        Held A(testing::Make(words, negative));
        const Mpz value(A);
        const std::string text = Signed(negative, Digits(DecimalOf(value)));
        const std::size_t sizes[] = {text.size() + 1, text.size() + 3, text.size(), text.size() - 1,
                                     1 + Below(rng, text.size()), 1};
        for (const std::size_t size : sizes) {
            const Census before;
            ASSERT_EQ(ToDecimalIn(A, size), CutText(text, size))
                << words.size() << " words in " << size << " characters: " << text.substr(0, 60);
            ASSERT_TRUE(Unchanged(before)) << "ToDecimal of " << words.size() << " words";
        }
        ASSERT_EQ(testing::WordsOf(A), words) << "ToDecimal left A as it was";
        ASSERT_EQ(A.get()->negative, negative);

        // Leading zeros, an optional "+", and characters after a NUL that
        // must be ignored.
        std::string input = negative ? "-" : (Below(rng, 3) == 0 ? "+" : "");
        input += std::string(Below(rng, 3) == 0 ? Below(rng, 40) : 0, '0') + Digits(text);
        if (Below(rng, 2) == 0) input += std::string("\0" "77x", 4);
        const Census before;
        Held B(FromDecimal(std::span<const char>(input.data(), input.size())));
        ASSERT_TRUE(Matches(B, value, negative)) << words.size() << " words: " << text.substr(0, 60);
        ASSERT_TRUE(Unchanged(before, B)) << "FromDecimal of " << words.size() << " words";
    }
};

TEST_F(BigNumTextGmp, DecimalTextMatchesGmpAtEveryLength) {
    auto rng = Generator(1);
    for (const std::uint32_t n : WordCounts()) {
        for (int shape = 0; shape < 4; ++shape) {
            checkDecimal(rng, Shaped(rng, n, shape), Below(rng, 2) == 1);
            if (HasFatalFailure()) return;
        }
    }
}

// Random lengths of 1 to 130 words; WORDCRYPT_TEST_CASES sets the count for
// a long run.
TEST_F(BigNumTextGmp, RandomDecimalTextsMatchGmp) {
    auto rng = Generator(6);
    const std::uint64_t cases = testing::TestCases(3000);
    for (std::uint64_t i = 0; i < cases; ++i) {
        checkDecimal(rng, Shaped(rng, 1 + Below(rng, 130), static_cast<int>(Below(rng, 4))), Below(rng, 2) == 1);
        if (HasFatalFailure()) return;
    }
}

// 10^d - 1, 10^d and 10^d + 1 for d next to multiples of 19 and to each
// level: the texts whose chunks are all nines or all zeros.
TEST_F(BigNumTextGmp, DecimalTextNextToPowersOfTenMatchesGmp) {
    for (const std::size_t d : DigitCounts()) {
        Mpz power;
        mpz_ui_pow_ui(power.get(), 10, d);
        for (const long delta : {-1L, 0L, 1L}) {
            Mpz value;
            if (delta < 0) mpz_sub_ui(value.get(), power.get(), 1);
            else mpz_add_ui(value.get(), power.get(), static_cast<unsigned long>(delta));
            const std::string text = DecimalOf(value);
            Held A(testing::FromMpz(value.get()));  // FromDecimal of GMP's text
            ASSERT_TRUE(Matches(A, value, false)) << "10^" << d << " + " << delta;
            const std::string minus = "-" + text;
            Held B(FromDecimal(WithTerminator(minus)));
            ASSERT_TRUE(Matches(B, Mpz(minus), true)) << "-(10^" << d << " + " << delta << ")";
            ASSERT_EQ(ToDecimalIn(B, minus.size() + 1), CutText(minus, minus.size() + 1))
                << "-(10^" << d << " + " << delta << ")";
        }
    }
}

TEST_F(BigNumTextGmp, LongRandomDecimalTextsMatchGmp) {
    auto rng = Generator(2);
    for (const std::size_t d : DigitCounts()) {
        std::string text(d, '0');
        for (char& c : text) c = static_cast<char>('0' + Below(rng, 10));
        text[0] = static_cast<char>('1' + Below(rng, 9));
        const Mpz value(text);
        Held A(FromDecimal(WithTerminator(text)));
        ASSERT_TRUE(Matches(A, value, false)) << d << " digits";
        ASSERT_EQ(ToDecimalIn(A, d + 1), CutText(text, d + 1)) << d << " digits";
    }
}

// Numbers of 44,000 and 46,000 words: the level below the top divides by
// 10^(19 x 22 x 2^8) and 10^(19 x 23 x 2^8), whose odd parts have 3881 and
// 4058 limbs, on both sides of ToDecimalReciprocalLimbs, so that the second
// one's levels share a reciprocal; the top level's division takes DivRem
// with a scratch of its own. All ones and one top bit over zeros give the
// largest and the sparsest quotients and remainders at every split.
TEST_F(BigNumTextGmp, ToDecimalWithLevelsSharingAReciprocalMatchesGmp) {
    static_assert(ToDecimalReciprocalLimbs > 3881 && ToDecimalReciprocalLimbs <= 4058);
    auto rng = Generator(7);
    for (const std::uint32_t n : {44000U, 46000U}) {
        for (int shape = 0; shape < 4; ++shape) {
            // Boundary words are covered at the shorter lengths, and one shape
            // below the crossover is enough (each conversion takes seconds
            // under qemu).
            if (shape == 2 || (n == 44000U && shape != 3)) continue;
            Held A(testing::Make(Shaped(rng, n, shape), false));
            const std::string text = DecimalOf(Mpz(A));
            const auto before = Kernels::Newton::Testing::Counts();
            ASSERT_EQ(ToDecimalIn(A, text.size() + 1), CutText(text, text.size() + 1))
                << n << " words, shape " << shape;
            const auto after = Kernels::Newton::Testing::Counts();
            EXPECT_EQ(after.exact + after.tooLarge + after.tooSmall > before.exact + before.tooLarge + before.tooSmall,
                      n == 46000U)
                << n << " words: the reciprocal's blocks";
        }
    }
}

// Zeros of any length read as one zero word; "-" sets the flag, which
// ToDecimal writes as "-0", cut to the buffer like any text.
TEST_F(BigNumTextGmp, ZeroTextsOfAnyLengthGiveOneWord) {
    for (const std::size_t zeros : {std::size_t{0}, std::size_t{1}, std::size_t{19}, std::size_t{20000}}) {
        for (const bool negative : {false, true}) {
            const std::string text = Signed(negative, std::string(zeros, '0'));
            Held A(FromDecimal(WithTerminator(text)));
            ASSERT_TRUE(Matches(A, Mpz("0"), negative)) << zeros << " zeros";
            const std::string written = negative ? "-0" : "0";
            for (std::size_t size = 1; size <= 4; ++size) {
                EXPECT_EQ(ToDecimalIn(A, size), CutText(written, size)) << written << " in " << size;
            }
        }
    }
    Held longZeroTail(FromDecimal(WithTerminator(std::string(30000, '0') + "12345678901234567890")));
    EXPECT_TRUE(Matches(longZeroTail, Mpz("12345678901234567890"), false));
}

// A number with high zero words (not in normal form, as CopyBN keeps them)
// is written by its value.
TEST_F(BigNumTextGmp, ToDecimalWritesTheValueOfHighZeroWords) {
    auto rng = Generator(3);
    for (const std::uint32_t n : {1U, 7U, static_cast<std::uint32_t>(2 * ToDecimalThreshold + 1), 300U}) {
        Words words = Shaped(rng, n, 3);
        const Mpz value(words, false);
        words.resize(words.size() + 1 + Below(rng, 5), 0);
        Held A(testing::Make(words, false));
        const std::string text = DecimalOf(value);
        EXPECT_EQ(ToDecimalIn(A, text.size() + 1), CutText(text, text.size() + 1)) << n << " words";
    }
}

TEST_F(BigNumTextGmp, HexTextMatchesGmpAtEveryLength) {
    auto rng = Generator(4);
    for (const std::uint32_t n : WordCounts()) {
        const bool negative = Below(rng, 2) == 1;
        const Words words = Shaped(rng, n, static_cast<int>(n % 4));
        Held A(testing::Make(words, negative));
        const Mpz value(A);
        const std::string text = value.text(-16);
        std::string buffer(text.size() + 8 * n + 4, '#');
        ToHex(A, buffer, static_cast<std::uint32_t>(buffer.size() - 3));
        ASSERT_EQ(buffer.substr(0, text.size() + 1), text + '\0') << n << " words";
        std::string input = text;
        for (char& c : input) {
            if (Below(rng, 2) == 0) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        Held B(FromHex(WithTerminator(input)));
        ASSERT_TRUE(Matches(B, value, negative)) << n << " words";
    }
}

// WriteBignum shows the first 2048 characters of a longer text: GMP's text
// cut there by hand.
TEST_F(BigNumTextGmp, WriteBignumCutsALongTextAt2048Characters) {
    auto rng = Generator(5);
    const Words words = Shaped(rng, 250, 3);  // about 2409 digits
    for (const bool negative : {false, true}) {
        const Mpz value(words, negative);
        const std::string text = DecimalOf(value);
        ASSERT_GT(text.size(), 2048U);
        const auto result = testing::RunInChild([&] {
            BN A = testing::Make(words, negative);
            WriteBignum(A);
            Console::WriteChar('|');
            Discard(A);
        });
        EXPECT_EQ(result.out, text.substr(0, 2048) + "|");
        EXPECT_EQ(result.status, 0);
    }
}

}  // namespace
}  // namespace wordcrypt
