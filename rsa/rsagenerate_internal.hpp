// Number-theoretic helpers of RSAGenerate, for the module and its tests.
// Each returns a new number owned by the caller, changes neither argument and
// releases every intermediate number before it returns.
#pragma once

#include <cstdint>

#include "bignum/bignum.hpp"

namespace wordcrypt::RSAGenerate {

// Writes N in decimal on the console: no sign, leading zeros or blanks.
void WriteCard(std::uint32_t N);

// The greatest common divisor of positive a and b (a copy of a when they are
// equal), by Euclid's algorithm.
BigNum::BN gcd(BigNum::BN a, BigNum::BN b);

// For positive a and m: x with a x congruent to gcd(a, m) modulo m and
// -m < x < m, by the extended Euclidean algorithm (0 when m divides a).
BigNum::BN exgcd(BigNum::BN a, BigNum::BN m);

// For positive coprime a and m: the inverse of a modulo m, from 0 to m - 1.
// Coprimality is not checked; otherwise the result is no inverse.
BigNum::BN Inverse(BigNum::BN a, BigNum::BN m);

// The least common multiple of positive a and b (a copy of a when they are
// equal).
BigNum::BN lcm(BigNum::BN a, BigNum::BN b);

}  // namespace wordcrypt::RSAGenerate
