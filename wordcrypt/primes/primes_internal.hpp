// SPDX-License-Identifier: Apache-2.0
// Parts of Primes that only the module and its tests use.
#pragma once

#include <array>
#include <cstdint>

#include "wordcrypt/bignum/bignum.hpp"

namespace wordcrypt::Primes {

// The first 200 primes in ascending order, then 0 as the end mark. Trial
// division reads entries 1 to 199 (the odd primes 3 to 1223).
inline constexpr std::array<std::uint32_t, 201> SmallPrimes{
    2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37,
    41, 43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 89,
    97, 101, 103, 107, 109, 113, 127, 131, 137, 139, 149, 151,
    157, 163, 167, 173, 179, 181, 191, 193, 197, 199, 211, 223,
    227, 229, 233, 239, 241, 251, 257, 263, 269, 271, 277, 281,
    283, 293, 307, 311, 313, 317, 331, 337, 347, 349, 353, 359,
    367, 373, 379, 383, 389, 397, 401, 409, 419, 421, 431, 433,
    439, 443, 449, 457, 461, 463, 467, 479, 487, 491, 499, 503,
    509, 521, 523, 541, 547, 557, 563, 569, 571, 577, 587, 593,
    599, 601, 607, 613, 617, 619, 631, 641, 643, 647, 653, 659,
    661, 673, 677, 683, 691, 701, 709, 719, 727, 733, 739, 743,
    751, 757, 761, 769, 773, 787, 797, 809, 811, 821, 823, 827,
    829, 839, 853, 857, 859, 863, 877, 881, 883, 887, 907, 911,
    919, 929, 937, 941, 947, 953, 967, 971, 977, 983, 991, 997,
    1009, 1013, 1019, 1021, 1031, 1033, 1039, 1049, 1051, 1061, 1063, 1069,
    1087, 1091, 1093, 1097, 1103, 1109, 1117, 1123, 1129, 1151, 1153, 1163,
    1171, 1181, 1187, 1193, 1201, 1213, 1217, 1223, 0,
};

// A membership test for the squares modulo `m` without a table: with word
// arithmetic modulo 2^32, the residue r is a non-square exactly when
// (r * c1) AND second AND mask is not zero, where second is r * c2, or
// r * c1 + c2 when `additive` is set.
struct ResidueFilter {
    std::uint32_t m;
    std::uint32_t c1;
    std::uint32_t c2;
    std::uint32_t mask;
    bool additive;
};

// True when r (below f.m) passes f, that is when r is a square modulo f.m.
constexpr bool PassesFilter(const ResidueFilter& f, std::uint32_t r) {
    const std::uint32_t first = r * f.c1;
    const std::uint32_t second = f.additive ? first + f.c2 : r * f.c2;
    return (first & second & f.mask) == 0;
}

// The filter for the residue modulo 128, applied before any big-number work.
inline constexpr ResidueFilter Filter128{128, 0x8BC40D7D, 0xA1E2F5D1, 0x0014020A, false};

// The filters applied, in this order, to the residue modulo CombinedModulus.
inline constexpr std::array<ResidueFilter, 7> CombinedFilters{{
    {63, 0x3D491DF7, 0xC824A9F9, 0x10F14008, false},
    {25, 0x1929FC1B, 0x4C9EA3B2, 0x51001005, false},
    {31, 0xD10D829A, 0x672A5354, 0x21025115, true},
    {23, 0x7BD28629, 0xE7180889, 0x000F8300, false},
    {19, 0x1B8BEAD3, 0x4D75A124, 0x4280082B, false},
    {17, 0x6736F323, 0x09B1D499, 0xC0000300, false},
    {11, 0xABF1A3A7, 0x2612BF93, 0x45854000, false},
}};

// 63 x 25 x 11 x 17 x 19 x 23 x 31 = 3989930175, above the INTEGER range of
// MakeBignum, so it is built as the product of these two factors.
inline constexpr std::int32_t CombinedFactorA = 294525;  // 63 x 25 x 11 x 17
inline constexpr std::int32_t CombinedFactorB = 13547;   // 19 x 23 x 31

// SimplePrimeTest and then, only when that holds, FermatPseudoprime.
bool ProbablePrime(BigNum::BN A);

// True when B is odd and no odd prime from 3 to 1223 divides it; so false for
// 2 and for each of those primes, and true for 1.
bool SimplePrimeTest(BigNum::BN B);

// True when B is a strong probable prime to the base 2 (one round of
// Miller-Rabin); false for B <= 2.
bool FermatPseudoprime(BigNum::BN B);

}  // namespace wordcrypt::Primes
