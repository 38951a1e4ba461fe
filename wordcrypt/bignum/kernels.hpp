// SPDX-License-Identifier: Apache-2.0
// Kernels of the big-number arithmetic: natural numbers in arrays of 64-bit
// limbs, least significant limb first. Kernels take no lock, list no number,
// keep no global state and allocate nothing: callers hand them their scratch.
// Only BigNum, its tests and the sibling modules' fast paths (Primes, RSA)
// use this header.
//
// Limb convention: limb i of a record's magnitude is word 2i + (word 2i+1 << 32)
// of its 32-bit words `val`; an odd word count leaves the top limb's high half
// zero. LoadLimbs and StoreLimbs are the one place that converts (a plain copy
// on a little-endian processor).
//
// Unless a kernel says otherwise: lengths are at least 1; an output array
// may be the same array as an input of the same length (in place) but must
// not otherwise overlap one; results are exact (carries and borrows are
// returned, never dropped).
#pragma once

#include <cstddef>
#include <cstdint>

namespace wordcrypt::BigNum::Kernels {

using Limb = std::uint64_t;
using Size = std::size_t;

inline constexpr unsigned LimbBits = 64;

// ---- Limb convention ----------------------------------------------------------

// Limbs needed for nwords 32-bit words.
constexpr Size LimbsFor(std::uint32_t nwords) { return (Size{nwords} + 1) / 2; }

// limbs[0 .. LimbsFor(nwords) - 1] := the nwords words.
void LoadLimbs(const std::uint32_t* words, std::uint32_t nwords, Limb* limbs);

// words[0 .. nwords - 1] := the low nwords words of the limbs.
void StoreLimbs(const Limb* limbs, std::uint32_t nwords, std::uint32_t* words);

// Words needed for the value of limbs[0 .. n - 1] (at least 1: zero needs one).
std::uint32_t WordsFor(const Limb* limbs, Size n);

// n less the high zero limbs (0 for a zero array).
Size Normalized(const Limb* a, Size n);

// ---- Linear kernels -------------------------------------------------------------

// -1, 0, +1 comparing a[0 .. n-1] with b[0 .. n-1].
int Cmp(const Limb* a, const Limb* b, Size n);

// r[0 .. n-1] := a + b; returns the carry (0 or 1).
Limb AddN(Limb* r, const Limb* a, const Limb* b, Size n);
// r[0 .. an-1] := a[0 .. an-1] + b[0 .. bn-1] with an >= bn >= 0; returns the carry.
Limb Add(Limb* r, const Limb* a, Size an, const Limb* b, Size bn);
// r[0 .. n-1] := a + b for a single limb b; returns the carry (b when n is 0).
Limb Add1(Limb* r, const Limb* a, Size n, Limb b);

// r[0 .. l-1] := |a - b| for a[0 .. l-1] and b[0 .. h-1], l >= h >= 1; true
// when b > a.
bool AbsDiff(Limb* r, const Limb* a, Size l, const Limb* b, Size h);

// r[0 .. n-1] := a - b; returns the borrow (0 or 1).
Limb SubN(Limb* r, const Limb* a, const Limb* b, Size n);
// r[0 .. an-1] := a[0 .. an-1] - b[0 .. bn-1] with an >= bn >= 0; returns the borrow.
Limb Sub(Limb* r, const Limb* a, Size an, const Limb* b, Size bn);
// r[0 .. n-1] := a - b for a single limb b; returns the borrow (b when n is 0).
Limb Sub1(Limb* r, const Limb* a, Size n, Limb b);

// r[0 .. n-1] := a << s for 0 < s < 64; returns the bits shifted out (low s bits).
// r may equal a, or lie above it (r >= a).
Limb LShift(Limb* r, const Limb* a, Size n, unsigned s);
// r[0 .. n-1] := a >> s for 0 < s < 64; returns the bits shifted out, in the
// high s bits of the result. r may equal a, or lie below it (r <= a).
Limb RShift(Limb* r, const Limb* a, Size n, unsigned s);

// r[0 .. n-1] := a x b; returns the high limb.
Limb Mul1(Limb* r, const Limb* a, Size n, Limb b);
// r[0 .. n-1] += a x b; returns the carry limb.
Limb AddMul1(Limb* r, const Limb* a, Size n, Limb b);
// r[0 .. n-1] -= a x b; returns the borrow limb.
Limb SubMul1(Limb* r, const Limb* a, Size n, Limb b);

// ---- Products -------------------------------------------------------------------

// Crossovers from schoolbook to Karatsuba, in limbs of the shorter operand.
// Measured on the Intel Xeon build machine (g++ 12, -O2, portable kernels),
// one Karatsuba level over schoolbook halves against schoolbook alone,
// balanced random operands, best of 2000 x 50 runs:
//   product  n = 20: 1.10 of schoolbook's time, 22: 1.03, 23: 0.92, 25: 0.96, 27: 0.99;
//   square   n = 44: 1.04, 48: 1.03, 50: 1.01, 52: 1.00, 56: 0.98, 64: 0.95.
// (Halves of 12 and 16 limbs take the unrolled schoolbook, hence the dips.)
inline constexpr Size MulKaratsubaThreshold = 23;
inline constexpr Size SqrKaratsubaThreshold = 56;
// Crossovers from Karatsuba to Toom-3 (kernels_toom.hpp), in limbs. Measured
// on the Intel Xeon build machine (g++ 12, -O2), one Toom-3 level over
// Karatsuba subproducts against Karatsuba alone, random operands, best of 30
// runs interleaved (the machine was shared, so single figures are noisy):
//   product, bmi2-adx n = 160: 1.17, 180: 0.99, 200: 0.94, 240: 0.93, 400: 0.92, 1000: 0.89;
//            portable n = 160: 0.99, 200: 0.98, 320: 0.97, 400: 0.96;
//   square,  bmi2-adx n = 280: 1.04, 320: 1.02, 400: 1.02, 600: 0.96, 1000: 0.90;
//            portable n = 200: 1.00, 240: 0.99, 400: 0.99.
inline constexpr Size MulToom3Threshold = 180;
inline constexpr Size SqrToom3Threshold = 450;
// Crossovers from Toom-3 to Toom-4, in limbs; the same kind of measurement,
// one Toom-4 level over Toom-3 subproducts against one Toom-3 level, best of
// 20 runs, bmi2-adx (two runs, very noisy):
//   product n = 600: 1.05, 700: 1.00, 800: 0.93 and 0.87, 1000: 0.94 and 0.92, 2000: 0.91 and
//   0.89, 3000: 0.89, 4000: 0.87, 6000: 0.88;
//   square  n = 1000: 1.01 and 1.03, 1200: 0.96, 1500: 1.00, 2000: 0.96, 4000: 0.91, 6000: 0.91.
inline constexpr Size MulToom4Threshold = 900;
inline constexpr Size SqrToom4Threshold = 1500;
// Crossover to the number-theoretic transform (kernels_ntt.hpp), by a cost
// model: its cost grows by steps at each length N = 2^k and 3 x 2^k it can
// take, so a length just past one is better served by Toom, and an
// unbalanced product, which Toom takes in pieces, reaches it sooner.
// Measured on the Intel Xeon build machine (g++ 12, -O2, bmi2-adx; the
// transform is portable code), transform / Toom-4, random operands, best of
// 10 runs (a shared machine), for n x n limbs:
//   n = 4000: 1.15 (N = 2^13); 6000: 1.03 (3 x 2^12); 7000: 0.97, 8000: 0.89 (2^14);
//   9000: 1.17, 10000: 1.02, 12000: 0.84 (3 x 2^13); 16000: 0.69 (2^15); 24000: 0.63;
// squares alike. The transform takes about 13 ns x N log2 N, Toom about
// 8.87 ns x n^1.436 per piece of the shorter length n (fitted from 4000 to
// 24000 limbs); the transform is taken where the model finds it cheaper,
// from MulNttThreshold limbs of the shorter operand on (for balanced
// operands from 7057 to 8192 limbs and from 9630 on). Measured before Shoup's
// butterflies, which made the transform 15-25% faster at 10^5 points and
// more, and no clear difference from 4000 to 7000 limbs in interleaved runs
// on the shared AMD EPYC machine; kept.
inline constexpr Size MulNttThreshold = 7000;
inline constexpr double NttNanosPerPoint = 13.0;  // per point and level of the transform
inline constexpr double ToomNanos = 8.87;         // times the piece length to ToomExponent
inline constexpr double ToomExponent = 1.436;
// The same for the AVX2 transform (kernels_ntt_avx2.hpp), whose points are
// the operands' 32-bit halves: measured on the AMD EPYC build machine (g++
// 12, -O2, bmi2-adx; shared by other jobs, best of 41 runs), transform /
// Toom-3 or Toom-4 called directly, random operands, n x n limbs:
//   product n = 450: 0.89, 480: 0.94 (2048 points, full), 519: 1.44 (3072), 600: 0.97,
//           700: 0.85, 800: 0.68, 900: 0.64, 1000: 0.59, 1100: 0.76, 1536: 0.56, 2000: 0.44;
//   square  n = 700: 1.07, 800: 0.93, 900: 0.83, 1000: 0.74, 1100: 1.08 (just past a step of
//           the length), 1200: 0.97, 1400: 0.78, 1700: 0.67, 2000: 0.56.
// It takes about 3.0 ns x N log2 N (N the points; 3.1 at n = 1000, 3.5 at
// 4000, 2.5 at 51905), and is taken where the same model finds it cheaper
// than Toom (which it does from 700 limbs on, except just past the steps),
// from these lengths of the shorter operand on.
inline constexpr Size VectorMulNttThreshold = 900;
inline constexpr Size VectorSqrNttThreshold = 900;
inline constexpr double VectorNttNanosPerPoint = 3.0;
// The least length of the shorter operand at which a product or square may
// take a transform.
inline constexpr Size NttLeastLength = VectorMulNttThreshold < MulNttThreshold ? VectorMulNttThreshold : MulNttThreshold;

// The cost model's time in nanoseconds for Mul(.., an, bn), an >= bn >= 1:
// Toom's (in pieces of bn limbs) or the transform's that runs here,
// whichever is the less from the transform's least length on.
double MulNanos(Size an, Size bn);

// r[0 .. an+bn-1] := a x b by the schoolbook method, an >= bn >= 1; r overlaps
// neither input.
void MulBasecase(Limb* r, const Limb* a, Size an, const Limb* b, Size bn);
// r[0 .. 2n-1] := a x a, using each cross product once.
void SqrBasecase(Limb* r, const Limb* a, Size n);

// Limbs of scratch that Mul(.., an, bn) and Sqr(.., n) need.
Size MulScratch(Size an, Size bn);
Size SqrScratch(Size n);

// r[0 .. an+bn-1] := a x b, an >= bn >= 1, choosing schoolbook, Karatsuba,
// Toom-3, Toom-4 or the transform by the measured crossovers; r overlaps
// neither input.
void Mul(Limb* r, const Limb* a, Size an, const Limb* b, Size bn, Limb* scratch);
// r[0 .. 2n-1] := a x a.
void Sqr(Limb* r, const Limb* a, Size n, Limb* scratch);

// ---- Low half products and the reduction by products ------------------------------

// Below this many limbs MulLo takes rows of decreasing length; from it on,
// one full product of the low part and two low half products above it.
// Measured on the EPYC build machine (g++ 12 -O2, best of 7), split / rows:
// bmi2-adx n = 40: 1.34, 64: 1.24, 128: 1.09, 192: 0.96, 256: 0.93;
// portable n = 40: 1.08, 64: 0.92, 96: 0.87, 128: 0.77, 256: 0.61. The
// bmi2-adx figures choose it (the powers that use it are measured there);
// the portable path would gain from 64 limbs.
inline constexpr Size MulLoSplitThreshold = 160;
// Limbs of scratch that MulLo(.., n) needs.
Size MulLoScratch(Size n);
// r[0 .. n-1] := (a x b) mod 2^(64n) for a[0 .. n-1] and b[0 .. n-1]; r
// overlaps neither input.
void MulLo(Limb* r, const Limb* a, const Limb* b, Size n, Limb* scratch);

// From this many limbs (and for an even length) MulWrap splits the modulus
// B^n - 1 in two; below it, the full product folded. Measured on the EPYC
// build machine (g++ 12 -O2, bmi2-adx), MulWrap / Mul at n = 32: 0.81,
// 64: 0.66, 128: 0.60, 256: 0.53; a split from 16 or from 32 limbs alike
// within the noise.
inline constexpr Size MulWrapSplitThreshold = 16;

// Limbs of scratch that MulWrap(.., n) needs.
Size MulWrapScratch(Size n);
// r[0 .. n-1] := a x b modulo 2^(64n) - 1 for a[0 .. n-1] and b[0 .. n-1], a
// value in [0, 2^(64n) - 1] (zero may come as 2^(64n) - 1); r overlaps
// neither input.
void MulWrap(Limb* r, const Limb* a, const Limb* b, Size n, Limb* scratch);

// The shortest modulus any kernel table reduces by products (its
// redcProductsFrom, kernels_cpu.hpp, is at least this): the Montgomery
// context's storage makes room for the products from this length on, on
// every path, so that its size does not change with the path.
inline constexpr Size RedcProductsMinLimbs = 64;

// Limbs of scratch that RedcProducts(.., n) needs.
Size RedcProductsScratch(Size n);
// Montgomery reduction by two products (a low half product for the
// quotient, then one modulo 2^(64n) - 1 for the quotient times m), the same
// result as the kernel table's redc: for an odd m[0 .. n-1] and
// mInv = -m^-1 mod 2^(64n), r[0 .. n-1] plus the returned
// carry (0 or 1) times 2^(64n) is (t + q m) / 2^(64n) for the q < 2^(64n)
// that makes it exact; t[0 .. 2n-1] is only read, t < m 2^(64n) (so the
// result is below 2m). r overlaps nothing.
Limb RedcProducts(Limb* r, const Limb* t, const Limb* m, const Limb* mInv, Size n, Limb* scratch);

// ---- Division -------------------------------------------------------------------

// q[0 .. n-1] := a div d, returns a mod d; d != 0. q may equal a.
Limb DivRem1(Limb* q, const Limb* a, Size n, Limb d);
// a mod d; d != 0.
Limb Mod1(const Limb* a, Size n, Limb d);

// Limbs of scratch that DivRem(.., an, dn) and Mod(.., an, dn) need.
Size DivScratch(Size an, Size dn);

// Knuth's Algorithm D (TAOCP 4.3.1) with a normalised divisor and quotient
// digits estimated from a precomputed reciprocal: for an >= dn >= 2 and
// d[dn-1] != 0, q[0 .. an-dn] := a div d and r[0 .. dn-1] := a mod d. q and r
// overlap nothing.
void DivRem(Limb* q, Limb* r, const Limb* a, Size an, const Limb* d, Size dn, Limb* scratch);
// r[0 .. dn-1] := a mod d, as DivRem without the quotient.
void Mod(Limb* r, const Limb* a, Size an, const Limb* d, Size dn, Limb* scratch);

namespace Testing {
// Number of times DivRem and Mod have taken Algorithm D's add-back step (the
// quotient limb estimated one too large) on the calling thread.
std::uint64_t AddBackCount();
}  // namespace Testing

}  // namespace wordcrypt::BigNum::Kernels
