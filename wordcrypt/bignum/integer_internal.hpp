// SPDX-License-Identifier: Apache-2.0
// Signed integers read as limbs, for the C++ layer's Number: bit operations
// on the two's-complement value of infinite width, shifts, bytes, text in any
// base from 2 to 36, arithmetic with a built-in integer, and number theory
// (gcd, Bezout coefficients, inverses, roots, Kronecker symbols). Internal to
// the library (limbs as in bignum/kernels.hpp).
//
// An operation reads its operands as Views and returns a new listed number
// in normal form owned by the caller (a zero with the flag clear), or a plain
// value. Like the module's operations, each releases what it makes for its
// own work before it returns. Argument checks (a zero divisor, a negative
// root) are the caller's: the contracts below state what must hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/bignum/kernels.hpp"
#include "wordcrypt/bignum/throw_internal.hpp"

namespace wordcrypt::BigNum::Integer {

using Kernels::Limb;
using Kernels::Size;

// A signed value: limbs[0 .. n-1] without high zero limbs (n = 0 for zero)
// and the sign (never set on zero, whatever a record's flag says).
struct View {
    const Limb* limbs;
    Size n;
    bool negative;
};

// A record read as a View: its words copied into limbs of its own. nullptr
// reads as zero. The View stays valid while the Loaded lives and the record
// is unchanged.
class Loaded {
public:
    explicit Loaded(BN A);
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    const View& view() const { return view_; }

private:
    LimbScratch scratch_;
    View view_;
};

// A built-in integer as a View, without a record: magnitude and sign.
class Small {
public:
    Small(std::uint64_t magnitude, bool negative) : limb_(magnitude), view_{&limb_, magnitude != 0 ? Size{1} : Size{0}, negative && magnitude != 0} {}
    Small(const Small&) = delete;
    Small& operator=(const Small&) = delete;
    const View& view() const { return view_; }

private:
    Limb limb_;
    View view_;
};

// A record that is discarded when it goes unless released: for results made
// one after another. It claims what it holds (throw_internal.hpp), so that
// an exhausted heap inside a ThrowOnExhaustion scope discards the record
// once, as the exception leaves the holder; a released record is the
// scope's again.
class Owned {
public:
    explicit Owned(BN A = nullptr) : a_(A) { Claim(a_); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { Discard(a_); }
    BN get() const { return a_; }
    // Discards the record held and holds A.
    void reset(BN A) {
        Discard(a_);
        a_ = A;
        Claim(a_);
    }
    BN release() {
        BN a = a_;
        a_ = nullptr;
        Unclaim(a);
        return a;
    }

private:
    BN a_;
};

// New number of the View's value.
BN Make(const View& a);
// New number of limbs[0 .. n-1] (high zero limbs allowed) with the sign,
// which a zero does not keep.
BN MakeFrom(const Limb* limbs, Size n, bool negative);

// ---- Natural numbers in limbs, shared by the operations' files -------------

// q[0 .. an-dn] := a div d and r[0 .. dn-1] := a mod d for an >= dn >= 1,
// d[dn-1] != 0; q may be nullptr (no quotient wanted). Takes its own scratch.
void DivideLimbs(Limb* q, Limb* r, const Limb* a, Size an, const Limb* d, Size dn);
// r[0 .. an+bn-1] := a x b for an, bn >= 1 (either order); r overlaps
// neither. Takes its own scratch.
void MultiplyLimbs(Limb* r, const Limb* a, Size an, const Limb* b, Size bn);

// -1, 0, +1 by value.
int Compare(const View& a, const View& b);

// ---- Arithmetic (the module's rules: truncating division) ------------------

BN Add(const View& a, const View& b);
BN Subtract(const View& a, const View& b);
BN Multiply(const View& a, const View& b);
// a / b truncated toward zero, and a - (a / b) b with the sign of a; b != 0.
BN Quotient(const View& a, const View& b);
BN Remainder(const View& a, const View& b);
// a mod b in [0, |b|); b != 0.
BN Modulo(const View& a, const View& b);

// The same with an operand of one limb (nullptr reads as zero): A + b (the
// module's Sum from A's words, allocating only the result), and, from A's
// words loaded once, A x b and A / b or A - (A / b) b (truncating; b != 0).
BN AddSmall(BN A, Limb b, bool bNegative);
BN MultiplySmall(BN A, Limb b, bool bNegative);
BN DivideSmall(BN A, Limb b, bool bNegative, bool remainder);

// ---- Bits of the two's-complement value of infinite width -------------------

BN And(const View& a, const View& b);
BN Or(const View& a, const View& b);
BN Xor(const View& a, const View& b);
// -a - 1.
BN Not(const View& a);
// a x 2^bits; bits must leave the result within MaxWords words.
BN ShiftLeft(const View& a, std::uint64_t bits);
// floor(a / 2^bits).
BN ShiftRight(const View& a, std::uint64_t bits);
bool TestBit(const View& a, std::uint64_t bit);
// Set bits: the largest uint64_t for a negative value (infinitely many).
std::uint64_t Popcount(const View& a);
// Index of the lowest set bit: the largest uint64_t for zero.
std::uint64_t TrailingZeros(const View& a);
// Significant bits of the magnitude (0 for zero).
std::uint64_t BitLength(const View& a);

// ---- Bytes and text ---------------------------------------------------------------

// New non-negative number of the bytes, most significant first when
// bigEndian.
BN FromBytes(std::span<const std::uint8_t> bytes, bool bigEndian);
// Bytes of the magnitude needed (0 for zero).
std::size_t ByteLength(const View& a);
// The magnitude into out (out.size() >= ByteLength(a)), zero-padded.
void ToBytes(const View& a, std::span<std::uint8_t> out, bool bigEndian);

// The value of `digits` (one or more digits of `base`, 2 to 36, letters in
// either case; each already checked) with the given sign.
BN FromDigits(std::string_view digits, int base, bool negative);
// The text of a: "-" when negative, then the digits in `base` (2 to 36)
// without leading zeros ("0" for zero); letters in upper or lower case.
std::string ToDigits(const View& a, int base, bool uppercase);

// ---- Number theory ------------------------------------------------------------------

// Lehmer's step on the leading parts 0 <= y <= x < 2^62 of two numbers
// X >= Y cut at the same bit (x = floor(X / 2^k), y = floor(Y / 2^k)): the
// matrix of the first `steps` quotients of Euclid's algorithm on X and Y,
// each one shown to be that of the whole numbers, so that (A X + B Y,
// C X + D Y) are Euclid's remainders after them. The entries alternate in
// sign (A = (-1)^steps |A|) and stay below 2^62 in magnitude; steps = 0 (the
// unit matrix) when not even the first quotient is certain.
struct LehmerMatrix {
    std::int64_t A, B, C, D;
    unsigned steps;
};
LehmerMatrix LeadingMatrix(std::int64_t x, std::int64_t y);

// gcd(|a|, |b|), 0 for two zeros.
BN Gcd(const View& a, const View& b);
// lcm(|a|, |b|), 0 when either is 0.
BN Lcm(const View& a, const View& b);
// The inverse of a modulo |m| in [0, |m|) into `inverse` (a new number),
// when gcd(a, m) = 1; false, making nothing, otherwise. m != 0.
bool Inverse(const View& a, const View& m, BN& inverse);
// The gcd g >= 0 and s, t with a s + b t = g, normalised as GMP's mpz_gcdext
// (|s| < |b| / (2g) and |t| < |a| / (2g) when neither |a| nor |b| is g or
// 0; s = 0, t = sgn(b) when |b| divides |a| or a = 0; s = sgn(a), t = 0 when
// b = 0). The three new numbers are stored last.
void GcdExt(const View& a, const View& b, BN& g, BN& s, BN& t);
// a^e exactly (0^0 = 1); bits(a) x e must stay within MaxWords words.
BN Power(const View& a, std::uint64_t e);
// floor(sqrt(a)) for a >= 0; with `remainder`, also a - root^2 there.
BN Sqrt(const View& a, BN* remainder);
// The integer part of the n-th root, n >= 1, toward zero (a >= 0 or n odd);
// `exact` tells whether it is exact.
BN Root(const View& a, std::uint64_t n, bool& exact);
bool IsPerfectSquare(const View& a);
// The Kronecker symbol (a/b), for any a and b.
int Kronecker(const View& a, const View& b);

}  // namespace wordcrypt::BigNum::Integer
