// SPDX-License-Identifier: Apache-2.0
// GMP as the tests' second implementation: an mpz_t that clears itself, and
// the conversions between GMP numbers, their texts and BigNum numbers. Only
// for tests that link GMP (wordcrypt_add_test(... GMP)).
#pragma once

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "tests/common/bignum_fixtures.hpp"
#include "tests/common/seed.hpp"

namespace wordcrypt::testing {

// GMP's text of `value` in `base`; a negative base gives upper-case digits.
inline std::string TextOf(mpz_srcptr value, int base) {
    std::string text(mpz_sizeinbase(value, base < 0 ? -base : base) + 2, '\0');
    mpz_get_str(text.data(), base, value);
    text.resize(text.find('\0'));
    return text;
}

class Mpz {
public:
    Mpz() { mpz_init(v_); }
    explicit Mpz(const std::string& decimal) : Mpz() {
        EXPECT_EQ(mpz_set_str(v_, decimal.c_str(), 10), 0) << "not a number: " << decimal;
    }
    // The value of these words, least significant first, and sign.
    Mpz(std::span<const std::uint32_t> words, bool negative) : Mpz() {
        mpz_import(v_, words.size(), -1, sizeof(std::uint32_t), 0, 0, words.data());
        if (negative) mpz_neg(v_, v_);
    }
    // The value of A's words and flag.
    explicit Mpz(BigNum::BN A) : Mpz(std::span<const std::uint32_t>(A->val, A->nwords), A->negative) {}
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    ~Mpz() { mpz_clear(v_); }
    mpz_ptr get() { return v_; }
    mpz_srcptr get() const { return v_; }
    std::string text(int base) const { return TextOf(v_, base); }
    std::string str() const { return text(10); }

private:
    mpz_t v_;
};

// A GMP random state seeded from the test seed (TestSeed(fallback), printed
// and overridable) and a salt of the test's own.
class GmpRandom {
public:
    GmpRandom(std::uint64_t fallback, std::uint64_t salt) {
        gmp_randinit_default(state_);
        gmp_randseed_ui(state_, static_cast<unsigned long>(TestSeed(fallback) ^ salt));
    }
    GmpRandom(const GmpRandom&) = delete;
    GmpRandom& operator=(const GmpRandom&) = delete;
    ~GmpRandom() { gmp_randclear(state_); }
    gmp_randstate_t& get() { return state_; }

private:
    gmp_randstate_t state_;
};

// A new number of GMP's value, through its decimal text and FromDecimal.
inline BigNum::BN FromMpz(mpz_srcptr value) { return FromDecimalText(TextOf(value, 10)); }

}  // namespace wordcrypt::testing
