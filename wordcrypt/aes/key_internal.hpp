// SPDX-License-Identifier: Apache-2.0
// The record behind an AESkey (modes.hpp) and the counter-mode engine that
// CTR and GCM share; private to the AES module and its tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/aes/ghash_impl.hpp"
#include "wordcrypt/aes/modes.hpp"

namespace wordcrypt::AES {

struct KeyRecord {
    // The block implementation whose layout `schedule` has.
    const Impl::Implementation* impl;
    std::uint32_t Nk;
    Impl::KeySchedule schedule;
    Ghash::HashKey hash;
};

// How the counter advances from block to block.
enum class Increment {
    Whole,  // the 128-bit block as a big-endian number (SP 800-38A B.1)
    Low32,  // its last 32 bits only, modulo 2^32 (SP 800-38D inc32)
};

// out = in XOR CIPH_K(counter block i) for `blocks` blocks, the counter
// advanced past them. `in` and `out` may be the same array exactly. The
// counter blocks go through the key's implementation as ECB runs, so a
// bit-sliced implementation runs them at its ECB speed.
// CT: no branch or address depends on the counter or the data.
void CounterBlocks(const KeyRecord& key, std::uint8_t* counter, Increment inc, const std::uint8_t* in,
                   std::uint8_t* out, std::size_t blocks);

}  // namespace wordcrypt::AES
