// SPDX-License-Identifier: Apache-2.0
// GHASH on the x86-64 carry-less multiply: "pclmul" (PCLMULQDQ, one block
// per 128-bit register) and "vpclmul" (VPCLMULQDQ, two blocks per 256-bit
// register). Both aggregate: a group of k <= 8 blocks takes the products of
// its blocks by H^k .. H^1, summed unreduced, and one reduction.
// CT: no branch and no memory address depends on the key or the data; the
// carry-less multiply takes the same time for every operand.
#include <cstddef>
#include <cstdint>

#include "wordcrypt/platform/cpu_x86.hpp"
#include "wordcrypt/aes/ghash_impl.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace wordcrypt::AES::Ghash {

#if defined(__x86_64__)

namespace {

// A block loaded as an element: bytes reversed, so that lane 1 is `hi`.
__attribute__((target("ssse3"))) inline __m128i loadBlock(const std::uint8_t* p) {
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

inline __m128i fromElement(const Element& e) {
    return _mm_set_epi64x(static_cast<long long>(e.hi), static_cast<long long>(e.lo));
}

inline std::uint64_t lane(__m128i v, int i) {
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(i == 0 ? v : _mm_unpackhi_epi64(v, v)));
}

// The unreduced sum of products (low, high and middle 128-bit parts).
struct Sum {
    __m128i lo = _mm_setzero_si128();
    __m128i hi = _mm_setzero_si128();
    __m128i mid = _mm_setzero_si128();
};

__attribute__((target("pclmul"))) inline void accumulate(Sum& s, __m128i x, __m128i h) {
    s.lo = _mm_xor_si128(s.lo, _mm_clmulepi64_si128(x, h, 0x00));
    s.hi = _mm_xor_si128(s.hi, _mm_clmulepi64_si128(x, h, 0x11));
    s.mid = _mm_xor_si128(s.mid, _mm_xor_si128(_mm_clmulepi64_si128(x, h, 0x01), _mm_clmulepi64_si128(x, h, 0x10)));
}

inline Element reduce(const Sum& s) {
    const __m128i lo = _mm_xor_si128(s.lo, _mm_slli_si128(s.mid, 8));
    const __m128i hi = _mm_xor_si128(s.hi, _mm_srli_si128(s.mid, 8));
    return Reduce(lane(lo, 0), lane(lo, 1), lane(hi, 0), lane(hi, 1));
}

// k (1..8) blocks at `data` into y. Inlined, so that the remainder of the
// VPCLMULQDQ code runs VEX-encoded too: a call of this SSE code from 256-bit
// code with the upper halves in use cost 0.6 us a message here (1,008 bytes
// sealed on vaes with vpclmul: 1,085 ns against 512 for 1,024 bytes).
[[gnu::always_inline]] __attribute__((target("pclmul,ssse3"))) inline Element group(const Element& y, const HashKey& key,
                                                      const std::uint8_t* data, std::size_t k) {
    Sum s;
#pragma GCC unroll 8
    for (std::size_t j = 0; j < k; ++j) {
        __m128i x = loadBlock(data + 16 * j);
        if (j == 0) x = _mm_xor_si128(x, fromElement(y));
        accumulate(s, x, fromElement(key.power[k - 1 - j]));
    }
    return reduce(s);
}

__attribute__((target("pclmul,ssse3"))) void updatePclmul(Element& y, const HashKey& key,
                                                          const std::uint8_t* data, std::size_t blocks) {
    Element acc = y;
    for (; blocks >= Powers; blocks -= Powers, data += 16 * Powers) acc = group(acc, key, data, Powers);
    if (blocks > 0) acc = group(acc, key, data, blocks);
    y = acc;
}

}  // namespace
}  // namespace wordcrypt::AES::Ghash

// The VPCLMULQDQ code, in a target region as the AVX-512 paths are.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("pclmul,ssse3,avx2,vpclmulqdq"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("pclmul,ssse3,avx2,vpclmulqdq")
#endif

namespace wordcrypt::AES::Ghash {
namespace {

// Two elements, lane 0 = p[0], lane 1 = p[1].
inline __m256i twoPowers(const Element& p0, const Element& p1) {
    return _mm256_set_epi64x(static_cast<long long>(p1.hi), static_cast<long long>(p1.lo),
                             static_cast<long long>(p0.hi), static_cast<long long>(p0.lo));
}

// The XOR of the two 128-bit lanes of v, as two 64-bit halves.
inline void fold(__m256i v, std::uint64_t& low, std::uint64_t& high) {
    alignas(32) std::uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
    low = lanes[0] ^ lanes[2];
    high = lanes[1] ^ lanes[3];
}

inline __m256i loadTwo(const std::uint8_t* p, __m256i reverse) {
    return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), reverse);
}

void updateVpclmul(Element& y, const HashKey& key, const std::uint8_t* data, std::size_t blocks) {
    Element acc = y;
    if (blocks >= Powers) {
        const __m256i reverse = _mm256_set_epi64x(0x0001020304050607, 0x08090A0B0C0D0E0F, 0x0001020304050607,
                                                  0x08090A0B0C0D0E0F);
        // Blocks 2i and 2i + 1 of a group by H^(8 - 2i) and H^(7 - 2i).
        __m256i h[4];
        for (std::size_t i = 0; i < 4; ++i) h[i] = twoPowers(key.power[7 - 2 * i], key.power[6 - 2 * i]);
        for (; blocks >= Powers; blocks -= Powers, data += 16 * Powers) {
            __m256i lo = _mm256_setzero_si256();
            __m256i hi = lo;
            __m256i mid = lo;
            const __m256i state = _mm256_zextsi128_si256(fromElement(acc));
#pragma GCC unroll 4
            for (std::size_t i = 0; i < 4; ++i) {
                const __m256i x = i == 0 ? _mm256_xor_si256(loadTwo(data, reverse), state)
                                         : loadTwo(data + 32 * i, reverse);
                lo = _mm256_xor_si256(lo, _mm256_clmulepi64_epi128(x, h[i], 0x00));
                hi = _mm256_xor_si256(hi, _mm256_clmulepi64_epi128(x, h[i], 0x11));
                mid = _mm256_xor_si256(mid, _mm256_xor_si256(_mm256_clmulepi64_epi128(x, h[i], 0x01),
                                                             _mm256_clmulepi64_epi128(x, h[i], 0x10)));
            }
            std::uint64_t l0, l1, h0, h1, m0, m1;
            fold(lo, l0, l1);
            fold(hi, h0, h1);
            fold(mid, m0, m1);
            acc = Reduce(l0, l1 ^ m0, h0 ^ m1, h1);
        }
    }
    if (blocks > 0) acc = group(acc, key, data, blocks);
    y = acc;
}

}  // namespace
}  // namespace wordcrypt::AES::Ghash

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace wordcrypt::AES::Ghash {
namespace {

constexpr Implementation Pclmul{"pclmul", updatePclmul};
constexpr Implementation Vpclmul{"vpclmul", updateVpclmul};

}  // namespace

const Implementation* GetPclmul() { return Cpu::X86().pclmul && Cpu::X86().ssse3 ? &Pclmul : nullptr; }

const Implementation* GetVpclmul() { return Cpu::X86().vpclmul && Cpu::X86().ssse3 ? &Vpclmul : nullptr; }

#else

const Implementation* GetPclmul() { return nullptr; }
const Implementation* GetVpclmul() { return nullptr; }

#endif

}  // namespace wordcrypt::AES::Ghash
