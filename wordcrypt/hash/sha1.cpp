// SPDX-License-Identifier: Apache-2.0
// SHA-1 compression (FIPS 180-4 section 6.1.2), portable only: SHA-1 is kept
// for OAEP and MGF1 with SHA-1 and is not worth a processor path.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "wordcrypt/hash/hash_impl.hpp"
#include "wordcrypt/hash/hash_internal.hpp"

namespace wordcrypt::Hash::Impl {

// Folds each 64-byte block into the five state words, which carry over from block to block.
// Sixteen loaded words serve as a rolling schedule for eighty rounds, and the result is added to
// the old state. A count of zero changes nothing.
void Sha1Blocks(std::uint32_t state[5], const std::uint8_t* in, std::size_t count) {
    for (; count > 0; --count, in += 64) {
        std::uint32_t w[16];
        for (unsigned i = 0; i < 16; ++i) w[i] = Internal::LoadBe32(in + 4 * i);
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        for (unsigned t = 0; t < 80; ++t) {
            // Modulo 16, +13, +8 and +2 mean 3, 8 and 14 words back. Round 16 mixes w[13], w[8],
            // w[2] and w[0], then overwrites w[0].
            if (t >= 16) w[t % 16] = std::rotl(w[(t + 13) % 16] ^ w[(t + 8) % 16] ^ w[(t + 2) % 16] ^ w[t % 16], 1);
            std::uint32_t f = 0, k = 0;
            if (t < 20) {
                f = (b & c) | (~b & d);
                k = 0x5a827999;
            } else if (t < 40) {
                f = b ^ c ^ d;
                k = 0x6ed9eba1;
            } else if (t < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8f1bbcdc;
            } else {
                f = b ^ c ^ d;
                k = 0xca62c1d6;
            }
            const std::uint32_t temp = std::rotl(a, 5) + f + e + k + w[t % 16];
            // Moved from e backwards so each variable takes its neighbour's old value.
            e = d;
            d = c;
            c = std::rotl(b, 30);
            b = a;
            a = temp;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

}  // namespace wordcrypt::Hash::Impl
