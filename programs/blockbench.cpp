// SPDX-License-Identifier: Apache-2.0
// blockbench: runs the AES examples of FIPS-197 (Appendix B, C.1 to C.3), an
// input given in two uneven pieces, the CBC cases of RFC 3602 section 4 and
// padding tests, and prints for each the inputs, the result and the result of
// the reverse operation, for comparison with the published values. It checks
// nothing itself.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "wordcrypt/aes/aes.hpp"
#include "wordcrypt/hexdata/hexdata.hpp"
#include "wordcrypt/platform/console.hpp"
#include "wordcrypt/platform/rts.hpp"

namespace {

using namespace wordcrypt;
using AES::AEScontext;

using Buffer64 = std::array<std::uint8_t, 64>;
using Buffer256 = std::array<std::uint8_t, 256>;

// Every label is seven characters wide, the continuation indent of
// DumpByteArray, so that wrapped dumps line up.
constexpr char kKeyLabel[] = " key = ";
constexpr char kTextLabel[] = "text = ";
constexpr char kIVLabel[] = "  IV = ";
constexpr char kAnswerLabel[] = " ans = ";
constexpr char kReverseHeading[] = "After reverse operation,";
constexpr char kDecryptionHeading[] = "After decryption,";

// The characters before the first NUL, or all of them when there is none.
std::uint32_t Length(std::span<const char> str) {
    return static_cast<std::uint32_t>(std::find(str.begin(), str.end(), '\0') - str.begin());
}

void WriteLine(std::span<const char> str) {
    Console::WriteString(str);
    Console::WriteLn();
}

void DumpLine(std::span<const char> label, std::uint32_t N, std::span<const std::uint8_t> bytes) {
    Console::WriteString(label);
    HexData::DumpByteArray(N, bytes);
    Console::WriteLn();
}

// The second half of every case: decrypts the `length` bytes of `input` with
// the freshly opened `ctx` into `output` and dumps them under `heading`,
// followed by an empty line.
void ShowReverse(AEScontext ctx, std::uint32_t length, std::span<const std::uint8_t> input,
                 std::span<std::uint8_t> output, std::span<const char> heading) {
    std::uint32_t M = 0;
    AES::AESprocess(ctx, length, input, output, M);
    AES::AESfinal(ctx, output, M);
    WriteLine(heading);
    DumpLine(kAnswerLabel, M, output);
    Console::WriteLn();
}

void DoCrypt(bool fullpad, std::uint32_t version, std::span<const char> key,
             std::span<const char> text) {
    Buffer64 binkey{};
    Buffer64 bintext{};
    Buffer64 result{};
    const std::uint32_t N = HexData::HexToBytes(text, bintext);
    const std::uint32_t keybytes = HexData::HexToBytes(key, binkey);
    DumpLine(kKeyLabel, keybytes, binkey);
    DumpLine(kTextLabel, N, bintext);

    AEScontext ctx = AES::AESopen(false, fullpad, version, binkey);
    std::uint32_t length = 0;
    AES::AESprocess(ctx, N, bintext, result, length);
    AES::AESfinal(ctx, result, length);
    DumpLine(kAnswerLabel, length, result);

    ShowReverse(AES::AESopen(true, fullpad, version, binkey), length, result, bintext,
                kReverseHeading);
}

void DoCBCgen(std::uint32_t version, std::uint32_t Nk, std::span<const std::uint8_t> key,
              std::uint32_t NI, std::span<const std::uint8_t> IV, std::uint32_t Nt,
              std::span<std::uint8_t> text) {
    Buffer256 result{};
    DumpLine(kKeyLabel, Nk, key);
    DumpLine(kIVLabel, NI, IV);
    DumpLine(kTextLabel, Nt, text);

    AEScontext ctx = AES::AES_CBCopen(false, true, version, key, IV);
    std::uint32_t length = 0;
    AES::AESprocess(ctx, Nt, text, result, length);
    AES::AESfinal(ctx, result, length);
    DumpLine(kAnswerLabel, length, result);

    ShowReverse(AES::AES_CBCopen(true, true, version, key, IV), length, result, text,
                kDecryptionHeading);
}

void DoCBChex(std::uint32_t version, std::span<const char> key, std::span<const char> IV,
              std::span<const char> text) {
    Buffer256 binkey{};
    Buffer256 binIV{};
    Buffer256 bintext{};
    const std::uint32_t Nk = HexData::HexToBytes(key, binkey);
    const std::uint32_t NI = HexData::HexToBytes(IV, binIV);
    const std::uint32_t Nt = HexData::HexToBytes(text, bintext);
    DoCBCgen(version, Nk, binkey, NI, binIV, Nt, bintext);
}

void DoCBCtxt(std::uint32_t version, std::span<const char> key, std::span<const char> IV,
              std::span<const char> text) {
    Buffer256 binkey{};
    Buffer256 binIV{};
    Buffer256 bintext{};
    const std::uint32_t Nk = HexData::HexToBytes(key, binkey);
    const std::uint32_t NI = HexData::HexToBytes(IV, binIV);
    const std::uint32_t Nt = Length(text);
    RTS::Check(Nt <= bintext.size(), RTS::Error::InvalidIndex);
    std::copy_n(text.begin(), Nt, bintext.begin());
    DoCBCgen(version, Nk, binkey, NI, binIV, Nt, bintext);
}

void DribbleInputTest(std::uint32_t version, std::span<const char> key,
                      std::span<const char> text) {
    Buffer64 binkey{};
    Buffer64 bintext{};
    Buffer64 part2{};
    Buffer64 result{};
    const std::uint32_t N = HexData::HexToBytes(text, bintext);
    const std::uint32_t keybytes = HexData::HexToBytes(key, binkey);
    DumpLine(kKeyLabel, keybytes, binkey);
    DumpLine(kTextLabel, N, bintext);

    const std::uint32_t L1 = N / 3;
    const std::uint32_t L2 = N - L1;
    std::copy_n(bintext.begin() + L1, L2, part2.begin());

    AEScontext ctx = AES::AESopen(false, false, version, binkey);
    std::uint32_t length = 0;
    AES::AESprocess(ctx, L1, bintext, result, length);
    AES::AESprocess(ctx, L2, part2, result, length);
    AES::AESfinal(ctx, result, length);
    DumpLine(kAnswerLabel, length, result);

    ShowReverse(AES::AESopen(true, false, version, binkey), length, result, bintext,
                kDecryptionHeading);
}

// FIPS-197 Appendix B.
constexpr char kAppendixBKey[] = "2b 7e 15 16 28 ae d2 a6 ab f7 15 88 09 cf 4f 3c";
constexpr char kAppendixBInput[] = "32 43 f6 a8 88 5a 30 8d 31 31 98 a2 e0 37 07 34";

// FIPS-197 Appendix C.1 to C.3: one plaintext, keys of 128, 192 and 256 bits.
constexpr char kAppendixCPlaintext[] = "00112233445566778899aabbccddeeff";
constexpr char kAppendixC1Key[] = "000102030405060708090a0b0c0d0e0f";
constexpr char kAppendixC2Key[] = "000102030405060708090a0b0c0d0e0f1011121314151617";
constexpr char kAppendixC3Key[] =
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// RFC 3602 section 4, case #4 (its IV is used again by the padding tests).
constexpr char kCase4IV[] = "8ce82eefbea0da3c44699ed7db51b7d9";

void BasicTest() {
    DoCrypt(false, 128, kAppendixBKey, kAppendixBInput);
    DoCrypt(false, 128, kAppendixC1Key, kAppendixCPlaintext);
    DoCrypt(false, 192, kAppendixC2Key, kAppendixCPlaintext);
    DoCrypt(false, 256, kAppendixC3Key, kAppendixCPlaintext);
    DribbleInputTest(128, kAppendixBKey, kAppendixBInput);
}

// RFC 3602 section 4, cases #1 to #4.
void CBCtests() {
    DoCBCtxt(128, "06a9214036b8a15b512e03d534120006", "3dafba429d9eb430b422da802c9fac41",
             "Single block msg");
    DoCBChex(128, "c286696d887c9aa0611bbb3e2025a45a", "562e17996d093d28ddb3ba695a2e6f58",
             "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    DoCBCtxt(128, "6c3ea0477630ce21a2ce334aa746c2cd", "c782dc4c098c66cbd9cd27d825682c81",
             "This is a 48-byte message (exactly 3 AES blocks)");
    DoCBChex(128, "56e47a38c5598974bc46903dba290349", kCase4IV,
             "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf b0b1b2b3b4b5b6b7b8b9babbbcbdbebf "
             "c0c1c2c3c4c5c6c7c8c9cacbcccdcecf d0d1d2d3d4d5d6d7d8d9dadbdcdddedf");
}

void PaddingTest() {
    DoCrypt(true, 128, kAppendixC1Key, "10101010101010101010101010101010");
    DoCrypt(true, 128, kAppendixC1Key,
            "1010101010101010101010101010101010101010101010101010101010101010");
    DoCrypt(true, 128, kAppendixC1Key, "03030303030303030303030303");
    DoCBChex(128, kAppendixC1Key, kCase4IV,
             "1010101010101010101010101010101003030303030303030303030303");
}

}  // namespace

int main() {
    // The console and the string length need no start-up of their own.
    HexData::Init();
    AES::Init();
    BasicTest();
    CBCtests();
    PaddingTest();
    // Output that did not reach standard output ends the run with status 1.
    return Console::FlushChecked() ? 0 : 1;
}
