// SPDX-License-Identifier: Apache-2.0
// AES on the x86-64 AES instructions: "aesni" keeps blocks in 128-bit
// registers, eight in flight; "vaes" keeps two blocks in each 256-bit
// register, sixteen in flight, for the modes whose blocks are independent
// (ECB both ways, CBC decryption, CTR), and shares the rest with "aesni".
// CT: no branch and no memory address depends on the key or the data; the
// AES instructions themselves take the same time for every operand.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/aes/aes_x86_cpu.hpp"
#include "wordcrypt/aes/aes_internal.hpp"
#include "wordcrypt/platform/heap.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace wordcrypt::AES::Impl {

#if defined(__x86_64__)

namespace {

// The schedule holds round keys 0..Nr of the cipher from byte 0 and those of
// the equivalent inverse cipher (FIPS-197 section 5.3.5: the same keys in
// reverse order, InvMixColumns applied to the inner ones) from byte
// InverseKeys, each as the 16 bytes of a block.
constexpr std::size_t InverseKeys = 256;

// Rounds with a 256-bit key, the most there are.
constexpr unsigned MaxRounds = 14;

__attribute__((target("aes"))) std::uint32_t subWord(std::uint32_t w) {
    // aeskeygenassist puts SubWord of dword 1 of its operand into dword 0.
    const __m128i x = _mm_shuffle_epi32(_mm_cvtsi32_si128(static_cast<int>(w)), 0);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_aeskeygenassist_si128(x, 0)));
}

// FIPS-197 section 5.2, then the keys of the equivalent inverse cipher.
__attribute__((target("aes"))) void expandKey(std::span<const std::uint8_t> key, unsigned Nk,
                                              KeySchedule& ks) {
    const unsigned Nr = Nk + 6;
    std::uint8_t* const w = ks.bytes.data();
    ExpandScheduleBytes(key, Nk, w, subWord);
    std::uint8_t* const d = w + InverseKeys;
    std::memcpy(d, w + 16 * Nr, 16);
#pragma GCC unroll 16
    for (unsigned r = 1; r < Nr; ++r)
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(d + 16 * r),
            _mm_aesimc_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 16 * (Nr - r)))));
    std::memcpy(d + 16 * Nr, w, 16);
}

__attribute__((target("aes"))) inline __m128i load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("aes"))) inline void store(std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

template <unsigned Nr>
struct Keys128 {
    __m128i k[Nr + 1];
};

template <unsigned Nr>
__attribute__((target("aes"))) inline Keys128<Nr> keys128(const KeySchedule& ks, std::size_t offset) {
    Keys128<Nr> keys;
#pragma GCC unroll 16
    for (unsigned r = 0; r <= Nr; ++r) keys.k[r] = load(ks.bytes.data() + offset + 16 * r);
    return keys;
}

// N blocks through the cipher (Inverse: the equivalent inverse cipher), all
// rounds of one block interleaved with those of the others.
template <unsigned Nr, bool Inverse, std::size_t N>
__attribute__((target("aes"))) inline void rounds128(__m128i (&b)[N], const Keys128<Nr>& keys) {
#pragma GCC unroll 16
    for (std::size_t i = 0; i < N; ++i) b[i] = _mm_xor_si128(b[i], keys.k[0]);
#pragma GCC unroll 16
    for (unsigned r = 1; r < Nr; ++r)
#pragma GCC unroll 16
        for (std::size_t i = 0; i < N; ++i)
            b[i] = Inverse ? _mm_aesdec_si128(b[i], keys.k[r]) : _mm_aesenc_si128(b[i], keys.k[r]);
#pragma GCC unroll 16
    for (std::size_t i = 0; i < N; ++i)
        b[i] = Inverse ? _mm_aesdeclast_si128(b[i], keys.k[Nr]) : _mm_aesenclast_si128(b[i], keys.k[Nr]);
}

// Blocks in flight. 1 MiB of AES-128-ECB on the benchmark machine (Xeon,
// 2.6 GHz): 115 µs with 4, 112 µs with 8 or 12 (OpenSSL's eight-block code:
// 110 µs).
constexpr std::size_t Lanes128 = 8;

template <unsigned Nr, bool Inverse>
__attribute__((target("aes"))) void ecb128(const KeySchedule& ks, const std::uint8_t* in, std::uint8_t* out,
                                           std::size_t blocks) {
    const Keys128<Nr> keys = keys128<Nr>(ks, Inverse ? InverseKeys : 0);
    for (; blocks >= Lanes128; blocks -= Lanes128, in += 16 * Lanes128, out += 16 * Lanes128) {
        __m128i b[Lanes128];
#pragma GCC unroll 16
        for (std::size_t i = 0; i < Lanes128; ++i) b[i] = load(in + 16 * i);
        rounds128<Nr, Inverse>(b, keys);
#pragma GCC unroll 16
        for (std::size_t i = 0; i < Lanes128; ++i) store(out + 16 * i, b[i]);
    }
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        __m128i b[1] = {load(in)};
        rounds128<Nr, Inverse>(b, keys);
        store(out, b[0]);
    }
}

