// SPDX-License-Identifier: Apache-2.0
// HexData helpers, visible to the module and its tests only.
#pragma once

#include <cstdint>
#include <span>

namespace wordcrypt::HexData {

// The value 0 to 15 of the hex digit `ch` (either case), or 0xFF when `ch` is
// not a hex digit.
std::uint8_t Hex1ToByte(char ch);

// The byte written by the two characters of `str` at `pos` and `pos` + 1, the
// first the more significant digit; advances `pos` by 2. The caller guarantees
// that both positions lie inside `str` (otherwise: the report for an invalid
// index) and hold hex digits; a character that is not one counts as 0xFF and
// the result is then the low eight bits of 16 * first + second.
std::uint8_t Hex2ToByte(std::span<const char> str, std::uint32_t& pos);

// Writes the lower-case hex digit of `b`. The caller guarantees b < 16; a
// larger value writes a character that is not a hex digit.
void DumpHex1(std::uint8_t b);

// Writes `w` as four lower-case hex digits, high byte first.
void DumpHalfWord(std::uint16_t w);

}  // namespace wordcrypt::HexData
