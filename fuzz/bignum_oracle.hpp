// SPDX-License-Identifier: Apache-2.0
// What the BigNum fuzz targets share: GMP values as the module's hex text, the
// module's numbers read back through ToHex, and the usage accounting that
// must return to where it was once every number is discarded.
#pragma once

#include <gmp.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "fuzz/fuzz_support.hpp"
#include "wordcrypt/platform/heap.hpp"

namespace wordcrypt::Fuzz {

// A GMP integer that clears itself.
class Mpz {
public:
    Mpz() { mpz_init(value_); }
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    ~Mpz() { mpz_clear(value_); }
    mpz_ptr get() { return value_; }
    mpz_srcptr get() const { return value_; }

private:
    mpz_t value_;
};

// Upper-case hex digits of |z| without leading zeros ("0" for zero).
inline std::string MagnitudeHex(mpz_srcptr z) {
    std::vector<char> digits(mpz_sizeinbase(z, 16) + 2);
    mpz_get_str(digits.data(), 16, z);
    std::string text(digits.data());
    if (!text.empty() && text[0] == '-') text.erase(0, 1);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return text;
}

// The text ToHex writes for a number in normal form with value z and the
// given sign flag.
inline std::string ExpectedHex(mpz_srcptr z, bool flag) {
    return (flag ? "-" : "") + MagnitudeHex(z);
}

// The text ToHex writes for z with the flag that its sign implies.
inline std::string ExpectedHex(mpz_srcptr z) { return ExpectedHex(z, mpz_sgn(z) < 0); }

// Words of z in normal form (one for zero).
inline std::size_t NormalWords(mpz_srcptr z) { return (mpz_sizeinbase(z, 2) + 31) / 32; }

// ToHex of A into a buffer with room for `words` words, a sign and the NUL;
// a number with more words (or high zero words) reads back as asterisks.
inline std::string ReadHex(BigNum::BN A, std::size_t words) {
    std::vector<char> buffer(8 * words + 2);
    BigNum::ToHex(A, buffer, static_cast<std::uint32_t>(buffer.size()));
    return {buffer.begin(), std::find(buffer.begin(), buffer.end(), '\0')};
}

// Counters of live numbers and heap blocks; Require that they are back to a
// snapshot once every number made since has been discarded.
class UsageSnapshot {
public:
    UsageSnapshot()
        : usage_(BigNum::ReadUsage()), blocks_(Heap::BlocksInUse()), bytes_(Heap::BytesInUse()) {}
    void RequireUnchanged() const {
        const BigNum::UsageCounts now = BigNum::ReadUsage();
        Require(now.BNcount == usage_.BNcount && now.bytecount == usage_.bytecount,
                "the usage counters did not return to their values before the operation");
        Require(Heap::BlocksInUse() == blocks_ && Heap::BytesInUse() == bytes_,
                "heap blocks are left in use after every number was discarded");
    }

private:
    BigNum::UsageCounts usage_;
    std::uint64_t blocks_;
    std::uint64_t bytes_;
};

}  // namespace wordcrypt::Fuzz
