// SPDX-License-Identifier: Apache-2.0
// Block implementations that pair bit-sliced code with the SSSE3 code
// (aes_ssse3.hpp): the bit-sliced code takes the long runs of independent
// blocks, the SSSE3 code the one chain of CBC encryption and the short runs,
// where a group of bit-sliced blocks would be mostly empty. Their schedule
// holds both: the bit-sliced round keys from byte 0 (Ct64ExpandKey), the
// SSSE3 area after them. x86-64 only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/aes/aes_ssse3.hpp"

namespace wordcrypt::AES::Impl {

#if defined(__x86_64__)

// Bytes of the bit-sliced schedule: eight 64-bit slices for each of up to 15
// round keys.
inline constexpr std::size_t SlicedScheduleBytes = 8 * 8 * 15;

static_assert(SlicedScheduleBytes + Ssse3ScheduleBytes <= sizeof(KeySchedule::bytes));

inline const std::uint8_t* Ssse3Area(const KeySchedule& ks) { return ks.bytes.data() + SlicedScheduleBytes; }

// Both schedules (defined with the SSSE3 code).
void PairedExpandKey(std::span<const std::uint8_t> key, unsigned Nk, KeySchedule& ks);

using CodeBook = void (*)(const KeySchedule& ks, unsigned Nr, const std::uint8_t* in, std::uint8_t* out,
                          std::size_t blocks);
using Ssse3CodeBook = void (*)(const std::uint8_t* area, unsigned Nr, const std::uint8_t* in, std::uint8_t* out,
                               std::size_t blocks);
using Chaining = void (*)(const KeySchedule& ks, unsigned Nr, std::uint8_t* iv, const std::uint8_t* in,
                          std::uint8_t* out, std::size_t blocks);

// Runs of at most `ShortRun` blocks go to the SSSE3 code, longer ones to
// `Sliced`: ECB with Ssse3EncryptECB or Ssse3DecryptECB.
template <Ssse3CodeBook Short, CodeBook Sliced, std::size_t ShortRun>
void PairedECB(const KeySchedule& ks, unsigned Nr, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
    if (blocks <= ShortRun)
        Short(Ssse3Area(ks), Nr, in, out, blocks);
    else
        Sliced(ks, Nr, in, out, blocks);
}

template <Chaining Sliced, std::size_t ShortRun>
void PairedDecryptCBC(const KeySchedule& ks, unsigned Nr, std::uint8_t* iv, const std::uint8_t* in,
                      std::uint8_t* out, std::size_t blocks) {
    if (blocks <= ShortRun)
        Ssse3DecryptCBC(Ssse3Area(ks), Nr, iv, in, out, blocks);
    else
        Sliced(ks, Nr, iv, in, out, blocks);
}

inline void PairedEncryptCBC(const KeySchedule& ks, unsigned Nr, std::uint8_t* iv, const std::uint8_t* in,
                             std::uint8_t* out, std::size_t blocks) {
    Ssse3EncryptCBC(Ssse3Area(ks), Nr, iv, in, out, blocks);
}

#endif

}  // namespace wordcrypt::AES::Impl
