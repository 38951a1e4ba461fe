// SPDX-License-Identifier: Apache-2.0
// Products by a number-theoretic transform in AVX2 vectors: the operands'
// 32-bit halves of limbs are the coefficients, convolved modulo three primes
// c 3 2^22 + 1 just below 2^30 by transforms of 2^k or 3 x 2^k points (a
// radix-3 stage first), up to 2^22, whose butterflies take eight values a
// vector (Shoup's products with 32-bit lanes, lazy reduction into [0, 4p)),
// then put back together by Garner's method (each coefficient below 2^21 2^64, under the primes'
// product of about 2^89.3). The inverse transform is the forward one's
// decimation in time with the same roots, which yields the convolution with
// its indices negated modulo the length; the reconstruction reads it so.
// Taken by Ntt::Mul and Ntt::Sqr where Runs() (otherwise the portable
// transform of kernels_ntt.cpp runs, which gives the same products).
// Not constant-time, and on no secret's path: key-sized products stay far
// below the transform's least length. Same conventions as kernels.hpp; only
// kernels_ntt.cpp and the kernel tests use this header.
#pragma once

#include "wordcrypt/bignum/kernels.hpp"

namespace wordcrypt::BigNum::Kernels::Ntt::Avx2 {

// Whether this transform runs here: an x86-64 processor with AVX2, and the
// kernels' path (kernels_cpu.hpp) not the portable one, which is forced by
// WORDCRYPT_BIGNUM_KERNELS=portable and is the only one of a processor
// without BMI2/ADX (and under valgrind, which lacks ADX).
bool Runs();

// Whether a product of an by bn limbs (an >= bn >= 1) fits this transform:
// at most 2^22 points, 2 (an + bn) - 1 coefficients.
bool Fits(Size an, Size bn);
// The longest n for which Fits(n, n).
Size LongestFit();
// The transform's points for a product of an by bn limbs.
Size Points(Size an, Size bn);

// Limbs of scratch that Mul and Sqr need (for a product that fits): the
// roots (their values and companions, half the transform's length each),
// and three (two for a square) arrays of the transform's 32-bit values.
Size MulScratch(Size an, Size bn);
Size SqrScratch(Size n);

// r[0 .. an+bn-1] := a x b for an >= bn >= 1 and a product that fits; r
// overlaps neither input. Only where Runs() is true.
void Mul(Limb* r, const Limb* a, Size an, const Limb* b, Size bn, Limb* scratch);
// r[0 .. 2n-1] := a x a.
void Sqr(Limb* r, const Limb* a, Size n, Limb* scratch);

}  // namespace wordcrypt::BigNum::Kernels::Ntt::Avx2
