// SPDX-License-Identifier: Apache-2.0
// Divide with one of its two results kept: for BigNum itself and for the
// sibling modules (Primes, RSA) that need only a quotient or a remainder.
// Both follow Divide's rules (truncation toward zero, the remainder with the
// sign of A, division by zero giving 0 and a copy of A), return a new number
// owned by the caller and release the other result.
#pragma once

#include "wordcrypt/bignum/bignum.hpp"

namespace wordcrypt::BigNum {

// New A / B truncated toward zero.
inline BN DivideKeepQuotient(BN A, BN B) {
    BN q = nullptr;
    BN r = nullptr;
    Divide(A, B, q, r);
    Discard(r);
    return q;
}

// New A - (A / B) x B, with the sign of A.
inline BN DivideKeepRemainder(BN A, BN B) {
    BN q = nullptr;
    BN r = nullptr;
    Divide(A, B, q, r);
    Discard(q);
    return r;
}

}  // namespace wordcrypt::BigNum
