// SPDX-License-Identifier: Apache-2.0
// Galois/counter mode, SP 800-38D: the counter blocks through CounterBlocks
// (inc32 from J0), the additional data and the ciphertext through the GHASH
// implementation chosen at GCMstart.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "wordcrypt/aes/ghash_impl.hpp"
#include "wordcrypt/aes/key_internal.hpp"
#include "wordcrypt/aes/modes.hpp"
#include "wordcrypt/platform/consttime.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "wordcrypt/platform/rts.hpp"

namespace wordcrypt::AES {

namespace {

enum Phase : std::uint32_t { Idle = 0, Aad, Encrypting, Decrypting, Failed };

// SP 800-38D section 5.2.1.1, in bytes: len(P) <= 2^39 - 256 bits,
// len(A) and len(IV) <= 2^64 - 1 bits.
constexpr std::uint64_t MaxTextBytes = (std::uint64_t{1} << 36) - 32;
constexpr std::uint64_t MaxAadBytes = (std::uint64_t{1} << 61) - 1;
constexpr std::uint64_t MaxIvBytes = MaxAadBytes;

// Text blocks per round of counter blocks and hashing, so that the hash
// reads what the counter blocks have just written while it is in cache.
constexpr std::size_t ChunkBlocks = 64;

void hashBlocks(GCMstate& s, const std::uint8_t* data, std::size_t blocks) {
    Ghash::Element y{s.hash[0], s.hash[1]};
    s.ghash->update(y, s.key->hash, data, blocks);
    s.hash = {y.hi, y.lo};
}

// Bytes of the hashed string (IV, additional data or ciphertext).
void absorb(GCMstate& s, const std::uint8_t* p, std::size_t n) {
    if (n == 0) return;
    if (s.partialcount > 0) {
        const std::size_t take = std::min<std::size_t>(16 - s.partialcount, n);
        std::memcpy(s.partial.data() + s.partialcount, p, take);
        s.partialcount += static_cast<std::uint32_t>(take);
        p += take;
        n -= take;
        if (s.partialcount < 16) return;
        hashBlocks(s, s.partial.data(), 1);
        s.partialcount = 0;
    }
    const std::size_t blocks = n / 16;
    hashBlocks(s, p, blocks);
    std::memcpy(s.partial.data(), p + 16 * blocks, n % 16);
    s.partialcount = static_cast<std::uint32_t>(n % 16);
}

// Ends a hashed string: its last block completed with zero bytes.
void flush(GCMstate& s) {
    if (s.partialcount == 0) return;
    std::fill(s.partial.begin() + s.partialcount, s.partial.end(), std::uint8_t{0});
    hashBlocks(s, s.partial.data(), 1);
    s.partialcount = 0;
}

// The block [a]_64 || [b]_64 into the hash.
void hashLengths(GCMstate& s, std::uint64_t a, std::uint64_t b) {
    std::array<std::uint8_t, 16> block;
    Impl::StoreBigEndian64(a, block.data());
    Impl::StoreBigEndian64(b, block.data() + 8);
    hashBlocks(s, block.data(), 1);
}

// The counter block's last 32 bits, one block back or on (inc32).
void stepBack(std::uint8_t* counter) {
    std::uint64_t lo = Impl::LoadBigEndian64(counter + 8);
    lo = (lo & 0xFFFFFFFF00000000) | ((lo - 1) & 0xFFFFFFFF);
    Impl::StoreBigEndian64(lo, counter + 8);
}

void stepForward(std::uint8_t* counter) {
    std::uint64_t hi = Impl::LoadBigEndian64(counter);
    std::uint64_t lo = Impl::LoadBigEndian64(counter + 8);
    Impl::AdvanceCounter(hi, lo, true);
    Impl::StoreBigEndian64(lo, counter + 8);
}

bool fail(GCMstate& s) {
    GCMclear(s);
    s.phase = Failed;
    return false;
}

bool validTagLength(std::size_t n) { return n == 4 || n == 8 || (n >= 12 && n <= 16); }

// XORs `n` bytes of key stream into in, to out; the ciphertext (the input of
// a decryption, the output of an encryption) goes into the hash.
void crypt(GCMstate& s, bool decrypt, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
    if (n == 0) return;
    // padused 0: `pad` holds the key stream of the counter block, prepared
    // by GCMstart. A first piece of two blocks or more makes it again with
    // the blocks after it, in one run (using the prepared one would start
    // the runs a block late: 1 KiB sealed on vaes 313 ns against 263); a
    // shorter one takes it, and the counter moves past it.
    if (s.padused == 0) {
        if (n >= 32)
            s.padused = 16;
        else
            stepForward(s.counter.data());
    }
    const std::size_t rest = std::min<std::size_t>(16 - s.padused, n);
    if (rest > 0) {
        if (decrypt) absorb(s, in, rest);
        for (std::size_t i = 0; i < rest; ++i) out[i] = static_cast<std::uint8_t>(in[i] ^ s.pad[s.padused + i]);
        if (!decrypt) absorb(s, out, rest);
        s.padused += static_cast<std::uint32_t>(rest);
        in += rest;
        out += rest;
        n -= rest;
    }
    while (n >= 16) {
        const std::size_t blocks = std::min(n / 16, ChunkBlocks);
        if (decrypt) absorb(s, in, 16 * blocks);
        CounterBlocks(*s.key, s.counter.data(), Increment::Low32, in, out, blocks);
        if (!decrypt) absorb(s, out, 16 * blocks);
        in += 16 * blocks;
        out += 16 * blocks;
        n -= 16 * blocks;
    }
    if (n == 0) return;
    s.pad.fill(0);
    CounterBlocks(*s.key, s.counter.data(), Increment::Low32, s.pad.data(), s.pad.data(), 1);
    if (decrypt) absorb(s, in, n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(in[i] ^ s.pad[i]);
    if (!decrypt) absorb(s, out, n);
    s.padused = static_cast<std::uint32_t>(n);
}

bool text(GCMstate& s, bool decrypt, std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    RTS::Check(output.size() >= input.size(), RTS::Error::InvalidIndex);
    const Phase direction = decrypt ? Decrypting : Encrypting;
    if (s.phase == Aad) {
        flush(s);
        s.phase = direction;
    }
    if (s.phase != direction || input.size() > MaxTextBytes - s.textbytes) return fail(s);
    s.textbytes += input.size();
    crypt(s, decrypt, input.data(), output.data(), input.size());
    return true;
}

// The whole tag of the message (SP 800-38D section 7.1 steps 5 and 6).
bool fullTag(GCMstate& s, std::uint8_t* tag) {
    if (s.phase == Idle || s.phase == Failed) return false;
    flush(s);
    hashLengths(s, 8 * s.aadbytes, 8 * s.textbytes);
    Ghash::Store({s.hash[0], s.hash[1]}, tag);
    for (std::size_t i = 0; i < 16; ++i) tag[i] ^= s.tagmask[i];
    return true;
}

}  // namespace

bool GCMstart(GCMstate& s, AESkey key, std::span<const std::uint8_t> iv) {
    RTS::Check(key != nullptr, RTS::Error::InvalidLocation);
    GCMclear(s);
    if (iv.empty() || iv.size() > MaxIvBytes) return fail(s);
    s.key = key;
    s.ghash = &Ghash::Active();
    if (iv.size() == 12) {
        std::memcpy(s.counter.data(), iv.data(), 12);
        s.counter[15] = 1;
    } else {
        absorb(s, iv.data(), iv.size());
        flush(s);
        hashLengths(s, 0, 8 * static_cast<std::uint64_t>(iv.size()));
        Ghash::Store({s.hash[0], s.hash[1]}, s.counter.data());
        s.hash = {0, 0};
    }
    // The tag's mask CIPH_K(J0) and the key stream of the first text block,
    // CIPH_K(inc32(J0)), in one call, so that a message of up to a block
    // costs one call of the block path (one group of a bit-sliced one: a
    // 16-byte seal on ct64, 128-bit key, 856 ns with a call for each, 617 so)
    // and one of up to two blocks two calls; the counter stays at inc32(J0)
    // (see crypt).
    std::array<std::uint8_t, 32> first{};
    CounterBlocks(*key, s.counter.data(), Increment::Low32, first.data(), first.data(), 2);
    std::memcpy(s.tagmask.data(), first.data(), 16);
    std::memcpy(s.pad.data(), first.data() + 16, 16);
    Heap::Wipe(first.data(), first.size());
    stepBack(s.counter.data());
    s.padused = 0;
    s.phase = Aad;
    return true;
}

bool GCMaad(GCMstate& s, std::span<const std::uint8_t> aad) {
    if (s.phase != Aad || aad.size() > MaxAadBytes - s.aadbytes) return fail(s);
    s.aadbytes += aad.size();
    absorb(s, aad.data(), aad.size());
    return true;
}

bool GCMencrypt(GCMstate& s, std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    return text(s, false, input, output);
}

bool GCMdecrypt(GCMstate& s, std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    return text(s, true, input, output);
}

bool GCMfinish(GCMstate& s, std::span<std::uint8_t> tag) {
    std::array<std::uint8_t, 16> full;
    const bool ok = validTagLength(tag.size()) && fullTag(s, full.data());
    if (ok) std::memcpy(tag.data(), full.data(), tag.size());
    Heap::Wipe(full.data(), full.size());
    GCMclear(s);
    return ok;
}

bool GCMcheck(GCMstate& s, std::span<const std::uint8_t> tag) {
    std::array<std::uint8_t, 16> full;
    const bool ok = validTagLength(tag.size()) && fullTag(s, full.data());
    std::uint8_t equal = ok ? ConstTime::BytesEqual(full.data(), tag.data(), tag.size()) : 0;
    ConstTime::Declassify(&equal, sizeof equal);
    Heap::Wipe(full.data(), full.size());
    GCMclear(s);
    return ok && equal != 0;
}

void GCMclear(GCMstate& s) { Heap::Wipe(&s, sizeof s); }

}  // namespace wordcrypt::AES
