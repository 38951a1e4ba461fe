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

inline std::uint64_t loadBigEndian(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
    return v;
}

inline void storeBigEndian(std::uint64_t v, std::uint8_t* p) {
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<std::uint8_t>(v);
        v >>= 8;
    }
}

}  // namespace

void CounterBlocks(const KeyRecord& key, std::uint8_t* counter, Increment inc, const std::uint8_t* in,
                   std::uint8_t* out, std::size_t blocks) {
    if (blocks == 0) return;
    std::uint64_t hi = loadBigEndian(counter);
    std::uint64_t lo = loadBigEndian(counter + 8);
    alignas(16) std::array<std::uint8_t, 16 * BatchBlocks> stream;
    const unsigned Nr = key.Nk + 6;
    const std::size_t used = std::min(blocks, BatchBlocks);
    while (blocks > 0) {
        const std::size_t n = std::min(blocks, BatchBlocks);
        for (std::size_t i = 0; i < n; ++i) {
            storeBigEndian(hi, stream.data() + 16 * i);
            storeBigEndian(lo, stream.data() + 16 * i + 8);
            if (inc == Increment::Whole) {
                ++lo;
                hi += static_cast<std::uint64_t>(lo == 0);
            } else {
                lo = (lo & 0xFFFFFFFF00000000) | ((lo + 1) & 0xFFFFFFFF);
            }
        }
        key.impl->encryptECB(key.schedule, Nr, stream.data(), stream.data(), n);
        for (std::size_t i = 0; i < 16 * n; ++i) out[i] = static_cast<std::uint8_t>(in[i] ^ stream[i]);
        in += 16 * n;
        out += 16 * n;
        blocks -= n;
    }
    storeBigEndian(hi, counter);
    storeBigEndian(lo, counter + 8);
    Heap::Wipe(stream.data(), 16 * used);
}

void CTRstart(CTRstate& s, AESkey key, std::span<const std::uint8_t> counter) {
    RTS::Check(key != nullptr, RTS::Error::InvalidLocation);
    RTS::Check(counter.size() == 16, RTS::Error::InvalidIndex);
    s.key = key;
    std::memcpy(s.counter.data(), counter.data(), 16);
    s.padused = 16;
}

void CTRprocess(CTRstate& s, std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    RTS::Check(s.key != nullptr, RTS::Error::InvalidLocation);
    RTS::Check(output.size() >= input.size(), RTS::Error::InvalidIndex);
    const std::uint8_t* in = input.data();
    std::uint8_t* out = output.data();
    std::size_t n = input.size();
    for (; n > 0 && s.padused < 16; --n) *out++ = static_cast<std::uint8_t>(*in++ ^ s.pad[s.padused++]);
    const std::size_t blocks = n / 16;
    CounterBlocks(*s.key, s.counter.data(), Increment::Whole, in, out, blocks);
    in += 16 * blocks;
    out += 16 * blocks;
    n -= 16 * blocks;
    if (n == 0) return;
    s.pad.fill(0);
    CounterBlocks(*s.key, s.counter.data(), Increment::Whole, s.pad.data(), s.pad.data(), 1);
    for (s.padused = 0; s.padused < n; ++s.padused) out[s.padused] = static_cast<std::uint8_t>(in[s.padused] ^ s.pad[s.padused]);
}

void CTRclear(CTRstate& s) { Heap::Wipe(&s, sizeof s); }

}  // namespace wordcrypt::AES
