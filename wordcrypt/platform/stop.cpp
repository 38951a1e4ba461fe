// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/platform/stop.hpp"

#include <cstdlib>

#include "wordcrypt/platform/console.hpp"

namespace wordcrypt::Stop {

void Halt(int status) {
    Console::Flush();
    std::exit(status);
}

}  // namespace wordcrypt::Stop
