// SPDX-License-Identifier: Apache-2.0
// The SHA-512 compression function in plain C++ (FIPS 180-4 section 6.4.2),
// as a header so that the portable path and the x86-64 path (compiled for
// BMI2's rotations and AVX2's message schedule) share one text. The message
// schedule is a rolling window of 16 words; eight rounds per loop pass, with
// the working variables renamed instead of moved. The functions have internal
// linkage, so that each including file keeps its own copy, compiled for its
// own target: the linker never takes one path's copy for the other's.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "wordcrypt/hash/hash_internal.hpp"

namespace wordcrypt::Hash::Impl::Sha512Rounds {
namespace {

inline std::uint64_t bigSigma0(std::uint64_t x) { return std::rotr(x, 28) ^ std::rotr(x, 34) ^ std::rotr(x, 39); }
inline std::uint64_t bigSigma1(std::uint64_t x) { return std::rotr(x, 14) ^ std::rotr(x, 18) ^ std::rotr(x, 41); }
inline std::uint64_t smallSigma0(std::uint64_t x) { return std::rotr(x, 1) ^ std::rotr(x, 8) ^ (x >> 7); }
inline std::uint64_t smallSigma1(std::uint64_t x) { return std::rotr(x, 19) ^ std::rotr(x, 61) ^ (x >> 6); }

// One round: T1 goes into d (which becomes e) and T1 + T2 into h (which
// becomes a); the caller renames the variables for the next round.
inline void round(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t& d, std::uint64_t e,
                  std::uint64_t f, std::uint64_t g, std::uint64_t& h, std::uint64_t kw) {
    const std::uint64_t t1 = h + bigSigma1(e) + ((e & f) ^ (~e & g)) + kw;
    const std::uint64_t t2 = bigSigma0(a) + ((a & b) ^ (a & c) ^ (b & c));
    d += t1;
    h = t1 + t2;
}

// Eighty rounds over the first sixteen schedule words `w` (overwritten).
inline void Compress(std::uint64_t state[8], std::uint64_t w[16]) {
    using Internal::Sha512K;
    std::uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (unsigned t = 0; t < 80; t += 8) {
        if (t >= 16) {
            for (unsigned i = 0; i < 8; ++i) {
                const unsigned j = (t + i) % 16;
                w[j] += smallSigma1(w[(j + 14) % 16]) + w[(j + 9) % 16] + smallSigma0(w[(j + 1) % 16]);
            }
        }
        const unsigned base = t % 16;
        round(a, b, c, d, e, f, g, h, Sha512K[t + 0] + w[base + 0]);
        round(h, a, b, c, d, e, f, g, Sha512K[t + 1] + w[base + 1]);
        round(g, h, a, b, c, d, e, f, Sha512K[t + 2] + w[base + 2]);
        round(f, g, h, a, b, c, d, e, Sha512K[t + 3] + w[base + 3]);
        round(e, f, g, h, a, b, c, d, Sha512K[t + 4] + w[base + 4]);
        round(d, e, f, g, h, a, b, c, Sha512K[t + 5] + w[base + 5]);
        round(c, d, e, f, g, h, a, b, Sha512K[t + 6] + w[base + 6]);
        round(b, c, d, e, f, g, h, a, Sha512K[t + 7] + w[base + 7]);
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

inline void Blocks(std::uint64_t state[8], const std::uint8_t* in, std::size_t count) {
    for (; count > 0; --count, in += 128) {
        std::uint64_t w[16];
        for (unsigned i = 0; i < 16; ++i) w[i] = Internal::LoadBe64(in + 8 * i);
        Compress(state, w);
    }
}

}  // namespace
}  // namespace wordcrypt::Hash::Impl::Sha512Rounds
