// SPDX-License-Identifier: Apache-2.0
// The AES block implementations behind the stream, private to the AES module
// and its tests. Each implementation lives in a source file of its own and is
// described by one Implementation record; the stream reaches the cipher only
// through the record that Active() returns, chosen once at start-up from what
// the processor offers. No other code tests a CPU flag.
//
// Every implementation gives byte-identical results (FIPS-197). Blocks are
// 16-byte strings in input order; `in` and `out` may be the same array
// (exactly: in place), but must not otherwise overlap.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "wordcrypt/aes/aes_internal.hpp"
#include "wordcrypt/platform/heap.hpp"

namespace wordcrypt::AES::Impl {

inline constexpr std::size_t BlockBytes = 16;

// The key expansion of FIPS-197 section 5.2 word by word, each implementation
// bringing its own SubWord (so that it can be constant-time): writes the
// Nb * (Nk + 7) schedule words into w, each with its leftmost byte in the low
// 8 bits, so that RotWord is a rotation right by 8 and Rcon goes into the low
// byte. Byte j of word i is byte 4i + j of the schedule on every processor.
template <class SubWord>
void ExpandScheduleWords(std::span<const std::uint8_t> key, unsigned Nk, std::uint32_t* w, SubWord subWord) {
    const unsigned words = Nb * (Nk + 7);
    for (unsigned i = 0; i < Nk; ++i) {
        const std::uint8_t* b = key.data() + 4 * i;
        w[i] = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
    }
    for (unsigned i = Nk; i < words; ++i) {
        std::uint32_t temp = w[i - 1];
        if (i % Nk == 0)
            temp = subWord(temp >> 8 | temp << 24) ^ Rcon[i / Nk - 1];
        else if (Nk > 6 && i % Nk == 4)
            temp = subWord(temp);
        w[i] = w[i - Nk] ^ temp;
    }
}

// The same schedule as the 16 (Nk + 7) bytes of FIPS-197's round keys at
// `bytes`; the words on the way are wiped.
template <class SubWord>
void ExpandScheduleBytes(std::span<const std::uint8_t> key, unsigned Nk, std::uint8_t* bytes, SubWord subWord) {
    std::uint32_t words[MaxScheduleWords];
    ExpandScheduleWords(key, Nk, words, subWord);
    const unsigned count = Nb * (Nk + 7);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes, words, 4 * count);
    } else {
        for (unsigned i = 0; i < count; ++i)
            for (unsigned j = 0; j < 4; ++j) bytes[4 * i + j] = static_cast<std::uint8_t>(words[i] >> (8 * j));
    }
    Heap::Wipe(words, sizeof words);
}

// Round keys in whatever layout an implementation wants (round keys of both
// directions, bit-sliced words, ...), prepared once when a context is opened
// and wiped when it is released. Aligned for 16-byte loads; the context that
// holds it comes from the ordinary heap. The largest is that of the records
// that pair bit-sliced code with the SSSE3 code: 960 bytes of bit-sliced
// round keys and 496 of the SSSE3 schedule (aes_paired.hpp).
struct alignas(16) KeySchedule {
    std::array<std::uint8_t, 1472> bytes;
};

// Big-endian 64-bit words, as counter mode and GHASH read and write them.
inline std::uint64_t LoadBigEndian64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

inline void StoreBigEndian64(std::uint64_t v, std::uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

// out[i] = a[i] ^ b[i] for `n` bytes, n a multiple of 16; out may be a or b.
inline void XorBlocks(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        x ^= y;
        std::memcpy(out + i, &x, 8);
    }
}

struct Implementation {
    // Short name for test output and the benchmark report ("aesni", "vaes",
    // "armv8", "ct64-avx512", "ct64-avx2", "ssse3", "ct64").
    const char* name;

    // Expands the first 4 * Nk bytes of `key` (Nk = 4, 6 or 8) into `ks`.
    void (*expandKey)(std::span<const std::uint8_t> key, unsigned Nk, KeySchedule& ks);

    // `blocks` blocks, each on its own (electronic code book).
    void (*encryptECB)(const KeySchedule& ks, unsigned Nr, const std::uint8_t* in, std::uint8_t* out,
                       std::size_t blocks);
    void (*decryptECB)(const KeySchedule& ks, unsigned Nr, const std::uint8_t* in, std::uint8_t* out,
                       std::size_t blocks);

    // Cipher block chaining from `iv`, which is left holding the chaining
    // value for the next block (the last ciphertext block).
    void (*encryptCBC)(const KeySchedule& ks, unsigned Nr, std::uint8_t* iv, const std::uint8_t* in,
                       std::uint8_t* out, std::size_t blocks);
    void (*decryptCBC)(const KeySchedule& ks, unsigned Nr, std::uint8_t* iv, const std::uint8_t* in,
                       std::uint8_t* out, std::size_t blocks);

    // Counter mode, or nullptr where counter blocks go through encryptECB
    // (the bit-sliced implementations, for which that is as fast): out = in
    // XOR CIPH(counter block) for `blocks` blocks, the 16-byte big-endian
    // `counter` advanced past them, all its 128 bits or, with `low32`, its
    // last 32 bits only, modulo 2^32. `in` may be `out`.
    void (*encryptCTR)(const KeySchedule& ks, unsigned Nr, std::uint8_t* counter, bool low32,
                       const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);
};

// The counter block after `hi`:`lo` (its two big-endian halves), as
// encryptCTR advances it.
inline void AdvanceCounter(std::uint64_t& hi, std::uint64_t& lo, bool low32) {
    if (low32) {
        lo = (lo & 0xFFFFFFFF00000000) | ((lo + 1) & 0xFFFFFFFF);
    } else {
        ++lo;
        hi += static_cast<std::uint64_t>(lo == 0);
    }
}

// One getter per implementation, each in the source of its code (that of
// "ssse3" beside ct64, whose paired schedule it shares):
// nullptr when this processor lacks what it needs. The portable bit-sliced
// implementation is always there. Without AES instructions an x86-64
// processor with SSSE3 runs the SSSE3 code ("ssse3"), or, with AVX2 or
// AVX-512 (F, VL, BW) and a system that saves those registers, a pairing of
// the bit-sliced code on those vectors with the SSSE3 code (aes_paired.hpp)
// in "ct64-avx2" and "ct64-avx512".
const Implementation* GetCt64();
const Implementation* GetCt64Avx2();
const Implementation* GetCt64Avx512();
const Implementation* GetAesNI();
const Implementation* GetVAES();
const Implementation* GetARMv8();
const Implementation* GetSsse3();

// The implementation the stream uses: the fastest available one, chosen once,
// unless the environment variable WORDCRYPT_AES_IMPL names another available
// one (read once, at the first call), or a test has forced one with Force.
const Implementation& Active();

// Every implementation this processor can run, fastest first.
std::span<const Implementation* const> Available();

// The implementation of Available() named `name`, or the fastest when `name`
// is nullptr or names none of them. Active() makes this choice once, with
// the value of WORDCRYPT_AES_IMPL, and writes one line on the standard error
// when a value that is set and not empty names none of them.
const Implementation& Choose(const char* name);

// Tests and benchmarks: make `impl` (one of Available()) the active one for
// contexts opened from now on.
void Force(const Implementation& impl);

}  // namespace wordcrypt::AES::Impl
