// SPDX-License-Identifier: Apache-2.0
// RSA key generation with the fixed public exponent 65537.
#pragma once

#include <cstdint>

#include "wordcrypt/rsa/rsakeys.hpp"
#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt::RSAGenerate {

// Module start-up: initialises Primes, BigNum and RSAKeys, in that order.
// Runs once; later calls return at once.
void Init();

// A new key of keylength 32-bit words; all eight numbers are new and belong
// to the caller, who releases them with RSAKeys::DiscardKey. p is a random
// probable prime of keylength div 2 words and q one of the remaining words
// (Primes::RandomPrime, so no bit is forced and n may be a few bits short of
// 32 x keylength); public_ is 65537, private_ its inverse modulo
// lcm(p - 1, q - 1), and dp, dq and qinv the CRT values.
//
// Writes its progress on the console, one line each: "key length is " and
// keylength, "Looking for first prime", "Looking for second prime", "We have
// chosen two random primes,", "p = " and p, "q = " and q.
//
// Stops the program with exit status 9 (Stop::Halt):
// - for keylength below 2, after writing only the line
//   "ERROR: specified key size is too small.";
// - when 65537 divides p - 1 or q - 1, after the six progress lines and the
//   line "Poorly chosen e. Try again.". There is no retry.
// The two primes are not compared; should they be equal, the key is unusable
// (qinv is 0).
RSAKeys::RSAKeyType RSA_Generate(std::uint32_t keylength);

}  // namespace wordcrypt::RSAGenerate

WORDCRYPT_PUBLIC_END
