// SPDX-License-Identifier: Apache-2.0
// The Baillie-PSW probable-prime test and the next prime, for the C++
// layer's Number. Internal to the library.
//
// IsProbablePrime is the Baillie-PSW test (Baillie and Wagstaff, "Lucas
// pseudoprimes", Math. Comp. 35 (1980); no composite is known to pass it):
// trial division by the primes up to 1223, the strong test to base 2 and the
// strong Lucas test with Selfridge's parameters (the first D of 5, -7, 9,
// -11, ... with Jacobi symbol (D/n) = -1, P = 1, Q = (1 - D) / 4), then
// `rounds` Miller-Rabin rounds (FIPS 186-5 B.3.1) with bases in [2, n - 2]
// drawn from a generator seeded with n itself, so that the answer for a
// given n never varies and no shared state is touched. Nothing is locked or
// kept between calls: calls on any threads are independent.
#pragma once

#include <cstdint>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/integer_internal.hpp"

namespace wordcrypt::Primes::Bpsw {

// False for every n below 2 (negative numbers included).
bool IsProbablePrime(const BigNum::Integer::View& n, std::uint32_t rounds);

// The strong Lucas test alone with Selfridge's parameters, for an odd n
// above 1229^2 (for tests); false for a perfect square.
bool StrongLucas(const BigNum::Integer::View& n);

// New smallest probable prime (by IsProbablePrime) above n; 2 for n < 2.
BigNum::BN NextPrime(const BigNum::Integer::View& n, std::uint32_t rounds);

}  // namespace wordcrypt::Primes::Bpsw
