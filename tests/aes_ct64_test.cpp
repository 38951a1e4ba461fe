// SPDX-License-Identifier: Apache-2.0
// The bit-sliced block implementations on their own (the portable one and its
// twins on wider vectors that this processor has), against the FIPS-197
// step-by-step transform and the FIPS-197 Appendix C examples, on block
// counts that fill, cross and fall short of their groups of blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/aes/aes_internal.hpp"
#include "tests/common/aes_stream.hpp"
#include "tests/common/seed.hpp"

namespace wordcrypt::AES {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FromHex;

constexpr std::size_t Block = Impl::BlockBytes;

// Ten groups of eight blocks, five of sixteen, two and a half of 32: the
// counts up to it end at every place in a group, after one group and after
// several, for every width (a short last group of the widest words runs in
// words half as wide).
constexpr std::size_t MaxBlocks = 80;

// FIPS-197's key expansion and round keys, and Cipher / InvCipher over a run
// of blocks: the reference.
class Reference {
public:
    explicit Reference(const Bytes& key) : Nk_(static_cast<std::uint32_t>(key.size() / 4)) {
        std::array<Word, MaxScheduleWords> w{};
        KeyExpansion(Nk_, key, w);
        for (std::uint32_t r = 0; r <= Nk_ + 6; ++r)
            for (std::uint32_t c = 0; c < 4; ++c) roundkeys_[r][c] = w[4 * r + c];
    }

    Bytes Encrypt(const std::uint8_t* in) const { return Run(in, true); }
    Bytes Decrypt(const std::uint8_t* in) const { return Run(in, false); }

private:
    Bytes Run(const std::uint8_t* in, bool encrypt) const {
        StateArray state{};
        for (std::size_t n = 0; n < Block; ++n) state[n / 4].byte[n % 4] = in[n];
        const std::span<const StateArray> used(roundkeys_.data(), Nk_ + 7);
        if (encrypt)
            Cipher(Nk_ + 6, state, state, used);
        else
            InvCipher(Nk_ + 6, state, state, used);
        Bytes out;
        for (const Word& column : state) out.insert(out.end(), column.byte.begin(), column.byte.end());
        return out;
    }

    std::uint32_t Nk_;
    std::array<StateArray, 15> roundkeys_{};
};

Bytes RandomBytes(std::mt19937_64& rng, std::size_t count) {
    Bytes bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    return bytes;
}

Bytes Xor(Bytes a, const std::uint8_t* b) {
    for (std::size_t i = 0; i < a.size(); ++i) a[i] ^= b[i];
    return a;
}

Bytes BlockAt(const Bytes& bytes, std::size_t block) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(Block * block),
                 bytes.begin() + static_cast<std::ptrdiff_t>(Block * (block + 1)));
}

// Expands the key (given in a longer array: only the first 4 * Nk bytes
// count) into a fresh schedule.
Impl::KeySchedule Schedule(const Impl::Implementation& path, const Bytes& key) {
    Bytes longer = key;
    longer.resize(64, 0xA5);
    Impl::KeySchedule ks{};
    path.expandKey(longer, static_cast<unsigned>(key.size() / 4), ks);
    return ks;
}

TEST(Ct64, IsThePortableImplementation) {
    ASSERT_NE(Impl::GetCt64(), nullptr);
    EXPECT_STREQ(Impl::GetCt64()->name, "ct64");
}

// The tests below run once on each bit-sliced implementation, also those that
// pair it with the SSSE3 code for short runs (their runs of 1 to MaxBlocks
// blocks cross from one code to the other).
std::vector<const Impl::Implementation*> BitSlicedPaths() {
    std::vector<const Impl::Implementation*> paths;
    for (const Impl::Implementation* path :
         {Impl::GetCt64(), Impl::GetSsse3(), Impl::GetCt64Avx2(), Impl::GetCt64Avx512()})
        if (path != nullptr) paths.push_back(path);
    return paths;
}

class BitSliced : public ::testing::TestWithParam<const Impl::Implementation*> {
protected:
    const Impl::Implementation& Path() const { return *GetParam(); }
};

