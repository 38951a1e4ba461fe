// SPDX-License-Identifier: Apache-2.0
// Linked into test builds of the programs: when the program ends through
// exit (main returning, or the orderly stop), every block taken from the
// library's heap must have been given back. A number left live, an AES
// context never finished, a key never discarded all leave blocks behind;
// the check then writes a line saying how many and ends with status 70.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wordcrypt/platform/console.hpp"
#include "wordcrypt/platform/heap.hpp"

namespace {

void checkHeap() {
    const std::uint64_t blocks = wordcrypt::Heap::BlocksInUse();
    if (blocks == 0) return;
    const std::string line = "EXIT CHECK: " + std::to_string(blocks) + " heap blocks (" +
                             std::to_string(wordcrypt::Heap::BytesInUse()) + " bytes) in use";
    wordcrypt::Console::WriteText(line);
    wordcrypt::Console::WriteLn();
    wordcrypt::Console::Flush();
    std::_Exit(70);
}

// Registered before main runs, so that it runs after everything main did.
const int registered = std::atexit(checkHeap);

}  // namespace
