// SPDX-License-Identifier: Apache-2.0
// HexToBytes on arbitrary text into a target array of fuzzer-chosen size, and
// the three dumps, each checked against the layout its contract describes.
// Text and target live in exactly sized heap arrays, so AddressSanitizer sees
// any access outside them.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "wordcrypt/hexdata/hexdata.hpp"

namespace {

using wordcrypt::Fuzz::CapturedOutput;
using wordcrypt::Fuzz::Require;
using wordcrypt::Fuzz::RequireEqual;
namespace HexData = wordcrypt::HexData;

constexpr std::size_t MaxTarget = 96;

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes that the text describes, at most `capacity` of them: pairs of hex
// digits, each followed by any number of blanks, up to the first place where
// no complete pair stands (a NUL included) or the end of the text.
std::vector<std::uint8_t> expectedBytes(const std::vector<char>& text, std::size_t capacity) {
    std::vector<std::uint8_t> bytes;
    std::size_t j = 0;
    while (bytes.size() < capacity && j + 1 < text.size() && digitValue(text[j]) >= 0 &&
           digitValue(text[j + 1]) >= 0) {
        bytes.push_back(static_cast<std::uint8_t>(16 * digitValue(text[j]) + digitValue(text[j + 1])));
        j += 2;
        while (j < text.size() && text[j] == ' ') ++j;
    }
    return bytes;
}

std::string hexOf(std::uint64_t value, int digits) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = Digits[value % 16];
        value /= 16;
    }
    return text;
}

// 20 pairs per line separated by one blank; continuation lines start with
// seven blanks; nothing after the last pair.
std::string expectedDump(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::size_t j = 0; j < bytes.size(); ++j) {
        text += hexOf(bytes[j], 2);
        if (j + 1 == bytes.size()) break;
        text += j % 20 == 19 ? "\r\n       " : " ";
    }
    return text;
}

CapturedOutput& output() {
    static CapturedOutput captured;
    return captured;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    HexData::Init();
    output();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const auto capacity = provider.ConsumeIntegralInRange<std::size_t>(0, MaxTarget);
    const auto fill = provider.ConsumeIntegral<std::uint8_t>();
    const auto word = provider.ConsumeIntegral<std::uint32_t>();
    const auto dumpSeed = provider.ConsumeIntegral<std::uint16_t>();
    const std::vector<char> text = provider.ConsumeRemainingBytes<char>();

    const auto target = std::make_unique<std::uint8_t[]>(capacity);
    std::fill_n(target.get(), capacity, fill);
    const std::span<std::uint8_t> A(target.get(), capacity);
    const std::uint32_t stored = HexData::HexToBytes(text, A);

    const std::vector<std::uint8_t> expected = expectedBytes(text, capacity);
    Require(stored == expected.size(), "HexToBytes returned the wrong count");
    for (std::size_t k = 0; k < capacity; ++k) {
        const std::uint8_t want = k < expected.size() ? expected[k] : fill;
        Require(A[k] == want, k < expected.size() ? "HexToBytes stored a wrong byte"
                                                  : "HexToBytes changed a byte past its count");
    }

    // Dump a prefix of the target array, or of the stored bytes only.
    const std::size_t limit = dumpSeed % 2 == 0 ? capacity : stored;
    const std::size_t N = limit == 0 ? 0 : (dumpSeed / 2) % (limit + 1);
    output().Begin();
    HexData::DumpByte(fill);
    HexData::DumpWord(word);
    HexData::DumpByteArray(static_cast<std::uint32_t>(N), A);
    RequireEqual("DumpByte, DumpWord and DumpByteArray",
                 hexOf(fill, 2) + hexOf(word, 8) + expectedDump(A.first(N)), output().Take());
    return 0;
}
