// SPDX-License-Identifier: Apache-2.0
// The two methods behind DivRem and Mod (kernels_div.cpp, kernels_div_dc.cpp),
// for normalised divisors (top bit set): Algorithm D, and the recursive
// division of C. Burnikel and J. Ziegler ("Fast recursive division", MPI
// report MPI-I-98-1-022, 1998) in the form of GMP's mpn_dcpi1_div_qr, whose
// quotient blocks come from the top half of the divisor and are corrected by
// one product with the low half. Same conventions as kernels.hpp; only the
// division kernels and their tests use this header.
#pragma once

#include "wordcrypt/bignum/kernels.hpp"

namespace wordcrypt::BigNum::Kernels {

// Crossover from Algorithm D to the recursive division, in divisor limbs.
// Measured on the Intel Xeon build machine (g++ 12, -O2), 2n by n limbs,
// normalised random divisors, best of 30 runs interleaved (a shared machine),
// recursive down to 8 limbs / Algorithm D:
//   bmi2-adx n = 12: 1.09, 16: 1.05, 20: 0.94, 24: 0.85, 32: 0.83, 48: 0.70;
//   portable n = 16: 1.21, 20: 1.33, 24: 0.96, 32: 0.90, 48: 0.78;
// with this crossover, at n = 128: 0.51 and 0.48, at 1000 (bmi2-adx): 0.30.
inline constexpr Size DivRecursiveThreshold = 24;

// Algorithm D on u[0 .. un-1], un > dn >= 2, with d normalised and the top dn
// limbs of u below d: q[0 .. un-dn-1] := u div d (skipped when q is nullptr),
// u[0 .. dn-1] := u mod d, higher limbs of u are left zero.
void DivideSchoolbook(Limb* q, Limb* u, Size un, const Limb* d, Size dn);

// The same by recursive division for dn >= 2, with q[0 .. un-dn-1] required;
// the limbs of u above dn are left undefined.
void DivideRecursive(Limb* q, Limb* u, Size un, const Limb* d, Size dn, Limb* scratch);

// Limbs of scratch that DivideRecursive needs for a divisor of dn limbs.
Size DivideRecursiveScratch(Size dn);

}  // namespace wordcrypt::BigNum::Kernels
