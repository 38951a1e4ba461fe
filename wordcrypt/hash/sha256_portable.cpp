// SPDX-License-Identifier: Apache-2.0
// SHA-256 compression in portable C++ (FIPS 180-4 section 6.2.2): the
// message schedule kept as a rolling window of 16 words, eight rounds per
// loop pass with the working variables renamed instead of moved.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "wordcrypt/hash/hash_impl.hpp"
#include "wordcrypt/hash/hash_internal.hpp"

namespace wordcrypt::Hash::Impl {

namespace {

using Internal::Sha256K;

inline std::uint32_t bigSigma0(std::uint32_t x) { return std::rotr(x, 2) ^ std::rotr(x, 13) ^ std::rotr(x, 22); }
inline std::uint32_t bigSigma1(std::uint32_t x) { return std::rotr(x, 6) ^ std::rotr(x, 11) ^ std::rotr(x, 25); }
inline std::uint32_t smallSigma0(std::uint32_t x) { return std::rotr(x, 7) ^ std::rotr(x, 18) ^ (x >> 3); }
inline std::uint32_t smallSigma1(std::uint32_t x) { return std::rotr(x, 17) ^ std::rotr(x, 19) ^ (x >> 10); }

// One round: T1 goes into d (which becomes e) and T1 + T2 into h (which
// becomes a); the caller renames the variables for the next round.
inline void round(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t& d, std::uint32_t e,
                  std::uint32_t f, std::uint32_t g, std::uint32_t& h, std::uint32_t kw) {
    const std::uint32_t t1 = h + bigSigma1(e) + ((e & f) ^ (~e & g)) + kw;
    const std::uint32_t t2 = bigSigma0(a) + ((a & b) ^ (a & c) ^ (b & c));
    d += t1;
    h = t1 + t2;
}

void blocks(std::uint32_t state[8], const std::uint8_t* in, std::size_t count) {
    for (; count > 0; --count, in += 64) {
        std::uint32_t w[16];
        for (unsigned i = 0; i < 16; ++i) w[i] = Internal::LoadBe32(in + 4 * i);
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (unsigned t = 0; t < 64; t += 8) {
            if (t >= 16) {
                for (unsigned i = 0; i < 8; ++i) {
                    const unsigned j = (t + i) % 16;
                    w[j] += smallSigma1(w[(j + 14) % 16]) + w[(j + 9) % 16] + smallSigma0(w[(j + 1) % 16]);
                }
            }
            const unsigned base = t % 16;
            round(a, b, c, d, e, f, g, h, Sha256K[t + 0] + w[base + 0]);
            round(h, a, b, c, d, e, f, g, Sha256K[t + 1] + w[base + 1]);
            round(g, h, a, b, c, d, e, f, Sha256K[t + 2] + w[base + 2]);
            round(f, g, h, a, b, c, d, e, Sha256K[t + 3] + w[base + 3]);
            round(e, f, g, h, a, b, c, d, Sha256K[t + 4] + w[base + 4]);
            round(d, e, f, g, h, a, b, c, Sha256K[t + 5] + w[base + 5]);
            round(c, d, e, f, g, h, a, b, Sha256K[t + 6] + w[base + 6]);
            round(b, c, d, e, f, g, h, a, Sha256K[t + 7] + w[base + 7]);
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

constexpr Sha256Path Portable{"portable", blocks};

}  // namespace

const Sha256Path* GetSha256Portable() { return &Portable; }

}  // namespace wordcrypt::Hash::Impl
