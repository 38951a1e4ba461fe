// SPDX-License-Identifier: Apache-2.0
// The run-time error report: the one way a programming error stops the program.
#pragma once

#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt::RTS {

enum class Error : int {
    InvalidIndex = 0,     // "invalid index"
    OutOfBounds = 1,      // "expression out of bounds"
    InvalidLocation = 3,  // "invalid location" (nil handle)
    WholeOverflow = 5,    // "whole overflow"
    ZeroDivisor = 6,      // "zero or negative divisor"
};

// Flushes the console, writes "#RTS: unhandled exception #N: message" and
// CR LF on standard output and ends the program with exit status 9 (a report
// that cannot be written is noted on standard error).
[[noreturn]] void Raise(Error error);

// Raise(error) when `condition` is false.
inline void Check(bool condition, Error error) {
    if (!condition) Raise(error);
}

}  // namespace wordcrypt::RTS

WORDCRYPT_PUBLIC_END
