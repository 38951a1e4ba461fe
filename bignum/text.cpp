/*
 * Converts numbers to and from hexadecimal and decimal text, and makes random ones. Eight hex
 * digits make one word, so hex works directly on the word array, while decimal multiplies or
 * divides by ten with the module's arithmetic. The digit writers share a position that each of
 * them moves on through the caller's buffer. Numbers returned to the caller are listed and must be
 * discarded by it.
 */
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "bignum/bignum.hpp"
#include "bignum/bignum_internal.hpp"
#include "platform/console.hpp"
#include "platform/rts.hpp"
#include "support/randcard.hpp"

namespace wordcrypt::BigNum {
namespace {

constexpr std::uint32_t HexPerWord = 8;
constexpr std::size_t WriteBufferSize = 2048;
constexpr std::array<char, 16> HexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                            '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

// The value of one hex digit in either case; any other character stops the
// program.
std::uint32_t hexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
    RTS::Raise(RTS::Error::WholeOverflow);
}

std::uint32_t decimalValue(char c) {
    // A second sign or a space stops the program too.
    RTS::Check(c >= '0' && c <= '9', RTS::Error::WholeOverflow);
    return static_cast<std::uint32_t>(c - '0');
}

// Position of the first digit after an optional sign; sets `negative` for "-".
std::size_t signPrefix(std::span<const char> text, bool& negative) {
    // "-12" gives 1 with the flag set, "+12" gives 1 with it clear, and "12" or empty text gives 0
    // with it clear.
    negative = !text.empty() && text[0] == '-';
    return !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
}

// A listed 10, to divide and multiply by.
BN makeTen() {
    BN ten = Zero();
    ten->val[0] = 10;
    return ten;
}

}  // namespace

std::uint32_t FromHexW(std::span<const char> hexdata, std::uint32_t& pos, std::uint32_t nchars) {
    // Testing pos first keeps the subtraction from wrapping.
    RTS::Check(pos <= hexdata.size() && nchars <= hexdata.size() - pos, RTS::Error::InvalidIndex);
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < nchars; ++i) {
        // The first digit is the most significant: "1F" gives 1 x 16 + 15 = 31. Beyond eight
        // digits the earliest ones are shifted out of the 32 bits.
        value = value * 16 + hexValue(hexdata[pos]);
        ++pos;
    }
    return value;
}

BN FromHex(std::span<const char> hexdata) {
    bool negative = false;
    const std::size_t start = signPrefix(hexdata, negative);
    // The last element is the terminator, never a digit.
    RTS::Check(hexdata.size() > start + 1, RTS::Error::WholeOverflow);
    const std::size_t ndigits = hexdata.size() - 1 - start;
    // Rounds up, and the top word takes the digits left over: 10 digits need 17 / 8 = 2 words, the
    // top one with 2 digits and the other with 8.
    const std::size_t words = (ndigits + HexPerWord - 1) / HexPerWord;
    RTS::Check(words <= MaxWords, RTS::Error::InvalidIndex);
    const auto nwords = static_cast<std::uint32_t>(words);
    const auto topDigits = static_cast<std::uint32_t>(ndigits - (words - 1) * HexPerWord);
    BN result = NewRecord(negative, nwords);
    auto pos = static_cast<std::uint32_t>(start);
    // Text runs from the top word down, while val[0] is the least significant.
    for (std::uint32_t j = nwords; j-- > 0;) {
        result->val[j] = FromHexW(hexdata, pos, j == nwords - 1 ? topDigits : HexPerWord);
    }
    // Listing comes before Prune, because ChangeSize subtracts from a bytecount that must already
    // include this record.
    AddToList(result);
    // Leading zero digits can leave zero high words.
    Prune(result);
    return result;
}

// Writes at most N digits, the higher ones first through the recursion. With dropLZ it stops once
// the rest is zero, so 0x2F with N = 8 gives "2F", otherwise "0000002F"; zero still gives one
// digit.
void ToHexN(std::uint32_t x, std::uint32_t N, bool dropLZ, std::span<char> buffer,
            std::uint32_t& pos) {
    if (N > 1) {
        const std::uint32_t firstpart = x / 16;
        if (firstpart != 0 || !dropLZ) ToHexN(firstpart, N - 1, dropLZ, buffer, pos);
    }
    RTS::Check(pos < buffer.size(), RTS::Error::InvalidIndex);
    buffer[pos] = HexDigits[x % 16];
    ++pos;
}

