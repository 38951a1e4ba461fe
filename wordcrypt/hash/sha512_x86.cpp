// SPDX-License-Identifier: Apache-2.0
// SHA-512 compression for x86-64 processors with AVX2, BMI1 and BMI2
// ("avx2"). Blocks go in pairs. The message schedules of both blocks of a
// pair are computed at once in the vector unit (each 256-bit register holds
// two consecutive words of each block, one block per 128-bit half, so that
// the lane-wise shifts and byte shuffles of AVX2 act on both) and stored
// with the round constants added; the first block's rounds run while that
// schedule is computed, 16 rounds ahead of them, and the second block's
// rounds then read what was stored. A single last block takes the same steps
// with both halves the same.
//
// The rounds are written in inline assembly, two per statement (RORX for the
// rotations, ANDN for Ch), with the vector instructions of one schedule step
// spread between the scalar ones where a step is due: compiled from C++, the
// rounds took more instructions, and the schedule, placed in blocks of its
// own, did not overlap them. Each round leaves Sigma0(a) for the next round
// to add to its a, off the path from e to e.
// Constant time: no branch or index depends on the data.
#include "wordcrypt/hash/hash_impl.hpp"

#if defined(__x86_64__)
#include <immintrin.h>

#include <array>
#include <utility>

#include "wordcrypt/hash/hash_internal.hpp"
#include "wordcrypt/hash/sha2_rounds.hpp"
#include "wordcrypt/platform/cpu_x86.hpp"
#include "wordcrypt/platform/heap.hpp"

namespace wordcrypt::Hash::Impl {

namespace {

using Word = std::uint64_t;

// The layout of W + K for a pair of blocks: the words 2j and 2j + 1 of the
// first block at [4j], [4j + 1], those of the second at [4j + 2], [4j + 3].
constexpr std::size_t PairWords = 2 * 80;

// The round constants in that layout.
constexpr std::array<Word, PairWords> pairConstants() {
    std::array<Word, PairWords> k{};
    for (std::size_t i = 0; i < PairWords; ++i) k[i] = Internal::Sha512K[i / 4 * 2 + i % 2];
    return k;
}

alignas(32) constexpr std::array<Word, PairWords> KPairs = pairConstants();

// The working variables with b ^ c (sha2_rounds.hpp), and Sigma0 of the
// last round's a, not yet added to the variable that now holds a.
struct Working : Sha2Rounds::Working<Word> {
    using Sha2Rounds::Working<Word>::Working;

    // The next chaining value, after a multiple of eight rounds.
    [[gnu::always_inline]] void addTo(Word state[8]) {
        a += sigma0;
        Sha2Rounds::Working<Word>::addTo(state);
    }

