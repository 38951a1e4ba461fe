// SPDX-License-Identifier: Apache-2.0
// Products by number-theoretic transforms, for the longest operands: the limbs
// are the coefficients of two polynomials, multiplied by a cyclic convolution
// of power-of-two length modulo three primes just below 2^62 with 2^40
// dividing p - 1, and the coefficients of the product (below N 2^128, under
// the primes' product of about 2^186) put back together by Garner's
// reconstruction and added up with their carries. Radix-2 transforms with
// Montgomery products and lazy reduction (D. Harvey, "Faster arithmetic for
// number-theoretic transforms", J. Symbolic Computation 60, 2014): the
// forward transform in decimation in frequency leaves its output in bit-
// reversed order, which the inverse in decimation in time takes as it is, so
// no permutation is needed. Portable C++ on every processor. Same conventions
// as kernels.hpp; only kernels.cpp and the kernel tests use this header.
#pragma once

#include "wordcrypt/bignum/kernels.hpp"

namespace wordcrypt::BigNum::Kernels::Ntt {

// r[0 .. an+bn-1] := a x b for an >= bn >= 1; r overlaps neither input.
void Mul(Limb* r, const Limb* a, Size an, const Limb* b, Size bn, Limb* scratch);
// r[0 .. 2n-1] := a x a.
void Sqr(Limb* r, const Limb* a, Size n, Limb* scratch);

// Limbs of scratch that Mul and Sqr need: five (four for a square) arrays of
// the transform's length, the least power of two >= an + bn - 1.
Size MulScratch(Size an, Size bn);
Size SqrScratch(Size n);

}  // namespace wordcrypt::BigNum::Kernels::Ntt
