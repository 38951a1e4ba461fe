// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "wordcrypt/hexdata/hexdata.hpp"
#include "wordcrypt/hexdata/hexdata_internal.hpp"
#include "wordcrypt/platform/console.hpp"
#include "tests/common/child_process.hpp"

namespace wordcrypt {
namespace {

using testing::RtsLine;
using testing::RunInChild;

// Checks the reading of hex text into bytes and the printing of bytes as hex digits. The reading
// tests call the functions directly and compare return values, the advanced position and the
// target memory. The printing tests, and the two that expect an invalid index, hand their calls to
// RunInChild and compare the captured output and exit status, because such a stop ends the
// process. kUntouched prefills target memory; no expected byte in the HexToBytes table equals it,
// so a changed byte shows a stray write.
constexpr std::uint8_t kUntouched = 0xA5;

TEST(Hex1ToByte, GivesDigitValuesInEitherCaseAndFFOtherwise) {
    struct Case {
        char ch;
        std::uint8_t value;
    };
    // The rejected characters include the direct neighbours of the three digit ranges: '/' and ':'
    // around 0 to 9, '@' and 'G' around A to F, '`' and 'g' around a to f. '\xB0' is '0' with bit
    // 7 set, which catches code that drops the top bit or indexes a table with a negative char.
    const Case cases[] = {
        {'0', 0},     {'9', 9},     {'A', 10},    {'F', 15},    {'a', 10},    {'f', 15},
        {'c', 12},    {'D', 13},    {'/', 0xFF},  {':', 0xFF},  {'@', 0xFF},  {'G', 0xFF},
        {'`', 0xFF},  {'g', 0xFF},  {' ', 0xFF},  {'\0', 0xFF}, {'\t', 0xFF}, {'\xB0', 0xFF},
    };
    for (const auto& c : cases) {
        // The character is printed as a number because NUL and tab would be unreadable; '\xB0'
        // shows as -80 where char is signed.
        EXPECT_EQ(HexData::Hex1ToByte(c.ch), c.value) << "character code " << int(c.ch);
    }
}

TEST(Hex2ToByte, ReadsThePairAtPosFirstDigitHighAndAdvancesByTwo) {
    // There is no terminator, so the third call reads the last two elements and must accept pos 4
    // in a text of six.
    const char text[] = {'1', 'f', 'B', '9', 'a', '0'};
    std::uint32_t pos = 0;
    EXPECT_EQ(HexData::Hex2ToByte(text, pos), 0x1F);
    EXPECT_EQ(pos, 2u);
    EXPECT_EQ(HexData::Hex2ToByte(text, pos), 0xB9);
    EXPECT_EQ(pos, 4u);
    EXPECT_EQ(HexData::Hex2ToByte(text, pos), 0xA0);
    EXPECT_EQ(pos, 6u);
}

TEST(Hex2ToByte, PairReachingPastTheTextStopsWithInvalidIndex) {
    const auto result = RunInChild([] {
        // Position 2 itself is valid and holds '2', but the second digit would be at index 3 of a
        // three-element array. The whole pair has to be in range, not just its first digit.
        const char text[] = {'1', 'f', '2'};
        std::uint32_t pos = 2;
        HexData::Hex2ToByte(text, pos);
    });
    EXPECT_EQ(result.status, 9);
    EXPECT_EQ(result.out, RtsLine(0, "invalid index"));
}

// The size of `bytes` is also the expected return value, so a row states both how many pairs are
// stored and what they are.
struct HexCase {
    const char* what;
    std::string text;  // the whole character array, NULs included
    std::size_t capacity;
    std::vector<std::uint8_t> bytes;
};

// A text given as a C string passes its terminator along, as a string
// literal does.
std::string withNul(const char* s) { return std::string(s) + '\0'; }

// A malformed pair is no error: parsing ends there and the pairs before it stay stored. For "12 3
// 4" the pair 12 is stored and the blank skipped, then '3' followed by a blank is no pair, so the
// result is 1. Blanks are skipped after a pair but not before the first one.
TEST(HexToBytes, StoresPairsUpToTheTextEndTheTargetEndOrTheFirstMalformedPair) {
    const std::vector<std::uint8_t> counting = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                                0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    // The literals with an inner NUL are written in two pieces because "\012" and "\034" would
    // each be read as one octal escape. Their lengths are given explicitly since a string built
    // from a plain C string would end at the first NUL.
    const HexCase cases[] = {
        {"pairs with single blanks", withNul("1f 2e 3d"), 8, {0x1F, 0x2E, 0x3D}},
        {"pairs without blanks", withNul("1f2e3d"), 8, {0x1F, 0x2E, 0x3D}},
        {"blank after two pairs", withNul("1f2e 3d"), 8, {0x1F, 0x2E, 0x3D}},
        {"several blanks", withNul("1f   2e 3d"), 8, {0x1F, 0x2E, 0x3D}},
        {"trailing blank", withNul("1f 2e 3d "), 8, {0x1F, 0x2E, 0x3D}},
        {"mixed case", withNul("aBcD Ef"), 8, {0xAB, 0xCD, 0xEF}},
        {"upper case", withNul("ABCDEF"), 8, {0xAB, 0xCD, 0xEF}},
        {"32 digits", withNul("00112233445566778899aabbccddeeff"), 64, counting},
        {"16 pairs with blanks",
         withNul("00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff"), 64, counting},
        {"two groups of 16 digits", withNul("0011223344556677 8899AABBCCDDEEFF"), 64, counting},
        {"target exactly full", withNul("0102 03"), 3, {0x01, 0x02, 0x03}},
        {"more pairs than the target holds", withNul("01 02 03 04 05"), 3, {0x01, 0x02, 0x03}},
        {"target of no bytes", withNul("0102"), 0, {}},
        {"empty text", withNul(""), 8, {}},
        {"text beginning with NUL", std::string("\0" "12", 3), 8, {}},
        {"NUL ends the text", std::string("12\0" "34", 5), 8, {0x12}},
        {"array without terminator", "1234", 8, {0x12, 0x34}},
        {"array of no characters", "", 8, {}},
        {"blank before the first pair", withNul(" 12"), 8, {}},
        {"blank inside a pair", withNul("12 3 4"), 8, {0x12}},
        {"lone last digit", withNul("12 3"), 8, {0x12}},
        {"lone last digit at the array end", "123", 8, {0x12}},
        {"tab is not a blank", withNul("12\t34"), 8, {0x12}},
        {"line end is not a blank", withNul("12\r\n34"), 8, {0x12}},
        {"not a hex digit", withNul("12g4"), 8, {0x12}},
        {"not a hex digit second", withNul("121x"), 8, {0x12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Exactly sized heap arrays, so that a read or write outside them
        // is caught by AddressSanitizer; the guard bytes after the target
        // catch it in any build.
        const std::vector<char> text(c.text.begin(), c.text.end());
        // Four guard bytes follow the target. With capacity 3 the vector has 7 bytes and the span
        // covers the first 3.
        std::vector<std::uint8_t> memory(c.capacity + 4, kUntouched);
        const std::span<std::uint8_t> target(memory.data(), c.capacity);

        const std::uint32_t stored = HexData::HexToBytes(text, target);

        ASSERT_EQ(stored, c.bytes.size());
        for (std::size_t i = 0; i < memory.size(); ++i) {
            // Both the unused rest of the target and the guard bytes must keep the fill. For "12
            // 3" with capacity 8, byte 0 is 0x12 and bytes 1 to 11 stay 0xA5.
            const std::uint8_t expected = i < c.bytes.size() ? c.bytes[i] : kUntouched;
            EXPECT_EQ(memory[i], expected) << "byte " << i;
        }
    }
}

// The call is wrapped in a function so that it runs in the child and not while the table is built.
struct DumpCase {
    std::function<void()> dump;
    std::string out;
};

void expectOutput(const DumpCase& c) {
    const auto result = RunInChild(c.dump);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
}

TEST(DumpByte, WritesTwoLowerCaseDigitsHighFirst) {
    // 0x0A and 0xA0 tell a lost leading zero from swapped digits.
    const DumpCase cases[] = {
        {[] { HexData::DumpByte(0x00); }, "00"},
        {[] { HexData::DumpByte(0x0A); }, "0a"},
        {[] { HexData::DumpByte(0xA0); }, "a0"},
        {[] { HexData::DumpByte(0x5C); }, "5c"},
        {[] { HexData::DumpByte(0xFF); }, "ff"},
        {[] { HexData::DumpHex1(9); }, "9"},
        {[] { HexData::DumpHex1(15); }, "f"},
    };
    for (const auto& c : cases) expectOutput(c);
}

TEST(DumpWord, WritesEightDigitsWithLeadingZeros) {
    const DumpCase cases[] = {
        {[] { HexData::DumpWord(0); }, "00000000"},
        {[] { HexData::DumpWord(255); }, "000000ff"},
        {[] { HexData::DumpWord(0x01020304); }, "01020304"},
        {[] { HexData::DumpWord(0xDEADBEEF); }, "deadbeef"},
        {[] { HexData::DumpWord(0xFFFFFFFF); }, "ffffffff"},
        {[] { HexData::DumpHalfWord(0x00AB); }, "00ab"},
        {[] { HexData::DumpHalfWord(0xCD01); }, "cd01"},
    };
    for (const auto& c : cases) expectOutput(c);
}

// Bytes 0xd0, 0xd1, ... 0xf8.
std::array<std::uint8_t, 41> dumpBytes() {
    std::array<std::uint8_t, 41> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xD0 + i);
    return bytes;
}

TEST(DumpByteArray, WritesTwentyPairsPerLineAndIndentsContinuationLinesBySeven) {
    const std::string line1 =
        "d0 d1 d2 d3 d4 d5 d6 d7 d8 d9 da db dc dd de df e0 e1 e2 e3";
    const std::string line2 =
        "e4 e5 e6 e7 e8 e9 ea eb ec ed ee ef f0 f1 f2 f3 f4 f5 f6 f7";
    // N is the count passed on, at most the 41 bytes that dumpBytes supplies. A line break is
    // written only when another byte follows: 20 ends after e3 with no trailing blank or CR LF,
    // while 21 adds CR LF, seven blanks and e4.
    struct Case {
        std::uint32_t N;
        std::string out;
    };
    const Case cases[] = {
        {0, ""},
        {1, "d0"},
        {3, "d0 d1 d2"},
        {20, line1},
        {21, line1 + "\r\n       e4"},
        {22, line1 + "\r\n       e4 e5"},
        {40, line1 + "\r\n       " + line2},
        {41, line1 + "\r\n       " + line2 + "\r\n       f8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.N);
        const auto result = RunInChild([&] {
            const auto bytes = dumpBytes();
            HexData::DumpByteArray(c.N, bytes);
        });
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, c.out);
    }
}

TEST(DumpByteArray, CountBeyondTheArrayStopsWithInvalidIndexBeforeWritingAnyByte) {
    const auto result = RunInChild([] {
        const std::array<std::uint8_t, 4> bytes = {1, 2, 3, 4};
        // The text written first shows that earlier output survives the stop. Nothing may stand
        // between it and the report, although four of the five requested bytes exist, so the count
        // has to be checked before the loop starts.
        Console::WriteString(" ans = ");
        HexData::DumpByteArray(5, bytes);
    });
    EXPECT_EQ(result.status, 9);
    EXPECT_EQ(result.out, " ans = " + RtsLine(0, "invalid index"));
}

}  // namespace
}  // namespace wordcrypt
