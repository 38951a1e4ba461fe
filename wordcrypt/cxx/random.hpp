// SPDX-License-Identifier: Apache-2.0
// wordcrypt::RandomSource: where the C++ layer takes its randomness for
// secrets (key generation, blinding, padding, salts, IVs).
//
// The layer never draws a secret from the module's clock-seeded generator
// (support/randcard.hpp, which the module interface and the programs keep):
// every operation that needs unpredictable bytes takes a RandomSource, so that
// production code passes the system's source and a test a seeded
// deterministic one whose draws can be replayed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt {

class RandomSource {
public:
    virtual ~RandomSource() = default;

    // Fills every byte of `out` with random bytes, or throws: a source never
    // returns with bytes left unfilled.
    virtual void fill(std::span<std::uint8_t> out) = 0;

protected:
    RandomSource() = default;
    RandomSource(const RandomSource&) = default;
    RandomSource& operator=(const RandomSource&) = default;
};

}  // namespace wordcrypt

WORDCRYPT_PUBLIC_END
