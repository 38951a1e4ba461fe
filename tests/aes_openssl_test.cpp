// The AES stream interface against OpenSSL's EVP ciphers: ECB and CBC, with
// and without PKCS #7 padding, random keys, IVs, lengths of 0 to 4096 bytes
// and random divisions of the input among AESprocess calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "aes/aes.hpp"
#include "platform/heap.hpp"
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

INSTANTIATE_TEST_SUITE_P(EveryPath, OpenSslDifferential, testing::EveryPath(), testing::PathName);

}  // namespace
}  // namespace wordcrypt::AES
