// SPDX-License-Identifier: Apache-2.0
// FromHex and FromDecimal on fuzzer bytes held in an exactly sized array,
// and ToHex and ToDecimal into buffers of fuzzer-chosen, exact size.
//
// Most texts are first brought into the text forms (an optional sign, then
// hex digits up to the terminating last element, or decimal digits up to a
// NUL or the end). A well-formed text must give GMP's value with the flag of
// its sign; ToHex must write the text or the row of asterisks that its
// contract describes and ToDecimal the text cut to the buffer, neither
// touching anything past its buffer; both texts must parse back to the same
// number; and once the numbers are discarded the usage counters and the heap
// must be back where they were. Some texts are taken exactly as given and run
// in a child process: outside the forms a conversion may stop with a
// run-time error report, and it must still read and write only the given
// arrays (AddressSanitizer watches them).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "wordcrypt/bignum/bignum.hpp"
#include "fuzz/bignum_oracle.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

using wordcrypt::Fuzz::ExpectedHex;
using wordcrypt::Fuzz::Mpz;
using wordcrypt::Fuzz::NormalWords;
using wordcrypt::Fuzz::ReadHex;
using wordcrypt::Fuzz::Require;
using wordcrypt::Fuzz::RequireEqual;
using wordcrypt::Fuzz::UsageSnapshot;
namespace BigNum = wordcrypt::BigNum;
using BigNum::BN;

constexpr char Untouched = '\x01';

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t signLength(const std::vector<char>& text) {
    return !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
}

// The digits of a well-formed text, or false.
bool wellFormedDigits(const std::vector<char>& text, bool hex, std::string& digits) {
    const std::size_t start = signLength(text);
    std::size_t end = text.size();
    if (hex) {
        if (end < start + 2) return false;
        --end;  // the terminator
    } else {
        end = static_cast<std::size_t>(std::find(text.begin() + static_cast<std::ptrdiff_t>(start),
                                                 text.end(), '\0') - text.begin());
    }
    digits.assign(text.begin() + static_cast<std::ptrdiff_t>(start),
                  text.begin() + static_cast<std::ptrdiff_t>(end));
    return std::all_of(digits.begin(), digits.end(), hex ? isHexDigit : isDecimalDigit);
}

// Brings fuzzer bytes into the text forms, so that most mapped texts are
// well formed: a character that may not stand at its place (a sign first, hex
// or decimal digits after it, a NUL ending a decimal text) is replaced by one
// that may. What follows a decimal text's NUL, and the last element of a hex
// text, stay as they are: the conversions must ignore them.
void mapToForm(std::vector<char>& text, bool hex) {
    static constexpr char FirstHex[] = "+-0123456789abcdefABCDEF";
    static constexpr char FirstDecimal[] = "+-0123456789";
    static constexpr char HexDigits[] = "0123456789abcdefABCDEF";
    static constexpr char DecimalDigits[] = "0123456789";
    const std::size_t end = hex && text.size() > 1 ? text.size() - 1 : text.size();
    for (std::size_t i = 0; i < end; ++i) {
        const char c = text[i];
        const auto b = static_cast<unsigned char>(c);
        if (!hex && c == '\0') break;
        const bool sign = c == '+' || c == '-';
        if (i == 0) {
            if (!sign && !(hex ? isHexDigit(c) : isDecimalDigit(c)))
                text[i] = hex ? FirstHex[b % 24] : FirstDecimal[b % 12];
        } else if (hex ? !isHexDigit(c) : !isDecimalDigit(c)) {
            text[i] = hex ? HexDigits[b % 22] : DecimalDigits[b % 10];
        }
    }
}

BN parse(const std::vector<char>& text, bool hex) {
    return hex ? BigNum::FromHex(text) : BigNum::FromDecimal(text);
}

void checkToHex(BN x, const std::string& expected, std::size_t words, bool flag, std::uint16_t sizeSeed,
                std::size_t extra) {
    const std::size_t needed = 8 * words + (flag ? 1 : 0);
    const std::size_t bufsize = 1 + sizeSeed % (needed + 3);
    std::vector<char> buffer(bufsize + extra, Untouched);
    BigNum::ToHex(x, buffer, static_cast<std::uint32_t>(bufsize));
    std::string want = bufsize < needed ? std::string(bufsize, '*') : expected;
    if (want.size() < bufsize) want += '\0';
    want.resize(buffer.size(), Untouched);
    RequireEqual("ToHex with bufsize " + std::to_string(bufsize) + " in an array of " +
                     std::to_string(buffer.size()),
                 want, std::string(buffer.begin(), buffer.end()));
}

