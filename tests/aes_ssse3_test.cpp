// SPDX-License-Identifier: Apache-2.0
// The SSSE3 block code on its own: its byte substitution against the
// FIPS-197 tables, CBC encryption from its schedule area against the NIST
// SP 800-38A examples and OpenSSL, and its groups of blocks against OpenSSL.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/aes/aes_internal.hpp"
#include "wordcrypt/aes/aes_ssse3.hpp"
#include "wordcrypt/platform/cpu_x86.hpp"
#include "tests/common/aes_stream.hpp"
#include "tests/common/openssl_aes.hpp"
#include "tests/common/seed.hpp"

namespace wordcrypt::AES {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FromHex;

constexpr std::size_t Block = Impl::BlockBytes;

// OpenSSL without padding: {decrypt, cbc, fullpadding}.
constexpr testing::Setting EcbEncryption{false, false, false};
constexpr testing::Setting EcbDecryption{true, false, false};
constexpr testing::Setting CbcEncryption{false, true, false};
constexpr testing::Setting CbcDecryption{true, true, false};

class Ssse3 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Cpu::X86().ssse3) GTEST_SKIP() << "no SSSE3 on this processor";
    }
};

// The compiler's own processor check (CPUID) decides as the getter does.
TEST(Ssse3Dispatch, ThePathExactlyWhereTheProcessorHasSsse3) {
    __builtin_cpu_init();
    EXPECT_EQ(Cpu::X86().ssse3, __builtin_cpu_supports("ssse3") != 0);
    EXPECT_EQ(Impl::GetSsse3() != nullptr, Cpu::X86().ssse3);
}

TEST_F(Ssse3, SubstitutesEveryByteLikeTheFips197Tables) {
    for (unsigned first = 0; first < 256; first += Block) {
        std::array<std::uint8_t, Block> forward{};
        for (unsigned i = 0; i < Block; ++i) forward[i] = static_cast<std::uint8_t>(first + i);
        std::array<std::uint8_t, Block> inverse = forward;
        Impl::Ssse3SubBytes(forward.data());
        Impl::Ssse3InvSubBytes(inverse.data());
        for (unsigned i = 0; i < Block; ++i) {
            EXPECT_EQ(forward[i], Sbox[first + i]) << "byte " << first + i;
            EXPECT_EQ(inverse[i], InvSbox[first + i]) << "byte " << first + i;
        }
    }
}

// Random keys of every size: the area takes exactly Ssse3ScheduleBytes, only
// the first 4 * Nk bytes of the key count, and CBC encryption from the area
// gives OpenSSL's ciphertext.
TEST_F(Ssse3, KeyAreaOfEveryKeySizeEncryptsLikeOpenSSL) {
    std::mt19937_64 rng(testing::TestSeed(0x73737365336b6579));
    for (std::size_t keyBytes : {16U, 24U, 32U}) {
        SCOPED_TRACE(keyBytes * 8);
        for (int trial = 0; trial < 4; ++trial) {
            const Bytes key = testing::RandomBytes(keyBytes, rng);
            const Bytes iv = testing::RandomBytes(Block, rng);
            const Bytes plain = testing::RandomBytes(Block * 5, rng);
            const auto Nk = static_cast<unsigned>(keyBytes / 4);
            const std::size_t size = Impl::Ssse3ScheduleBytes;
            Bytes longer = key;
            longer.resize(32, 0x5A);
            Bytes area(size + Block, 0xEE);
            Impl::Ssse3ExpandKey(longer, Nk, area.data());
            EXPECT_EQ(Bytes(area.begin() + static_cast<std::ptrdiff_t>(size), area.end()), Bytes(Block, 0xEE));
            Bytes out(plain.size());
            Bytes chain = iv;
            Impl::Ssse3EncryptCBC(area.data(), Nk + 6, chain.data(), plain.data(), out.data(), plain.size() / Block);
            EXPECT_EQ(out, testing::OpenSsl(CbcEncryption, key, iv, plain).out);
            EXPECT_EQ(chain, Bytes(out.end() - Block, out.end()));
        }
    }
}

