// SPDX-License-Identifier: Apache-2.0
// SHA-512 compression in portable C++ (sha2_rounds.hpp).
#include "wordcrypt/hash/hash_impl.hpp"
#include "wordcrypt/hash/sha2_rounds.hpp"

namespace wordcrypt::Hash::Impl {

namespace {

void blocks(std::uint64_t state[8], const std::uint8_t* in, std::size_t count) {
    Sha2Rounds::Blocks<Sha2Rounds::Sha512Family>(state, in, count);
}

constexpr Sha512Path Portable{"portable", blocks};

}  // namespace

const Sha512Path* GetSha512Portable() { return &Portable; }

}  // namespace wordcrypt::Hash::Impl
