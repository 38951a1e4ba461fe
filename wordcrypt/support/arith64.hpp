// SPDX-License-Identifier: Apache-2.0
// Unsigned 64-bit arithmetic on values held as two 32-bit cardinals.
//
// Every operation works on 32-bit and 16-bit pieces only; none relies on a
// wider native integer type. Records are passed by value; results that the
// design returns through VAR parameters are non-const references. All
// operations are reentrant and touch only their arguments.
#pragma once

#include <cstdint>

#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt::Arith64 {

// The value high * 2^32 + low; the high word comes first.
struct CARD64 {
    std::uint32_t high;
    std::uint32_t low;
};

// The same value in the operating system's order, low word first.
struct CARD64API {
    std::uint32_t low;
    std::uint32_t high;
};

// A signed 64-bit value in two's complement: high * 2^32 + low, high signed.
struct INT64 {
    std::int32_t high;
    std::uint32_t low;
};

// Module start-up; the module has no state of its own.
void Init();

// `val` in the operating system's word order.
CARD64API ToAPI64(CARD64 val);

// `val` in this module's word order.
CARD64 FromAPI64(CARD64API val);

// True exactly when both words of `val` are 0.
bool IsZero(CARD64 val);

// +1 when A > B, -1 when A < B, 0 when they are equal.
std::int32_t Compare64(CARD64 A, CARD64 B);

// A := A + B. The sum must not exceed 2^64 - 1; otherwise stops with the
// report for a whole overflow.
void Add64(CARD64& A, std::uint32_t B);

// A := A - B. B must not exceed A; otherwise stops with the report for a
// whole overflow.
void Sub64(CARD64& A, std::uint32_t B);

// A := A - 1. A must not be 0; otherwise stops with the report for a whole
// overflow.
void DEC64(CARD64& A);

// A - B when that is below 2^32, otherwise 2^32 - 1 (saturated). B must not
// exceed A; otherwise stops with the report for a whole overflow.
std::uint32_t ShortSub(CARD64 A, CARD64 B);

// A + B. The sum must not exceed 2^64 - 1; otherwise stops with the report
// for a whole overflow.
CARD64 Sum64(CARD64 A, CARD64 B);

// A - B as a signed value, negative when B > A. Both operands must be below
// 2^63; otherwise stops with the report for an expression out of bounds.
INT64 Diff64(CARD64 A, CARD64 B);

// The exact 64-bit product A * B; it never overflows.
CARD64 Mul32(std::uint32_t A, std::uint32_t B);

// (A * B) mod 2^64; a product of 2^64 or more is truncated silently.
CARD64 Mul64(CARD64 A, CARD64 B);

// (A * B) mod 2^64, as Mul64 with B widened to 64 bits.
CARD64 ShortMul64(CARD64 A, std::uint32_t B);

// quotient := A DIV B (the full 64-bit quotient), remainder := A mod B.
// B must not be 0; otherwise stops with the report for a zero divisor.
void LongDiv64(CARD64 A, std::uint32_t B, CARD64& quotient, std::uint32_t& remainder);

// A DIV B when the quotient is below 2^32, otherwise 2^32 - 1 (saturated).
// B must not be 0; otherwise stops with the report for a zero divisor.
std::uint32_t ShortDiv(CARD64 A, std::uint32_t B);

// LongDiv64(number, 10, quotient, remainder).
void Div10(CARD64 number, CARD64& quotient, std::uint32_t& remainder);

// number as a floating-point value, high * 2^32 + low, rounded to double.
double FLOAT64(CARD64 number);

// number.low when number.high is 0, otherwise 2^32 - 1: every negative value
// and every value of 2^32 or more saturates.
std::uint32_t ORDL(INT64 number);

// Word-level steps of the operations above.

// X := (X + Y) mod 2^32; carry := true exactly when the true sum exceeds
// 2^32 - 1, false otherwise (it is assigned, not accumulated).
void INC32(std::uint32_t& X, std::uint32_t Y, bool& carry);

// With s = to + from + (carry ? 1 : 0): to := s mod 65536 and
// carry := s >= 65536. The carry is both input and output.
void ADC(std::uint16_t from, std::uint16_t& to, bool& carry);

// A := A - B. B must not exceed A; otherwise stops with the report for a
// whole overflow.
void LongSub64(CARD64& A, CARD64 B);

}  // namespace wordcrypt::Arith64

WORDCRYPT_PUBLIC_END
