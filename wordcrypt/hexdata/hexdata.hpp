// SPDX-License-Identifier: Apache-2.0
// HexData: hex text to bytes, and lower-case hex dumps of bytes, byte arrays
// and words on the console. No dump writes a line end after its own output, so
// a caller can put a label before a dump and end the line after it.
#pragma once

#include <cstdint>
#include <span>

#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt::HexData {

// Runs the module start-up once; later calls return at once.
void Init();

// Converts the hex text `str` into bytes stored in `A` from index 0 onward and
// returns how many were stored. The text ends at its first NUL or at the end
// of the array. It is a sequence of two-digit pairs, the first digit the more
// significant, upper or lower case; any number of blanks (' ' only) may follow
// each pair. Conversion stops, returning the bytes stored so far, at the end
// of the text, when `A` is full (the rest of the text is ignored), or at the
// first place where no complete pair of hex digits stands: a character that is
// not a hex digit (other white space, a blank before the first pair or between
// the two digits of a pair), or a lone last digit. Reads only inside `str` and
// writes only inside `A`; bytes of `A` from the returned count on are left
// unchanged.
std::uint32_t HexToBytes(std::span<const char> str, std::span<std::uint8_t> A);

// Writes `b` as two lower-case hex digits.
void DumpByte(std::uint8_t b);

// Writes bytes 0 to N - 1 of `B`, each as two hex digits: pairs on a line are
// separated by one blank, and after every 20th byte that is not the last the
// line ends (CR LF) and the next one starts with seven blanks. Nothing follows
// the last byte; N = 0 writes nothing. N larger than the length of `B` stops
// the program with the report for an invalid index before anything is written.
void DumpByteArray(std::uint32_t N, std::span<const std::uint8_t> B);

// Writes `w` as eight lower-case hex digits, most significant first, with
// leading zeros.
void DumpWord(std::uint32_t w);

}  // namespace wordcrypt::HexData

WORDCRYPT_PUBLIC_END
