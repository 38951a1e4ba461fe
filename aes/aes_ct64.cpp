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

#include "aes/aes_impl.hpp"
#include "aes/aes_internal.hpp"
#include "aes/aes_paired.hpp"
#include "aes/aes_x86_cpu.hpp"
#include "aes/ct64_core.hpp"
#include "platform/heap.hpp"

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

constexpr Implementation ct64 = {
    "ct64", Ct64ExpandKey, encryptECB<Wide>, decryptECB<Wide>, encryptCBC, decryptCBC<Wide>,
};

}  // namespace

const Implementation* GetCt64() { return &ct64; }

#if defined(__x86_64__)

// The SSSE3 schedule first; its round keys in FIPS-197's bytes are the
// schedule words as they lie in memory on x86-64, which the bit-sliced
// schedule is then made from (SubWord through the S-box circuit would take
// half of the time).
void PairedExpandKey(std::span<const std::uint8_t> key, unsigned Nk, KeySchedule& ks) {
    std::uint8_t* const area = ks.bytes.data() + SlicedScheduleBytes;
    Ssse3ExpandKey(key, Nk, area);
    std::uint32_t w[MaxScheduleWords];
    std::memcpy(w, area + Ssse3RoundKeys, 4 * Nb * (Nk + 7));
    sliceSchedule(w, Nk + 6, ks);
    Heap::Wipe(w, sizeof w);
}

namespace {

// "ssse3", for processors with SSSE3 but without AVX2: the SSSE3 code for
// encryption (also ECB: 1 MiB, 128-bit key, 477 MB/s against ct64's 405) and
// short runs of decryption, ct64 for long ones. The runs where the SSSE3 code
// is faster, 128-bit key (ns a call, SSSE3 / ct64): ECB 5 blocks 373 / 386,
// 6 482 / 387; CBC 6 blocks 483 / 540, 8 520 / 456.
constexpr std::size_t ShortEcbDecryption = 5;
constexpr std::size_t ShortCbcDecryption = 6;

void encryptECBssse3(const KeySchedule& ks, unsigned Nr, const std::uint8_t* in, std::uint8_t* out,
                     std::size_t blocks) {
    Ssse3EncryptECB(Ssse3Area(ks), Nr, in, out, blocks);
}

constexpr Implementation ssse3 = {
    "ssse3",
    PairedExpandKey,
    encryptECBssse3,
    PairedDecryptECB<decryptECB<Wide>, ShortEcbDecryption>,
    PairedEncryptCBC,
    PairedDecryptCBC<decryptCBC<Wide>, ShortCbcDecryption>,
};

}  // namespace

const Implementation* GetSsse3() { return X86Cpu().ssse3 ? &ssse3 : nullptr; }

#else

const Implementation* GetSsse3() { return nullptr; }

#endif

}  // namespace wordcrypt::AES::Impl
