// SPDX-License-Identifier: Apache-2.0
// Shared pieces of the AES tests: bytes from hex text, one run of the stream
// interface (open, process in pieces, final) with its bookkeeping checked,
// and tests run once on each block implementation the processor has.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "wordcrypt/aes/aes.hpp"
#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/platform/heap.hpp"

namespace wordcrypt::AES::Impl {

// Test parameters print as the implementation's name.
inline void PrintTo(const Implementation* impl, std::ostream* os) { *os << impl->name; }

}  // namespace wordcrypt::AES::Impl

namespace wordcrypt::testing {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a text of hex digit pairs.
inline Bytes FromHex(std::string_view hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// `n` random bytes.
inline Bytes RandomBytes(std::size_t n, std::mt19937_64& rng) {
    Bytes bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    return bytes;
}

// A division of `total` bytes into pieces: mostly short ones, some long ones,
// some empty.
inline std::vector<std::size_t> RandomDivision(std::size_t total, std::mt19937_64& rng) {
    std::vector<std::size_t> pieces;
    while (total > 0) {
        const std::size_t limit = rng() % 8 == 0 ? total : std::min<std::size_t>(total, 40);
        const std::size_t n = rng() % (limit + 1);
        pieces.push_back(n);
        total -= n;
    }
    if (rng() % 4 == 0) pieces.push_back(0);
    return pieces;
}

// The arguments of AESopen / AES_CBCopen besides the key and the IV.
struct Setting {
    bool decrypt;
    bool cbc;
    bool fullpadding;
};

// Room the interface promises to need for `total` input bytes.
inline std::size_t OutputRoom(const Setting& s, std::size_t total) {
    if (s.decrypt) return 16 * (total / 16);
    if (s.fullpadding) return 16 * (total / 16 + 1);
    return 16 * ((total + 15) / 16);
}

// Runs `input` through one context, one AESprocess call per entry of
// `pieces` (none when it is empty), into an output array of exactly the
// promised room; returns what was produced. Checks that the pieces cover the
// input and that AESfinal releases the context with the byte count it was
// allocated with.
inline Bytes RunStream(const Setting& s, const Bytes& key, const Bytes& iv, const Bytes& input,
                       const std::vector<std::size_t>& pieces) {
    const std::uint64_t blocks = Heap::BlocksInUse();
    const std::uint64_t bytes = Heap::BytesInUse();
    const auto variant = static_cast<std::uint32_t>(8 * key.size());
    AES::AEScontext ctx = s.cbc ? AES::AES_CBCopen(s.decrypt, s.fullpadding, variant, key, iv)
                                : AES::AESopen(s.decrypt, s.fullpadding, variant, key);
    EXPECT_NE(ctx, nullptr);
    Bytes output(OutputRoom(s, input.size()));
    std::uint32_t outpos = 0;
    std::size_t pos = 0;
    for (const std::size_t n : pieces) {
        AES::AESprocess(ctx, static_cast<std::uint32_t>(n), std::span(input).subspan(pos, n), output, outpos);
        pos += n;
    }
    EXPECT_EQ(pos, input.size()) << "pieces do not add up";
    AES::AESfinal(ctx, output, outpos);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(Heap::BlocksInUse(), blocks);
    EXPECT_EQ(Heap::BytesInUse(), bytes);
    output.resize(outpos);
    return output;
}

// The same with the whole input in one AESprocess call.
inline Bytes RunStream(const Setting& s, const Bytes& key, const Bytes& iv, const Bytes& input) {
    return RunStream(s, key, iv, input, {input.size()});
}

// Base of a parameterised test that runs on one block implementation: the
// contexts it opens use that implementation, and the one active before comes
// back afterwards. Instantiate with EveryPath() and PathName.
template <typename Param = const AES::Impl::Implementation*>
class OnPath : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        before_ = &AES::Impl::Active();
        AES::Impl::Force(*path());
    }
    void TearDown() override { AES::Impl::Force(*before_); }

    const AES::Impl::Implementation* path() const {
        if constexpr (std::is_same_v<Param, const AES::Impl::Implementation*>) {
            return this->GetParam();
        } else {
            return std::get<const AES::Impl::Implementation*>(this->GetParam());
        }
    }

private:
    const AES::Impl::Implementation* before_ = nullptr;
};

inline auto EveryPath() {
    const auto paths = AES::Impl::Available();
    return ::testing::ValuesIn(paths.begin(), paths.end());
}

// An implementation's name as a part of a test name, which takes letters,
// digits and underscores only ("ct64-avx2" as "ct64_avx2").
inline std::string TestNameOf(const AES::Impl::Implementation* impl) {
    std::string name = impl->name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

inline std::string PathName(const ::testing::TestParamInfo<const AES::Impl::Implementation*>& info) {
    return TestNameOf(info.param);
}

}  // namespace wordcrypt::testing
