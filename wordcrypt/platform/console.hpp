// SPDX-License-Identifier: Apache-2.0
// Console text output on standard output.
//
// Output is buffered; it is flushed by Flush(), by the orderly stop, by the
// run-time error report and when the program returns from main.
#pragma once

#include <span>
#include <string_view>

#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt::Console {

// Writes the characters of `text` up to its first NUL, or all of them when it
// holds none. A string literal passes its whole array, terminator included.
void WriteString(std::span<const char> text);

// Writes the characters of `text` as they are (no NUL handling).
void WriteText(std::string_view text);

void WriteChar(char c);

// Ends the line: CR LF.
void WriteLn();

void Flush();

// Flushes, then tells whether all output so far has reached standard output.
// When a write or the flush failed (standard output closed, a full device),
// returns false after writing one line on standard error that says so; the
// output itself is lost. The programs end with it, so that lost output ends
// them with a non-zero status.
bool FlushChecked();

}  // namespace wordcrypt::Console

WORDCRYPT_PUBLIC_END