// One chain: each block waits for the one before, so one instruction per
// round is the floor. aesenclast ends with the XOR of its round key, so a
// second aesenclast of the same state with the key XOR round key 0 XOR the
// next plaintext block starts the next block at once; the ciphertext comes
// from the first one, beside the chain.
template <unsigned Nr>
__attribute__((target("aes"))) void cbcEncrypt128(const KeySchedule& ks, std::uint8_t* iv,
                                                  const std::uint8_t* in, std::uint8_t* out,
                                                  std::size_t blocks) {
    if (blocks == 0) return;
    const Keys128<Nr> keys = keys128<Nr>(ks, 0);
    const __m128i lastAndFirst = _mm_xor_si128(keys.k[Nr], keys.k[0]);
    __m128i state = _mm_xor_si128(_mm_xor_si128(load(in), keys.k[0]), load(iv));
    for (;;) {
#pragma GCC unroll 16
        for (unsigned r = 1; r < Nr; ++r) state = _mm_aesenc_si128(state, keys.k[r]);
        const __m128i cipher = _mm_aesenclast_si128(state, keys.k[Nr]);
        store(out, cipher);
        if (--blocks == 0) {
            store(iv, cipher);
            return;
        }
        in += 16;
        out += 16;
        state = _mm_aesenclast_si128(state, _mm_xor_si128(lastAndFirst, load(in)));
    }
}

// Every ciphertext block is read before any output of its group is stored,
// so `in` may be `out`.
template <unsigned Nr>
__attribute__((target("aes"))) void cbcDecrypt128(const KeySchedule& ks, std::uint8_t* iv,
                                                  const std::uint8_t* in, std::uint8_t* out,
                                                  std::size_t blocks) {
    const Keys128<Nr> keys = keys128<Nr>(ks, InverseKeys);
    __m128i chain = load(iv);
    for (; blocks >= Lanes128; blocks -= Lanes128, in += 16 * Lanes128, out += 16 * Lanes128) {
        __m128i c[Lanes128];
        __m128i b[Lanes128];
#pragma GCC unroll 16
        for (std::size_t i = 0; i < Lanes128; ++i) b[i] = c[i] = load(in + 16 * i);
        rounds128<Nr, true>(b, keys);
        store(out, _mm_xor_si128(b[0], chain));
#pragma GCC unroll 16
        for (std::size_t i = 1; i < Lanes128; ++i) store(out + 16 * i, _mm_xor_si128(b[i], c[i - 1]));
        chain = c[Lanes128 - 1];
    }
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        const __m128i c = load(in);
        __m128i b[1] = {c};
        rounds128<Nr, true>(b, keys);
        store(out, _mm_xor_si128(b[0], chain));
        chain = c;
    }
    store(iv, chain);
}

// The counter block hi:lo in a register (byte 0 of the block lowest). The
// counter blocks are made in registers, never stored and loaded again (a
// wide load of narrow stores would wait for them).
inline __m128i counterBlock(std::uint64_t hi, std::uint64_t lo) {
    return _mm_set_epi64x(static_cast<long long>(__builtin_bswap64(lo)),
                          static_cast<long long>(__builtin_bswap64(hi)));
}

