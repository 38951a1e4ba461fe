// SPDX-License-Identifier: Apache-2.0
// The AES stream interface against OpenSSL's EVP ciphers: ECB and CBC, with
// and without PKCS #7 padding, random keys, IVs, lengths of 0 to 4096 bytes
// and random divisions of the input among AESprocess calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "wordcrypt/aes/aes.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "tests/common/aes_stream.hpp"
#include "tests/common/openssl_aes.hpp"
#include "tests/common/seed.hpp"

namespace wordcrypt::AES {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::EvpResult;
using testing::OpenSsl;
using testing::RandomBytes;
using testing::RandomDivision;
using testing::RunStream;
using testing::Setting;

constexpr std::uint64_t DefaultSeed = 20240611;

std::size_t RandomLength(std::mt19937_64& rng) {
    switch (rng() % 4) {
        case 0:
            return rng() % 49;  // around the first blocks
        case 1:
            return 16 * (rng() % 257);  // whole blocks, up to 4096 bytes
        default:
            return rng() % 4097;
    }
}

// Each test runs once on each block implementation.
class OpenSslDifferential : public testing::OnPath<> {};

TEST_P(OpenSslDifferential, EncryptionAndDecryptionAgreeForRandomKeysLengthsAndDivisions) {
    std::mt19937_64 rng(testing::TestSeed(DefaultSeed));
    const std::uint64_t bytesInUse = Heap::BytesInUse();
    for (int round = 0; round < 1500; ++round) {
        const std::size_t keyBytes = 16 + 8 * (rng() % 3);
        const bool cbc = rng() % 2 == 0;
        const bool fullpadding = rng() % 2 == 0;
        const Bytes key = RandomBytes(keyBytes, rng);
        const Bytes iv = RandomBytes(16, rng);
        const Bytes plaintext = RandomBytes(RandomLength(rng), rng);
        SCOPED_TRACE("round " + std::to_string(round) + ": AES-" + std::to_string(8 * keyBytes) +
                     (cbc ? "-CBC" : "-ECB") + (fullpadding ? " padded, " : ", ") +
                     std::to_string(plaintext.size()) + " bytes");

        // Without full padding a partial last block is completed with zero
        // bytes; OpenSSL gets the zero-completed text.
        Bytes completed = plaintext;
        if (!fullpadding) completed.resize(16 * ((plaintext.size() + 15) / 16), 0);
        const Setting encrypt{false, cbc, fullpadding};
        const EvpResult reference = OpenSsl(encrypt, key, iv, completed);
        ASSERT_TRUE(reference.ok);
        EXPECT_EQ(RunStream(encrypt, key, iv, plaintext, RandomDivision(plaintext.size(), rng)), reference.out);

        const Setting decrypt{true, cbc, fullpadding};
        EXPECT_EQ(RunStream(decrypt, key, iv, reference.out, RandomDivision(reference.out.size(), rng)),
                  completed);

        // Random ciphertext: where OpenSSL accepts the padding both remove it;
        // where it rejects it, this library delivers the last block whole.
        const Bytes noise = RandomBytes(16 * (1 + rng() % 8), rng);
        const EvpResult padded = OpenSsl({true, cbc, true}, key, iv, noise);
        const Bytes expected = padded.ok ? padded.out : OpenSsl({true, cbc, false}, key, iv, noise).out;
        EXPECT_EQ(RunStream({true, cbc, true}, key, iv, noise, RandomDivision(noise.size(), rng)), expected);
    }
    EXPECT_EQ(Heap::BytesInUse(), bytesInUse);
}

// Random blocks rarely end in good padding, so the accepted-padding branch
// above is exercised here on purpose: random text, padded by OpenSSL, then
// the last block's padding decided by a random byte.
TEST_P(OpenSslDifferential, PaddingIsRemovedExactlyWhenOpenSslAcceptsIt) {
    std::mt19937_64 rng(testing::TestSeed(DefaultSeed) + 1);
    for (int round = 0; round < 2000; ++round) {
        const std::size_t keyBytes = 16 + 8 * (rng() % 3);
        const bool cbc = rng() % 2 == 0;
        const Bytes key = RandomBytes(keyBytes, rng);
        const Bytes iv = RandomBytes(16, rng);
        Bytes plaintext = RandomBytes(16 * (1 + rng() % 3), rng);
        const std::size_t p = rng() % 18;  // 0 and 17 are never good padding
        for (std::size_t i = 0; i < std::min<std::size_t>(p, 16); ++i)
            plaintext[plaintext.size() - 1 - i] = static_cast<std::uint8_t>(p);
        if (p >= 2 && p <= 16 && rng() % 3 == 0) plaintext[plaintext.size() - 1 - rng() % p] ^= 0x40;
        const Bytes ciphertext = OpenSsl({false, cbc, false}, key, iv, plaintext).out;
        const EvpResult reference = OpenSsl({true, cbc, true}, key, iv, ciphertext);
        const Bytes expected = reference.ok ? reference.out : plaintext;
        EXPECT_EQ(RunStream({true, cbc, true}, key, iv, ciphertext, RandomDivision(ciphertext.size(), rng)),
                  expected)
            << "round " << round << ", p = " << p;
    }
}

// One buffer holding both the input and the output, the output `shift`
// bytes after the input's start (negative: before it): the overlaps the
// stream allows, output behind the input or wholly past it (output ahead on
// unread input is an error, tested in aes_test.cpp). The reference reads each
// block before it stores it, through one EVP context without padding.
TEST_P(OpenSslDifferential, InputAndOutputInOneBufferMatchWhereTheOutputDoesNotRunAhead) {
    std::mt19937_64 rng(testing::TestSeed(DefaultSeed) + 2);
    const Bytes key = RandomBytes(16, rng);
    const Bytes iv = RandomBytes(16, rng);
    constexpr std::ptrdiff_t Margin = 16 * 64;
    for (const bool decrypt : {false, true}) {
        for (const bool cbc : {false, true}) {
            for (const std::ptrdiff_t shift : {-24, -8, 0, 16 * 17, 16 * 39, 16 * 40}) {
                for (const std::size_t blocks : {std::size_t{3}, std::size_t{40}}) {
                    const std::size_t bytes = 16 * blocks;
                    if (shift > 0 && static_cast<std::size_t>(shift) < bytes) continue;
                    SCOPED_TRACE(std::string(decrypt ? "decrypt" : "encrypt") + (cbc ? " CBC" : " ECB") +
                                 ", shift " + std::to_string(shift) + ", " + std::to_string(blocks) + " blocks");
                    const Bytes start = RandomBytes(bytes + 2 * Margin, rng);
                    const std::size_t in = Margin;
                    const auto out = static_cast<std::size_t>(Margin + shift);

                    Bytes expected = start;
                    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> evp(
                        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
                    ASSERT_EQ(EVP_CipherInit_ex(evp.get(), testing::EvpCipher(cbc, 16), nullptr, key.data(),
                                                cbc ? iv.data() : nullptr, decrypt ? 0 : 1),
                              1);
                    ASSERT_EQ(EVP_CIPHER_CTX_set_padding(evp.get(), 0), 1);
                    for (std::size_t b = 0; b < blocks; ++b) {
                        std::uint8_t block[16];
                        std::copy_n(expected.begin() + static_cast<std::ptrdiff_t>(in + 16 * b), 16, block);
                        int n = 0;
                        ASSERT_EQ(EVP_CipherUpdate(evp.get(), expected.data() + out + 16 * b, &n, block, 16), 1);
                        ASSERT_EQ(n, 16);
                    }

                    Bytes buffer = start;
                    AES::AEScontext ctx = cbc ? AES::AES_CBCopen(decrypt, false, 128, key, iv)
                                              : AES::AESopen(decrypt, false, 128, key);
                    ASSERT_NE(ctx, nullptr);
                    const std::span<std::uint8_t> whole(buffer);
                    std::uint32_t outpos = 0;
                    AES::AESprocess(ctx, static_cast<std::uint32_t>(bytes), whole.subspan(in, bytes),
                                    whole.subspan(out, bytes), outpos);
                    AES::AESfinal(ctx, whole.subspan(out, bytes), outpos);
                    EXPECT_EQ(outpos, bytes);
                    EXPECT_EQ(buffer, expected);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, OpenSslDifferential, testing::EveryPath(), testing::PathName);

}  // namespace
}  // namespace wordcrypt::AES
