// SPDX-License-Identifier: Apache-2.0
// Divide with one of its two results kept: for BigNum itself and for the
// sibling modules (Primes, RSA) that need only a quotient or a remainder.
// Both follow Divide's rules (truncation toward zero, the remainder with the
// sign of A, division by zero giving 0 and a copy of A) and return a new
// number owned by the caller; the other result is never made, so the usage
// counts change as Divide's followed by a Discard of it would.
#pragma once

#include "wordcrypt/bignum/bignum.hpp"

namespace wordcrypt::BigNum {

// New A / B truncated toward zero; no remainder is made.
BN DivideKeepQuotient(BN A, BN B);

// New A - (A / B) x B, with the sign of A; no quotient is made.
BN DivideKeepRemainder(BN A, BN B);

}  // namespace wordcrypt::BigNum
