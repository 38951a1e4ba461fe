// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/support/lowlevel.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/child_process.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "wordcrypt/support/types.hpp"

namespace {

using namespace wordcrypt;
using namespace wordcrypt::LowLevel;
using wordcrypt::testing::RtsLine;
using wordcrypt::testing::RunInChild;

// Expected values below are worked out by hand or with a few lines of Python.

TEST(Logic, WordAndByteOperationsGiveTheBitwiseResults) {
    // The nibbles of the two operands pair up as F/F, 0/F, F/0 and 0/0, so one call covers all
    // four bit combinations: AND keeps the first, OR the first three, XOR the middle two.
    EXPECT_EQ(IAND(0xF0F0F0F0, 0xFF00FF00), 0xF000F000U);
    EXPECT_EQ(IOR(0xF0F0F0F0, 0xFF00FF00), 0xFFF0FFF0U);
    EXPECT_EQ(IXOR(0xF0F0F0F0, 0xFF00FF00), 0x0FF00FF0U);
    EXPECT_EQ(INOT(0), 0xFFFFFFFFU);
    EXPECT_EQ(INOT(0xFFFFFFFF), 0U);
    EXPECT_EQ(INOT(0x12345678), 0xEDCBA987U);
    // 11110000 and 00111100 again contain all four bit pairs.
    EXPECT_EQ(IANDB(0xF0, 0x3C), 0x30);
    EXPECT_EQ(IORB(0xF0, 0x3C), 0xFC);
    EXPECT_EQ(IXORB(0xF0, 0x3C), 0xCC);
    // In C++ the operand of ~ is promoted to int, so a result not cut back to a byte would compare
    // as a negative number instead of 0xC3.
    EXPECT_EQ(INOTB(0x3C), 0xC3);
    EXPECT_EQ(INOTB(0), 0xFF);
    EXPECT_EQ(INOTB(0xFF), 0);
}

// The largest count is 31 modulo 32 and 7 modulo 8, so rotations by it must match the rows for 31
// and 7, while shifts must give zero.
constexpr std::uint32_t maxCount = std::numeric_limits<std::uint32_t>::max();

// The shift operators of C++ are undefined for a count equal to or above the operand width, so the
// zero results from 32 on, and the reduced rotation counts, have to come from the functions
// themselves.
TEST(RotateShift, WordRotationsReduceTheCountShiftsGiveZeroFromThirtyTwo) {
    struct Case {
        std::uint32_t value, count, rol, ror, ls, rs;
    };
    // In the row for count 7, the top seven bits of 0x12345678 are 0001001, or 9. ROL brings them
    // back in at the bottom and gives 0x1A2B3C09, while LS fills with zeros and gives 0x1A2B3C00.
    // Count 33 rotates like count 1 but shifts everything out.
    constexpr Case cases[] = {
        {0x12345678, 0, 0x12345678, 0x12345678, 0x12345678, 0x12345678},
        {0x12345678, 1, 0x2468ACF0, 0x091A2B3C, 0x2468ACF0, 0x091A2B3C},
        {0x12345678, 7, 0x1A2B3C09, 0xF02468AC, 0x1A2B3C00, 0x002468AC},
        {0x12345678, 8, 0x34567812, 0x78123456, 0x34567800, 0x00123456},
        {0x12345678, 31, 0x091A2B3C, 0x2468ACF0, 0x00000000, 0x00000000},
        {0x12345678, 32, 0x12345678, 0x12345678, 0x00000000, 0x00000000},
        {0x12345678, 33, 0x2468ACF0, 0x091A2B3C, 0x00000000, 0x00000000},
        {0x80000001, 0, 0x80000001, 0x80000001, 0x80000001, 0x80000001},
        {0x80000001, 1, 0x00000003, 0xC0000000, 0x00000002, 0x40000000},
        {0x80000001, 7, 0x000000C0, 0x03000000, 0x00000080, 0x01000000},
        {0x80000001, 8, 0x00000180, 0x01800000, 0x00000100, 0x00800000},
        {0x80000001, 31, 0xC0000000, 0x00000003, 0x80000000, 0x00000001},
        {0x80000001, 32, 0x80000001, 0x80000001, 0x00000000, 0x00000000},
        {0x80000001, 33, 0x00000003, 0xC0000000, 0x00000000, 0x00000000},
        {0x80000001, maxCount, 0xC0000000, 0x00000003, 0x00000000, 0x00000000},
        {0x00000001, 31, 0x80000000, 0x00000002, 0x80000000, 0x00000000},
        {0xFFFFFFFF, 32, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000, 0x00000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.value << " by " << std::dec << c.count);
        EXPECT_EQ(ROL(c.value, c.count), c.rol);
        EXPECT_EQ(ROR(c.value, c.count), c.ror);
        EXPECT_EQ(LS(c.value, c.count), c.ls);
        EXPECT_EQ(RS(c.value, c.count), c.rs);
    }
}

TEST(RotateShift, ByteRotationsReduceTheCountShiftsGiveZeroFromEight) {
    struct Case {
        std::uint8_t value;
        std::uint32_t count;
        std::uint8_t rol, ror, ls, rs;
    };
    // 0xB4 shifted left by 1 is 0x168 in int arithmetic. LSB must drop the ninth bit and give
    // 0x68, and ROLB brings that bit back in at the bottom, giving 0x69. Counts 8 to 33 show that
    // the limit for shifts is the byte width and not 32.
    constexpr Case cases[] = {
        {0x81, 0, 0x81, 0x81, 0x81, 0x81},  {0x81, 1, 0x03, 0xC0, 0x02, 0x40},
        {0x81, 7, 0xC0, 0x03, 0x80, 0x01},  {0x81, 8, 0x81, 0x81, 0x00, 0x00},
        {0x81, 9, 0x03, 0xC0, 0x00, 0x00},  {0x81, 31, 0xC0, 0x03, 0x00, 0x00},
        {0x81, 32, 0x81, 0x81, 0x00, 0x00}, {0x81, 33, 0x03, 0xC0, 0x00, 0x00},
        {0x81, maxCount, 0xC0, 0x03, 0x00, 0x00},
        {0x01, 7, 0x80, 0x02, 0x80, 0x00},  {0x01, 8, 0x01, 0x01, 0x00, 0x00},
        {0x01, 9, 0x02, 0x80, 0x00, 0x00},  {0x80, 8, 0x80, 0x80, 0x00, 0x00},
        {0xB4, 1, 0x69, 0x5A, 0x68, 0x5A},  {0xB4, 7, 0x5A, 0x69, 0x00, 0x01},
        {0xB4, 33, 0x69, 0x5A, 0x00, 0x00},
    };
    for (const Case& c : cases) {
        // int{} makes the stream print a number; a std::uint8_t would be written as a character.
        SCOPED_TRACE(::testing::Message() << int{c.value} << " by " << c.count);
        EXPECT_EQ(ROLB(c.value, c.count), c.rol);
        EXPECT_EQ(RORB(c.value, c.count), c.ror);
        EXPECT_EQ(LSB(c.value, c.count), c.ls);
        EXPECT_EQ(RSB(c.value, c.count), c.rs);
    }
}

TEST(BytesAndWords, CombineAndSplit) {
    // The first argument is the high byte: 1 * 256 + 2 = 258. HighByte and LowByte below take the
    // same value apart again.
    EXPECT_EQ(MakeWord(1, 2), 258);
    EXPECT_EQ(MakeWord(255, 255), 65535);
    EXPECT_EQ(HighByte(258), 1);
    EXPECT_EQ(LowByte(258), 2);
    // LowByte also takes a full 32-bit value and ignores all but its lowest eight bits.
    EXPECT_EQ(LowByte(0xABCDEF12), 0x12);
    EXPECT_EQ(HighByte(0xFF00), 0xFF);
    EXPECT_EQ(LowWord(0x12345678), 0x5678);
    EXPECT_EQ(HighWord(0x12345678), 0x1234);
    // As with MakeWord, the high half comes first.
    EXPECT_EQ(MakeLongword(0x1234, 0x5678), 0x12345678U);
    EXPECT_EQ(MakeLongword(0xFFFF, 0xFFFF), 0xFFFFFFFFU);
}

TEST(BytesAndWords, SignExtendReadsTheByteAsSigned) {
    struct Case {
        std::uint8_t byte;
        std::int32_t value;
    };
    // The bytes 127 and 128 lie on either side of the sign change: 128 has bit 7 set and reads as
    // 128 - 256 = -128.
    constexpr Case cases[] = {{0, 0}, {1, 1}, {127, 127}, {128, -128}, {255, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(SignExtend(static_cast<std::int8_t>(c.byte)), c.value) << int{c.byte};
}

TEST(BytesAndWords, SwapItReversesInPlaceKeepingAnOddMiddle) {
    // Lengths 1, 3 and 5 have a middle element that must stay where it is. The empty array is not
    // listed here because SwapIt stops on it, which the Failures test checks.
    const std::vector<std::vector<std::uint8_t>> cases = {
        {7}, {1, 2}, {1, 2, 3}, {1, 2, 3, 4}, {1, 2, 3, 4, 5}, {9, 8, 7, 6, 5, 4, 3, 2}};
    for (const auto& original : cases) {
        std::vector<std::uint8_t> a = original;
        SwapIt(a);
        // The expected value is built from the unmodified original read backwards, so it doesn't
        // depend on SwapIt.
        EXPECT_EQ(a, std::vector<std::uint8_t>(original.rbegin(), original.rend()));
    }
}

TEST(CarryReporting, IncrementsAndDecrementsReportCarryAndBorrowAtTheLimits) {
    // `sum` and `carry` belong to INCV, `difference` and `borrow` to DECV, both applied to the
    // same dest and src.
    struct Case {
        std::uint32_t dest, src, sum;
        bool carry;
        std::uint32_t difference;
        bool borrow;
    };
    // Results wrap modulo 2^32 and the flag tells that they did: 0xFFFFFFFF + 1 gives 0 with a
    // carry, 5 - 6 gives 0xFFFFFFFF with a borrow. Equal operands give difference 0 without a
    // borrow, so the comparison behind the borrow must be strict.
    constexpr Case cases[] = {
        {0, 0, 0, false, 0, false},
        {0xFFFFFFFF, 1, 0, true, 0xFFFFFFFE, false},
        {0xFFFFFFFF, 0, 0xFFFFFFFF, false, 0xFFFFFFFF, false},
        {0xFFFFFFFE, 1, 0xFFFFFFFF, false, 0xFFFFFFFD, false},
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE, true, 0, false},
        {0, 1, 1, false, 0xFFFFFFFF, true},
        {5, 5, 10, false, 0, false},
        {5, 6, 11, false, 0xFFFFFFFF, true},
        {0x80000000, 0x80000000, 0, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dest << ", " << c.src);
        std::uint32_t d = c.dest;
        EXPECT_EQ(INCV(d, c.src), c.carry);
        EXPECT_EQ(d, c.sum);
        // INCV has changed d in place, so it is set back before the decrement is tried.
        d = c.dest;
        EXPECT_EQ(DECV(d, c.src), c.borrow);
        EXPECT_EQ(d, c.difference);
    }
}

TEST(CarryReporting, ByteIncrementsAndDecrementsReportCarryAndBorrow) {
    struct Case {
        std::uint8_t dest, src, sum;
        bool carry;
        std::uint8_t difference;
        bool borrow;
    };
    // The same rules modulo 256: 200 + 100 = 300 leaves 44 and a carry, and 5 - 6 leaves 255 and a
    // borrow. The sum has to be cut to a byte before it is judged, since int arithmetic would hold
    // 300 without wrapping.
    constexpr Case cases[] = {
        {200, 100, 44, true, 100, false}, {5, 6, 11, false, 255, true},
        {255, 1, 0, true, 254, false},    {254, 1, 255, false, 253, false},
        {0, 0, 0, false, 0, false},       {0, 1, 1, false, 255, true},
        {255, 255, 254, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int{c.dest} << ", " << int{c.src});
        std::uint8_t d = c.dest;
        EXPECT_EQ(INCVB(d, c.src), c.carry);
        EXPECT_EQ(d, c.sum);
        d = c.dest;
        EXPECT_EQ(DECVB(d, c.src), c.borrow);
        EXPECT_EQ(d, c.difference);
    }
}

TEST(Products, AreExactAtTheLimits) {
    // This product is above the largest 32-bit signed value, 2147483647. Two std::uint16_t
    // operands promote to int, so they must be widened to an unsigned type before multiplying.
    EXPECT_EQ(Mul(65535, 65535), 4294836225U);
    EXPECT_EQ(Mul(0, 65535), 0U);
    EXPECT_EQ(Mul(256, 256), 65536U);
    EXPECT_EQ(MulB(255, 255), 65025);
    EXPECT_EQ(MulB(16, 16), 256);
    struct Signed {
        std::int16_t a, b;
        std::int32_t product;
    };
    // -32768 * -32768 is 2^30, the largest product of two 16-bit signed values, and fits the
    // 32-bit result. The mixed-sign rows catch operands that are treated as unsigned.
    constexpr Signed words[] = {{-32768, -32768, 1073741824},
                                {-32768, 32767, -1073709056},
                                {32767, 32767, 1073676289},
                                {-1, -32768, 32768},
                                {-1, 1, -1}};
    for (const Signed& c : words) EXPECT_EQ(IMul(c.a, c.b), c.product) << c.a << " * " << c.b;
    struct SignedByte {
        std::int8_t a, b;
        std::int16_t product;
    };
    // The byte counterpart: -128 * -128 = 16384 still fits 16 signed bits.
    constexpr SignedByte bytes[] = {
        {-128, -128, 16384}, {-128, 127, -16256}, {127, 127, 16129}, {-1, -128, 128}, {-1, 1, -1}};
    for (const SignedByte& c : bytes)
        EXPECT_EQ(IMulB(c.a, c.b), c.product) << int{c.a} << " * " << int{c.b};
}

TEST(Quotients, DivBTruncatesToTheLowByteDivGivesTheFullQuotient) {
    // DivB silently keeps only the low byte of its quotient, while Div stops the program when the
    // quotient exceeds 65535, as the Failures test checks.
    EXPECT_EQ(DivB(600, 2), 44);  // 300 mod 256
    EXPECT_EQ(DivB(65535, 1), 255);
    EXPECT_EQ(DivB(65535, 255), 1);  // 257 mod 256
    EXPECT_EQ(DivB(255, 16), 15);
    EXPECT_EQ(DivB(0, 7), 0);
    EXPECT_EQ(Div(65535U * 3, 3), 65535);
    EXPECT_EQ(Div(65535U * 65535U, 65535), 65535);
    // This is the largest dividend that Div accepts for the divisor 65535. One more, 4294901760,
    // gives the quotient 65536.
    EXPECT_EQ(Div(4294901759U, 65535), 65535);  // 65535 * 65536 - 1
    EXPECT_EQ(Div(100, 7), 14);
    EXPECT_EQ(Div(65535, 1), 65535);
}

TEST(Addresses, AreFlatValuesWithPointerWidthArithmetic) {
    std::array<std::uint8_t, 16> buffer{};
    void* p = buffer.data();
    EXPECT_EQ(Far(p), p);
    // The segment part is constantly zero here, and the whole address is in the offset.
    EXPECT_EQ(SEGMENT(p), 0);
    EXPECT_EQ(FarSEGMENT(p), 0);
    EXPECT_EQ(OFFSET(p), reinterpret_cast<std::uintptr_t>(p));
    // The segment argument 0x1234 has no effect on the result: the offset alone restores the
    // pointer.
    EXPECT_EQ(MakePointer(0x1234, OFFSET(p)), p);
    EXPECT_EQ(AddOffset(p, 5), &buffer[5]);
    // The result points one past the last element, so it is compared but not read.
    EXPECT_EQ(FarAddOffset(p, 16), buffer.data() + 16);
    EXPECT_EQ(SubtractOffset(&buffer[5], 5), p);
    EXPECT_EQ(FarSubtractOffset(&buffer[9], 4), &buffer[5]);
    // Address arithmetic wraps at the width of a pointer: top + 1 is nil and nil - 1 is top. In
    // the last check (top - 1) + 0xFFFFFFFF passes zero and ends at 2^32 - 3 = 0xFFFFFFFD, which
    // holds for 32-bit and 64-bit pointers alike.
    const std::uintptr_t top = std::numeric_limits<std::uintptr_t>::max();
    EXPECT_EQ(AddOffset(MakePointer(0, top), 1), nullptr);
    EXPECT_EQ(OFFSET(SubtractOffset(nullptr, 1)), top);
    EXPECT_EQ(OFFSET(AddOffset(MakePointer(0, top - 1), 0xFFFFFFFF)), std::uintptr_t{0xFFFFFFFD});
}

// Bytes 1, 2, 3, ... so that every position is distinguishable.
std::array<std::uint8_t, 32> pattern() {
    std::array<std::uint8_t, 32> a{};
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(i + 1);
    return a;
}

using CopyFunction = void (*)(const void*, void*, std::uint32_t);

TEST(Copy, CopiesExactlyTheCountBetweenSeparateBlocks) {
    // CopyUp has the same signature as the other two, so one loop covers all three for blocks that
    // don't overlap.
    for (CopyFunction copy : {&Copy, &FarCopy, &CopyUp}) {
        for (std::uint32_t count = 0; count <= 9; ++count) {
            const auto source = pattern();
            std::array<std::uint8_t, 32> destination;
            // The fill 0xEE is 238, outside the source values 1 to 32, so an unwritten byte can't
            // pass for a copied one.
            destination.fill(0xEE);
            copy(source.data() + 3, destination.data() + 1, count);
            for (std::size_t i = 0; i < destination.size(); ++i) {
                const bool inside = i >= 1 && i < 1 + count;
                // Destination index 1 receives source index 3, so index i receives source[i + 2].
                // With count 2, indexes 1 and 2 hold 4 and 5 and the rest keep 0xEE.
                EXPECT_EQ(destination[i], inside ? source[i + 2] : 0xEE) << count << " at " << i;
            }
        }
    }
}

// Copies within one buffer from `from` to `to` and compares with memmove.
void expectOverlappingCopy(CopyFunction copy, std::size_t from, std::size_t to, std::uint32_t count) {
    // Two equal buffers get the same move, one through the tested function and one through
    // memmove, which is defined for overlaps. Comparing the whole arrays also catches writes
    // outside the destination.
    auto actual = pattern();
    auto expected = pattern();
    copy(actual.data() + from, actual.data() + to, count);
    std::memmove(expected.data() + to, expected.data() + from, count);
    EXPECT_EQ(actual, expected) << "from " << from << " to " << to << ", " << count << " bytes";
}

TEST(Copy, IsCorrectForAnOverlapWithTheDestinationBelow) {
    // Copy and FarCopy are checked for overlaps only with the destination at a lower address. The
    // blocks overlap when count is larger than shift; the smaller counts cover adjoining and
    // separate blocks.
    for (CopyFunction copy : {&Copy, &FarCopy})
        for (std::size_t shift = 1; shift <= 5; ++shift)
            for (std::uint32_t count = 0; count <= 9; ++count)
                expectOverlappingCopy(copy, 8 + shift, 8, count);
}

TEST(CopyUp, IsCorrectForAnyOverlapAndReleasesItsTemporaryBlock) {
    // Both figures are taken before the copies and compared afterwards, so a temporary block that
    // isn't given back in some round shows up as a difference.
    const std::uint64_t blocks = Heap::BlocksInUse();
    const std::uint64_t bytes = Heap::BytesInUse();
    // The source starts at 8, so destinations 3 to 13 lie below, on and above it. The highest
    // index touched is 13 + 8 = 21, inside the 32 bytes.
    for (std::size_t to = 3; to <= 13; ++to)
        for (std::uint32_t count = 0; count <= 9; ++count) expectOverlappingCopy(&CopyUp, 8, to, count);
    EXPECT_EQ(Heap::BlocksInUse(), blocks);
    EXPECT_EQ(Heap::BytesInUse(), bytes);
}

TEST(CopyUp, AllocatesNothingForACountOfZero) {
    // The number of allocations is compared, not the blocks in use, because a block taken and
    // released again would leave the latter unchanged.
    const std::uint64_t allocations = Heap::AllocationCount();
    std::uint8_t byte = 1;
    CopyUp(nullptr, &byte, 0);
    CopyUp(&byte, nullptr, 0);
    EXPECT_EQ(Heap::AllocationCount(), allocations);
    EXPECT_EQ(byte, 1);
}

TEST(Copy, NilAddressesAreAcceptedForACountOfZero) {
    std::uint8_t byte = 1;
    // With a count of 1 the same nil addresses stop the program with "invalid location", so the
    // count has to be considered before the address is rejected.
    Copy(nullptr, &byte, 0);
    Copy(&byte, nullptr, 0);
    BlockFill(nullptr, 0, 0);
    BlockFillWord(nullptr, 0, 0);
    EXPECT_EQ(byte, 1);
}

TEST(BlockFill, StoresTheByteIntoExactlyTheCount) {
    for (std::uint32_t count = 0; count <= 9; ++count) {
        std::array<std::uint8_t, 16> a;
        a.fill(0xEE);
        // The fill starts at index 1 so that there is an untouched byte before it as well as after
        // it.
        BlockFill(a.data() + 1, count, 0x5A);
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(a[i], i >= 1 && i < 1 + count ? 0x5A : 0xEE) << count << " at " << i;
    }
}

TEST(BlockFillWord, StoresTheWordIntoExactlyTheCountAtAnyAlignment) {
    // Of two neighbouring start addresses one is odd, wherever the array happens to lie, so an
    // unaligned fill is always among the cases.
    for (std::size_t start : {0, 1})
        for (std::uint32_t count = 0; count <= 5; ++count) {
            std::array<std::uint8_t, 16> a;
            a.fill(0xEE);
            // The count is in words, not bytes: 5 words from start 1 cover indexes 1 to 10 of 16.
            BlockFillWord(a.data() + start, count, 0xA55A);
            for (std::uint32_t n = 0; n < count; ++n) {
                std::uint16_t word;
                // memcpy reads the word at an odd address without an alignment problem and in the
                // machine's own byte order, so the check doesn't depend on which byte is stored
                // first.
                std::memcpy(&word, a.data() + start + 2 * n, 2);
                EXPECT_EQ(word, 0xA55A) << count << " words, word " << n;
            }
            for (std::size_t i = 0; i < a.size(); ++i)
                if (i < start || i >= start + 2 * count) {
                    EXPECT_EQ(a[i], 0xEE) << count << " at " << i;
                }
        }
}

// Compares the 65536-byte pages of the first and the last byte. A block at page offset 65530
// passes with amount 6 and fails with 7, whose last byte is at 65536. The amount must be at least
// 1, because 0 would look at the byte before the block.
bool insideOnePage(const void* block, std::uint32_t amount) {
    const auto first = reinterpret_cast<std::uintptr_t>(block);
    return first / 65536 == (first + amount - 1) / 65536;
}

TEST(ALLOCATE64, ZeroGivesNilAndAllocatesNothing) {
    const std::uint64_t allocations = Heap::AllocationCount();
    int dummy = 0;
    // p starts out non-nil, so the nil seen afterwards must have been stored by the call.
    void* p = &dummy;
    ALLOCATE64(p, 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(Heap::AllocationCount(), allocations);
}

TEST(ALLOCATE64, SmallBlocksLieInsideOnePageAndRejectedBlocksAreReleased) {
    // A block of 65535 bytes fits in one page only if it starts at page offset 0 or 1, so a plain
    // allocation will seldom do for the largest amounts. 1 and 16 cover the easy end.
    for (std::uint32_t amount : {1U, 16U, 4096U, 40000U, 65520U, 65535U}) {
        // Several blocks held at once, so each comes from a different place.
        std::vector<void*> blocks;
        for (int n = 0; n < 6; ++n) {
            const std::uint64_t inUse = Heap::BlocksInUse();
            const std::uint64_t bytes = Heap::BytesInUse();
            void* p = nullptr;
            ALLOCATE64(p, amount);
            ASSERT_NE(p, nullptr) << amount;
            EXPECT_TRUE(insideOnePage(p, amount)) << amount << " at " << p;
            // Exactly one more block and exactly `amount` more bytes may be in use, so blocks that
            // crossed a page and were rejected must already have been released when the call
            // returns.
            EXPECT_EQ(Heap::BlocksInUse(), inUse + 1) << amount;
            EXPECT_EQ(Heap::BytesInUse(), bytes + amount) << amount;
            // Writing the full amount lets a checking build notice a block that is too short.
            std::memset(p, 0xA5, amount);
            blocks.push_back(p);
        }
        // ALLOCATE64 leaves ownership with the caller, who releases the block with the same amount
        // that was requested.
        for (void* p : blocks) Heap::Release(p, amount);
    }
}

TEST(ALLOCATE64, LargeBlocksArePlainAllocations) {
    // The amounts start right above the 65535 limit of the page rule. A block of more than 65536
    // bytes can't lie in one page at all, so a single allocation must be enough and its position
    // is not checked.
    for (std::uint32_t amount : {65536U, 65537U, 200000U}) {
        const std::uint64_t allocations = Heap::AllocationCount();
        const std::uint64_t inUse = Heap::BlocksInUse();
        void* p = nullptr;
        ALLOCATE64(p, amount);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Heap::AllocationCount(), allocations + 1);
        EXPECT_EQ(Heap::BlocksInUse(), inUse + 1);
        std::memset(p, 0xA5, amount);
        Heap::Release(p, amount);
    }
}

TEST(ALLOCATE64, ExhaustionGivesNilAfterReleasingTheRejectedBlocks) {
    // Raising the number of allocations that may succeed moves the failure through the search for
    // a block inside one page, so that it can strike with different numbers of rejected blocks
    // held.
    for (std::uint64_t successes = 0; successes <= 10; ++successes) {
        for (std::uint32_t amount : {65535U, 100U, 70000U}) {
            const std::uint64_t inUse = Heap::BlocksInUse();
            const std::uint64_t bytes = Heap::BytesInUse();
            Heap::Testing::FailAfter(successes);
            // p starts as its own address, which is not nil, so a call that leaves it unset can't
            // look like an exhausted heap.
            void* p = &p;
            ALLOCATE64(p, amount);
            // The failure is switched off directly after the call, before the checks, so it can't
            // reach the next round.
            Heap::Testing::Reset();
            // Only with no successful allocation is the result certain. With one or more, nil and
            // a block are both correct, depending on where the heap places its blocks, so the
            // branches below check what must hold in either case: no block left over after nil,
            // one block in use otherwise.
            if (successes == 0) {
                EXPECT_EQ(p, nullptr) << amount;
            }
            if (p == nullptr) {
                EXPECT_EQ(Heap::BlocksInUse(), inUse) << amount << " after " << successes;
                EXPECT_EQ(Heap::BytesInUse(), bytes) << amount << " after " << successes;
            } else {
                EXPECT_TRUE(amount > 65535 || insideOnePage(p, amount));
                EXPECT_EQ(Heap::BlocksInUse(), inUse + 1) << amount << " after " << successes;
                Heap::Release(p, amount);
            }
        }
    }
}

// Counts the evaluations of countedCall, so that EVAL evaluating its argument twice or not at all
// becomes visible.
int calls = 0;
int countedCall() { return ++calls; }

TEST(Other, EvalEvaluatesItsArgumentOnceAndAssertTrueDoesNothing) {
    calls = 0;
    EVAL(countedCall());
    // The commas inside the braces would separate arguments for a macro with a single parameter,
    // so EVAL must accept an argument that contains them.
    EVAL(std::array<std::uint8_t, 3>{1, 2, 3});
    EXPECT_EQ(calls, 1);
    Assert(true);
    // Init is called twice because a repeated call must do no harm.
    Init();
    Init();
    Types::Init();
}

TEST(Overlays, Word32ViewsShareTheBits) {
    Word32 w;
    // The byte views run from the least significant upwards: low is bits 0 to 7, high 8 to 15,
    // higher 16 to 23, highest 24 to 31.
    w.set_c(0x12345678);
    EXPECT_EQ(w.low(), 0x78);
    EXPECT_EQ(w.high(), 0x56);
    EXPECT_EQ(w.higher(), 0x34);
    EXPECT_EQ(w.highest(), 0x12);
    EXPECT_EQ(w.bits().raw(), 0x12345678U);
    // The lowest byte 0x78 is 01111000, so bit 3 is a member and bit 0 is not.
    EXPECT_TRUE(w.bits().Contains(3));
    EXPECT_FALSE(w.bits().Contains(0));
    // Each setter replaces its own byte only: AB at the top and 01 at the bottom turn 12345678
    // into AB345601, and the two middle setters then give ABEFCD01.
    w.set_highest(0xAB);
    w.set_low(0x01);
    EXPECT_EQ(w.c(), 0xAB345601U);
    w.set_high(0xCD);
    w.set_higher(0xEF);
    EXPECT_EQ(w.c(), 0xABEFCD01U);
    w.set_bits(Types::SET32(0x80000001));
    EXPECT_EQ(w.c(), 0x80000001U);
    int x = 0;
    w.set_a(&x);
    EXPECT_EQ(w.a(), &x);
    // The address view is as wide as a pointer, while c shows only its low 32 bits.
    EXPECT_EQ(w.c(), static_cast<std::uint32_t>(OFFSET(&x)));
    // Setting c must also clear the part of the address above 32 bits. Otherwise a() would keep
    // the upper half of &x on a 64-bit machine and differ from 0x1000.
    w.set_c(0x1000);
    EXPECT_EQ(w.a(), MakePointer(0, 0x1000));
}

TEST(Overlays, Word16SetViewSpansThirtyTwoBitsAndWord8HasEightMembers) {
    Word16 w;
    // The set view is wider than the 16-bit value. set_c, set_low and set_high change only the
    // lower half, so the upper FFFF must still be there after all of them.
    w.set_bits(Types::SET32(0xFFFF0000));
    w.set_c(0x1234);
    EXPECT_EQ(w.bits().raw(), 0xFFFF1234U);
    EXPECT_EQ(w.c(), 0x1234);
    EXPECT_EQ(w.low(), 0x34);
    EXPECT_EQ(w.high(), 0x12);
    w.set_low(0xAB);
    EXPECT_EQ(w.c(), 0x12AB);
    w.set_high(0xCD);
    EXPECT_EQ(w.bits().raw(), 0xFFFFCDABU);

    // 0x81 has bits 0 and 7 set. Asking for member 8, outside the set, gives false and does not
    // stop the program.
    Word8 b(0x81);
    EXPECT_TRUE(b.bits().Contains(0));
    EXPECT_TRUE(b.bits().Contains(7));
    EXPECT_FALSE(b.bits().Contains(1));
    EXPECT_FALSE(b.bits().Contains(8));
    b.set_bits(Types::SET8(0x42));
    EXPECT_EQ(b.c(), 0x42);
    b.set_c(0x18);
    EXPECT_EQ(b.bits().raw(), 0x18);
}

TEST(Overlays, DoubleHalvesAndWholeShareTheBits) {
    Double d(0x12345678);
    EXPECT_EQ(d.low(), 0x5678);
    EXPECT_EQ(d.high(), 0x1234);
    // Changing one half leaves the other alone: 12345678 becomes ABCD5678, and then ABCD0001
    // through set_low.
    d.set_high(0xABCD);
    EXPECT_EQ(d.lw(), 0xABCD5678U);
    d.set_low(0x0001);
    EXPECT_EQ(d.lw(), 0xABCD0001U);
    d.set_lw(0xFFFFFFFF);
    EXPECT_EQ(d.low(), 0xFFFF);
    int x = 0;
    d.set_a(&x);
    EXPECT_EQ(d.a(), &x);
    // As in Word32, the 32-bit view holds the low part of the stored address.
    EXPECT_EQ(d.lw(), static_cast<std::uint32_t>(OFFSET(&x)));
}

TEST(Sets, MembersAreBitNumbers) {
    Types::SET32 s;
    EXPECT_EQ(s.raw(), 0U);
    s.Incl(0);
    s.Incl(31);
    s.Incl(5);
    // Members 0, 5 and 31 give 1 + 0x20 + 0x80000000.
    EXPECT_EQ(s.raw(), 0x80000021U);
    s.Excl(5);
    // Removing a member that is not in the set changes nothing.
    s.Excl(6);
    EXPECT_EQ(s, Types::SET32(0x80000001));
    EXPECT_TRUE(s.Contains(31));
    // Contains answers false for numbers above 31, whereas Incl(32) ends the program in the
    // Failures test.
    EXPECT_FALSE(s.Contains(32));
    EXPECT_FALSE(s.Contains(1000));
    // a holds members 2 and 3, b holds 1 and 3. The union is {1, 2, 3}, the intersection {3}, the
    // symmetric difference {1, 2}, and a - b, the members of a that b lacks, is {2}.
    const Types::SET32 a(0b1100), b(0b1010);
    EXPECT_EQ((a | b).raw(), 0b1110U);
    EXPECT_EQ((a & b).raw(), 0b1000U);
    EXPECT_EQ((a ^ b).raw(), 0b0110U);
    EXPECT_EQ((a - b).raw(), 0b0100U);
}

TEST(Failures, StopWithTheRunTimeErrorReport) {
    // The body is kept as a function because it ends the process that runs it; it is called only
    // inside the child.
    struct Case {
        std::string name;
        std::function<void()> body;
        std::string line;
    };
    const std::string invalidIndex = RtsLine(0, "invalid index");
    const std::string outOfBounds = RtsLine(1, "expression out of bounds");
    const std::string invalidLocation = RtsLine(3, "invalid location");
    const std::string zeroDivisor = RtsLine(6, "zero or negative divisor");
    // Several rows lie one step past a call that succeeds elsewhere in these tests: the quotient
    // 65536 against 65535, a nil address with count 1 against count 0, and member 32 or 8 against
    // the highest valid bit number.
    const std::vector<Case> cases = {
        {"Assert(FALSE)", [] { Assert(false); }, invalidLocation},
        {"Div quotient 65536", [] { EVAL(Div(65536, 1)); }, outOfBounds},
        {"Div quotient 65536 by 65535", [] { EVAL(Div(4294901760U, 65535)); }, outOfBounds},
        {"Div quotient 65537", [] { EVAL(Div(0xFFFFFFFF, 65535)); }, outOfBounds},
        {"Div by zero", [] { EVAL(Div(5, 0)); }, zeroDivisor},
        {"DivB by zero", [] { EVAL(DivB(600, 0)); }, zeroDivisor},
        {"BlockFillWord on nil", [] { BlockFillWord(nullptr, 1, 0xFFFF); }, invalidLocation},
        {"BlockFill on nil", [] { BlockFill(nullptr, 1, 0); }, invalidLocation},
        {"Copy from nil", [] { std::uint8_t b = 0; Copy(nullptr, &b, 1); }, invalidLocation},
        {"Copy to nil", [] { std::uint8_t b = 0; Copy(&b, nullptr, 1); }, invalidLocation},
        {"SwapIt on an empty array", [] { SwapIt({}); }, invalidIndex},
        {"CopyUp without heap",
         [] {
             // CopyUp needs a temporary block, and with no allocation allowed it must stop instead
             // of copying. The seven bytes from index 1 fit the array exactly, so the heap is the
             // sole cause. No Reset follows, because the setting is made in the child, which ends
             // here.
             std::array<std::uint8_t, 8> a{};
             Heap::Testing::FailAfter(0);
             CopyUp(a.data(), a.data() + 1, 7);
         },
         invalidLocation},
        {"SET32 member 32", [] { Types::SET32 s; s.Incl(32); }, outOfBounds},
        {"SET8 member 8", [] { Types::SET8 s; s.Excl(8); }, outOfBounds},
    };
    for (const Case& c : cases) {
        const auto result = RunInChild(c.body);
        // The output must consist of the report line and nothing else. Both checks let the loop go
        // on, so one failing row doesn't hide the others.
        EXPECT_EQ(result.out, c.line) << c.name;
        EXPECT_EQ(result.status, 9) << c.name;
    }
}

}  // namespace
