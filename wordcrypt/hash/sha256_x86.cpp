// SPDX-License-Identifier: Apache-2.0
// SHA-256 compression with the x86 SHA extensions: SHA256RNDS2 does two
// rounds on the state held as ABEF and CDGH, SHA256MSG1 and SHA256MSG2 the
// message schedule four words at a time (Intel, "New Instructions Supporting
// the Secure Hash Algorithm on Intel Architecture Processors", 2013).
// Constant time: no branch or index depends on the data.
#include "wordcrypt/hash/hash_impl.hpp"

#if defined(__x86_64__)
#include <immintrin.h>

#include "wordcrypt/hash/hash_internal.hpp"
#include "wordcrypt/hash/hash_x86_cpu.hpp"

namespace wordcrypt::Hash::Impl {

namespace {

__attribute__((target("sha,sse4.1,ssse3"))) void blocks(std::uint32_t state[8], const std::uint8_t* in,
                                                        std::size_t count) {
    // Big-endian words of the message: each 32-bit lane byte-reversed.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xb1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xf0);

    for (; count > 0; --count, in += 64) {
        const __m128i abefStart = abef;
        const __m128i cdghStart = cdgh;
        __m128i w[4];  // schedule words 4i .. 4i + 3 in w[i % 4]
#pragma GCC unroll 16
        for (unsigned i = 0; i < 16; ++i) {
            __m128i& m = w[i % 4];
            if (i < 4) {
                m = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i)), byteSwap);
            } else {
                // W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16], four at once.
                const __m128i& previous = w[(i + 3) % 4];
                const __m128i sevenBack = _mm_alignr_epi8(previous, w[(i + 2) % 4], 4);
                m = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(m, w[(i + 1) % 4]), sevenBack),
                                         previous);
            }
            __m128i kw = _mm_add_epi32(
                m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(Internal::Sha256K.data() + 4 * i)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, kw);
            kw = _mm_shuffle_epi32(kw, 0x0e);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, kw);
        }
        abef = _mm_add_epi32(abef, abefStart);
        cdgh = _mm_add_epi32(cdgh, cdghStart);
    }

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xf0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

constexpr Sha256Path ShaNi{"sha-ni", blocks};

}  // namespace

const Sha256Path* GetSha256ShaNi() { return X86Cpu().sha ? &ShaNi : nullptr; }

}  // namespace wordcrypt::Hash::Impl

#else

namespace wordcrypt::Hash::Impl {
const Sha256Path* GetSha256ShaNi() { return nullptr; }
}  // namespace wordcrypt::Hash::Impl

#endif
