// SPDX-License-Identifier: Apache-2.0
// Constants and byte-order helpers shared by the hash module's paths
// (private to the module and its tests).
#pragma once

#include <array>
#include <cstdint>

namespace wordcrypt::Hash::Internal {

// FIPS 180-4 section 4.2.2 (SHA-224/256) and 4.2.3 (SHA-384/512/t): the
// first 32 or 64 bits of the fractional parts of the cube roots of the first
// 64 or 80 primes. Initial hash values: sections 5.3.2 to 5.3.6 (square roots
// of the first eight primes, of the ninth to sixteenth, and for SHA-512/t the
// IV generation function of 5.3.6).
inline constexpr std::array<std::uint32_t, 64> Sha256K = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Rounds take these in order, one per round. The portable code reads them as five passes of
// sixteen, the last starting at K + 64, so the table must keep exactly 80 entries. The upper
// halves of the first 64 entries equal Sha256K: 0x428a2f98d728ae22 begins with 0x428a2f98.
inline constexpr std::array<std::uint64_t, 80> Sha512K = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc,
    0x3956c25bf348b538, 0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118,
    0xd807aa98a3030242, 0x12835b0145706fbe, 0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2,
    0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235, 0xc19bf174cf692694,
    0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5,
    0x983e5152ee66dfab, 0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4,
    0xc6e00bf33da88fc2, 0xd5a79147930aa725, 0x06ca6351e003826f, 0x142929670a0e6e70,
    0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed, 0x53380d139d95b3df,
    0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30,
    0xd192e819d6ef5218, 0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8,
    0x19a4c116b8d2d0c8, 0x1e376c085141ab53, 0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8,
    0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373, 0x682e6ff3d6b2b8a3,
    0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b,
    0xca273eceea26619c, 0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178,
    0x06f067aa72176fba, 0x0a637dc5a2c898a6, 0x113f9804bef90dae, 0x1b710b35131c471b,
    0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc, 0x431d67c49c100d4c,
    0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817,
};

// SHA-224 runs the SHA-256 compression from this different start, so its digest is not simply a
// shortened SHA-256 digest. Each word is the lower half of the Sha384Initial word at the same
// index: 0xcbbb9d5dc1059ed8 ends in 0xc1059ed8.
inline constexpr std::array<std::uint32_t, 8> Sha224Initial = {
    0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939, 0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4,
};

// Order matters: word 0 is the working variable a and word 7 is h. Each word is the upper half of
// the Sha512Initial word at the same index.
inline constexpr std::array<std::uint32_t, 8> Sha256Initial = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// Starts the 64-bit compression that SHA-512 also uses; only the start and the digest length
// differ.
inline constexpr std::array<std::uint64_t, 8> Sha384Initial = {
    0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17, 0x152fecd8f70e5939,
    0x67332667ffc00b31, 0x8eb44a8768581511, 0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4,
};

inline constexpr std::array<std::uint64_t, 8> Sha512Initial = {
    0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
    0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179,
};

// The two SHA-512/t variants have starting values of their own, so SHA-512/256 differs from the
// first 32 bytes of a SHA-512 digest. Swapping these tables would still give digests of the right
// length, so only known test vectors would reveal the mistake.
inline constexpr std::array<std::uint64_t, 8> Sha512_224Initial = {
    0x8c3d37c819544da2, 0x73e1996689dcd4d6, 0x1dfab7ae32ff9c82, 0x679dd514582f9fcf,
    0x0f6d2b697bd44da8, 0x77e36f7304c48942, 0x3f9d85a86a1d36c8, 0x1112e6ad91d692a1,
};

inline constexpr std::array<std::uint64_t, 8> Sha512_256Initial = {
    0x22312194fc2bf72c, 0x9f555fa3c84c64c2, 0x2393b86b6f53b151, 0x963877195940eabd,
    0x96283ee2a88effe3, 0xbe5e1e2553863992, 0x2b0199fc2c85b8aa, 0x0eb72ddc81c52ca2,
};

// SHA-1: section 5.3.1.
inline constexpr std::array<std::uint32_t, 5> Sha1Initial = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476,
                                                             0xc3d2e1f0};

// Reads single bytes, so `p` needs no alignment and the result does not depend on the host's byte
// order. Four bytes must be readable.
inline std::uint32_t LoadBe32(const std::uint8_t* p) {
    // Each byte is widened before its shift. A bare uint8_t would be promoted to signed int, where
    // 0x80 << 24 does not fit. The bytes 80 00 00 01 give 0x80000001.
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
}

inline std::uint64_t LoadBe64(const std::uint8_t* p) {
    // The first half is widened to 64 bits before the shift, because shifting a 32-bit value by 32
    // is undefined. The bytes 01 to 08 give 0x0102030405060708.
    return std::uint64_t{LoadBe32(p)} << 32 | LoadBe32(p + 4);
}

// The inverse of LoadBe32: 0x01020304 is written as 01 02 03 04. Each cast keeps the low eight
// bits, so no masks are needed.
inline void StoreBe32(std::uint8_t* p, std::uint32_t x) {
    p[0] = static_cast<std::uint8_t>(x >> 24);
    p[1] = static_cast<std::uint8_t>(x >> 16);
    p[2] = static_cast<std::uint8_t>(x >> 8);
    p[3] = static_cast<std::uint8_t>(x);
}

// Writes the upper half first, which keeps all eight bytes in big-endian order; the second cast
// drops the upper half.
inline void StoreBe64(std::uint8_t* p, std::uint64_t x) {
    StoreBe32(p, static_cast<std::uint32_t>(x >> 32));
    StoreBe32(p + 4, static_cast<std::uint32_t>(x));
}

}  // namespace wordcrypt::Hash::Internal