void ToHex8(std::uint32_t A, bool dropLZ, std::span<char> buffer, std::uint32_t& pos) {
    ToHexN(A, HexPerWord, dropLZ, buffer, pos);
}

void ToHex(BN A, std::span<char> buffer, std::uint32_t bufsize) {
    const BNrecord& a = Deref(A);
    RTS::Check(bufsize <= buffer.size(), RTS::Error::InvalidIndex);
    const std::span<char> text = buffer.first(bufsize);
    // The room needed counts 8 digits for every word, leading zeros included.
    const std::uint64_t needed = std::uint64_t{HexPerWord} * a.nwords + (a.negative ? 1 : 0);
    // A one-word -5 needs 9 places although its text is "-5", so a bufsize of 8 gives eight
    // asterisks and no terminator.
    if (bufsize < needed) {
        std::fill(text.begin(), text.end(), '*');
        return;
    }
    std::uint32_t pos = 0;
    if (a.negative) text[pos++] = '-';
    // Only the top word may lose zeros; in lower words they hold the place. The words {1, 2} give
    // "200000001".
    ToHex8(a.val[a.nwords - 1], true, text, pos);
    for (std::uint32_t j = a.nwords - 1; j-- > 0;) ToHex8(a.val[j], false, text, pos);
    // Text that fills the buffer exactly has no terminator.
    if (pos < bufsize) text[pos] = '\0';
}

// Takes value x 10 + digit for each character, so "407" passes through 4, 40 and 407. Text without
// digits gives zero.
BN FromDecimal(std::span<const char> decdata) {
    bool negative = false;
    const std::size_t start = signPrefix(decdata, negative);
    BN ten = makeTen();
    BN value = Zero();
    for (std::size_t i = start; i < decdata.size() && decdata[i] != '\0'; ++i) {
        const std::uint32_t digit = decimalValue(decdata[i]);
        BN next = Prod(value, ten);
        AddShortU(next, digit);
        // Prod made a new number, so the old one is discarded before its handle is overwritten.
        Discard(value);
        value = next;
    }
    Discard(ten);
    // Set last, so that the loop works on the magnitude alone.
    if (negative) value->negative = true;
    return value;
}

// Recursion depth is the number of decimal digits; each digit costs one
// division by ten.
void ToDecimalU(BN A, BN ten, std::span<char> buffer, std::uint32_t& pos) {
    std::uint32_t digit = 0;
    // A number below ten is its own digit and ends the recursion, so zero gives "0".
    if (CmpU(A, ten) < 0) {
        digit = LowWord(A);
    } else {
        BN Q = nullptr;
        BN R = nullptr;
        Divide(A, ten, Q, R);
        digit = LowWord(R);
        // The quotient is written before this digit: 42 splits into 4 and 2, stored in that order.
        ToDecimalU(Q, ten, buffer, pos);
        Discard(Q);
        Discard(R);
    }
    // When the buffer is full, further digits are dropped without an error: 12345 in three places
    // leaves "123".
    if (pos < buffer.size()) {
        buffer[pos] = static_cast<char>('0' + digit);
        ++pos;
    }
}

void ToDecimal(BN A, std::span<char> buffer) {
    BNrecord& a = Deref(A);
    BN ten = makeTen();
    const bool negative = a.negative;
    std::uint32_t pos = 0;
    if (negative) {
        if (!buffer.empty()) buffer[pos++] = '-';
        // The divisions run on the magnitude. The caller's own record is altered until the flag is
        // restored below, so it must not be used elsewhere meanwhile.
        a.negative = false;
    }
    ToDecimalU(A, ten, buffer, pos);
    if (pos < buffer.size()) buffer[pos] = '\0';
    a.negative = negative;
    Discard(ten);
}

void WriteBignum(BN A) {
    std::array<char, WriteBufferSize> buffer{};
    ToDecimal(A, buffer);
    Console::WriteString(buffer);
}

BN Rand(std::uint32_t N) {
    RTS::Check(N != 0, RTS::Error::WholeOverflow);
    // The result keeps N words even when the top one drawn is zero, as it is not pruned.
    BN result = NewRecord(false, N);
    // The first value drawn is the least significant word.
    for (std::uint32_t j = 0; j < N; ++j) result->val[j] = RandCard::RandCardinal();
    AddToList(result);
    return result;
}

}  // namespace wordcrypt::BigNum