void checkToDecimal(BN x, const std::string& expected, std::uint16_t sizeSeed) {
    std::vector<char> buffer(sizeSeed % (expected.size() + 3), Untouched);
    BigNum::ToDecimal(x, buffer);
    std::string want = expected.substr(0, buffer.size());
    if (want.size() < buffer.size()) want += '\0';
    want.resize(buffer.size(), Untouched);
    RequireEqual("ToDecimal into " + std::to_string(buffer.size()) + " characters", want,
                 std::string(buffer.begin(), buffer.end()));
}

// Parses `text` back and requires the number that `hexText` describes.
void checkParsesTo(std::vector<char> text, bool hex, const std::string& hexText, std::size_t words) {
    BN y = parse(text, hex);
    const std::string actual = ReadHex(y, words);
    BigNum::Discard(y);
    RequireEqual(hex ? "FromHex of ToHex's text" : "FromDecimal of ToDecimal's text", hexText, actual);
}

void checkWellFormed(const std::vector<char>& text, bool hex, const std::string& digits,
                     std::uint16_t hexSize, std::size_t hexExtra, std::uint16_t decimalSize) {
    const UsageSnapshot before;
    const bool flag = !text.empty() && text[0] == '-';
    Mpz value;
    if (!digits.empty()) Require(mpz_set_str(value.get(), digits.c_str(), hex ? 16 : 10) == 0, "GMP rejected the digits");
    const std::string hexText = ExpectedHex(value.get(), flag);
    const std::size_t words = NormalWords(value.get());

    BN x = parse(text, hex);
    RequireEqual(hex ? "FromHex" : "FromDecimal", hexText, ReadHex(x, words));
    checkToHex(x, hexText, words, flag, hexSize, hexExtra);
    std::vector<char> hexBack(hexText.begin(), hexText.end());
    hexBack.push_back('\0');
    checkParsesTo(hexBack, true, hexText, words);

    std::vector<char> digitsBack(mpz_sizeinbase(value.get(), 10) + 2);
    mpz_get_str(digitsBack.data(), 10, value.get());
    const std::string decimalText = (flag ? "-" : "") + std::string(digitsBack.data());
    checkToDecimal(x, decimalText, decimalSize);
    RequireEqual("ToDecimal left the number changed", hexText, ReadHex(x, words));
    checkParsesTo(std::vector<char>(decimalText.begin(), decimalText.end()), false, hexText, words);
    BigNum::Discard(x);
    before.RequireUnchanged();
}

// A text taken as the fuzzer gave it runs in a child process: outside the
// text forms the conversion may stop with a run-time error report or return
// some number, and either way it reads and writes only the given arrays.
void checkAsGiven(const std::vector<char>& text, bool hex, std::uint16_t hexSize,
                  std::size_t hexExtra, std::uint16_t decimalSize) {
    wordcrypt::Fuzz::RunInChild([&] {
        std::string digits;
        if (wellFormedDigits(text, hex, digits)) {
            checkWellFormed(text, hex, digits, hexSize, hexExtra, decimalSize);
            return;
        }
        wordcrypt::Fuzz::AllowStop();
        BN x = parse(text, hex);
        std::vector<char> buffer(8 * (text.size() + 2) + 2);
        BigNum::ToHex(x, buffer, static_cast<std::uint32_t>(buffer.size()));
        BigNum::Discard(x);
    });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    wordcrypt::Fuzz::DiscardStandardOutput();
    BigNum::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const bool hex = provider.ConsumeBool();
    // One text in 32 is taken as it is, in a child process (which costs some
    // milliseconds); the others are brought into the text forms first.
    const bool asGiven = provider.ConsumeIntegralInRange<int>(0, 31) == 31;
    const auto hexSize = provider.ConsumeIntegral<std::uint16_t>();
    const auto hexExtra = provider.ConsumeIntegralInRange<std::size_t>(0, 3);
    const auto decimalSize = provider.ConsumeIntegral<std::uint16_t>();
    std::vector<char> text = provider.ConsumeRemainingBytes<char>();
    if (asGiven) {
        checkAsGiven(text, hex, hexSize, hexExtra, decimalSize);
        return 0;
    }
    mapToForm(text, hex);
    // Only a hex text without digits stays outside the forms: its stop is
    // checked when such a text comes as given.
    std::string digits;
    if (wellFormedDigits(text, hex, digits)) checkWellFormed(text, hex, digits, hexSize, hexExtra, decimalSize);
    return 0;
}
