// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/platform/rts.hpp"

#include <cstddef>
#include <cstdlib>
#include <string_view>

#include "wordcrypt/platform/console.hpp"

namespace wordcrypt::RTS {
namespace {

const char* message(Error error) {
    switch (error) {
        case Error::InvalidIndex: return "invalid index";
        case Error::OutOfBounds: return "expression out of bounds";
        case Error::InvalidLocation: return "invalid location";
        case Error::WholeOverflow: return "whole overflow";
        case Error::ZeroDivisor: return "zero or negative divisor";
    }
    return "unknown error";
}

}  // namespace

// The report line is put together in a fixed buffer: the report must come
// out even when the heap is exhausted.
void Raise(Error error) {
    char line[80];
    std::size_t length = 0;
    const auto append = [&](std::string_view text) {
        for (const char c : text)
            if (length < sizeof line) line[length++] = c;
    };
    char digits[12];
    std::size_t first = sizeof digits;
    for (auto n = static_cast<unsigned>(error); first == sizeof digits || n != 0; n /= 10)
        digits[--first] = static_cast<char>('0' + n % 10);
    append("#RTS: unhandled exception #");
    append(std::string_view(digits + first, sizeof digits - first));
    append(": ");
    append(message(error));
    Console::WriteText(std::string_view(line, length));
    Console::WriteLn();
    // A report that cannot reach standard output is noted on standard error.
    Console::FlushChecked();
    // _Exit: no termination handlers may run after a programming error has left
    // the program's state in an unknown shape.
    std::_Exit(9);
}

}  // namespace wordcrypt::RTS