template <unsigned Nr>
__attribute__((target("aes"))) void ctr128(const KeySchedule& ks, std::uint8_t* counter, bool low32,
                                           const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
    const Keys128<Nr> keys = keys128<Nr>(ks, 0);
    std::uint64_t hi = LoadBigEndian64(counter);
    std::uint64_t lo = LoadBigEndian64(counter + 8);
    for (; blocks >= Lanes128; blocks -= Lanes128, in += 16 * Lanes128, out += 16 * Lanes128) {
        __m128i b[Lanes128];
#pragma GCC unroll 16
        for (std::size_t i = 0; i < Lanes128; ++i) {
            b[i] = counterBlock(hi, lo);
            AdvanceCounter(hi, lo, low32);
        }
        rounds128<Nr, false>(b, keys);
#pragma GCC unroll 16
        for (std::size_t i = 0; i < Lanes128; ++i) store(out + 16 * i, _mm_xor_si128(b[i], load(in + 16 * i)));
    }
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        __m128i b[1] = {counterBlock(hi, lo)};
        AdvanceCounter(hi, lo, low32);
        rounds128<Nr, false>(b, keys);
        store(out, _mm_xor_si128(b[0], load(in)));
    }
    StoreBigEndian64(hi, counter);
    StoreBigEndian64(lo, counter + 8);
}

// ---------------------------------------------------------------- VAES

