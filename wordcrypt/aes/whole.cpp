// SPDX-License-Identifier: Apache-2.0
// Whole ECB and CBC messages under an AESkey: straight into the key's block
// implementation, with no context (the CBC chaining value on the stack,
// wiped).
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

// The checks of modes.hpp; the number of blocks.
std::size_t checkedBlocks(AESkey key, std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    RTS::Check(key != nullptr, RTS::Error::InvalidLocation);
    // No padding is added or removed here: a 20-byte input is refused, an empty one passes. The
    // output may be longer than the input.
    RTS::Check(input.size() % Impl::BlockBytes == 0 && output.size() >= input.size(), RTS::Error::InvalidIndex);
    // Addresses are compared as integers because ordering pointers into unrelated arrays is
    // unspecified in C++.
    const auto inAt = reinterpret_cast<std::uintptr_t>(input.data());
    const auto outAt = reinterpret_cast<std::uintptr_t>(output.data());
    // Exact in-place work or fully separate ranges pass; a partial overlap could overwrite input
    // not yet read. With 32 input bytes at 0x1000, output at 0x1000 or 0x1020 passes and 0x1010 is
    // refused. Only input.size() bytes of the output count.
    RTS::Check(inAt == outAt || inAt + input.size() <= outAt || outAt + input.size() <= inAt,
               RTS::Error::InvalidIndex);
    return input.size() / Impl::BlockBytes;
}

using ChainFunction = void (*)(const Impl::KeySchedule&, unsigned, std::uint8_t*, const std::uint8_t*,
                               std::uint8_t*, std::size_t);

void chain(ChainFunction run, AESkey key, std::span<const std::uint8_t> iv, std::span<const std::uint8_t> input,
           std::span<std::uint8_t> output) {
    const std::size_t blocks = checkedBlocks(key, input, output);
    // Checked before the empty-message return, so a wrong IV length is reported even when there is
    // nothing to process.
    RTS::Check(iv.size() == Impl::BlockBytes, RTS::Error::InvalidIndex);
    if (blocks == 0) return;
    alignas(16) std::array<std::uint8_t, Impl::BlockBytes> value;
    // run takes a writable chaining value, so it gets a copy and the caller's IV stays unchanged.
    std::memcpy(value.data(), iv.data(), value.size());
    run(key->schedule, key->Nk + 6, value.data(), input.data(), output.data(), blocks);
    Heap::Wipe(value.data(), value.size());
}

}  // namespace

void ECBencrypt(AESkey key, std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    const std::size_t blocks = checkedBlocks(key, input, output);
    if (blocks > 0) key->impl->encryptECB(key->schedule, key->Nk + 6, input.data(), output.data(), blocks);
}

void ECBdecrypt(AESkey key, std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    const std::size_t blocks = checkedBlocks(key, input, output);
    if (blocks > 0) key->impl->decryptECB(key->schedule, key->Nk + 6, input.data(), output.data(), blocks);
}

void CBCencrypt(AESkey key, std::span<const std::uint8_t> iv, std::span<const std::uint8_t> input,
                std::span<std::uint8_t> output) {
    // The key is dereferenced here before chain can check it, hence the test. A null key passes a
    // null function, which chain's key check reports before run is reached.
    chain(key != nullptr ? key->impl->encryptCBC : nullptr, key, iv, input, output);
}

void CBCdecrypt(AESkey key, std::span<const std::uint8_t> iv, std::span<const std::uint8_t> input,
                std::span<std::uint8_t> output) {
    chain(key != nullptr ? key->impl->decryptCBC : nullptr, key, iv, input, output);
}

}  // namespace wordcrypt::AES
