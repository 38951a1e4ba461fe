// SPDX-License-Identifier: Apache-2.0
// GHASH (SP 800-38D section 6.4) behind one small table of implementations,
// private to the AES module and its tests, chosen the way the block
// implementations are (aes_impl.hpp): once, from what the processor offers,
// unless WORDCRYPT_GHASH_IMPL names another available one.
//
// Every implementation gives identical results. CT: no implementation
// branches on, or indexes memory by, the hash key or the data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace wordcrypt::AES::Ghash {

// An element of GF(2^128) as GCM writes it: the 16-byte string read as a
// big-endian 128-bit number, bytes 0..7 in `hi`. Bit 127 (the top bit of
// byte 0) is the coefficient of x^0, bit 0 that of x^127.
struct Element {
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;
};

Element Load(const std::uint8_t* block);
void Store(const Element& e, std::uint8_t* block);

// How many powers of the hash key an implementation may aggregate.
inline constexpr std::size_t Powers = 8;

// The hash key H = CIPH_K(0^128) and its powers: power[i] = H^(i + 1).
struct HashKey {
    std::array<Element, Powers> power;
};

// The product of two elements (SP 800-38D section 6.3), portable and
// constant-time.
Element Multiply(const Element& a, const Element& b);

// H from the 16 bytes CIPH_K(0^128), with its powers.
void MakeHashKey(const std::uint8_t* h, HashKey& key);

struct Implementation {
    // "vpclmul", "pclmul", "pmull" or "portable".
    const char* name;
    // y := (... ((y ^ X1) * H ^ X2) * H ... ^ Xn) * H for the `blocks`
    // 16-byte blocks X1..Xn at `data`.
    void (*update)(Element& y, const HashKey& key, const std::uint8_t* data, std::size_t blocks);
};

// nullptr when the processor lacks what the implementation needs; the
// portable one is always there. "vpclmul" needs VPCLMULQDQ with AVX2 (and
// a system that saves the YMM registers), "pclmul" PCLMULQDQ
// with SSSE3, "pmull" the ARMv8 cryptography extension.
const Implementation* GetVpclmul();
const Implementation* GetPclmul();
const Implementation* GetPmull();
const Implementation* GetPortable();

// The implementation GCM uses: the fastest available one, chosen once,
// unless WORDCRYPT_GHASH_IMPL names another available one (read once, at the
// first call; a name of none writes one line on the standard error) or a
// test has forced one with Force.
const Implementation& Active();

// Every implementation this processor can run, fastest first.
std::span<const Implementation* const> Available();

// The implementation of Available() named `name`, or the fastest when
// `name` is nullptr or names none of them.
const Implementation& Choose(const char* name);

// Tests and benchmarks: make `impl` (one of Available()) the active one for
// GCM messages started from now on.
void Force(const Implementation& impl);

// The product's reduction shared by the implementations that multiply with
// carry-less multiply instructions: [v3 v2 v1 v0] is the 256-bit carry-less
// product of two elements as numbers (v0 lowest); the result is the field
// product. The numbers hold the coefficients in reverse, so the 255-bit
// product is shifted up by one first, then reduced by x^128 + x^7 + x^2 + x + 1.
inline Element Reduce(std::uint64_t v0, std::uint64_t v1, std::uint64_t v2, std::uint64_t v3) {
    v3 = (v3 << 1) | (v2 >> 63);
    v2 = (v2 << 1) | (v1 >> 63);
    v1 = (v1 << 1) | (v0 >> 63);
    v0 = v0 << 1;
    v2 ^= v0 ^ (v0 >> 1) ^ (v0 >> 2) ^ (v0 >> 7);
    v1 ^= (v0 << 63) ^ (v0 << 62) ^ (v0 << 57);
    v3 ^= v1 ^ (v1 >> 1) ^ (v1 >> 2) ^ (v1 >> 7);
    v2 ^= (v1 << 63) ^ (v1 << 62) ^ (v1 << 57);
    return {v3, v2};
}

}  // namespace wordcrypt::AES::Ghash
