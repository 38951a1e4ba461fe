// SPDX-License-Identifier: Apache-2.0
// AES on the ARMv8 Cryptography Extension ("armv8"): AESE/AESMC for the
// cipher and AESD/AESIMC for the equivalent inverse cipher, eight blocks in
// flight for the modes whose blocks are independent (ECB both ways, CBC
// decryption, CTR), one chain at the latency floor for CBC encryption.
// CT: no branch and no memory address depends on the key or the data; the
// AES instructions themselves take the same time for every operand.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/aes/aes_internal.hpp"
#include "wordcrypt/platform/heap.hpp"

#if defined(__aarch64__)
#include <arm_neon.h>
#include <sys/auxv.h>
#endif

namespace wordcrypt::AES::Impl {

#if defined(__aarch64__)

namespace {

// HWCAP_AES of the kernel's aarch64 hwcap bits (<asm/hwcap.h>).
constexpr unsigned long HwcapAes = 1UL << 3;

// The schedule holds round keys 0..Nr of the cipher from byte 0 and those of
// the equivalent inverse cipher (FIPS-197 section 5.3.5: the same keys in
// reverse order, InvMixColumns applied to the inner ones) from byte
// InverseKeys, each as the 16 bytes of a block.
constexpr std::size_t InverseKeys = 256;

constexpr std::size_t Lanes = 8;

__attribute__((target("+crypto"))) std::uint32_t subWord(std::uint32_t w) {
    // AESE with a zero key is SubBytes then ShiftRows; with the word in all
    // four columns ShiftRows moves nothing.
    const uint8x16_t x = vreinterpretq_u8_u32(vdupq_n_u32(w));
    return vgetq_lane_u32(vreinterpretq_u32_u8(vaeseq_u8(x, vdupq_n_u8(0))), 0);
}

// FIPS-197 section 5.2, then the keys of the equivalent inverse cipher.
__attribute__((target("+crypto"))) void expandKey(std::span<const std::uint8_t> key, unsigned Nk,
                                                  KeySchedule& ks) {
    const unsigned Nr = Nk + 6;
    std::uint8_t* const w = ks.bytes.data();
    ExpandScheduleBytes(key, Nk, w, subWord);
    std::uint8_t* const d = w + InverseKeys;
    std::memcpy(d, w + 16 * Nr, 16);
    for (unsigned r = 1; r < Nr; ++r) vst1q_u8(d + 16 * r, vaesimcq_u8(vld1q_u8(w + 16 * (Nr - r))));
    std::memcpy(d + 16 * Nr, w, 16);
}

template <unsigned Nr>
struct Keys {
    uint8x16_t k[Nr + 1];
};

template <unsigned Nr>
__attribute__((target("+crypto"))) inline Keys<Nr> loadKeys(const KeySchedule& ks, std::size_t offset) {
    Keys<Nr> keys;
#pragma GCC unroll 16
    for (unsigned r = 0; r <= Nr; ++r) keys.k[r] = vld1q_u8(ks.bytes.data() + offset + 16 * r);
    return keys;
}

// N blocks through the cipher (Inverse: the equivalent inverse cipher), all
// rounds of one block interleaved with those of the others. AESE and AESD
// add the round key before their substitution, so the last key is added
// on its own.
template <unsigned Nr, bool Inverse, std::size_t N>
__attribute__((target("+crypto"))) inline void rounds(uint8x16_t (&b)[N], const Keys<Nr>& keys) {
#pragma GCC unroll 16
    for (unsigned r = 0; r + 1 < Nr; ++r)
#pragma GCC unroll 16
        for (std::size_t i = 0; i < N; ++i)
            b[i] = Inverse ? vaesimcq_u8(vaesdq_u8(b[i], keys.k[r])) : vaesmcq_u8(vaeseq_u8(b[i], keys.k[r]));
#pragma GCC unroll 16
    for (std::size_t i = 0; i < N; ++i)
        b[i] = veorq_u8(Inverse ? vaesdq_u8(b[i], keys.k[Nr - 1]) : vaeseq_u8(b[i], keys.k[Nr - 1]), keys.k[Nr]);
}

template <unsigned Nr, bool Inverse>
__attribute__((target("+crypto"))) void ecb(const KeySchedule& ks, const std::uint8_t* in, std::uint8_t* out,
                                            std::size_t blocks) {
    const Keys<Nr> keys = loadKeys<Nr>(ks, Inverse ? InverseKeys : 0);
    for (; blocks >= Lanes; blocks -= Lanes, in += 16 * Lanes, out += 16 * Lanes) {
        uint8x16_t b[Lanes];
#pragma GCC unroll 16
        for (std::size_t i = 0; i < Lanes; ++i) b[i] = vld1q_u8(in + 16 * i);
        rounds<Nr, Inverse>(b, keys);
#pragma GCC unroll 16
        for (std::size_t i = 0; i < Lanes; ++i) vst1q_u8(out + 16 * i, b[i]);
    }
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        uint8x16_t b[1] = {vld1q_u8(in)};
        rounds<Nr, Inverse>(b, keys);
        vst1q_u8(out, b[0]);
    }
}

// One chain: each block waits for the one before.
template <unsigned Nr>
__attribute__((target("+crypto"))) void cbcEncrypt(const KeySchedule& ks, std::uint8_t* iv,
                                                   const std::uint8_t* in, std::uint8_t* out,
                                                   std::size_t blocks) {
    const Keys<Nr> keys = loadKeys<Nr>(ks, 0);
    uint8x16_t chain = vld1q_u8(iv);
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        uint8x16_t b[1] = {veorq_u8(vld1q_u8(in), chain)};
        rounds<Nr, false>(b, keys);
        chain = b[0];
        vst1q_u8(out, chain);
    }
    vst1q_u8(iv, chain);
}