// NIST SP 800-38A F.2.1, F.2.3 and F.2.5 (CBC-AES128/192/256.Encrypt), in
// one call, split into two calls through the IV (a call for no blocks
// included), and in place.
TEST_F(Ssse3, EncryptsCbcFromTheKeyAreaLikeTheSp80038aExamples) {
    struct Case {
        const char* key;
        const char* ciphertext;
    };
    static constexpr Case cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
         "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
         "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    };
    const Bytes iv = FromHex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = FromHex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::size_t blocks = plain.size() / Block;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const Bytes key = FromHex(c.key);
        const auto Nr = static_cast<unsigned>(key.size() / 4 + 6);
        Bytes area(Impl::Ssse3ScheduleBytes);
        Impl::Ssse3ExpandKey(key, Nr - 6, area.data());
        const Bytes cipher = FromHex(c.ciphertext);
        const Bytes lastBlock(cipher.end() - Block, cipher.end());
        for (std::size_t first : {std::size_t{0}, std::size_t{1}, std::size_t{3}, blocks}) {
            SCOPED_TRACE(first);
            Bytes out(plain.size());
            Bytes chain = iv;
            Impl::Ssse3EncryptCBC(area.data(), Nr, chain.data(), plain.data(), out.data(), first);
            Impl::Ssse3EncryptCBC(area.data(), Nr, chain.data(), plain.data() + Block * first,
                                  out.data() + Block * first, blocks - first);
            EXPECT_EQ(out, cipher);
            EXPECT_EQ(chain, lastBlock);
        }
        Bytes buffer = plain;
        Bytes chain = iv;
        Impl::Ssse3EncryptCBC(area.data(), Nr, chain.data(), buffer.data(), buffer.data(), blocks);
        EXPECT_EQ(buffer, cipher);
    }
}

// ECB both ways and CBC decryption go four blocks at a time: every count of
// blocks up to three groups and a part, out of place and in place, for
// every key size. The IV is left holding the last ciphertext block.
TEST_F(Ssse3, GroupsOfBlocksMatchOpenSSL) {
    constexpr std::size_t MaxBlocks = 14;
    std::mt19937_64 rng(testing::TestSeed(0x7373736533677270));
    for (std::size_t keyBytes : {16U, 24U, 32U}) {
        SCOPED_TRACE(keyBytes * 8);
        const Bytes key = testing::RandomBytes(keyBytes, rng);
        const Bytes iv = testing::RandomBytes(Block, rng);
        const auto Nk = static_cast<unsigned>(keyBytes / 4);
        Bytes area(Impl::Ssse3ScheduleBytes);
        Impl::Ssse3ExpandKey(key, Nk, area.data());
        for (std::size_t blocks = 1; blocks <= MaxBlocks; ++blocks) {
            SCOPED_TRACE(blocks);
            const Bytes in = testing::RandomBytes(Block * blocks, rng);
            const Bytes ecbEncrypted = testing::OpenSsl(EcbEncryption, key, iv, in).out;
            const Bytes ecbDecrypted = testing::OpenSsl(EcbDecryption, key, iv, in).out;
            const Bytes cbcDecrypted = testing::OpenSsl(CbcDecryption, key, iv, in).out;
            const Bytes lastBlock(in.end() - Block, in.end());
            for (bool inPlace : {false, true}) {
                SCOPED_TRACE(inPlace ? "in place" : "out of place");
                Bytes buffer = in;
                Bytes out(in.size() + Block, 0xEE);
                std::uint8_t* dst = inPlace ? buffer.data() : out.data();
                const auto result = [&] { return Bytes(dst, dst + in.size()); };
                Impl::Ssse3EncryptECB(area.data(), Nk + 6, buffer.data(), dst, blocks);
                EXPECT_EQ(result(), ecbEncrypted);
                buffer = in;
                Impl::Ssse3DecryptECB(area.data(), Nk + 6, buffer.data(), dst, blocks);
                EXPECT_EQ(result(), ecbDecrypted);
                buffer = in;
                Bytes chain = iv;
                Impl::Ssse3DecryptCBC(area.data(), Nk + 6, chain.data(), buffer.data(), dst, blocks);
                EXPECT_EQ(result(), cbcDecrypted);
                EXPECT_EQ(chain, lastBlock);
                if (!inPlace) {
                    // Nothing is written past the last block.
                    EXPECT_EQ(Bytes(out.end() - Block, out.end()), Bytes(Block, 0xEE));
                }
            }
        }
    }
}

}  // namespace
}  // namespace wordcrypt::AES
