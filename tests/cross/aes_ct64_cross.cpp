// The portable bit-sliced block implementation on another processor (built by
// scripts/cross-check.sh with a cross compiler and run under qemu, where
// GoogleTest is not at hand): the FIPS-197 Appendix C examples, and random
// keys and blocks of every key size in ECB and CBC against the FIPS-197
// step-by-step transform, for block counts around the group sizes.
// Prints the failures and the processor's byte order; exit status 1 on any
// failure.
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "aes/aes_impl.hpp"
#include "aes/aes_internal.hpp"

namespace {

using namespace wordcrypt::AES;
using Bytes = std::vector<std::uint8_t>;

// Runs one block implementation through its table of functions and compares the results with fixed
// answers, then with results that Reference builds one block at a time. Check records each
// mismatch here and lets the run go on, so one run reports them all. main reads the count last,
// for the printed line and the exit status.
int failures = 0;

// Nk is the key length in 32-bit words, so 32 * Nk is the size in bits: 4 gives 128.
void Check(bool ok, const char* what, unsigned Nk, std::size_t blocks) {
    if (ok) return;
    ++failures;
    std::printf("FAILED: %s, %u-bit key, %zu blocks\n", what, 32 * Nk, blocks);
}

class Reference {
public:
    Reference(const std::uint8_t* key, unsigned Nk) : Nk_(Nk) {
        std::array<Word, MaxScheduleWords> w{};
        KeyExpansion(Nk, std::span<const std::uint8_t>(key, 4 * Nk), w);
        // Round key r takes words 4r to 4r + 3. Nk + 7 of them are needed: 11, 13 or 15.
        for (unsigned r = 0; r <= Nk + 6; ++r)
            for (unsigned c = 0; c < 4; ++c) roundkeys_[r][c] = w[4 * r + c];
    }

    void Run(bool encrypt, const std::uint8_t* in, std::uint8_t* out) const {
        StateArray state{};
        // Byte 6 goes to column 1, row 2. Moving single bytes keeps the result independent of the
        // processor's byte order.
        for (unsigned n = 0; n < 16; ++n) state[n / 4].byte[n % 4] = in[n];
        // Shorter keys fill only part of the array, so the span stops at the round keys in use.
        const std::span<const StateArray> used(roundkeys_.data(), Nk_ + 7);
        if (encrypt)
            Cipher(Nk_ + 6, state, state, used);
        else
            InvCipher(Nk_ + 6, state, state, used);
        for (unsigned n = 0; n < 16; ++n) out[n] = state[n / 4].byte[n % 4];
    }

private:
    unsigned Nk_;
    std::array<StateArray, 15> roundkeys_{};
};

void Fips197AppendixC(const Impl::Implementation& impl) {
    static constexpr std::uint8_t expected[3][16] = {
        {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30, 0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a},
        {0xdd, 0xa9, 0x7c, 0xa4, 0x86, 0x4c, 0xdf, 0xe0, 0x6e, 0xaf, 0x70, 0xa0, 0xec, 0x0d, 0x71, 0x91},
        {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf, 0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89},
    };
    std::uint8_t key[32];
    std::uint8_t plain[16];
    for (unsigned i = 0; i < 32; ++i) key[i] = static_cast<std::uint8_t>(i);
    for (unsigned i = 0; i < 16; ++i) plain[i] = static_cast<std::uint8_t>(0x11 * i);
    for (unsigned Nk : {4U, 6U, 8U}) {
        Impl::KeySchedule ks{};
        impl.expandKey(std::span<const std::uint8_t>(key, 4 * Nk), Nk, ks);
        std::uint8_t out[16];
        impl.encryptECB(ks, Nk + 6, plain, out, 1);
        // Nk / 2 - 2 turns 4, 6 and 8 into rows 0, 1 and 2.
        Check(std::memcmp(out, expected[Nk / 2 - 2], 16) == 0, "FIPS-197 Appendix C encryption", Nk, 1);
        // Input and output are the same buffer, so this checks decryption in place too.
        impl.decryptECB(ks, Nk + 6, out, out, 1);
        Check(std::memcmp(out, plain, 16) == 0, "FIPS-197 Appendix C decryption", Nk, 1);
    }
}

void AgainstTheTransform(const Impl::Implementation& impl) {
    // The seed is constant, so a failure comes back with the same keys and blocks on each run.
    std::mt19937_64 rng(20261230);
    for (unsigned Nk : {4U, 6U, 8U}) {
        std::uint8_t key[32];
        for (auto& b : key) b = static_cast<std::uint8_t>(rng());
        const Reference reference(key, Nk);
        Impl::KeySchedule ks{};
        impl.expandKey(std::span<const std::uint8_t>(key, 4 * Nk), Nk, ks);
        // 7, 8 and 9 end just before, on and just after a multiple of eight; 16 and 17 do the same
        // for sixteen.
        for (std::size_t blocks : {1U, 3U, 4U, 7U, 8U, 9U, 16U, 17U, 40U}) {
            Bytes in(16 * blocks);
            for (auto& b : in) b = static_cast<std::uint8_t>(rng());
            Bytes encrypted(in.size());
            Bytes decrypted(in.size());
            Bytes chained(in.size());
            std::uint8_t chain[16] = {};
            for (std::size_t n = 0; n < blocks; ++n) {
                reference.Run(true, &in[16 * n], &encrypted[16 * n]);
                // Random input serves as ciphertext here, since a block cipher can decrypt
                // whatever block it is given.
                reference.Run(false, &in[16 * n], &decrypted[16 * n]);
                std::uint8_t block[16];
                // CBC by hand: each block is XORed with the ciphertext before it, and the first
                // with the zero IV.
                for (unsigned i = 0; i < 16; ++i) block[i] = in[16 * n + i] ^ chain[i];
                reference.Run(true, block, chain);
                std::memcpy(&chained[16 * n], chain, 16);
            }
            Bytes out(in.size());
            impl.encryptECB(ks, Nk + 6, in.data(), out.data(), blocks);
            Check(out == encrypted, "ECB encryption", Nk, blocks);
            impl.decryptECB(ks, Nk + 6, in.data(), out.data(), blocks);
            Check(out == decrypted, "ECB decryption", Nk, blocks);
            std::uint8_t iv[16] = {};
            impl.encryptCBC(ks, Nk + 6, iv, in.data(), out.data(), blocks);
            // The call must leave the last ciphertext block in iv, which is what a following call
            // needs to continue the chain.
            Check(out == chained && std::memcmp(iv, chain, 16) == 0, "CBC encryption", Nk, blocks);
            // Encryption has overwritten iv, so decryption needs the starting value again.
            std::memset(iv, 0, 16);
            impl.decryptCBC(ks, Nk + 6, iv, chained.data(), out.data(), blocks);
            Check(out == in && std::memcmp(iv, chain, 16) == 0, "CBC decryption", Nk, blocks);
        }
    }
}

}  // namespace

int main() {
    const Impl::Implementation& impl = *Impl::GetCt64();
    Fips197AppendixC(impl);
    AgainstTheTransform(impl);
    std::printf("%s (%s-endian): %d failure(s)\n", impl.name,
                std::endian::native == std::endian::big ? "big" : "little", failures);
    return failures == 0 ? 0 : 1;
}
