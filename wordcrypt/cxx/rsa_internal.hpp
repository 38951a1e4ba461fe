// SPDX-License-Identifier: Apache-2.0
// Pieces of the C++ layer's RSA keys (cxx/rsa.hpp) that its tests reach:
// the prime tests of key generation and the conversions between big-endian
// byte strings and limbs (bignum/kernels.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "wordcrypt/cxx/random.hpp"
#include "wordcrypt/cxx/secure.hpp"
#include "wordcrypt/rsa/ct_private_internal.hpp"

namespace wordcrypt::RsaKeys {

using RSAConstTime::Limb;
using RSAConstTime::Limbs;

// The limbs of an unsigned big-endian number, without high zero limbs (no
// limb for zero).
Limbs LimbsFromBytes(std::span<const std::uint8_t> bytes);
// The number of limbs[0 .. n-1] as exactly k big-endian bytes (the caller
// guarantees that it fits).
secure_bytes BytesFromLimbs(const Limb* limbs, std::size_t n, std::size_t k);

// Miller-Rabin rounds for a prime of `bits` bits in an RSA key (FIPS 186-5
// table B.1): 7 up to 512 bits (the legacy 1024-bit keys), 5 up to 1024,
// 4 above.
int MillerRabinRounds(std::size_t bits);

// False when w (odd, > 3, top limb non-zero) has a prime factor from 3 to
// 1223; trial division by products of those primes.
bool PassesTrialDivision(std::span<const Limb> w);

// FIPS 186-5 B.3.1: `rounds` rounds of Miller-Rabin with bases b drawn
// from `random` uniformly in [2, w - 2] (by rejection of bits(w)-bit
// draws), the powers by the constant-time Montgomery product. w is odd and
// > 3. True for "probably prime".
bool MillerRabin(std::span<const Limb> w, int rounds, RandomSource& random);

}  // namespace wordcrypt::RsaKeys
