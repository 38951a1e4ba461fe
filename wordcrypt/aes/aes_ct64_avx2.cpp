// SPDX-License-Identifier: Apache-2.0
// The bit-sliced AES of ct64 on 256-bit AVX2 vectors ("ct64-avx2"): the
// same core (ct64_core.hpp) compiled for AVX2, sixteen blocks per group in
// words of four 64-bit lanes, with three-operand VEX instructions, paired
// with the SSSE3 code for CBC encryption and short runs (aes_paired.hpp).
// For processors without AES instructions.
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
#include "wordcrypt/platform/cpu_x86.hpp"

#if defined(__x86_64__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "wordcrypt/aes/ct64_core.hpp"

namespace wordcrypt::AES::Impl {
namespace {

// Runs where the SSSE3 code is faster, 128-bit key (ns a call, SSSE3 /
// ct64-avx2): ECB encryption 8 blocks 258 / 314, 10 362 / 313; ECB
// decryption 9 316 / 337, 10 341 / 344; CBC decryption 10 357 / 392 (the
// bit-sliced group of 16 blocks: 383 to 397 for any count).
constexpr std::size_t ShortEcbEncryption = 8;
constexpr std::size_t ShortEcbDecryption = 9;
constexpr std::size_t ShortCbcDecryption = 10;

constexpr Implementation ct64Avx2 = {
    "ct64-avx2",
    PairedExpandKey,
    PairedECB<Ssse3EncryptECB, encryptECB<Slice4>, ShortEcbEncryption>,
    PairedECB<Ssse3DecryptECB, decryptECB<Slice4>, ShortEcbDecryption>,
    PairedEncryptCBC,
    PairedDecryptCBC<decryptCBC<Slice4>, ShortCbcDecryption>,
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

const Implementation* GetCt64Avx2() {
    return Cpu::X86().avx2 && Cpu::X86().ssse3 ? &ct64Avx2 : nullptr;
}

}  // namespace wordcrypt::AES::Impl

#else

namespace wordcrypt::AES::Impl {

const Implementation* GetCt64Avx2() { return nullptr; }

}  // namespace wordcrypt::AES::Impl

#endif
