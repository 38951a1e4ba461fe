// SPDX-License-Identifier: Apache-2.0
// Products by number-theoretic transforms, for the longest operands: the limbs
// are the coefficients of two polynomials, multiplied by a cyclic convolution
// of length N = 2^k or 3 x 2^k modulo three primes just below 2^62 with
// 3 x 2^40 dividing p - 1, and the coefficients of the product (below
// N 2^128, under the primes' product of about 2^186) put back together by
// Garner's reconstruction and added up with their carries. Radix-2
// transforms (after one stage of radix 3 for 3 x 2^k) whose butterflies
// multiply by roots with precomputed quotients (Shoup's products) and reduce
// lazily (D. Harvey, "Faster arithmetic for number-theoretic transforms",
// J. Symbolic Computation 60, 2014), Montgomery products elsewhere: the
// forward transform in decimation in frequency leaves its output in bit-
// reversed order, which the inverse in decimation in time takes as it is, so
// no permutation is needed. Portable C++ on every processor; Mul and Sqr hand
// a product to the AVX2 transform (kernels_ntt_avx2.hpp) where it runs and
// the product fits it. Same conventions as kernels.hpp; only the kernels and
// their tests use this header.
#pragma once

#include "wordcrypt/bignum/kernels.hpp"

namespace wordcrypt::BigNum::Kernels::Ntt {

// r[0 .. an+bn-1] := a x b for an >= bn >= 1; r overlaps neither input.
void Mul(Limb* r, const Limb* a, Size an, const Limb* b, Size bn, Limb* scratch);
// r[0 .. 2n-1] := a x a.
void Sqr(Limb* r, const Limb* a, Size n, Limb* scratch);

// The transform's length for a product of that many coefficients (an + bn -
// 1): the least 2^k or 3 x 2^k at least as large.
Size Length(Size coefficients);

// Whether Mul and Sqr take the AVX2 transform (kernels_ntt_avx2.hpp) for a
// product of an by bn limbs, and the points of the transform they take.
bool Vector(Size an, Size bn);
Size Points(Size an, Size bn);

// Limbs of scratch that Mul and Sqr need: four (three for a square) arrays
// of the transform's length: the roots, the residues being made, those of
// the second prime and the second operand's transform; the first prime's
// wait in r.
// (The AVX2 transform's is as large as a tenth more for the same product.)
Size MulScratch(Size an, Size bn);
Size SqrScratch(Size n);
// The most scratch that Mul(.., k, k) or Sqr(.., k) needs for any k <= m:
// the AVX2 transform, which takes products up to a length, may need more
// for a shorter product than the portable one needs for m.
Size MulScratchUpTo(Size m);
Size SqrScratchUpTo(Size m);

}  // namespace wordcrypt::BigNum::Kernels::Ntt
