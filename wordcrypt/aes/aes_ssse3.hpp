// SPDX-License-Identifier: Apache-2.0
// The SSSE3 block code ("ssse3") for the other block code of the AES module
// and its tests: the schedule in a byte area of the caller's, the four modes
// from such an area, and the byte substitution on its own. x86-64 only; call
// them only when Cpu::X86().ssse3 (platform/cpu_x86.hpp).
// CT: no branch and no memory address depends on the key or the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace wordcrypt::AES::Impl {

#if defined(__x86_64__)

// Bytes of a schedule area: the encryption round keys from byte 0 in the
// byte basis that this code computes in (not FIPS-197's bytes), the keys of
// decryption (derived from the round keys, in the basis of its code) from
// byte Ssse3DecryptionKeys.
inline constexpr std::size_t Ssse3DecryptionKeys = 256;
inline constexpr std::size_t Ssse3ScheduleBytes = Ssse3DecryptionKeys + 16 * 15;

// Expands the first 4 * Nk bytes of `key` (Nk = 4, 6 or 8) into the
// Ssse3ScheduleBytes bytes at `area` (no alignment needed), and, unless
// `words` is nullptr, stores the 4 (Nk + 7) schedule words of FIPS-197
// section 5.2 at `words` as they lie in memory on x86-64 (byte j of word i
// is byte 4i + j of the schedule).
void Ssse3ExpandKey(std::span<const std::uint8_t> key, unsigned Nk, std::uint8_t* area,
                    std::uint32_t* words = nullptr);

// The modes of aes_impl.hpp with the Nr-round schedule at `area`: ECB and CBC
// decryption four blocks at a time, CBC encryption one block at a time; `in`
// and `out` may be the same array but must not otherwise overlap.
void Ssse3EncryptECB(const std::uint8_t* area, unsigned Nr, const std::uint8_t* in, std::uint8_t* out,
                     std::size_t blocks);
void Ssse3DecryptECB(const std::uint8_t* area, unsigned Nr, const std::uint8_t* in, std::uint8_t* out,
                     std::size_t blocks);
void Ssse3EncryptCBC(const std::uint8_t* area, unsigned Nr, std::uint8_t* iv, const std::uint8_t* in,
                     std::uint8_t* out, std::size_t blocks);
void Ssse3DecryptCBC(const std::uint8_t* area, unsigned Nr, std::uint8_t* iv, const std::uint8_t* in,
                     std::uint8_t* out, std::size_t blocks);

// SubBytes (InvSubBytes) of FIPS-197 on the 16 bytes at `block`, in place.
void Ssse3SubBytes(std::uint8_t* block);
void Ssse3InvSubBytes(std::uint8_t* block);

#endif

}  // namespace wordcrypt::AES::Impl