TEST_P(BitSliced, EncryptsAndDecryptsTheFips197AppendixCExamples) {
    struct Case {
        const char* name;
        const char* key;
        const char* ciphertext;
    };
    static constexpr Case cases[] = {
        {"C.1", "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"C.2", "000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"C.3", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    const Bytes plain = FromHex("00112233445566778899aabbccddeeff");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes key = FromHex(c.key);
        const Impl::KeySchedule ks = Schedule(Path(), key);
        const unsigned Nr = static_cast<unsigned>(key.size() / 4 + 6);
        const Bytes cipher = FromHex(c.ciphertext);
        // The example block alone and in every slot of a full run of blocks.
        for (std::size_t blocks : {std::size_t{1}, MaxBlocks}) {
            Bytes in;
            for (std::size_t n = 0; n < blocks; ++n) in.insert(in.end(), plain.begin(), plain.end());
            Bytes out(in.size());
            Path().encryptECB(ks, Nr, in.data(), out.data(), blocks);
            for (std::size_t n = 0; n < blocks; ++n) EXPECT_EQ(BlockAt(out, n), cipher) << "block " << n;
            Bytes back(in.size());
            Path().decryptECB(ks, Nr, out.data(), back.data(), blocks);
            EXPECT_EQ(back, in);
        }
    }
}

// Random keys and blocks of every key size, every block count from 1 to
// MaxBlocks, each block checked against Cipher and InvCipher.
TEST_P(BitSliced, EcbMatchesTheStepByStepTransformForEveryBlockCount) {
    std::mt19937_64 rng(testing::TestSeed(0x6374363465636231));
    for (std::size_t keyBytes : {16U, 24U, 32U}) {
        SCOPED_TRACE(keyBytes * 8);
        for (int trial = 0; trial < 3; ++trial) {
            const Bytes key = RandomBytes(rng, keyBytes);
            const Reference reference(key);
            const Impl::KeySchedule ks = Schedule(Path(), key);
            const unsigned Nr = static_cast<unsigned>(keyBytes / 4 + 6);
            const Bytes in = RandomBytes(rng, Block * MaxBlocks);
            Bytes encrypted;
            Bytes decrypted;
            for (std::size_t n = 0; n < MaxBlocks; ++n) {
                const Bytes e = reference.Encrypt(in.data() + Block * n);
                const Bytes d = reference.Decrypt(in.data() + Block * n);
                encrypted.insert(encrypted.end(), e.begin(), e.end());
                decrypted.insert(decrypted.end(), d.begin(), d.end());
            }
            for (std::size_t blocks = 1; blocks <= MaxBlocks; ++blocks) {
                SCOPED_TRACE(blocks);
                const std::size_t bytes = Block * blocks;
                Bytes out(bytes + Block, 0xEE);
                Path().encryptECB(ks, Nr, in.data(), out.data(), blocks);
                EXPECT_TRUE(std::equal(out.begin(), out.begin() + bytes, encrypted.begin()));
                // Nothing is written past the last block.
                EXPECT_EQ(BlockAt(out, blocks), Bytes(Block, 0xEE));
                Path().decryptECB(ks, Nr, in.data(), out.data(), blocks);
                EXPECT_TRUE(std::equal(out.begin(), out.begin() + bytes, decrypted.begin()));
                EXPECT_EQ(BlockAt(out, blocks), Bytes(Block, 0xEE));

                Bytes inPlace(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(bytes));
                Path().encryptECB(ks, Nr, inPlace.data(), inPlace.data(), blocks);
                EXPECT_TRUE(std::equal(inPlace.begin(), inPlace.end(), encrypted.begin()));
                Path().decryptECB(ks, Nr, inPlace.data(), inPlace.data(), blocks);
                EXPECT_TRUE(std::equal(inPlace.begin(), inPlace.end(), in.begin()));
            }
        }
    }
}

// CBC both ways for 1 to MaxBlocks blocks, in place and out of place: the
// chain of a run is a prefix of the reference chain over MaxBlocks blocks,
// and the IV is left holding the run's last ciphertext block.
TEST_P(BitSliced, CbcChainsLikeTheStepByStepTransformForEveryBlockCount) {
    std::mt19937_64 rng(testing::TestSeed(0x6374363463626331));
    for (std::size_t keyBytes : {16U, 24U, 32U}) {
        SCOPED_TRACE(keyBytes * 8);
        const Bytes key = RandomBytes(rng, keyBytes);
        const Reference reference(key);
        const Impl::KeySchedule ks = Schedule(Path(), key);
        const unsigned Nr = static_cast<unsigned>(keyBytes / 4 + 6);
        const Bytes iv = RandomBytes(rng, Block);
        const Bytes plain = RandomBytes(rng, Block * MaxBlocks);
        Bytes cipher;
        Bytes chain = iv;
        for (std::size_t n = 0; n < MaxBlocks; ++n) {
            chain = reference.Encrypt(Xor(BlockAt(plain, n), chain.data()).data());
            cipher.insert(cipher.end(), chain.begin(), chain.end());
        }
        // The reference decryption gives the plaintext back, so the two
        // directions below are checked against the same pair.
        ASSERT_EQ(Xor(reference.Decrypt(cipher.data()), iv.data()), BlockAt(plain, 0));

        for (std::size_t blocks = 1; blocks <= MaxBlocks; ++blocks) {
            SCOPED_TRACE(blocks);
            const auto bytes = static_cast<std::ptrdiff_t>(Block * blocks);
            const Bytes plainRun(plain.begin(), plain.begin() + bytes);
            const Bytes cipherRun(cipher.begin(), cipher.begin() + bytes);
            const Bytes lastCipher = BlockAt(cipher, blocks - 1);
            for (bool inPlace : {false, true}) {
                SCOPED_TRACE(inPlace ? "in place" : "out of place");
                Bytes buffer = plainRun;
                Bytes out(buffer.size());
                std::uint8_t* dst = inPlace ? buffer.data() : out.data();
                Bytes chaining = iv;
                Path().encryptCBC(ks, Nr, chaining.data(), buffer.data(), dst, blocks);
                EXPECT_TRUE(std::equal(dst, dst + bytes, cipherRun.begin()));
                EXPECT_EQ(chaining, lastCipher);
                if (!inPlace) {
                    EXPECT_EQ(buffer, plainRun);
                }

                buffer = cipherRun;
                dst = inPlace ? buffer.data() : out.data();
                chaining = iv;
                Path().decryptCBC(ks, Nr, chaining.data(), buffer.data(), dst, blocks);
                EXPECT_TRUE(std::equal(dst, dst + bytes, plainRun.begin()));
                EXPECT_EQ(chaining, lastCipher);
                if (!inPlace) {
                    EXPECT_EQ(buffer, cipherRun);
                }
            }
        }
    }
}

// A run split into two calls continues the chain through the IV; a call for
// no blocks (first 0, or nothing left) changes neither the output nor the IV.
TEST_P(BitSliced, CbcContinuesAcrossCallsThroughTheIv) {
    std::mt19937_64 rng(testing::TestSeed(0x6374363473706c74));
    const Bytes key = RandomBytes(rng, 32);
    const Impl::KeySchedule ks = Schedule(Path(), key);
    const Bytes iv = RandomBytes(rng, Block);
    const Bytes plain = RandomBytes(rng, Block * MaxBlocks);
    Bytes whole(plain.size());
    Bytes chaining = iv;
    Path().encryptCBC(ks, 14, chaining.data(), plain.data(), whole.data(), MaxBlocks);
    for (std::size_t first : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{17},
                              std::size_t{33}, MaxBlocks}) {
        SCOPED_TRACE(first);
        Bytes out(plain.size());
        chaining = iv;
        Path().encryptCBC(ks, 14, chaining.data(), plain.data(), out.data(), first);
        Path().encryptCBC(ks, 14, chaining.data(), plain.data() + Block * first,
                          out.data() + Block * first, MaxBlocks - first);
        EXPECT_EQ(out, whole);
        Bytes back(plain.size());
        chaining = iv;
        Path().decryptCBC(ks, 14, chaining.data(), whole.data(), back.data(), first);
        Path().decryptCBC(ks, 14, chaining.data(), whole.data() + Block * first,
                          back.data() + Block * first, MaxBlocks - first);
        EXPECT_EQ(back, plain);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, BitSliced, ::testing::ValuesIn(BitSlicedPaths()), testing::PathName);

}  // namespace
}  // namespace wordcrypt::AES
