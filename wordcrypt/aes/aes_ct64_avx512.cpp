// SPDX-License-Identifier: Apache-2.0
// The bit-sliced AES of ct64 on 512-bit AVX-512 vectors ("ct64-avx512"):
// the same core (ct64_core.hpp) compiled for AVX-512 (F, VL, BW), 32 blocks
// per group in words of eight 64-bit lanes, with 32 vector registers,
// three-input logic (vpternlog) and lane rotations, paired with the SSSE3
// code for CBC encryption and short runs (aes_paired.hpp). For processors
// without AES instructions.
// 1 MiB, 128-bit key, against ct64-avx2 in the same run: ECB encryption
// 1240 / 889 MB/s, ECB decryption 1118 / 782, CBC decryption 1072 / 736; the
// same core on 256-bit vectors for this target gave 1015, 956 and 925. A
// short last group (at most 16 blocks) runs in 256-bit words: 1 MiB through
// the stream in 16-byte pieces, ECB encryption, before such pieces went to
// the SSSE3 code: 45 MB/s in 512-bit words, 61 so (ct64-avx2: 50).
// CT: as ct64 (see ct64_core.hpp).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/aes/aes_paired.hpp"
#include "wordcrypt/aes/aes_x86_cpu.hpp"

#if defined(__x86_64__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512vl,avx512bw"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl,avx512bw")
#endif

#include "wordcrypt/aes/ct64_core.hpp"

namespace wordcrypt::AES::Impl {
namespace {

// Runs where the SSSE3 code is faster, 128-bit key (ns a call, SSSE3 /
// ct64-avx512): ECB encryption 8 blocks 258 / 272, 10 362 / 290; ECB
// decryption 2 229 / 258, 3 333 / 265; CBC decryption 2 222 / 296, 3 331 / 301.
constexpr std::size_t ShortEcbEncryption = 8;
constexpr std::size_t ShortEcbDecryption = 2;
constexpr std::size_t ShortCbcDecryption = 2;

constexpr Implementation ct64Avx512 = {
    "ct64-avx512",
    PairedExpandKey,
    PairedECB<Ssse3EncryptECB, encryptECB<Slice8, Slice4>, ShortEcbEncryption>,
    PairedECB<Ssse3DecryptECB, decryptECB<Slice8, Slice4>, ShortEcbDecryption>,
    PairedEncryptCBC,
    PairedDecryptCBC<decryptCBC<Slice8, Slice4>, ShortCbcDecryption>,
    nullptr,
};

}  // namespace
}  // namespace wordcrypt::AES::Impl

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace wordcrypt::AES::Impl {

const Implementation* GetCt64Avx512() {
    return X86Cpu().avx512 && X86Cpu().ssse3 ? &ct64Avx512 : nullptr;
}

}  // namespace wordcrypt::AES::Impl

#else

namespace wordcrypt::AES::Impl {

const Implementation* GetCt64Avx512() { return nullptr; }

}  // namespace wordcrypt::AES::Impl

#endif