    Word sigma0 = 0;
};

// Rounds t and t + 1 on (a .. h) and then (h, a .. g) as renamed for them,
// from W[t] + K[t] and W[t + 1] + K[t + 1] at wk: T1 goes into d and h,
// which become e and a. Each round first adds the Sigma0 left in `sigma0` to
// its a, then uses `sigma0` as scratch for both Sigma functions and leaves
// its own Sigma0(a) there; Ch(e, f, g) = (e & f) + (~e & g) is summed into h
// in the register that then takes a ^ b (`ab` in the first round, `bc` in
// the second, so that `bc` holds the next round's b ^ c after both). Twelve
// registers in all: with thirteen, a build without optimisation (frame
// pointer, and the address of wk in a register) has too few.
__attribute__((target("avx2,bmi,bmi2"), always_inline)) inline void twoRounds(Word& a, Word b, Word& c, Word& d,
                                                                               Word e, Word f, Word& g, Word& h,
                                                                               const Word* wk, Word& sigma0,
                                                                               Word& bc) {
    Word t0, ab;
    asm(
        "add %[wk0], %[h]\n\t"
        "mov %[f], %[ab]\n\t"
        "rorx $41, %[e], %[t0]\n\t"
        "and %[e], %[ab]\n\t"
        "add %[s0], %[a]\n\t"
        "rorx $18, %[e], %[s0]\n\t"
        "add %[ab], %[h]\n\t"
        "andn %[g], %[e], %[ab]\n\t"
        "xor %[s0], %[t0]\n\t"
        "rorx $14, %[e], %[s0]\n\t"
        "add %[ab], %[h]\n\t"
        "xor %[s0], %[t0]\n\t"
        "mov %[a], %[ab]\n\t"
        "add %[t0], %[h]\n\t"
        "xor %[b], %[ab]\n\t"
        "rorx $39, %[a], %[t0]\n\t"
        "rorx $34, %[a], %[s0]\n\t"
        "add %[h], %[d]\n\t"
        "xor %[t0], %[s0]\n\t"
        "rorx $28, %[a], %[t0]\n\t"
        "and %[ab], %[bc]\n\t"
        "xor %[t0], %[s0]\n\t"
        "xor %[b], %[bc]\n\t"
        "add %[bc], %[h]\n\t"
        "add %[wk1], %[g]\n\t"
        "mov %[e], %[bc]\n\t"
        "rorx $41, %[d], %[t0]\n\t"
        "and %[d], %[bc]\n\t"
        "add %[s0], %[h]\n\t"
        "rorx $18, %[d], %[s0]\n\t"
        "add %[bc], %[g]\n\t"
        "andn %[f], %[d], %[bc]\n\t"
        "xor %[s0], %[t0]\n\t"
        "rorx $14, %[d], %[s0]\n\t"
        "add %[bc], %[g]\n\t"
        "xor %[s0], %[t0]\n\t"
        "mov %[h], %[bc]\n\t"
        "add %[t0], %[g]\n\t"
        "xor %[a], %[bc]\n\t"
        "rorx $39, %[h], %[t0]\n\t"
        "rorx $34, %[h], %[s0]\n\t"
        "add %[g], %[c]\n\t"
        "xor %[t0], %[s0]\n\t"
        "rorx $28, %[h], %[t0]\n\t"
        "and %[bc], %[ab]\n\t"
        "xor %[t0], %[s0]\n\t"
        "xor %[a], %[ab]\n\t"
        "add %[ab], %[g]\n\t"
        : [a] "+r"(a), [c] "+r"(c), [d] "+r"(d), [g] "+r"(g), [h] "+r"(h), [s0] "+r"(sigma0), [bc] "+r"(bc),
          [ab] "=&r"(ab), [t0] "=&r"(t0)
        : [b] "r"(b), [e] "r"(e), [f] "r"(f), [wk0] "m"(wk[0]), [wk1] "m"(wk[1])
        : "cc");
}

// The same two rounds (the scalar instructions are those of twoRounds), with
// the rest of one schedule step between them: w, which holds W[t-16] +
// W[t-7] for the two words due, gets sigma0 of `fifteenBack` (W[t-15]) and
// sigma1 of `twoBack` (W[t-2]) added (FIPS 180-4 4.12, 4.13: each rotation
// as two shifts, the rotation by 8 as the byte shuffle `rotate8`).
__attribute__((target("avx2,bmi,bmi2"), always_inline)) inline void twoRoundsScheduling(
    Word& a, Word b, Word& c, Word& d, Word e, Word f, Word& g, Word& h, const Word* wk, Word& sigma0, Word& bc,
    __m256i& w, __m256i fifteenBack, __m256i twoBack, __m256i rotate8) {
    Word t0, ab;
    __m256i v0, v1, v2;
    asm(
        "add %[wk0], %[h]\n\t"
        "mov %[f], %[ab]\n\t"
        "vpsrlq $1, %[x1], %[v1]\n\t"
        "rorx $41, %[e], %[t0]\n\t"
        "and %[e], %[ab]\n\t"
        "vpsllq $63, %[x1], %[v2]\n\t"
        "add %[s0], %[a]\n\t"
        "rorx $18, %[e], %[s0]\n\t"
        "add %[ab], %[h]\n\t"
        "vpor %[v2], %[v1], %[v1]\n\t"
        "andn %[g], %[e], %[ab]\n\t"
        "xor %[s0], %[t0]\n\t"
        "rorx $14, %[e], %[s0]\n\t"
        "vpshufb %[rot8], %[x1], %[v2]\n\t"
        "add %[ab], %[h]\n\t"
        "xor %[s0], %[t0]\n\t"
        "vpxor %[v2], %[v1], %[v1]\n\t"
        "mov %[a], %[ab]\n\t"
        "add %[t0], %[h]\n\t"
        "xor %[b], %[ab]\n\t"
        "vpsrlq $7, %[x1], %[v0]\n\t"
        "rorx $39, %[a], %[t0]\n\t"
        "rorx $34, %[a], %[s0]\n\t"
        "add %[h], %[d]\n\t"
        "vpxor %[v0], %[v1], %[v1]\n\t"
        "xor %[t0], %[s0]\n\t"
        "rorx $28, %[a], %[t0]\n\t"
        "vpaddq %[v1], %[w], %[w]\n\t"
        "and %[ab], %[bc]\n\t"
        "xor %[t0], %[s0]\n\t"
        "xor %[b], %[bc]\n\t"
        "vpsrlq $19, %[x7], %[v0]\n\t"
        "add %[bc], %[h]\n\t"
        "add %[wk1], %[g]\n\t"
        "mov %[e], %[bc]\n\t"
        "vpsllq $45, %[x7], %[v1]\n\t"
        "rorx $41, %[d], %[t0]\n\t"
        "and %[d], %[bc]\n\t"
        "vpor %[v1], %[v0], %[v0]\n\t"
        "add %[s0], %[h]\n\t"
        "rorx $18, %[d], %[s0]\n\t"
        "add %[bc], %[g]\n\t"
        "vpsrlq $61, %[x7], %[v1]\n\t"
        "andn %[f], %[d], %[bc]\n\t"
        "xor %[s0], %[t0]\n\t"
        "rorx $14, %[d], %[s0]\n\t"
        "vpsllq $3, %[x7], %[v2]\n\t"
        "add %[bc], %[g]\n\t"
        "xor %[s0], %[t0]\n\t"
        "vpor %[v2], %[v1], %[v1]\n\t"
        "mov %[h], %[bc]\n\t"
        "add %[t0], %[g]\n\t"
        "xor %[a], %[bc]\n\t"
        "vpxor %[v1], %[v0], %[v0]\n\t"
        "rorx $39, %[h], %[t0]\n\t"
        "rorx $34, %[h], %[s0]\n\t"
        "add %[g], %[c]\n\t"
        "vpsrlq $6, %[x7], %[v1]\n\t"
        "xor %[t0], %[s0]\n\t"
        "rorx $28, %[h], %[t0]\n\t"
        "vpxor %[v1], %[v0], %[v0]\n\t"
        "and %[bc], %[ab]\n\t"
        "xor %[t0], %[s0]\n\t"
        "xor %[a], %[ab]\n\t"
        "vpaddq %[v0], %[w], %[w]\n\t"
        "add %[ab], %[g]\n\t"
        : [a] "+r"(a), [c] "+r"(c), [d] "+r"(d), [g] "+r"(g), [h] "+r"(h), [s0] "+r"(sigma0), [bc] "+r"(bc),
          [ab] "=&r"(ab), [t0] "=&r"(t0), [w] "+x"(w), [v0] "=&x"(v0), [v1] "=&x"(v1),
          [v2] "=&x"(v2)
        : [b] "r"(b), [e] "r"(e), [f] "r"(f), [wk0] "m"(wk[0]), [wk1] "m"(wk[1]),
          [x1] "x"(fifteenBack), [x7] "x"(twoBack), [rot8] "x"(rotate8)
        : "cc");
}

// Rounds R and R + 1 (R even) on the variables as renamed for round R, with
// a schedule step when `step` is given.
template <unsigned R, class... Step>
__attribute__((target("avx2,bmi,bmi2"), always_inline)) inline void pairOfRounds(Working& v, const Word* wk,
                                                                                  Step&&... step) {
    static_assert(R % 2 == 0);
    const auto run = [&](Word& a, Word b, Word& c, Word& d, Word e, Word f, Word& g, Word& h)
                         __attribute__((target("avx2,bmi,bmi2"), always_inline)) {
                             if constexpr (sizeof...(Step) == 0)
                                 twoRounds(a, b, c, d, e, f, g, h, wk, v.sigma0, v.bc);
                             else
                                 twoRoundsScheduling(a, b, c, d, e, f, g, h, wk, v.sigma0, v.bc, step...);
                         };
    if constexpr (R % 8 == 0) run(v.a, v.b, v.c, v.d, v.e, v.f, v.g, v.h);
    if constexpr (R % 8 == 2) run(v.g, v.h, v.a, v.b, v.c, v.d, v.e, v.f);
    if constexpr (R % 8 == 4) run(v.e, v.f, v.g, v.h, v.a, v.b, v.c, v.d);
    if constexpr (R % 8 == 6) run(v.c, v.d, v.e, v.f, v.g, v.h, v.a, v.b);
}

// Eight rounds without schedule work, from the W + K words of the first
// (offset 0) or second (offset 2) block of the pair.
template <unsigned... R>
__attribute__((target("avx2,bmi,bmi2"), always_inline)) inline void eightRounds(Working& v, const Word* wk,
                                                                                 std::integer_sequence<unsigned, R...>) {
    (pairOfRounds<2 * R>(v, wk + 4 * R), ...);
}

// Sixteen rounds of the first block (from wk), while the schedule of the pair
// advances by sixteen words (each x[j] replaced by the words 16 on) and
// their W + K go to `next`, with the round constants at k.
template <unsigned... J>
__attribute__((target("avx2,bmi,bmi2"), always_inline)) inline void sixteenRoundsScheduling(
    Working& v, const Word* wk, Word* next, const Word* k, __m256i (&x)[8], __m256i rotate8,
    std::integer_sequence<unsigned, J...>) {
    const auto step = [&]<unsigned I>(std::integral_constant<unsigned, I>)
                          __attribute__((target("avx2,bmi,bmi2"), always_inline)) {
                              // W[t] = sigma1(W[t-2]) + W[t-7] + sigma0(W[t-15]) + W[t-16], two at a time.
                              __m256i& w = x[I];
                              const __m256i fifteenBack = _mm256_alignr_epi8(x[(I + 1) % 8], w, 8);
                              w = _mm256_add_epi64(w, _mm256_alignr_epi8(x[(I + 5) % 8], x[(I + 4) % 8], 8));
                              pairOfRounds<2 * I>(v, wk + 4 * I, w, fifteenBack, x[(I + 7) % 8], rotate8);
                              _mm256_store_si256(reinterpret_cast<__m256i*>(next + 4 * I),
                                                 _mm256_add_epi64(w, _mm256_load_si256(
                                                                         reinterpret_cast<const __m256i*>(k + 4 * I))));
                          };
    (step(std::integral_constant<unsigned, J>{}), ...);
}

__attribute__((target("avx2,bmi,bmi2"))) void blocks(Word state[8], const std::uint8_t* in, std::size_t count) {
    alignas(32) Word wk[PairWords];
    // Each 64-bit word byte-reversed (big-endian words), and each rotated
    // right by 8 bits.
    const __m256i byteSwap = _mm256_set_epi64x(0x08090a0b0c0d0e0fLL, 0x0001020304050607LL, 0x08090a0b0c0d0e0fLL,
                                               0x0001020304050607LL);
    const __m256i rotate8 = _mm256_set_epi64x(0x080f0e0d0c0b0a09LL, 0x0007060504030201LL, 0x080f0e0d0c0b0a09LL,
                                              0x0007060504030201LL);
    while (count > 0) {
        const std::uint8_t* second = count >= 2 ? in + 128 : in;
        __m256i x[8];  // words 2j, 2j + 1 (mod 16) of both blocks in x[j % 8]
#pragma GCC unroll 8
        for (unsigned j = 0; j < 8; ++j) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * j));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + 16 * j));
            x[j] = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), byteSwap);
            _mm256_store_si256(reinterpret_cast<__m256i*>(wk + 4 * j),
                               _mm256_add_epi64(x[j], _mm256_load_si256(reinterpret_cast<const __m256i*>(
                                                          KPairs.data() + 4 * j))));
        }
        // The loops below stay loops, so that the code stays within the
        // processor's cache of decoded instructions.
        Working v(state);
        for (unsigned t = 0; t < 64; t += 16)
            sixteenRoundsScheduling(v, wk + 2 * t, wk + 2 * t + 32, KPairs.data() + 2 * t + 32, x, rotate8,
                                    std::make_integer_sequence<unsigned, 8>{});
        for (unsigned t = 64; t < 80; t += 8)
            eightRounds(v, wk + 2 * t, std::make_integer_sequence<unsigned, 4>{});
        v.addTo(state);
        if (count == 1) break;
        Working u(state);
        for (unsigned t = 0; t < 80; t += 8)
            eightRounds(u, wk + 2 * t + 2, std::make_integer_sequence<unsigned, 4>{});
        u.addTo(state);
        count -= 2;
        in += 256;
    }
    Heap::Wipe(wk, sizeof wk);
}

constexpr Sha512Path Avx2{"avx2", blocks};

}  // namespace

const Sha512Path* GetSha512Avx2() { return Cpu::X86().avx2Bmi ? &Avx2 : nullptr; }

}  // namespace wordcrypt::Hash::Impl

#else

namespace wordcrypt::Hash::Impl {
const Sha512Path* GetSha512Avx2() { return nullptr; }
}  // namespace wordcrypt::Hash::Impl

#endif
