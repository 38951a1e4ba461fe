// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/platform/stop.hpp"

#include <cstdlib>

#include "wordcrypt/platform/console.hpp"

namespace wordcrypt::Stop {

void Halt(int status) {
    // The status already says that the program did not end normally; lost
    // output is only reported.
    Console::FlushChecked();
    std::exit(status);
}

}  // namespace wordcrypt::Stop
