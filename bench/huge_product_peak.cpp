// SPDX-License-Identifier: Apache-2.0
// wordcrypt_huge_product_peak ours|gmp [DIGITS]: one product of two random
// numbers of DIGITS decimal digits (10^7 by default), by Prod or by mpz_mul,
// and nothing else, so that the process's peak resident memory (read by
// wordcrypt_peak_rss, see memory_bench.cpp) is that of the two operands, the
// product and the product's scratch. Exit status 0 when the product has the
// length that its operands' give (their bit counts added, or one less), 1
// otherwise, 2 for bad arguments.
#include <gmp.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "wordcrypt/bignum/bignum.hpp"

namespace {

// Bits of a number of `digits` decimal digits.
std::uint64_t BitsOf(std::uint64_t digits) {
    return static_cast<std::uint64_t>(std::ceil(static_cast<double>(digits) * std::log2(10.0)));
}

int Ours(std::uint64_t bits) {
    using namespace wordcrypt;
    BigNum::Init();
    const auto words = static_cast<std::uint32_t>((bits + 31) / 32);
    BigNum::BN a = BigNum::Rand(words);
    BigNum::BN b = BigNum::Rand(words);
    BigNum::BN p = BigNum::Prod(a, b);
    const std::uint32_t sum = BigNum::Nbits(a) + BigNum::Nbits(b);
    const bool expected = BigNum::Nbits(p) == sum || BigNum::Nbits(p) + 1 == sum;
    BigNum::Discard(p);
    BigNum::Discard(b);
    BigNum::Discard(a);
    return expected ? 0 : 1;
}

int Gmp(std::uint64_t bits) {
    gmp_randstate_t state;
    gmp_randinit_default(state);
    mpz_t a, b, p;
    mpz_inits(a, b, p, nullptr);
    mpz_urandomb(a, state, bits);
    mpz_urandomb(b, state, bits);
    mpz_mul(p, a, b);
    const std::size_t sum = mpz_sizeinbase(a, 2) + mpz_sizeinbase(b, 2);
    const bool expected = mpz_sizeinbase(p, 2) == sum || mpz_sizeinbase(p, 2) + 1 == sum;
    mpz_clears(a, b, p, nullptr);
    gmp_randclear(state);
    return expected ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) return 2;
    const std::uint64_t digits = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 10'000'000;
    if (digits == 0) return 2;
    const std::string_view which = argv[1];
    if (which == "ours") return Ours(BitsOf(digits));
    if (which == "gmp") return Gmp(BitsOf(digits));
    return 2;
}