__attribute__((target("vaes,avx2,aes"))) inline __m256i load2(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("vaes,avx2,aes"))) inline void store2(std::uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

template <unsigned Nr>
struct Keys256 {
    __m256i k[Nr + 1];
};

// Each round key in both halves of a register.
template <unsigned Nr>
__attribute__((target("vaes,avx2,aes"))) inline Keys256<Nr> keys256(const KeySchedule& ks,
                                                                    std::size_t offset) {
    Keys256<Nr> keys;
#pragma GCC unroll 16
    for (unsigned r = 0; r <= Nr; ++r)
        keys.k[r] = _mm256_broadcastsi128_si256(load(ks.bytes.data() + offset + 16 * r));
    return keys;
}

template <unsigned Nr, bool Inverse, std::size_t N>
__attribute__((target("vaes,avx2,aes"))) inline void rounds256(__m256i (&b)[N], const Keys256<Nr>& keys) {
#pragma GCC unroll 16
    for (std::size_t i = 0; i < N; ++i) b[i] = _mm256_xor_si256(b[i], keys.k[0]);
#pragma GCC unroll 16
    for (unsigned r = 1; r < Nr; ++r)
#pragma GCC unroll 16
        for (std::size_t i = 0; i < N; ++i)
            b[i] = Inverse ? _mm256_aesdec_epi128(b[i], keys.k[r]) : _mm256_aesenc_epi128(b[i], keys.k[r]);
#pragma GCC unroll 16
    for (std::size_t i = 0; i < N; ++i)
        b[i] =
            Inverse ? _mm256_aesdeclast_epi128(b[i], keys.k[Nr]) : _mm256_aesenclast_epi128(b[i], keys.k[Nr]);
}

// Registers of two blocks each in flight. 1 MiB of AES-128-ECB on the
// benchmark machine: 80 µs with 4, 85 µs with 6, 73 µs with 8, 67 µs with 12
// (which leaves no register for the round key; CBC decryption: 71 µs with 8,
// 73 µs with 12).
constexpr std::size_t Lanes256 = 8;

// Runs of sixteen blocks in 256-bit registers; the rest, and short inputs
// whole, go the 128-bit way, which needs no key broadcast.
template <unsigned Nr, bool Inverse>
__attribute__((target("vaes,avx2,aes"))) void ecb256(const KeySchedule& ks, const std::uint8_t* in,
                                                     std::uint8_t* out, std::size_t blocks) {
    if (blocks >= 2 * Lanes256) {
        const Keys256<Nr> keys = keys256<Nr>(ks, Inverse ? InverseKeys : 0);
        for (; blocks >= 2 * Lanes256; blocks -= 2 * Lanes256, in += 32 * Lanes256, out += 32 * Lanes256) {
            __m256i b[Lanes256];
#pragma GCC unroll 16
            for (std::size_t i = 0; i < Lanes256; ++i) b[i] = load2(in + 32 * i);
            rounds256<Nr, Inverse>(b, keys);
#pragma GCC unroll 16
            for (std::size_t i = 0; i < Lanes256; ++i) store2(out + 32 * i, b[i]);
        }
    }
    if (blocks > 0) ecb128<Nr, Inverse>(ks, in, out, blocks);
}

template <unsigned Nr>
__attribute__((target("vaes,avx2,aes"))) void cbcDecrypt256(const KeySchedule& ks, std::uint8_t* iv,
                                                            const std::uint8_t* in, std::uint8_t* out,
                                                            std::size_t blocks) {
    if (blocks >= 2 * Lanes256) {
        const Keys256<Nr> keys = keys256<Nr>(ks, InverseKeys);
        __m128i chain = load(iv);
        for (; blocks >= 2 * Lanes256; blocks -= 2 * Lanes256, in += 32 * Lanes256, out += 32 * Lanes256) {
            __m256i b[Lanes256];
#pragma GCC unroll 16
            for (std::size_t i = 0; i < Lanes256; ++i) b[i] = load2(in + 32 * i);
            // The chaining values of the sixteen blocks, the one before and
            // ciphertext blocks 0..14, are read before anything is stored.
            __m256i x[Lanes256];
            x[0] = _mm256_inserti128_si256(_mm256_castsi128_si256(chain), load(in), 1);
#pragma GCC unroll 16
            for (std::size_t i = 1; i < Lanes256; ++i) x[i] = load2(in + 32 * i - 16);
            chain = load(in + 16 * (2 * Lanes256 - 1));
            rounds256<Nr, true>(b, keys);
#pragma GCC unroll 16
            for (std::size_t i = 0; i < Lanes256; ++i) store2(out + 32 * i, _mm256_xor_si256(b[i], x[i]));
        }
        store(iv, chain);
    }
    if (blocks > 0) cbcDecrypt128<Nr>(ks, iv, in, out, blocks);
}

template <unsigned Nr>
__attribute__((target("vaes,avx2,aes"))) void ctr256(const KeySchedule& ks, std::uint8_t* counter, bool low32,
                                                     const std::uint8_t* in, std::uint8_t* out,
                                                     std::size_t blocks) {
    if (blocks >= 2 * Lanes256) {
        const Keys256<Nr> keys = keys256<Nr>(ks, 0);
        std::uint64_t hi = LoadBigEndian64(counter);
        std::uint64_t lo = LoadBigEndian64(counter + 8);
        for (; blocks >= 2 * Lanes256; blocks -= 2 * Lanes256, in += 32 * Lanes256, out += 32 * Lanes256) {
            __m256i b[Lanes256];
#pragma GCC unroll 16
            for (std::size_t i = 0; i < Lanes256; ++i) {
                const __m128i first = counterBlock(hi, lo);
                AdvanceCounter(hi, lo, low32);
                b[i] = _mm256_inserti128_si256(_mm256_castsi128_si256(first), counterBlock(hi, lo), 1);
                AdvanceCounter(hi, lo, low32);
            }
            rounds256<Nr, false>(b, keys);
#pragma GCC unroll 16
            for (std::size_t i = 0; i < Lanes256; ++i)
                store2(out + 32 * i, _mm256_xor_si256(b[i], load2(in + 32 * i)));
        }
        StoreBigEndian64(hi, counter);
        StoreBigEndian64(lo, counter + 8);
    }
    if (blocks > 0) ctr128<Nr>(ks, counter, low32, in, out, blocks);
}

// ---------------------------------------------------------------- entries

// The stream opens contexts with Nr = 10, 12 or 14 only.
template <template <unsigned> class F, typename... Args>
void byRounds(unsigned Nr, Args&&... args) {
    switch (Nr) {
        case 10:
            F<10>::run(args...);
            break;
        case 12:
            F<12>::run(args...);
            break;
        default:
            F<MaxRounds>::run(args...);
            break;
    }
}

template <unsigned Nr>
struct EcbEncrypt128 {
    static void run(const KeySchedule& ks, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
        ecb128<Nr, false>(ks, in, out, n);
    }
};
template <unsigned Nr>
struct EcbDecrypt128 {
    static void run(const KeySchedule& ks, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
        ecb128<Nr, true>(ks, in, out, n);
    }
};
template <unsigned Nr>
struct CbcEncrypt128 {
    static void run(const KeySchedule& ks, std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out,
                    std::size_t n) {
        cbcEncrypt128<Nr>(ks, iv, in, out, n);
    }
};
template <unsigned Nr>
struct CbcDecrypt128 {
    static void run(const KeySchedule& ks, std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out,
                    std::size_t n) {
        cbcDecrypt128<Nr>(ks, iv, in, out, n);
    }
};
template <unsigned Nr>
struct EcbEncrypt256 {
    static void run(const KeySchedule& ks, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
        ecb256<Nr, false>(ks, in, out, n);
    }
};
template <unsigned Nr>
struct EcbDecrypt256 {
    static void run(const KeySchedule& ks, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
        ecb256<Nr, true>(ks, in, out, n);
    }
};
template <unsigned Nr>
struct CbcDecrypt256 {
    static void run(const KeySchedule& ks, std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out,
                    std::size_t n) {
        cbcDecrypt256<Nr>(ks, iv, in, out, n);
    }
};

template <unsigned Nr>
struct Ctr128 {
    static void run(const KeySchedule& ks, std::uint8_t* counter, bool low32, const std::uint8_t* in,
                    std::uint8_t* out, std::size_t n) {
        ctr128<Nr>(ks, counter, low32, in, out, n);
    }
};
template <unsigned Nr>
struct Ctr256 {
    static void run(const KeySchedule& ks, std::uint8_t* counter, bool low32, const std::uint8_t* in,
                    std::uint8_t* out, std::size_t n) {
        ctr256<Nr>(ks, counter, low32, in, out, n);
    }
};

template <template <unsigned> class F>
void ctrEntry(const KeySchedule& ks, unsigned Nr, std::uint8_t* counter, bool low32, const std::uint8_t* in,
              std::uint8_t* out, std::size_t n) {
    byRounds<F>(Nr, ks, counter, low32, in, out, n);
}

template <template <unsigned> class F>
void ecbEntry(const KeySchedule& ks, unsigned Nr, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
    byRounds<F>(Nr, ks, in, out, n);
}

template <template <unsigned> class F>
void cbcEntry(const KeySchedule& ks, unsigned Nr, std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out,
              std::size_t n) {
    byRounds<F>(Nr, ks, iv, in, out, n);
}

constexpr Implementation AesNI = {
    "aesni",
    expandKey,
    ecbEntry<EcbEncrypt128>,
    ecbEntry<EcbDecrypt128>,
    cbcEntry<CbcEncrypt128>,
    cbcEntry<CbcDecrypt128>,
    ctrEntry<Ctr128>,
};

constexpr Implementation Vaes = {
    "vaes",
    expandKey,
    ecbEntry<EcbEncrypt256>,
    ecbEntry<EcbDecrypt256>,
    cbcEntry<CbcEncrypt128>,
    cbcEntry<CbcDecrypt256>,
    ctrEntry<Ctr256>,
};

}  // namespace

const Implementation* GetAesNI() { return X86Cpu().aesni ? &AesNI : nullptr; }

const Implementation* GetVAES() { return X86Cpu().vaes ? &Vaes : nullptr; }

#else

const Implementation* GetAesNI() { return nullptr; }

const Implementation* GetVAES() { return nullptr; }

#endif

}  // namespace wordcrypt::AES::Impl
