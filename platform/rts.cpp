#include "platform/rts.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console.hpp"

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

void Raise(Error error) {
    std::string line = "#RTS: unhandled exception #" + std::to_string(static_cast<int>(error)) +
                       ": " + message(error);
    Console::WriteText(line);
    Console::WriteLn();
    Console::Flush();
    // _Exit: no termination handlers may run after a programming error has left
    // the program's state in an unknown shape.
    std::_Exit(9);
}

}  // namespace wordcrypt::RTS
