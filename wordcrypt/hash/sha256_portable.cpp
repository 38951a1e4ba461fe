// SPDX-License-Identifier: Apache-2.0
// SHA-256 compression in portable C++ (sha2_rounds.hpp).
#include "wordcrypt/hash/hash_impl.hpp"
#include "wordcrypt/hash/sha2_rounds.hpp"

namespace wordcrypt::Hash::Impl {

namespace {

void blocks(std::uint32_t state[8], const std::uint8_t* in, std::size_t count) {
    Sha2Rounds::Blocks<Sha2Rounds::Sha256Family>(state, in, count);
}

constexpr Sha256Path Portable{"portable", blocks};

}  // namespace

const Sha256Path* GetSha256Portable() { return &Portable; }

}  // namespace wordcrypt::Hash::Impl
