// SPDX-License-Identifier: Apache-2.0
// The portable bit-sliced AES ("ct64"), in plain C++: each bit of every
// state byte of four blocks in one 64-bit word, eight words per group (the
// core in ct64_core.hpp). The bulk runs eight blocks at a time in vectors of
// two 64-bit lanes (compiler vector extensions: SSE2 on x86-64, NEON on
// AArch64); the key schedule uses single words.
// CT: no table look-up, and no branch or address that depends on the key or
// the data (see ct64_core.hpp).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/aes/aes_internal.hpp"
#include "wordcrypt/aes/aes_paired.hpp"
#include "wordcrypt/platform/cpu_x86.hpp"
#include "wordcrypt/aes/ct64_core.hpp"
#include "wordcrypt/platform/heap.hpp"

namespace wordcrypt::AES::Impl {
namespace {

// The slice of the bulk: two lanes, eight blocks. 1 MiB ECB encryption with
// a 128-bit key (g++ 12 -O2, x86-64 baseline): single words 120 MB/s and two
// lanes 197 in the first, plain version of this file; now two lanes 417 and
// four lanes (32-byte vectors, which need two SSE2 registers) 81.
using Wide = Slice2;

// SubWord of FIPS-197 5.2 through the circuit (byte j of the word in bits
// 8 j to 8 j + 7).
std::uint32_t subWord(std::uint32_t word) {
    Slice q[8];
    for (unsigned i = 0; i < 8; ++i) q[i] = (word >> i) & 0x01010101;
    subBytes63(q);
    std::uint32_t result = 0x63636363;
    for (unsigned i = 0; i < 8; ++i) result ^= static_cast<std::uint32_t>(q[i] & 0x01010101) << i;
    return result;
}

// The bit-sliced round keys from the schedule words of FIPS-197 section 5.2
// (as ExpandScheduleWords lays them out).
void sliceSchedule(const std::uint32_t* w, unsigned Nr, KeySchedule& ks) {
    // Round keys 1 to Nr take the 0x63 that the S-box circuits leave out: it
    // passes unchanged through MixColumns and its inverse (the coefficients
    // of a column add up to 1) and ShiftRows, so in encryption it cancels
    // the S-box's, and in decryption it is the 0x63 the inverse wants.
    Slice q[8];
    std::uint32_t columns[4];
    for (unsigned round = 0; round <= Nr; ++round) {
        for (unsigned c = 0; c < 4; ++c) columns[c] = w[4 * round + c] ^ (round > 0 ? 0x63636363 : 0);
        for (unsigned b = 0; b < 4; ++b) interleave(columns, q[b], q[b + 4]);
        transpose(q);
        shiftRows(q, 4 - round % 4);
        std::memcpy(ks.bytes.data() + sizeof(Slice) * 8 * round, q, sizeof q);
    }
    Heap::Wipe(q, sizeof q);
    Heap::Wipe(columns, sizeof columns);
}

}  // namespace

void Ct64ExpandKey(std::span<const std::uint8_t> key, unsigned Nk, KeySchedule& ks) {
    std::uint32_t w[MaxScheduleWords];
    ExpandScheduleWords(key, Nk, w, subWord);
    sliceSchedule(w, Nk + 6, ks);
    Heap::Wipe(w, sizeof w);
}

namespace {

// The sliced words of group slot `slot` alone (block `slot` of the group:
// lane slot / 4, bit slot % 4 of every nibble).
Slice2 slotOnly(Slice2 x, std::size_t slot) {
    const Slice bits = Slice{0x1111111111111111} << (slot % 4);
    return x & (slot < 4 ? Slice2{bits, 0} : Slice2{0, bits});
}

// Words holding only slot `from` moved to slot `to`.
Slice2 moveSlot(Slice2 x, std::size_t from, std::size_t to) {
    if (from / 4 != to / 4) x = __builtin_shufflevector(x, x, 1, 0);
    const unsigned a = from % 4;
    const unsigned b = to % 4;
    return a < b ? x << (b - a) : x >> (a - b);
}

// One chain (the paired records give it to the SSSE3 code): each block waits
// for the one before and goes through the rounds alone, but the
// transpositions are paid once per group. A group of plaintext is loaded,
// block k is encrypted in slot k with the chaining value moved into that slot,
// its slot is kept for the output group, and the output group is stored at
// the end (1 MiB, 128-bit key: 50 MB/s with each block loaded and stored on
// its own, 56 so). The lone block stays in vector words of two lanes: single
// words with a block in one slot cost more (48 MB/s).
void encryptCBC(const KeySchedule& ks, unsigned Nr, std::uint8_t* iv, const std::uint8_t* in,
                std::uint8_t* out, std::size_t blocks) {
    using W = Wide;
    if (blocks == 0) return;
    withRoundKeys<W>(ks, Nr, blocks, [&](const auto& rk) {
        W chain[8];
        load(iv, 1, chain);
        std::size_t chainSlot = 0;
        for (std::size_t n = 0; n < blocks; n += GroupBlocks<W>) {
            const std::size_t count = countAt<W>(blocks, n);
            W plain[8];
            W cipher[8] = {};
            load(in + BlockBytes * n, count, plain);
            for (std::size_t slot = 0; slot < count; ++slot) {
                W q[8];
                #pragma GCC unroll 8
                for (unsigned i = 0; i < 8; ++i) q[i] = plain[i] ^ moveSlot(chain[i], chainSlot, slot);
                encryptSliced(rk, Nr, q);
                #pragma GCC unroll 8
                for (unsigned i = 0; i < 8; ++i) {
                    chain[i] = slotOnly(q[i], slot);
                    cipher[i] |= chain[i];
                }
                chainSlot = slot;
            }
            store(cipher, count, out + BlockBytes * n);
        }
        std::memcpy(iv, out + BlockBytes * (blocks - 1), BlockBytes);
    });
}

constexpr Implementation ct64 = {
    "ct64", Ct64ExpandKey, encryptECB<Wide>, decryptECB<Wide>, encryptCBC, decryptCBC<Wide>, nullptr,
};

}  // namespace

const Implementation* GetCt64() { return &ct64; }

#if defined(__x86_64__)

// The SSSE3 schedule first, with the schedule words, which the bit-sliced
// schedule is then made from (SubWord through the S-box circuit would take
// half of the time).
void PairedExpandKey(std::span<const std::uint8_t> key, unsigned Nk, KeySchedule& ks) {
    std::uint8_t* const area = ks.bytes.data() + SlicedScheduleBytes;
    std::uint32_t w[MaxScheduleWords];
    Ssse3ExpandKey(key, Nk, area, w);
    sliceSchedule(w, Nk + 6, ks);
    Heap::Wipe(w, sizeof w);
}

namespace {

// "ssse3", for processors with SSSE3 but without AVX2: the SSSE3 code for
// every mode and length (1 MiB, 128-bit key: ECB encryption 477 MB/s
// against ct64's 405, ECB and CBC decryption 479 and 478 against 342 and
// 319; and a short run pays for no group of eight blocks). It keeps the
// paired schedule of the other records, whose bit-sliced part it leaves
// unused.
void encryptECBssse3(const KeySchedule& ks, unsigned Nr, const std::uint8_t* in, std::uint8_t* out,
                     std::size_t blocks) {
    Ssse3EncryptECB(Ssse3Area(ks), Nr, in, out, blocks);
}

void decryptECBssse3(const KeySchedule& ks, unsigned Nr, const std::uint8_t* in, std::uint8_t* out,
                     std::size_t blocks) {
    Ssse3DecryptECB(Ssse3Area(ks), Nr, in, out, blocks);
}

void decryptCBCssse3(const KeySchedule& ks, unsigned Nr, std::uint8_t* iv, const std::uint8_t* in,
                     std::uint8_t* out, std::size_t blocks) {
    Ssse3DecryptCBC(Ssse3Area(ks), Nr, iv, in, out, blocks);
}

constexpr Implementation ssse3 = {
    "ssse3", PairedExpandKey, encryptECBssse3, decryptECBssse3, PairedEncryptCBC, decryptCBCssse3, nullptr,
};

}  // namespace

const Implementation* GetSsse3() { return Cpu::X86().ssse3 ? &ssse3 : nullptr; }

#else

const Implementation* GetSsse3() { return nullptr; }

#endif

}  // namespace wordcrypt::AES::Impl
