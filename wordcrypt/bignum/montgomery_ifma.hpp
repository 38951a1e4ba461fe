// SPDX-License-Identifier: Apache-2.0
// Montgomery powers in radix 2^52 on AVX-512 IFMA (vpmadd52luq/vpmadd52huq)
// for odd moduli of MinLimbs to MaxLimbs limbs (limbs as in
// bignum/kernels.hpp). A value is held as P digits of 52 bits in the 64-bit
// lanes of N 512-bit registers (8N >= P), with R = 2^(52P) >= 4m. Products are
// "almost Montgomery" (Gueron and Krasnov, "Accelerating big integer
// arithmetic using Intel IFMA extensions", ARITH 2016): inputs and outputs
// below 2m rather than m, the digits carried once per product; only the end
// of a power reduces exactly into [0, m).
//
// The library reaches it only through the kernel table
// (bignum/kernels_cpu.hpp), whose IFMA path exists only after CPUID and
// XGETBV have shown AVX-512F, IFMA and the operating system's saving of the
// ZMM state. Internal to BigNum and its tests.
#pragma once

#include "wordcrypt/bignum/kernels.hpp"

namespace wordcrypt::BigNum::Montgomery::Ifma {

using Kernels::Limb;
using Kernels::Size;

// The limb counts of the moduli that the Montgomery context gives to the
// radix-2^52 power (its Power, and its TwoToThe for exponents of up to n
// limbs). Measured on the Xeon build machine (g++ 12 -O2, an n-limb odd
// modulus with its top bit set and a random exponent of n limbs less one bit,
// best of 5 x 50), IFMA's time over bmi2-adx's for Power and TwoToThe:
// n = 4: 1.18 and 1.00, 5: 1.00 and 1.00, 6: 0.80 and 0.74, 8: 0.67 and 0.68,
// 12: 0.53 and 0.55, 16: 0.46 and 0.48, 32: 0.30 and 0.33, 64: 0.28.
inline constexpr Size MinLimbs = 6;
inline constexpr Size MaxLimbs = 64;

// Limbs of scratch Power needs for an n-limb modulus and an exponent of up to
// eBits bits.
Size ScratchLimbs(Size n, Size eBits);

// r[0 .. n-1] := a^e mod m in [0, m) for a[0 .. n-1] < m, m[0 .. n-1] odd
// with m[n-1] != 0 and 2 <= n <= MaxLimbs, and a non-zero e of `bits`
// bits (limbs as in bignum/kernels.hpp), by the sliding window of
// bignum/window_power.hpp. r overlaps nothing; scratch has ScratchLimbs(n,
// bits) limbs. Only on a processor with AVX-512F and IFMA.
void Power(Limb* r, const Limb* a, const Limb* m, Size n, const Limb* e, Size bits, Limb* scratch);

// r[0 .. n-1] := 2^e mod m in [0, m), by squarings and doublings (no
// products), with m, e, bits, r and scratch as for Power.
void TwoToThe(Limb* r, const Limb* m, Size n, const Limb* e, Size bits, Limb* scratch);

}  // namespace wordcrypt::BigNum::Montgomery::Ifma
