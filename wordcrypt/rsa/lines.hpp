// SPDX-License-Identifier: Apache-2.0
// The console lines of key generation and of keywright: a text, or a label
// and a number in decimal, each followed by a line end.
#pragma once

#include <string_view>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/platform/console.hpp"

namespace wordcrypt::RSAGenerate {

inline void WriteTextLine(std::string_view text) {
    Console::WriteText(text);
    Console::WriteLn();
}

inline void WriteNumberLine(std::string_view label, BigNum::BN value) {
    Console::WriteText(label);
    BigNum::WriteBignum(value);
    Console::WriteLn();
}

}  // namespace wordcrypt::RSAGenerate
