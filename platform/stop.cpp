/*
 * Flushes the console, then ends the program through std::exit, running exit handlers.
 */
#include "platform/stop.hpp"

#include <cstdlib>

#include "platform/console.hpp"

namespace wordcrypt::Stop {

void Halt(int status) {
    Console::Flush();
    std::exit(status);
}

}  // namespace wordcrypt::Stop
