// SPDX-License-Identifier: Apache-2.0
// Arbitrary-precision signed integers.
//
// A number is reached only through its handle `BN`. Every number handed out
// by an operation below is new, is put on the module's usage list and belongs
// to the caller, who gives it back exactly once with Discard; other copies of
// the handle then become stale and must not be used. Operations release their
// own intermediate numbers before they return, so the usage counts change only
// by the numbers handed out.
//
// Unless an operation says otherwise, every BN argument must be a live number:
// a nullptr handle stops the program with the run-time error report for an
// invalid location (#3). Init() must have run before any other operation; an
// operation that makes a number, and ShowBNUsage, stop with the same report
// when it has not.
//
// A zero can carry the negative sign flag (the operations that leave it so
// are named below). Such a zero is zero for IsZero, Sign, Eq, IsOdd, LowWord
// and Nbits; Cmp reads the flag as stored, and Sum, Diff and Prod pass it on
// by their sign rules. Values are right in every case.
//
// Threads: different threads may create, resize and discard different
// numbers at the same time, also numbers made on another thread; one number
// must not be used by two threads at once (ModularPower also writes the sign
// flags of its operands for the duration of the call). Threads do not wait
// for each other: each thread (up to 32 at once; more share one set) keeps
// usage counts of its own, which only it writes, and the usage report adds
// them up, reading each thread's pair as one state that thread was in. The
// report's figures (and the check that they stay within 32 bits) are exact
// whenever no other thread is inside a call that makes, resizes or discards
// a number; while others are, they are a sum of states each thread really
// was in.
#pragma once

#include <cstdint>
#include <span>

#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt::BigNum {

struct BNrecord;
using BN = BNrecord*;

// Initialises LowLevel, RandCard and Arith64, creates the usage lock, clears
// the usage counters and seeds the random generator from the time of day.
// Runs once; later calls return at once.
void Init();

// ---- Creation, copy, release, usage report ----------------------------------

// New one-word number with value N (also for N = -2147483648). Zero has the
// flag clear. Stops with the report #3 when the heap is exhausted.
BN MakeBignum(std::int32_t N);

// New exact copy of A: same flag, same word count (high zero words included),
// same words. When the heap is exhausted, writes an end of line,
// "OUT OF MEMORY" and an end of line, then stops with the report #3.
BN CopyBN(BN A);

// Releases num and sets it to nullptr; a nullptr num is left alone. A stale
// handle (one already discarded through a copy) is not on the usage list:
// then "BIGNUM ERROR: Cannot remove element from list." and an end of line are
// written, the counters stay unchanged, nothing is released and num is set
// to nullptr. Costs the same however many numbers are live.
//
// The stale check always holds for a handle whose number was released by one
// of the last 1024 Discards of the program (Heap::RetireDepth; on any
// thread): until then its storage is kept and never given to a new number.
// A handle released longer ago than that may point at storage that has been
// freed, or reused by a new number, which such a Discard would then release:
// that is undefined behaviour, as for any other use of a stale handle.
void Discard(BN& num);

// Writes "BN usage: <count> Bignums, <bytes> bytes." and an end of line. Each
// live number is charged 13 bytes plus 4 bytes per word.
void ShowBNUsage();

// The two counts that ShowBNUsage writes, read as it reads them: the live
// numbers and the bytes charged to them.
struct BNUsageCounts {
    std::uint32_t numbers;
    std::uint32_t bytes;
};
BNUsageCounts BNUsage();

// ---- Tests and comparisons (arguments unchanged) ----------------------------

// -1, 0 or +1; 0 for any zero and for nullptr.
std::int32_t Sign(BN val);

// True for nullptr, for a number of no words and for any zero; the flag is
// not looked at.
bool IsZero(BN val);

// The lowest bit of the magnitude (-3 is odd).
bool IsOdd(BN A);

// True exactly when A has one word and it equals N; the flag is ignored
// (-5 equals 5). A number with high zero words equals nothing.
bool Eq(BN A, std::uint32_t N);

// -1 if A < B, 0 if equal, +1 if A > B, from the flags as stored: a zero with
// the flag set compares below every number whose flag is clear and above
// every negative non-zero number. Expects normal form (no high zero words).
std::int32_t Cmp(BN A, BN B);

// The low 32 bits of the magnitude.
std::uint32_t LowWord(BN A);

// Number of significant bits of the magnitude (0 for zero, 33 for 2^32); the
// flag is ignored. A number with high zero words is pruned in place.
std::uint32_t Nbits(BN A);

