// SPDX-License-Identifier: Apache-2.0
// SHA-256 and SHA-512 compression on the ARMv8 cryptography extensions:
// SHA256H/SHA256H2 (four rounds on the state as ABCD and EFGH) with
// SHA256SU0/SHA256SU1 for the schedule ("armv8-sha2"), and the ARMv8.2
// SHA512H/SHA512H2 (two rounds on the state as AB, CD, EF, GH) with
// SHA512SU0/SHA512SU1 ("armv8-sha512"), each where the kernel reports it
// (HWCAP_SHA2, HWCAP_SHA512).
// Constant time: no branch or index depends on the data.
#include "wordcrypt/hash/hash_impl.hpp"

#if defined(__aarch64__)
#include <arm_neon.h>
#include <sys/auxv.h>

#include "wordcrypt/hash/hash_internal.hpp"

namespace wordcrypt::Hash::Impl {

namespace {

// The kernel's aarch64 hwcap bits (<asm/hwcap.h>).
constexpr unsigned long HwcapSha2 = 1UL << 6;
constexpr unsigned long HwcapSha512 = 1UL << 21;

__attribute__((target("+crypto"))) void blocks256(std::uint32_t state[8], const std::uint8_t* in,
                                                std::size_t count) {
    uint32x4_t abcd = vld1q_u32(state);
    uint32x4_t efgh = vld1q_u32(state + 4);
    for (; count > 0; --count, in += 64) {
        const uint32x4_t abcdStart = abcd;
        const uint32x4_t efghStart = efgh;
        uint32x4_t w[4];  // schedule words 4i .. 4i + 3 in w[i % 4]
        for (unsigned i = 0; i < 4; ++i) w[i] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(in + 16 * i)));
#pragma GCC unroll 16
        for (unsigned i = 0; i < 16; ++i) {
            const uint32x4_t kw = vaddq_u32(w[i % 4], vld1q_u32(Internal::Sha256K.data() + 4 * i));
            // Words 4i + 16 .. 4i + 19 into the slot just used.
            if (i < 12)
                w[i % 4] = vsha256su1q_u32(vsha256su0q_u32(w[i % 4], w[(i + 1) % 4]), w[(i + 2) % 4], w[(i + 3) % 4]);
            const uint32x4_t abcdBefore = abcd;
            abcd = vsha256hq_u32(abcd, efgh, kw);
            efgh = vsha256h2q_u32(efgh, abcdBefore, kw);
        }
        abcd = vaddq_u32(abcd, abcdStart);
        efgh = vaddq_u32(efgh, efghStart);
    }
    vst1q_u32(state, abcd);
    vst1q_u32(state + 4, efgh);
}

// Two rounds: (ab, cd, ef, gh) becomes (gh, ab, spare, ef) in the caller's
// renaming (the new AB lands in gh, the new EF in spare), on the schedule
// words w[j], w[j + 1] (mod 16, the pair w[j % 8]) and the round constants
// at k. With `expand`, the pair is replaced by the one 16 words on (FIPS
// 180-4 6.4.2 step 1); the branch depends on the round number only.
__attribute__((target("arch=armv8.2-a+sha3"))) inline void twoRounds(uint64x2_t ab, uint64x2_t cd, uint64x2_t ef,
                                                                      uint64x2_t& gh, uint64x2_t& spare,
                                                                      uint64x2_t (&w)[8], unsigned j,
                                                                      const std::uint64_t* k, bool expand) {
    const uint64x2_t kw = vaddq_u64(w[j % 8], vld1q_u64(k));
    const uint64x2_t fg = vextq_u64(ef, gh, 1);
    const uint64x2_t de = vextq_u64(cd, ef, 1);
    gh = vaddq_u64(gh, vextq_u64(kw, kw, 1));
    if (expand) {
        const uint64x2_t nineBack = vextq_u64(w[(j + 4) % 8], w[(j + 5) % 8], 1);
        w[j % 8] = vsha512su1q_u64(vsha512su0q_u64(w[j % 8], w[(j + 1) % 8]), w[(j + 7) % 8], nineBack);
    }
    gh = vsha512hq_u64(gh, fg, de);
    spare = vaddq_u64(cd, gh);
    gh = vsha512h2q_u64(gh, cd, ab);
}

__attribute__((target("arch=armv8.2-a+sha3"))) void blocks512(std::uint64_t state[8], const std::uint8_t* in,
                                                std::size_t count) {
    uint64x2_t s0 = vld1q_u64(state), s1 = vld1q_u64(state + 2), s2 = vld1q_u64(state + 4),
               s3 = vld1q_u64(state + 6), s4 = vdupq_n_u64(0);
    for (; count > 0; --count, in += 128) {
        const uint64x2_t start0 = s0, start1 = s1, start2 = s2, start3 = s3;
        uint64x2_t w[8];  // schedule words 2i, 2i + 1 (mod 16) in w[i % 8]
        for (unsigned i = 0; i < 8; ++i) w[i] = vreinterpretq_u64_u8(vrev64q_u8(vld1q_u8(in + 16 * i)));
        const std::uint64_t* k = Internal::Sha512K.data();
        // Forty double rounds, the first 32 making the words of rounds 16 to
        // 79; the five registers' roles come back every five.
        for (unsigned j = 0; j < 40; j += 5) {
            twoRounds(s0, s1, s2, s3, s4, w, j + 0, k + 2 * j + 0, j + 0 < 32);
            twoRounds(s3, s0, s4, s2, s1, w, j + 1, k + 2 * j + 2, j + 1 < 32);
            twoRounds(s2, s3, s1, s4, s0, w, j + 2, k + 2 * j + 4, j + 2 < 32);
            twoRounds(s4, s2, s0, s1, s3, w, j + 3, k + 2 * j + 6, j + 3 < 32);
            twoRounds(s1, s4, s3, s0, s2, w, j + 4, k + 2 * j + 8, j + 4 < 32);
        }
        s0 = vaddq_u64(s0, start0);
        s1 = vaddq_u64(s1, start1);
        s2 = vaddq_u64(s2, start2);
        s3 = vaddq_u64(s3, start3);
    }
    vst1q_u64(state, s0);
    vst1q_u64(state + 2, s1);
    vst1q_u64(state + 4, s2);
    vst1q_u64(state + 6, s3);
}

constexpr Sha256Path Sha2{"armv8-sha2", blocks256};
constexpr Sha512Path Sha512{"armv8-sha512", blocks512};

}  // namespace

const Sha256Path* GetSha256Armv8() {
    static const bool present = (getauxval(AT_HWCAP) & HwcapSha2) != 0;
    return present ? &Sha2 : nullptr;
}

const Sha512Path* GetSha512Armv8() {
    static const bool present = (getauxval(AT_HWCAP) & HwcapSha512) != 0;
    return present ? &Sha512 : nullptr;
}

}  // namespace wordcrypt::Hash::Impl

#else

namespace wordcrypt::Hash::Impl {
const Sha256Path* GetSha256Armv8() { return nullptr; }
const Sha512Path* GetSha512Armv8() { return nullptr; }
}  // namespace wordcrypt::Hash::Impl

#endif
