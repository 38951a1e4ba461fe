// SPDX-License-Identifier: Apache-2.0
// Random probable primes, and the perfect-square and Jacobi-symbol predicates
// on big numbers.
//
// A number is taken for prime when it is odd, has no prime factor from 3 to
// 1223 and is a strong probable prime to the base 2; there is no further
// test. No operation changes or takes over its arguments, and each releases
// every number it makes for its own work before it returns.
#pragma once

#include <cstdint>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt::Primes {

// Module start-up: initialises LowLevel and BigNum. Runs once; later calls
// return at once.
void Init();

// New probable prime of at most N words, owned by the caller. Each attempt is
// a fresh BigNum::Rand(N) that is kept when it passes the test above, so the
// result has no guaranteed bit length; it is never 2 nor a prime up to 1223.
// The search does not give up. N = 0 stops with the report for a whole
// overflow (#5).
//
// A generator stuck on its fixed point (RandCard::seed a multiple of
// 2^31 - 1, from which every draw is 2^31 - 1) would repeat one candidate for
// ever. Before its first attempt the search therefore checks the seed and,
// when it is stuck, sets it to 1, RandCard's initial value; a working seed is
// never touched (and a working generator never reaches the fixed point).
BigNum::BN RandomPrime(std::uint32_t N);

// True exactly when A = x^2 for an integer x; false for a negative A.
bool IsPerfectSquare(BigNum::BN A);

// The Jacobi symbol (k/n): -1, 0 or +1; 0 when n is not positive or is even.
std::int32_t Jacobi(BigNum::BN k, BigNum::BN n);

}  // namespace wordcrypt::Primes

WORDCRYPT_PUBLIC_END
