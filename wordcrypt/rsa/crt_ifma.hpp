// SPDX-License-Identifier: Apache-2.0
// The two half-size powers of CRT decryption at once with AVX-512 IFMA, for
// the primes of 2048-bit keys. Internal to RSA.
//
// Numbers are held in 20 digits of 52 bits in three 512-bit registers; each
// step is an almost-Montgomery product (result below 2m, R = 2^1040) of both
// powers side by side, so that the latency of one hides behind the other.
// Both powers run the same fixed 5-bit windows of their exponents.
#pragma once

#include "wordcrypt/bignum/kernels.hpp"

namespace wordcrypt::RSA::Ifma {

using BigNum::Kernels::Limb;
using BigNum::Kernels::Size;

// Limbs of a prime that the path takes: 961 to 1024 bits.
inline constexpr Size PrimeLimbs = 16;

// True when the chosen big-number kernel table (bignum/kernels_cpu.hpp) is
// the IFMA one: the processor has AVX-512F and IFMA, the operating system
// saves their registers, and neither WORDCRYPT_BIGNUM_KERNELS nor a test's
// Testing::UsePath has chosen another path.
bool Available();

// m1 := c^dp mod p and m2 := c^dq mod q, 16 limbs each, for odd p and q of 16
// limbs with the top limb non-zero, c[0 .. cn-1] of any value (cn >= 1) and
// dp, dq of at most 16 limbs (dpn, dqn >= 1). Only when Available(). An
// exhausted heap stops it with CopyBN's report, as Decrypt's other path.
void DualPower(Limb* m1, Limb* m2, const Limb* c, Size cn, const Limb* dp, Size dpn, const Limb* dq, Size dqn,
               const Limb* p, const Limb* q);

}  // namespace wordcrypt::RSA::Ifma
