// SPDX-License-Identifier: Apache-2.0
// Shared pieces of the tests that handle BigNum numbers: building a number
// word by word, reading its words, the texts through the module's own hex and
// decimal conversions, a holder that discards a number at the end of its
// scope, and a fixture that checks that a test leaves the usage counters and
// the heap as it found them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/platform/heap.hpp"

namespace wordcrypt::testing {

// A listed number with exactly these words (normal form or not), least
// significant first, as the module's constructors list theirs.
inline BigNum::BN Make(const std::vector<std::uint32_t>& words, bool negative = false) {
    const BigNum::BN A = BigNum::NewRecord(negative, static_cast<std::uint32_t>(words.size()));
    std::copy(words.begin(), words.end(), A->val);
    BigNum::AddToList(A);
    return A;
}

inline std::vector<std::uint32_t> WordsOf(BigNum::BN A) { return {A->val, A->val + A->nwords}; }

inline std::uint32_t LiveNumbers() { return BigNum::ReadUsage().BNcount; }

// The characters of a text followed by its terminator, as a caller passes a
// whole character array.
inline std::span<const char> WithTerminator(const std::string& text) { return {text.c_str(), text.size() + 1}; }

inline BigNum::BN FromHexText(const std::string& hex) { return BigNum::FromHex(WithTerminator(hex)); }

inline BigNum::BN FromDecimalText(const std::string& decimal) {
    return BigNum::FromDecimal(WithTerminator(decimal));
}

// ToHex's text of A, in a buffer with room for every word and the terminator.
inline std::string HexText(BigNum::BN A) {
    const std::uint32_t words = (BigNum::Nbits(A) + 31) / 32 + 1;
    std::vector<char> buffer(8 * words + 2);
    BigNum::ToHex(A, buffer, static_cast<std::uint32_t>(buffer.size()));
    return buffer.data();
}

// ToDecimal's text of A, in a buffer with room for the sign, every digit
// (fewer than one per 3 bits) and the terminator.
inline std::string DecimalText(BigNum::BN A) {
    std::vector<char> buffer(BigNum::Nbits(A) / 3 + 3, '\0');
    BigNum::ToDecimal(A, buffer);
    return buffer.data();
}

// Discards its number when the scope ends, also after a failed assertion.
class Held {
public:
    explicit Held(BigNum::BN A = nullptr) : handle_(A) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { BigNum::Discard(handle_); }
    BigNum::BN get() const { return handle_; }
    // For an operation that hands a new number back through a reference.
    BigNum::BN& ref() { return handle_; }
    operator BigNum::BN() const { return handle_; }

private:
    BigNum::BN handle_;
};

// Every test must leave the usage counters and the heap as it found them.
class UsageChecked : public ::testing::Test {
protected:
    void SetUp() override {
        BigNum::Init();
        before_ = BigNum::ReadUsage();
        blocks_ = Heap::BlocksInUse();
        bytes_ = Heap::BytesInUse();
    }
    void TearDown() override {
        const BigNum::UsageCounts after = BigNum::ReadUsage();
        EXPECT_EQ(after.BNcount, before_.BNcount) << "numbers left on the usage list";
        EXPECT_EQ(after.bytecount, before_.bytecount) << "bytes left charged";
        EXPECT_EQ(Heap::BlocksInUse(), blocks_) << "heap blocks leaked";
        EXPECT_EQ(Heap::BytesInUse(), bytes_) << "heap bytes leaked";
    }
    // Counters relative to the start of the test.
    std::uint32_t liveNumbers() const { return BigNum::ReadUsage().BNcount - before_.BNcount; }
    std::uint32_t liveBytes() const { return BigNum::ReadUsage().bytecount - before_.bytecount; }

    BigNum::UsageCounts before_{};

private:
    std::uint64_t blocks_ = 0;
    std::uint64_t bytes_ = 0;
};

}  // namespace wordcrypt::testing