// ---- In-place changes --------------------------------------------------------

// A := -A by inverting the flag, whatever the magnitude (so a zero can get
// the flag set).
void Negate(BN A);

// A := A + 1. -1 becomes a zero with the flag clear; every zero becomes +1.
void Incr(BN A);

// A := A - 1. Every zero becomes -1; +1 becomes a zero with the flag clear.
void Decr(BN A);

// A := 2A; the flag is kept.
void Double(BN A);

// Halves the magnitude, truncating; the flag is kept, so -5 becomes -2 and -1
// becomes a zero with the flag set.
void Halve(BN A);

// ---- Addition and subtraction (new result, arguments unchanged) -------------

// New A + B. The result takes the flag of the operand of larger magnitude (A
// on a tie), so (-5) + 5 is a zero with the flag set and 5 + (-5) a zero with
// the flag clear.
BN Sum(BN A, BN B);

// New A - B, computed as A + (-B) by the rule of Sum: A - A is a zero with
// the flag set when A is negative.
BN Diff(BN A, BN B);

// ---- Multiplication, division, modular power ---------------------------------

// New A x B; the flag is set when the operands' flags differ, also for a zero
// product (0 x (-3) is a zero with the flag set).
BN Prod(BN A, BN B);

// Stores two new numbers into Q and R without looking at what they held (a
// caller reusing a variable discards its number first): Q = A / B truncated
// toward zero, R = A - Q x B, with the sign of the dividend and a magnitude
// below that of B; a zero Q or R has the flag clear. Division by zero is not
// an error: Q is 0 and R a copy of A (its flag included). A and B may be the
// same number; they are only read. Q and R may be one variable: it then
// receives the remainder, and the quotient is released.
void Divide(BN A, BN B, BN& Q, BN& R);

// New base to the power of the magnitude of exponent, reduced modulo modulus
// by Divide's remainder rule: a modulus of magnitude 1 gives 0, an exponent
// of zero gives 1 otherwise (0 to the 0 too), a zero modulus gives the exact
// power, a negative modulus acts as its magnitude, and a negative base gives
// a result in (-|modulus|, 0] for an odd exponent. The operands are unchanged
// at return; the modulus's flag is cleared during the call.
BN ModularPower(BN base, BN exponent, BN modulus);

// ---- Text and random numbers --------------------------------------------------

// New number from the hex text in hexdata: an optional "+" or "-", then hex
// digits in either case up to, but not including, the last element of the
// array, which is the terminator and is never read. "-" sets the flag, also on
// a zero. The result is in normal form. A text without digits, or one with a
// character other than a hex digit before the terminator (a NUL included),
// stops with the report for a whole overflow (#5).
BN FromHex(std::span<const char> hexdata);

// Writes the hex text of A into buffer[0 .. bufsize-1]: "-" when the flag is
// set, the top word in upper-case digits without leading zeros, every lower
// word as 8 digits, and a NUL when room is left. When bufsize is below
// 8 x nwords (+1 for a sign), all bufsize characters become "*" and no NUL is
// written. bufsize 0 writes nothing; bufsize above buffer.size() stops with the
// report for an invalid index (#0).
void ToHex(BN A, std::span<char> buffer, std::uint32_t bufsize);

// New number from the decimal text in decdata: an optional "+" or "-", then
// decimal digits up to the first NUL or the end of the array. An empty text or
// a sign alone gives zero ("-" sets the flag, also on a zero). A character
// other than a decimal digit before the end of the text stops with the report
// for a whole overflow (#5).
BN FromDecimal(std::span<const char> decdata);

// Writes the decimal text of A into buffer ("-" when the flag is set, then the
// digits, most significant first; zero is "0") and a NUL when room is left.
// When the buffer is too small, the sign and the most significant digits are
// kept, the other digits are dropped and no NUL is written; an empty buffer is
// left as it is. A is not changed.
void ToDecimal(BN A, std::span<char> buffer);

// Writes the decimal text of A to the console, no line end; a text of more
// than 2048 characters is cut to its first 2048.
void WriteBignum(BN A);

// New non-negative number of exactly N words, word j taken from the j-th next
// RandCardinal value (least significant first), so every word lies in
// [1, 2^31 - 1]. N = 0 stops with the report for a whole overflow (#5).
BN Rand(std::uint32_t N);

}  // namespace wordcrypt::BigNum

WORDCRYPT_PUBLIC_END
