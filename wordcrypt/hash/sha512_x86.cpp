// SPDX-License-Identifier: Apache-2.0
// SHA-512 compression for x86-64 processors with AVX2, BMI1 and BMI2
// ("avx2"): the message schedules of two blocks at once in the vector unit
// (each 256-bit register holds two words of each block, one block per
// 128-bit half, so that the lane-wise shifts and byte rotations of AVX2 act
// on both), with the round constants added, stored for the rounds; then the
// rounds of sha2_rounds.hpp on each block, compiled for RORX and ANDN. A
// single last block takes the same steps with both halves the same.
// Constant time: no branch or index depends on the data.
#include "wordcrypt/hash/hash_impl.hpp"

#if defined(__x86_64__)
#include <immintrin.h>

#include "wordcrypt/hash/hash_internal.hpp"
#include "wordcrypt/hash/hash_x86_cpu.hpp"
#include "wordcrypt/hash/sha2_rounds.hpp"
#include "wordcrypt/platform/heap.hpp"

namespace wordcrypt::Hash::Impl {

namespace {

using Family = Sha2Rounds::Sha512Family;

template <int N>
__attribute__((target("avx2,bmi,bmi2"))) inline __m256i rotr(__m256i x) {
    return _mm256_or_si256(_mm256_srli_epi64(x, N), _mm256_slli_epi64(x, 64 - N));
}

// sigma0 and sigma1 of FIPS 180-4 (4.12, 4.13) on four words.
__attribute__((target("avx2,bmi,bmi2"))) inline __m256i sigma0(__m256i x) {
    return _mm256_xor_si256(_mm256_xor_si256(rotr<1>(x), rotr<8>(x)), _mm256_srli_epi64(x, 7));
}

__attribute__((target("avx2,bmi,bmi2"))) inline __m256i sigma1(__m256i x) {
    return _mm256_xor_si256(_mm256_xor_si256(rotr<19>(x), rotr<61>(x)), _mm256_srli_epi64(x, 6));
}

// W[t] + K[t] for t < 80 of blocks `a` and `b`: words t and t + 1 of block
// a at wk[2t], wk[2t + 1], those of block b at wk[2t + 2], wk[2t + 3] (t even).
__attribute__((target("avx2,bmi,bmi2"))) void schedule(const std::uint8_t* a, const std::uint8_t* b,
                                                        std::uint64_t* wk) {
    // Each 64-bit word byte-reversed: big-endian words.
    const __m256i byteSwap = _mm256_set_epi64x(0x08090a0b0c0d0e0fLL, 0x0001020304050607LL, 0x08090a0b0c0d0e0fLL,
                                               0x0001020304050607LL);
    __m256i x[8];  // words 2j, 2j + 1 (mod 16) of both blocks in x[j % 8]
    for (unsigned j = 0; j < 8; ++j) {
        const __m128i lowHalf = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * j));
        const __m128i highHalf = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * j));
        x[j] = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(lowHalf), highHalf, 1), byteSwap);
    }
#pragma GCC unroll 40
    for (unsigned j = 0; j < 40; ++j) {
        if (j >= 8) {
            // W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16], two at a time.
            __m256i& w = x[j % 8];
            const __m256i fifteenBack = _mm256_alignr_epi8(x[(j + 1) % 8], w, 8);
            const __m256i sevenBack = _mm256_alignr_epi8(x[(j + 5) % 8], x[(j + 4) % 8], 8);
            w = _mm256_add_epi64(_mm256_add_epi64(w, sigma0(fifteenBack)),
                                 _mm256_add_epi64(sevenBack, sigma1(x[(j + 7) % 8])));
        }
        const __m256i k = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(Internal::Sha512K.data() + 2 * j)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(wk + 4 * j), _mm256_add_epi64(x[j % 8], k));
    }
}

// The 80 rounds of one block from its W + K words as schedule() lays them
// out: from wk for block a, from wk + 2 for block b.
__attribute__((target("avx2,bmi,bmi2"))) void rounds(std::uint64_t state[8], const std::uint64_t* wk) {
    Sha2Rounds::Working<std::uint64_t> v(state);
    for (unsigned t = 0; t < 80; t += 8, wk += 16)
        Sha2Rounds::eight<Family>(v, [wk](unsigned r) { return wk[r / 2 * 4 + r % 2]; });
    v.addTo(state);
}

__attribute__((target("avx2,bmi,bmi2"))) void blocks(std::uint64_t state[8], const std::uint8_t* in,
                                                      std::size_t count) {
    alignas(32) std::uint64_t wk[2 * 80];
    for (; count >= 2; count -= 2, in += 256) {
        schedule(in, in + 128, wk);
        rounds(state, wk);
        rounds(state, wk + 2);
    }
    if (count == 1) {
        schedule(in, in, wk);
        rounds(state, wk);
    }
    Heap::Wipe(wk, sizeof wk);
}

constexpr Sha512Path Avx2{"avx2", blocks};

}  // namespace

const Sha512Path* GetSha512Avx2() { return X86Cpu().avx2 ? &Avx2 : nullptr; }

}  // namespace wordcrypt::Hash::Impl

#else

namespace wordcrypt::Hash::Impl {
const Sha512Path* GetSha512Avx2() { return nullptr; }
}  // namespace wordcrypt::Hash::Impl

#endif
