// SPDX-License-Identifier: Apache-2.0
// Number-theoretic helpers of RSAGenerate, for the module and its tests.
// Each returns a new number owned by the caller, changes neither argument and
// releases every intermediate number before it returns.
#pragma once

#include <cstdint>
#include <functional>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/rsa/rsakeys.hpp"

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

// ---- Key generation that reports instead of stopping ------------------------

// The points at which GenerateKey reports its progress, in this order.
enum class Step {
    SeekingFirstPrime,   // before the search for p
    SeekingSecondPrime,  // before the search for q
    PrimesChosen,        // p and q are known; n and the exponents are not yet
};

// Called at each step; p and q are the chosen primes at PrimesChosen and
// nullptr before. They are lent for the call only and must not be changed or
// released.
using Progress = std::function<void(Step step, BigNum::BN p, BigNum::BN q)>;

enum class Outcome {
    Made,           // the key is complete
    TooShort,       // keylength below 2; no prime was sought
    PoorlyChosenE,  // 65537 divides p - 1 or q - 1
};

struct Generated {
    Outcome outcome;
    RSAKeys::RSAKeyType key;  // all eight numbers when Made, all nullptr otherwise
};

// RSA_Generate's key, computed by the same steps from the same random draws,
// but it writes nothing (it calls `progress`, when it is not empty, at each
// step) and never stops the program: the two failures are returned, after
// every number made so far is released. A caller may try again at once; the
// next attempt draws fresh primes.
Generated GenerateKey(std::uint32_t keylength, const Progress& progress);

}  // namespace wordcrypt::RSAGenerate
