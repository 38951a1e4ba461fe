// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/hexdata/hexdata.hpp"

#include <cstddef>

#include "wordcrypt/hexdata/hexdata_internal.hpp"
#include "wordcrypt/platform/console.hpp"
#include "wordcrypt/platform/rts.hpp"

namespace wordcrypt::HexData {
namespace {

constexpr std::uint32_t kBytesPerLine = 20;
constexpr char kSeparator = ' ';
constexpr char kContinuationIndent[] = "       ";  // the width of the callers' labels
constexpr std::uint32_t kDigitWeight = 16;
// Lies above every digit value (0 to 15), so a single comparison tells digits from other
// characters.
constexpr std::uint8_t kNotADigit = 0xFF;

bool initialised = false;

// The bounds test comes first, so that `str[pos]` is read only inside the span; a position past
// the end counts as no digit.
bool isDigitAt(std::span<const char> str, std::size_t pos) {
    return pos < str.size() && Hex1ToByte(str[pos]) != kNotADigit;
}

}  // namespace

void Init() {
    if (initialised) return;
    initialised = true;
}

std::uint8_t Hex1ToByte(char ch) {
    if (ch >= '0' && ch <= '9') return static_cast<std::uint8_t>(ch - '0');
    if (ch >= 'A' && ch <= 'F') return static_cast<std::uint8_t>(ch - 'A' + 10);
    if (ch >= 'a' && ch <= 'f') return static_cast<std::uint8_t>(ch - 'a' + 10);
    return kNotADigit;
}

std::uint8_t Hex2ToByte(std::span<const char> str, std::uint32_t& pos) {
    // Widening `pos` before the addition keeps the largest 32-bit value from wrapping to 0 and
    // passing the check.
    RTS::Check(std::size_t{pos} + 1 < str.size(), RTS::Error::InvalidIndex);
    const std::uint32_t high = Hex1ToByte(str[pos]);
    const std::uint32_t low = Hex1ToByte(str[pos + 1]);
    pos += 2;
    // For "3f" this gives 16 * 3 + 15 = 63; for "G1" it gives 16 * 255 + 1 = 4081, cut to 0xF1.
    return static_cast<std::uint8_t>(kDigitWeight * high + low);
}

std::uint32_t HexToBytes(std::span<const char> str, std::span<std::uint8_t> A) {
    std::uint32_t k = 0;
    std::uint32_t j = 0;
    // A NUL is not a hex digit, so the text's end needs no test of its own.
    while (k < A.size() && isDigitAt(str, j) && isDigitAt(str, std::size_t{j} + 1)) {
        // The loop condition has already tested both digits, so the index check inside holds; the
        // call itself moves `j` past the pair.
        A[k] = Hex2ToByte(str, j);
        ++k;
        while (j < str.size() && str[j] == ' ') ++j;
    }
    return k;
}

void DumpHex1(std::uint8_t b) {
    // For example, 11 gives 'a' + 1, which is 'b'.
    Console::WriteChar(static_cast<char>(b < 10 ? '0' + b : 'a' + (b - 10)));
}

void DumpByte(std::uint8_t b) {
    DumpHex1(static_cast<std::uint8_t>(b / 16));
    DumpHex1(static_cast<std::uint8_t>(b % 16));
}

void DumpHalfWord(std::uint16_t w) {
    DumpByte(static_cast<std::uint8_t>(w / 256));
    DumpByte(static_cast<std::uint8_t>(w % 256));
}

void DumpWord(std::uint32_t w) {
    // 0x1234abcd splits into 0x1234, written first, and 0xabcd.
    DumpHalfWord(static_cast<std::uint16_t>(w / 65536));
    DumpHalfWord(static_cast<std::uint16_t>(w % 65536));
}

void DumpByteArray(std::uint32_t N, std::span<const std::uint8_t> B) {
    RTS::Check(N <= B.size(), RTS::Error::InvalidIndex);
    for (std::uint32_t j = 0; j < N; ++j) {
        DumpByte(B[j]);
        // Leaving before the separator is chosen keeps the last byte bare, even when N is a
        // multiple of 20.
        if (j + 1 == N) break;
        // True at j = 19, 39 and so on, that is, after each full line of 20 bytes.
        if (j % kBytesPerLine == kBytesPerLine - 1) {
            Console::WriteLn();
            Console::WriteString(kContinuationIndent);
        } else {
            Console::WriteChar(kSeparator);
        }
    }
}

}  // namespace wordcrypt::HexData
