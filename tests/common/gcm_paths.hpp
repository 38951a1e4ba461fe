// SPDX-License-Identifier: Apache-2.0
// The AES tests' view of the counter and Galois/counter modes: every pair of
// a block implementation and a GHASH implementation the processor has, and a
// scope that forces one pair.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/aes/ghash_impl.hpp"
#include "tests/common/aes_stream.hpp"

namespace wordcrypt::testing {

struct PathPair {
    const AES::Impl::Implementation* aes;
    const AES::Ghash::Implementation* ghash;

    std::string name() const { return TestNameOf(aes) + "_" + ghash->name; }
};

// Test parameters print as the pair's name.
inline void PrintTo(const PathPair& pair, std::ostream* os) { *os << pair.name(); }

inline std::vector<PathPair> EveryPair() {
    std::vector<PathPair> pairs;
    for (const AES::Impl::Implementation* aes : AES::Impl::Available())
        for (const AES::Ghash::Implementation* ghash : AES::Ghash::Available()) pairs.push_back({aes, ghash});
    return pairs;
}

// Keys expanded and messages started inside the scope use `pair`; the
// implementations active before come back at its end.
class ForcedPair {
public:
    explicit ForcedPair(const PathPair& pair) : aes_(&AES::Impl::Active()), ghash_(&AES::Ghash::Active()) {
        AES::Impl::Force(*pair.aes);
        AES::Ghash::Force(*pair.ghash);
    }
    ~ForcedPair() {
        AES::Impl::Force(*aes_);
        AES::Ghash::Force(*ghash_);
    }
    ForcedPair(const ForcedPair&) = delete;
    ForcedPair& operator=(const ForcedPair&) = delete;

private:
    const AES::Impl::Implementation* aes_;
    const AES::Ghash::Implementation* ghash_;
};

}  // namespace wordcrypt::testing