// The ciphertext blocks are read before their plaintext is stored, so `out`
// may be `in`.
template <unsigned Nr>
__attribute__((target("+crypto"))) void cbcDecrypt(const KeySchedule& ks, std::uint8_t* iv,
                                                   const std::uint8_t* in, std::uint8_t* out,
                                                   std::size_t blocks) {
    const Keys<Nr> keys = loadKeys<Nr>(ks, InverseKeys);
    uint8x16_t chain = vld1q_u8(iv);
    for (; blocks >= Lanes; blocks -= Lanes, in += 16 * Lanes, out += 16 * Lanes) {
        uint8x16_t c[Lanes];
        uint8x16_t b[Lanes];
#pragma GCC unroll 16
        for (std::size_t i = 0; i < Lanes; ++i) b[i] = c[i] = vld1q_u8(in + 16 * i);
        rounds<Nr, true>(b, keys);
        vst1q_u8(out, veorq_u8(b[0], chain));
#pragma GCC unroll 16
        for (std::size_t i = 1; i < Lanes; ++i) vst1q_u8(out + 16 * i, veorq_u8(b[i], c[i - 1]));
        chain = c[Lanes - 1];
    }
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        const uint8x16_t c = vld1q_u8(in);
        uint8x16_t b[1] = {c};
        rounds<Nr, true>(b, keys);
        vst1q_u8(out, veorq_u8(b[0], chain));
        chain = c;
    }
    vst1q_u8(iv, chain);
}

// The counter block hi:lo in a register (byte 0 of the block first), made
// there rather than stored and loaded again.
inline uint8x16_t counterBlock(std::uint64_t hi, std::uint64_t lo) {
    if constexpr (std::endian::native == std::endian::little) {
        hi = __builtin_bswap64(hi);
        lo = __builtin_bswap64(lo);
    }
    return vreinterpretq_u8_u64(vcombine_u64(vcreate_u64(hi), vcreate_u64(lo)));
}

template <unsigned Nr>
__attribute__((target("+crypto"))) void ctr(const KeySchedule& ks, std::uint8_t* counter, bool low32,
                                            const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
    const Keys<Nr> keys = loadKeys<Nr>(ks, 0);
    std::uint64_t hi = LoadBigEndian64(counter);
    std::uint64_t lo = LoadBigEndian64(counter + 8);
    for (; blocks >= Lanes; blocks -= Lanes, in += 16 * Lanes, out += 16 * Lanes) {
        uint8x16_t b[Lanes];
#pragma GCC unroll 16
        for (std::size_t i = 0; i < Lanes; ++i) {
            b[i] = counterBlock(hi, lo);
            AdvanceCounter(hi, lo, low32);
        }
        rounds<Nr, false>(b, keys);
#pragma GCC unroll 16
        for (std::size_t i = 0; i < Lanes; ++i) vst1q_u8(out + 16 * i, veorq_u8(b[i], vld1q_u8(in + 16 * i)));
    }
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        uint8x16_t b[1] = {counterBlock(hi, lo)};
        AdvanceCounter(hi, lo, low32);
        rounds<Nr, false>(b, keys);
        vst1q_u8(out, veorq_u8(b[0], vld1q_u8(in)));
    }
    StoreBigEndian64(hi, counter);
    StoreBigEndian64(lo, counter + 8);
}

// The stream passes Nr = 10, 12 or 14; each gets its own unrolled code.
template <bool Inverse>
void ecbEntry(const KeySchedule& ks, unsigned Nr, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
    if (Nr == 10) return ecb<10, Inverse>(ks, in, out, n);
    if (Nr == 12) return ecb<12, Inverse>(ks, in, out, n);
    ecb<14, Inverse>(ks, in, out, n);
}

void cbcEncryptEntry(const KeySchedule& ks, unsigned Nr, std::uint8_t* iv, const std::uint8_t* in,
                     std::uint8_t* out, std::size_t n) {
    if (Nr == 10) return cbcEncrypt<10>(ks, iv, in, out, n);
    if (Nr == 12) return cbcEncrypt<12>(ks, iv, in, out, n);
    cbcEncrypt<14>(ks, iv, in, out, n);
}

void cbcDecryptEntry(const KeySchedule& ks, unsigned Nr, std::uint8_t* iv, const std::uint8_t* in,
                     std::uint8_t* out, std::size_t n) {
    if (Nr == 10) return cbcDecrypt<10>(ks, iv, in, out, n);
    if (Nr == 12) return cbcDecrypt<12>(ks, iv, in, out, n);
    cbcDecrypt<14>(ks, iv, in, out, n);
}

void ctrEntry(const KeySchedule& ks, unsigned Nr, std::uint8_t* counter, bool low32, const std::uint8_t* in,
              std::uint8_t* out, std::size_t n) {
    if (Nr == 10) return ctr<10>(ks, counter, low32, in, out, n);
    if (Nr == 12) return ctr<12>(ks, counter, low32, in, out, n);
    ctr<14>(ks, counter, low32, in, out, n);
}

constexpr Implementation ArmV8 = {
    "armv8", expandKey, ecbEntry<false>, ecbEntry<true>, cbcEncryptEntry, cbcDecryptEntry, ctrEntry,
};

bool detect() { return (getauxval(AT_HWCAP) & HwcapAes) != 0; }

}  // namespace

const Implementation* GetARMv8() {
    static const bool present = detect();
    return present ? &ArmV8 : nullptr;
}

#else

const Implementation* GetARMv8() { return nullptr; }

#endif

}  // namespace wordcrypt::AES::Impl
