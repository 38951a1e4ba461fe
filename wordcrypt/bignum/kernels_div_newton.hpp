// SPDX-License-Identifier: Apache-2.0
// Division of long operands by an approximate reciprocal of the divisor,
// made by Newton's iteration on the fast products (as GMP's mpn_invertappr
// and mpn_mu_div_qr do, without their wrap-around products): each block of
// quotient limbs is estimated from the top of the partial remainder times
// the reciprocal, then made exact by one product with the whole divisor and
// a few additions or subtractions of it. Same conventions as kernels.hpp;
// only the division kernels, the decimal conversions and their tests use
// this header.
#pragma once

#include <cstdint>

#include "wordcrypt/bignum/kernels.hpp"

namespace wordcrypt::BigNum::Kernels::Newton {

// Reciprocals of up to this many limbs are the exact quotient
// floor((B^(2n) - 1) / d) by DivRem; longer ones take Newton steps.
inline constexpr Size InvertExactLimbs = 120;

// Crossover from the recursive division to this one, in divisor limbs, for
// quotients at least as long as the divisor. Measured on the AMD EPYC
// benchmark machine (bench preset, bmi2-adx), normalised random operands,
// best of 3 to 7 runs interleaved with the recursive division on a machine
// shared with seven other jobs, this one / recursive:
//   qn = dn:     dn = 6000: 1.09, 8000: 1.08 and 1.13, 12000: 1.10 to 1.17,
//                16000: 0.85 to 0.97, 20000: 0.92, 32000: 0.80, 52000: 0.74;
//   qn = dn / 2: dn = 32000: 0.99 to 1.04;
//   qn = 3 dn:   dn = 8000: 0.90 and 0.99, 16000: 0.74 and 0.75.
// Without products modulo B^k - 1 (which GMP's division uses to skip the
// known half of each product) a block costs about three products, the
// recursive division's about log2(dn / 24) half-length ones.
inline constexpr Size DivNewtonThreshold = 16000;

// For a normalised d[0 .. n-1] (top bit set), x[0 .. n-1] := an approximate
// reciprocal floor((B^(2n) - 1) / d) - B^n, B = 2^64, within a few units of
// it. x overlaps nothing.
void Invert(Limb* x, const Limb* d, Size n, Limb* scratch);
Size InvertScratch(Size n);

// The limbs of reciprocal that Divide takes for a quotient of qn limbs by a
// divisor of dn: the quotient in blocks of equal length (the first one
// shorter), at most dn limbs, as many as the products' cost model prefers.
Size ReciprocalLimbs(Size qn, Size dn);

// For un > dn >= in >= 1, a normalised d and the top dn limbs of u below d,
// with x[0 .. in-1] the reciprocal Invert gives for the top in limbs of d:
// q[0 .. un-dn-1] := u div d, u[0 .. dn-1] := u mod d; the limbs of u above
// dn are left undefined. q overlaps nothing.
void DivideBy(Limb* q, Limb* u, Size un, const Limb* d, Size dn, const Limb* x, Size in, Limb* scratch);
Size DivideByScratch(Size un, Size dn, Size in);

// DivideBy with a reciprocal of ReciprocalLimbs(un - dn, dn) limbs made here.
void Divide(Limb* q, Limb* u, Size un, const Limb* d, Size dn, Limb* scratch);
Size DivideScratch(Size un, Size dn);

namespace Testing {
// On the calling thread: the blocks whose estimate DivideBy found too large
// (and took d back from), too small (and added d to), and exact; and the
// additions and subtractions of d that the corrections made in all.
struct Estimates {
    std::uint64_t tooLarge, tooSmall, exact, steps;
};
Estimates Counts();
}  // namespace Testing

}  // namespace wordcrypt::BigNum::Kernels::Newton
