// Pieces of the SSSE3 block implementation ("ssse3") for other block code of
// the AES module and its tests: the encryption round keys in a byte area of
// the caller's, CBC encryption from such an area, and the byte substitution
// on its own. x86-64 only; call them only when GetSsse3() != nullptr.
// CT: no branch and no memory address depends on the key or the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace wordcrypt::AES::Impl {

#if defined(__x86_64__)

// Bytes of the key area for Nr rounds: round key r (FIPS-197 section 5.2,
// schedule words 4r to 4r + 3) from byte 16 r, in the byte basis that this
// implementation computes in (not FIPS-197's bytes: only Ssse3EncryptCBC
// reads it).
constexpr std::size_t Ssse3KeyAreaBytes(unsigned Nr) { return 16 * (Nr + 1); }

// Expands the first 4 * Nk bytes of `key` (Nk = 4, 6 or 8) into the
// Ssse3KeyAreaBytes(Nk + 6) bytes at `area` (no alignment needed).
void Ssse3ExpandEncryptKeys(std::span<const std::uint8_t> key, unsigned Nk, std::uint8_t* area);

// Cipher block chaining of `blocks` blocks with the Nr-round keys at `area`,
// from `iv`, which is left holding the last ciphertext block; `in` and `out`
// may be the same array but must not otherwise overlap.
void Ssse3EncryptCBC(const std::uint8_t* area, unsigned Nr, std::uint8_t* iv, const std::uint8_t* in,
                     std::uint8_t* out, std::size_t blocks);

// SubBytes (InvSubBytes) of FIPS-197 on the 16 bytes at `block`, in place.
void Ssse3SubBytes(std::uint8_t* block);
void Ssse3InvSubBytes(std::uint8_t* block);

#endif

}  // namespace wordcrypt::AES::Impl
