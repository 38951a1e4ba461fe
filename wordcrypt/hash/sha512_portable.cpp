// SPDX-License-Identifier: Apache-2.0
// SHA-512 compression in portable C++ (FIPS 180-4 section 6.4.2), built as
// the SHA-256 one (sha256_portable.cpp).
#include <bit>
#include <cstddef>
#include <cstdint>

#include "wordcrypt/hash/hash_impl.hpp"
#include "wordcrypt/hash/hash_internal.hpp"
#include "wordcrypt/hash/sha512_rounds.hpp"

namespace wordcrypt::Hash::Impl {

namespace {

void blocks(std::uint64_t state[8], const std::uint8_t* in, std::size_t count) {
    Sha512Rounds::Blocks(state, in, count);
}

constexpr Sha512Path Portable{"portable", blocks};

}  // namespace

const Sha512Path* GetSha512Portable() { return &Portable; }

}  // namespace wordcrypt::Hash::Impl
