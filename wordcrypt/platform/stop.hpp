// SPDX-License-Identifier: Apache-2.0
// The orderly program stop.
#pragma once

#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt::Stop {

// Flushes the console, runs the termination handlers and ends the program
// with `status`. Output that could not be written is reported by one line on
// standard error (Console::FlushChecked); the status stays.
[[noreturn]] void Halt(int status);

}  // namespace wordcrypt::Stop

WORDCRYPT_PUBLIC_END
