// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "wordcrypt/aes/key_internal.hpp"
#include "wordcrypt/aes/modes.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "wordcrypt/platform/rts.hpp"

namespace wordcrypt::AES {

namespace {

// Counter blocks encrypted at once: twice the widest run of any
// implementation (16 blocks), so that every run is a full one.
constexpr std::size_t BatchBlocks = 32;

}  // namespace

// XORs whole blocks only and leaves `counter` at the first unused block, so that the next call
// carries on the key stream. `in` and `out` may be the same buffer, as CTRprocess has them for its
// pad.
void CounterBlocks(const KeyRecord& key, std::uint8_t* counter, Increment inc, const std::uint8_t* in,
                   std::uint8_t* out, std::size_t blocks) {
    if (blocks == 0) return;
    const unsigned Nr = key.Nk + 6;
    if (key.impl->encryptCTR != nullptr) {
        key.impl->encryptCTR(key.schedule, Nr, counter, inc == Increment::Low32, in, out, blocks);
        return;
    }
    std::uint64_t hi = Impl::LoadBigEndian64(counter);
    std::uint64_t lo = Impl::LoadBigEndian64(counter + 8);
    alignas(16) std::array<std::uint8_t, 16 * BatchBlocks> stream;
    // Taken before the loop counts `blocks` down to 0. The first batch is the largest, so this
    // bounds what the loop writes to `stream`: 40 blocks go as 32 and 8, and all 512 bytes are
    // wiped; 3 blocks wipe 48.
    const std::size_t used = std::min(blocks, BatchBlocks);
    while (blocks > 0) {
        const std::size_t n = std::min(blocks, BatchBlocks);
        for (std::size_t i = 0; i < n; ++i) {
            Impl::StoreBigEndian64(hi, stream.data() + 16 * i);
            Impl::StoreBigEndian64(lo, stream.data() + 16 * i + 8);
            Impl::AdvanceCounter(hi, lo, inc == Increment::Low32);
        }
        key.impl->encryptECB(key.schedule, Nr, stream.data(), stream.data(), n);
        Impl::XorBlocks(in, stream.data(), out, 16 * n);
        in += 16 * n;
        out += 16 * n;
        blocks -= n;
    }
    Impl::StoreBigEndian64(hi, counter);
    Impl::StoreBigEndian64(lo, counter + 8);
    Heap::Wipe(stream.data(), 16 * used);
}

void CTRstart(CTRstate& s, AESkey key, std::span<const std::uint8_t> counter) {
    RTS::Check(key != nullptr, RTS::Error::InvalidLocation);
    RTS::Check(counter.size() == 16, RTS::Error::InvalidIndex);
    s.key = key;
    std::memcpy(s.counter.data(), counter.data(), 16);
    // 16 means that no key stream is left over, so the first CTRprocess starts at a fresh counter
    // block.
    s.padused = 16;
}

void CTRprocess(CTRstate& s, std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    RTS::Check(s.key != nullptr, RTS::Error::InvalidLocation);
    RTS::Check(output.size() >= input.size(), RTS::Error::InvalidIndex);
    const std::uint8_t* in = input.data();
    std::uint8_t* out = output.data();
    std::size_t n = input.size();
    // Key stream left by the last call goes first. After a first call of 5 bytes, one of 20 takes
    // the 11 left in `pad`, finds no whole block in the other 9, and ends with `padused` at 9.
    for (; n > 0 && s.padused < 16; --n) *out++ = static_cast<std::uint8_t>(*in++ ^ s.pad[s.padused++]);
    const std::size_t blocks = n / 16;
    CounterBlocks(*s.key, s.counter.data(), Increment::Whole, in, out, blocks);
    in += 16 * blocks;
    out += 16 * blocks;
    n -= 16 * blocks;
    if (n == 0) return;
    // Zeros XORed with the key stream leave the key stream itself in `pad`; old bytes here would
    // mix into it.
    s.pad.fill(0);
    CounterBlocks(*s.key, s.counter.data(), Increment::Whole, s.pad.data(), s.pad.data(), 1);
    for (s.padused = 0; s.padused < n; ++s.padused)
        out[s.padused] = static_cast<std::uint8_t>(in[s.padused] ^ s.pad[s.padused]);
}

void CTRclear(CTRstate& s) { Heap::Wipe(&s, sizeof s); }

}  // namespace wordcrypt::AES
