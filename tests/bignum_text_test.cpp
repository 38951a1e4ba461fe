// SPDX-License-Identifier: Apache-2.0
// Tests of BigNum's hex and decimal text, console output and random numbers.
// Expected texts are worked out by hand; the random words are checked against
// the minimal standard generator computed here in 64-bit arithmetic and its
// published check values (Park and Miller, CACM 31(10), 1988).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/platform/console.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "wordcrypt/support/randcard.hpp"
#include "tests/common/bignum_fixtures.hpp"
#include "tests/common/child_process.hpp"

namespace wordcrypt {
namespace {

using namespace BigNum;
using testing::Held;
using testing::Make;
using testing::RtsLine;
using testing::RunInChild;
using testing::WithTerminator;
using testing::WordsOf;
using Words = std::vector<std::uint32_t>;

// Runs tables of inputs through the conversions and compares whole words or whole buffers, so that
// stray output shows as well as wrong output. In the parent process numbers are kept in a Held,
// which discards them at the end of each scope; that lets the inherited counters be compared with
// the charge for a single number. Calls expected to end the program go through ExpectStops into a
// forked child, which leaves the parent's counters alone. RandCard::seed is shared state: the
// random tests set it first, and later draws carry on from where the previous one ended.
constexpr std::uint32_t Ones = 0xFFFFFFFF;

// The usage check of every test, with a check for one result.
class ResultChecked : public testing::UsageChecked {
protected:
    // The only live number beyond the test's start is A, charged for its words.
    void expectOnlyLive(BN A) const {
        // Both counters are relative to the start of the test, so a temporary that a conversion
        // forgot to discard shows here as a second number, not just at teardown. A two-word result
        // must be charged RecordCharge + 8 bytes.
        EXPECT_EQ(liveNumbers(), 1U);
        EXPECT_EQ(liveBytes(), RecordCharge + 4 * A->nwords);
    }
};

class BigNumHexText : public ResultChecked {};
class BigNumDecimalText : public ResultChecked {};
class BigNumRandomNumbers : public ResultChecked {};

void ExpectStops(const std::function<void()>& body, int number, const std::string& message,
                 const std::string& what) {
    // The stop ends the whole process, hence the child. If the body returns normally, the child
    // exits with 0 and prints no report, so both checks below fail.
    const auto result = RunInChild(body);
    EXPECT_EQ(result.out, RtsLine(number, message)) << what;
    EXPECT_EQ(result.status, 9) << what;
}

// ---- Hex ------------------------------------------------------------------------------

TEST_F(BigNumHexText, FromHexReadsSignDigitsInEitherCaseAndPrunesLeadingZeros) {
    struct Case {
        std::string text;
        Words words;
        bool negative;
    };
    // Words are listed least significant first, and digits are grouped in eights from the right:
    // "123456789abcdef0123" splits into 123, 456789ab and cdef0123. Nine zeros span two groups but
    // must come back as one zero word, and "-0" keeps its sign.
    const Case cases[] = {
        {"-ff", {255}, true},
        {"+1a", {26}, false},
        {"0", {0}, false},
        {"-0", {0}, true},
        {"100000000", {0, 1}, false},
        {"0000000000000005", {5}, false},
        {"000000000", {0}, false},
        {"FFFFFFF0", {Ones - 15}, false},
        {"ffffffff", {Ones}, false},
        {"DeadBeef", {0xDEADBEEF}, false},
        {"123456789abcdef0123", {0xCDEF0123, 0x456789AB, 0x123}, false},
        {"-00000001ffffffff00000000", {0, Ones, 1}, true},
    };
    for (const Case& c : cases) {
        Held A(FromHex(WithTerminator(c.text)));
        EXPECT_EQ(WordsOf(A), c.words) << c.text;
        EXPECT_EQ(A.get()->negative, c.negative) << c.text;
        expectOnlyLive(A);
    }
}

TEST_F(BigNumHexText, FromHexNeverReadsTheLastElement) {
    // The last element is the terminator's place whatever it holds. 'Z' is no hex digit, so
    // reading it would stop the program instead of giving 0x1F.
    const char text[] = {'1', 'f', 'Z'};
    Held A(FromHex(text));
    EXPECT_EQ(WordsOf(A), Words{0x1F});
}

TEST_F(BigNumHexText, FromHexWConvertsAGroupAndAdvancesThePosition) {
    const std::string text = "x0aF9z";
    // Starting at 1 with four digits reads 0aF9 and leaves the position at 5, on the 'z'. A count
    // of zero must read nothing and leave the position where it was.
    std::uint32_t pos = 1;
    EXPECT_EQ(FromHexW(text, pos, 4), 0x0AF9U);
    EXPECT_EQ(pos, 5U);
    pos = 3;
    EXPECT_EQ(FromHexW(text, pos, 0), 0U);
    EXPECT_EQ(pos, 3U);
}

TEST_F(BigNumHexText, FromHexWithoutDigitsOrWithANonDigitStops) {
    // The last text holds a NUL between two digits, so its length is given explicitly. The literal
    // is split because "\02" would be read as a single octal escape.
    const std::string texts[] = {"", "-", "+", "1g", "12 3", "-+1", std::string("1\0" "2", 3)};
    for (const std::string& text : texts) {
        ExpectStops([&text] { FromHex(WithTerminator(text)); }, 5, "whole overflow", text);
    }
    // A default span lacks even the terminator element, unlike the empty text above, which is
    // passed with one.
    ExpectStops([] { FromHex(std::span<const char>()); }, 5, "whole overflow", "empty array");
}

TEST_F(BigNumHexText, ToHexWritesTopWordWithoutLeadingZerosOrFillsWithAsterisks) {
    struct Case {
        Words words;
        bool negative;
        std::uint32_t bufsize;
        std::string written;  // the characters written, NUL included when stored
    };
    // The room required is 8 characters per word plus one for a minus sign, even when the text is
    // shorter: 26 needs only "1A" but gets asterisks at bufsize 7 and is written at 8. The
    // terminator is stored only if space remains, so DEADBEEF at bufsize 8 has none. Words below
    // the top one keep their leading zeros, as in B0000000A.
    const Case cases[] = {
        {{0}, false, 8, std::string("0\0", 2)},
        {{0}, true, 9, std::string("-0\0", 3)},
        {{26}, false, 7, "*******"},
        {{26}, false, 8, std::string("1A\0", 3)},
        {{0, 1}, false, 16, std::string("100000000\0", 10)},
        {{0, 1}, false, 15, "***************"},
        {{255}, true, 8, "********"},
        {{255}, true, 9, std::string("-FF\0", 4)},
        {{0xDEADBEEF}, false, 8, "DEADBEEF"},
        {{0xDEADBEEF}, true, 9, "-DEADBEEF"},
        {{0xA, 0xB}, false, 20, std::string("B0000000A\0", 10)},
        {{1, 2, 0x30}, false, 24, std::string("300000000200000001\0", 19)},
        {{5}, false, 0, ""},
    };
    for (const Case& c : cases) {
        Held A(Make(c.words, c.negative));
        // The '#' filling exposes writes past bufsize: the array has room for 32 characters, so
        // such a write would raise no index error and must be caught by comparing the whole
        // buffer.
        std::string buffer(32, '#');
        ToHex(A, buffer, c.bufsize);
        std::string expected = c.written + std::string(32 - c.written.size(), '#');
        EXPECT_EQ(buffer, expected) << c.written;
        EXPECT_EQ(A.get()->negative, c.negative);
    }
}

TEST_F(BigNumHexText, ToHex8WritesAWordWithOrWithoutLeadingZeros) {
    struct Case {
        std::uint32_t x;
        bool dropLZ;
        std::string written;
    };
    const Case cases[] = {
        {0, true, "0"},          {0, false, "00000000"},         {0xA5, true, "A5"},
        {0xA5, false, "000000A5"}, {0x0BCD, false, "00000BCD"},  {0xF, true, "F"},
        {0x12345, true, "12345"},  {0x0FFFFFFF, true, "FFFFFFF"}, {0x10000000, true, "10000000"},
        {Ones, true, "FFFFFFFF"},  {0xDEADBEEF, false, "DEADBEEF"},
    };
    for (const Case& c : cases) {
        // Eight digits from position 1 end at index 8, which leaves a guard character on each side
        // of the text. The position must advance by the digits written, one for a zero with dropLZ
        // and eight without it.
        std::string buffer(11, '#');
        std::uint32_t pos = 1;
        ToHex8(c.x, c.dropLZ, buffer, pos);
        EXPECT_EQ(buffer.substr(1, pos - 1), c.written) << c.x;
        EXPECT_EQ(pos, 1 + c.written.size());
        EXPECT_EQ(buffer[0], '#');
        EXPECT_EQ(buffer[pos], '#');
    }
}

TEST_F(BigNumHexText, ToHex8BeyondTheBufferStops) {
    ExpectStops(
        [] {
            // Positions 2 to 9 would be needed, but the last valid index is 8. Without leading
            // zeros 0x12 would fit, so the false argument is what makes this case overflow.
            char buffer[9];
            std::uint32_t pos = 2;
            ToHex8(0x12, false, buffer, pos);
        },
        0, "invalid index", "8 digits from position 2 of 9");
}

TEST_F(BigNumHexText, ToHexWithABufsizeBeyondTheArrayStops) {
    ExpectStops(
        [] {
            // bufsize is passed separately from the array and can exceed it; the fifth character
            // has no element to go to. The number needs no Discard, since it exists only in the
            // child.
            const BN A = MakeBignum(1);
            char buffer[4];
            ToHex(A, buffer, 5);
        },
        0, "invalid index", "bufsize 5 in 4 characters");
}

// ---- Decimal ----------------------------------------------------------------------------

TEST_F(BigNumDecimalText, FromDecimalReadsSignAndDigitsUpToTheFirstNul) {
    struct Case {
        std::string text;  // passed without a terminator of its own
        Words words;
        bool negative;
    };
    // A sign alone, or no text, gives zero. In the text with an inner NUL the 'x' would stop the
    // program if reading went on past the NUL. The powers 2^32 and 2^64 test the carry into a new
    // word: 18446744073709551616 is {0, 0, 1}.
    const Case cases[] = {
        {"", {0}, false},
        {"-", {0}, true},
        {"+", {0}, false},
        {"-0", {0}, true},
        {"007", {7}, false},
        {"+42", {42}, false},
        {std::string("12\0" "99x", 6), {12}, false},
        {"4294967295", {Ones}, false},
        {"4294967296", {0, 1}, false},
        {"-18446744073709551616", {0, 0, 1}, true},
        {"340282366920938463463374607431768211455", {Ones, Ones, Ones, Ones}, false},
    };
    for (const Case& c : cases) {
        // The span leaves out the string's own NUL, so the end of the array must end the number
        // too.
        Held A(FromDecimal(std::span<const char>(c.text.data(), c.text.size())));
        EXPECT_EQ(WordsOf(A), c.words) << c.text;
        EXPECT_EQ(A.get()->negative, c.negative) << c.text;
        expectOnlyLive(A);
    }
}

TEST_F(BigNumDecimalText, FromDecimalWithANonDigitStops) {
    // '/' and ':' are the characters just before '0' and just after '9' in ASCII, so they catch a
    // range check that is off by one.
    const std::string texts[] = {"12a", "1 2", "-+1", "/", ":"};
    for (const std::string& text : texts) {
        ExpectStops([&text] { FromDecimal(std::span<const char>(text.data(), text.size())); }, 5,
                    "whole overflow", text);
    }
}

TEST_F(BigNumDecimalText, ToDecimalKeepsSignAndLeadingDigitsThatFit) {
    struct Case {
        Words words;
        bool negative;
        std::size_t size;
        std::string written;
    };
    // Unlike ToHex, a short buffer gets the leading part of the text, not asterisks: -12345 in 3
    // characters gives "-12". Six characters hold the text without a NUL, and seven add it. The
    // largest case needs 41: a sign, 39 digits and the NUL.
    const Case cases[] = {
        {{12345}, true, 3, "-12"},
        {{12345}, true, 6, "-12345"},
        {{12345}, true, 7, std::string("-12345\0", 7)},
        {{12345}, false, 2, "12"},
        {{0}, false, 4, std::string("0\0", 2)},
        {{0}, true, 4, std::string("-0\0", 3)},
        {{9}, false, 4, std::string("9\0", 2)},
        {{10}, false, 4, std::string("10\0", 3)},
        {{100}, false, 4, std::string("100\0", 4)},
        {{5}, true, 1, "-"},
        {{5}, true, 0, ""},
        {{Ones}, false, 11, std::string("4294967295\0", 11)},
        {{0, 0, 1}, false, 24, std::string("18446744073709551616\0", 21)},
        {{Ones, Ones, Ones, Ones}, true, 41, std::string("-340282366920938463463374607431768211455\0", 41)},
    };
    for (const Case& c : cases) {
        Held A(Make(c.words, c.negative));
        std::string buffer(48, '#');
        // Only the first c.size characters are handed over; the rest must still be '#' afterwards.
        // The number is then compared with its original words and sign, because the conversion
        // must leave its argument unchanged.
        ToDecimal(A, std::span<char>(buffer.data(), c.size));
        EXPECT_EQ(buffer, c.written + std::string(48 - c.written.size(), '#')) << c.written;
        EXPECT_EQ(WordsOf(A), c.words) << c.written;
        EXPECT_EQ(A.get()->negative, c.negative) << "flag restored";
    }
}

TEST_F(BigNumDecimalText, WriteBignumWritesTheDecimalTextWithoutALineEnd) {
    const auto result = RunInChild([] {
        const Words values[] = {{0}, {123}, {0, 0, 1}};
        for (const Words& words : values) {
            // Only 123 is made negative. The bar written after each number shows where its text
            // stops and would expose an added line end or padding.
            BN A = Make(words, words[0] == 123);
            WriteBignum(A);
            Console::WriteChar('|');
            Discard(A);
        }
    });
    EXPECT_EQ(result.out, "0|-123|18446744073709551616|");
    EXPECT_EQ(result.status, 0);
}

// ---- Random numbers ---------------------------------------------------------------------

// The minimal standard generator in plain 64-bit arithmetic.
std::uint32_t NextMinimalStandard(std::uint32_t x) {
    // The product can reach about 2^47 for a 32-bit x, so it is widened before the multiplication;
    // in 32 bits it would wrap and the remainder would be wrong.
    return static_cast<std::uint32_t>(std::uint64_t{x} * 16807 % 2147483647);
}

TEST_F(BigNumRandomNumbers, RandTakesSuccessiveGeneratorValuesLowWordFirst) {
    RandCard::seed = 1;
    Held A(Rand(5));
    // Park and Miller's first values from seed 1.
    EXPECT_EQ(WordsOf(A), (Words{16807, 282475249, 1622650073, 984943658, 1144108930}));
    EXPECT_FALSE(A.get()->negative);
    expectOnlyLive(A);

    // Continues from the fifth value above without resetting the seed, so the three calls must
    // together yield the next 21 values with none skipped or repeated between calls.
    std::uint32_t x = 1144108930;
    for (const std::uint32_t n : {1U, 3U, 17U}) {
        Held B(Rand(n));
        // A fatal check, because the loop below would read beyond val if the number had fewer
        // words.
        ASSERT_EQ(B.get()->nwords, n);
        for (std::uint32_t j = 0; j < n; ++j) {
            x = NextMinimalStandard(x);
            EXPECT_EQ(B.get()->val[j], x) << "word " << j << " of Rand(" << n << ")";
        }
    }
}

TEST_F(BigNumRandomNumbers, RandWordsLieBetweenOneAndTwoToThe31MinusTwo) {
    RandCard::seed = 1;
    Held A(Rand(10000));
    const Words words = WordsOf(A);
    EXPECT_TRUE(std::all_of(words.begin(), words.end(),
                            [](std::uint32_t w) { return w >= 1 && w <= 2147483646; }));
    // The published check value: the 10000th value from seed 1.
    EXPECT_EQ(words.back(), 1043618065U);
    // This seed is congruent to -1 modulo 2^31 - 1, so the next value is -16807 modulo 2^31 - 1,
    // that is 2147466840. It exercises the generator at the top of its range.
    RandCard::seed = 2147483646;
    Held B(Rand(1));
    EXPECT_EQ(WordsOf(B), Words{2147483647 - 16807});
}

TEST_F(BigNumRandomNumbers, RandOfZeroWordsStops) {
    ExpectStops([] { Rand(0); }, 5, "whole overflow", "Rand(0)");
}

}  // namespace
}  // namespace wordcrypt
