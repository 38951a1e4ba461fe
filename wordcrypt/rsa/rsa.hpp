// SPDX-License-Identifier: Apache-2.0
// RSA encryption, and decryption by the Chinese remainder theorem.
//
// Messages and ciphertexts are plain non-negative numbers; no padding or
// encoding is applied. Both operations take the key by value and neither
// change nor release it or their number argument; the caller is responsible
// for a consistent key (as RSAGenerate::RSA_Generate makes).
#pragma once

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/rsa/rsakeys.hpp"
#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt::RSA {

// Module start-up: initialises BigNum and RSAKeys, in that order. Runs once;
// later calls return at once.
void Init();

// New m^public_ mod n, owned by the caller; reads only key.n and key.public_.
// A message m >= 0 at or above n gives the ciphertext of m mod n.
BigNum::BN Encrypt(BigNum::BN m, RSAKeys::RSAKeyType key);

// New c^private_ mod n for 0 <= c < n, owned by the caller, computed from
// key.p, key.q, key.dp, key.dq and key.qinv only (Garner's recombination):
// m2 + q x ((qinv x (m1 - m2)) mod p) with m1 = c^dp mod p and
// m2 = c^dq mod q, the mod taken as the least non-negative residue. A
// negative c, outside that range, gets the same formula on every path, its
// powers by ModularPower's rule for a negative base.
BigNum::BN Decrypt(BigNum::BN c, RSAKeys::RSAKeyType key);

}  // namespace wordcrypt::RSA

WORDCRYPT_PUBLIC_END
