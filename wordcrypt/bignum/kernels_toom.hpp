// SPDX-License-Identifier: Apache-2.0
// Toom-Cook products of balanced operands, for the lengths above Karatsuba's
// range: Toom-3 cuts the operands in three pieces, evaluates the product at
// 0, 1, -1, 2 and infinity and interpolates it back (the sequence of
// M. Bodrato and A. Zanoni, "Integer and polynomial multiplication: towards
// optimal Toom-Cook matrices", ISSAC 2007); Toom-4 cuts them in four, with
// -2 and 1/2 as well. Each interpolation step keeps its values not negative,
// so only the values at -1 and -2 carry a sign. The subproducts go through
// Mul and Sqr, which choose the method of their own length. Same conventions
// as kernels.hpp; only kernels.cpp and the kernel tests use this header.
#pragma once

#include "wordcrypt/bignum/kernels.hpp"

namespace wordcrypt::BigNum::Kernels::Toom {

// Shortest length that Mul3 and Sqr3 take: the top piece has n - 2 ceil(n / 3)
// limbs, at least one from here on.
inline constexpr Size MinLength = 5;

// r[0 .. 2n-1] := a x b for a and b of n >= MinLength limbs; r overlaps
// neither input.
void Mul3(Limb* r, const Limb* a, const Limb* b, Size n, Limb* scratch);
// r[0 .. 2n-1] := a x a for n >= MinLength.
void Sqr3(Limb* r, const Limb* a, Size n, Limb* scratch);

// Limbs of scratch that Mul3 and Sqr3 need for length n.
Size Mul3Scratch(Size n);
Size Sqr3Scratch(Size n);

// r[0 .. n-1] := a / 3 for an a[0 .. n-1] that 3 divides; r may equal a.
void DivExact3(Limb* r, const Limb* a, Size n);
// r[0 .. n-1] := a / d for an odd d that divides a[0 .. n-1]; r may equal a.
void DivExactOdd(Limb* r, const Limb* a, Size n, Limb d);

// Toom-4: four pieces, the product evaluated at 0, 1, -1, 2, -2, 1/2 and
// infinity. Shortest length that Mul4 and Sqr4 take:
inline constexpr Size MinLength4 = 13;
// r[0 .. 2n-1] := a x b (or a x a) for n >= MinLength4 limbs.
void Mul4(Limb* r, const Limb* a, const Limb* b, Size n, Limb* scratch);
void Sqr4(Limb* r, const Limb* a, Size n, Limb* scratch);
Size Mul4Scratch(Size n);
Size Sqr4Scratch(Size n);

}  // namespace wordcrypt::BigNum::Kernels::Toom
