// SPDX-License-Identifier: Apache-2.0
// The RSA key record: public and private parts together with the values for
// decryption by the Chinese remainder theorem.
#pragma once

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt::RSAKeys {

// Eight number handles. The record is a plain value: copying it copies the
// handles, not the numbers, so every copy shares the same numbers and exactly
// one of them may be released, with DiscardKey. The roles of p and q differ:
// qinv is the inverse of q modulo p. (`public_` and `private_` carry a
// trailing underscore because `public` and `private` are C++ keywords.)
struct RSAKeyType {
    BigNum::BN n;         // the modulus, p x q
    BigNum::BN public_;   // the public exponent e
    BigNum::BN private_;  // d, the inverse of e modulo lcm(p - 1, q - 1)
    BigNum::BN p;         // the first prime, modulus of the CRT recombination
    BigNum::BN q;         // the second prime
    BigNum::BN dp;        // d mod (p - 1)
    BigNum::BN dq;        // d mod (q - 1)
    BigNum::BN qinv;      // the inverse of q modulo p
};

// Module start-up: initialises BigNum. Runs once; later calls return at once.
void Init();

// Releases the eight numbers of k with BigNum::Discard, in field order; a
// nullptr field is skipped. k is taken by value, so the caller's record keeps
// its handles, which are stale afterwards and must be neither used nor
// released again.
void DiscardKey(RSAKeyType k);

}  // namespace wordcrypt::RSAKeys

WORDCRYPT_PUBLIC_END
