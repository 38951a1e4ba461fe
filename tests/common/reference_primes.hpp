// SPDX-License-Identifier: Apache-2.0
// An independent prime search for the tests of Primes and RSAGenerate:
// Park-Miller draws, a sieve for the small factors and the strong test to the
// base 2 computed with GMP.
#pragma once

#include <gmp.h>

#include <cstdint>
#include <vector>

#include "tests/common/gmp_oracle.hpp"

namespace wordcrypt::testing {

inline std::vector<std::uint32_t> PrimesUpTo(std::uint32_t limit) {
    std::vector<bool> composite(limit + 1, false);
    std::vector<std::uint32_t> primes;
    for (std::uint32_t n = 2; n <= limit; ++n) {
        if (composite[n]) continue;
        primes.push_back(n);
        for (std::uint64_t m = std::uint64_t{n} * n; m <= limit; m += n) composite[m] = true;
    }
    return primes;
}

// Miller-Rabin to the base 2, the textbook way (squaring).
inline bool StrongBase2(mpz_srcptr n) {
    if (mpz_cmp_ui(n, 3) < 0 || mpz_even_p(n)) return false;
    Mpz nm1, d, x, two;
    mpz_sub_ui(nm1.get(), n, 1);
    const mp_bitcnt_t s = mpz_scan1(nm1.get(), 0);
    mpz_tdiv_q_2exp(d.get(), nm1.get(), s);
    mpz_set_ui(two.get(), 2);
    mpz_powm(x.get(), two.get(), d.get(), n);
    if (mpz_cmp_ui(x.get(), 1) == 0 || mpz_cmp(x.get(), nm1.get()) == 0) return true;
    for (mp_bitcnt_t r = 1; r < s; ++r) {
        mpz_powm_ui(x.get(), x.get(), 2, n);
        if (mpz_cmp(x.get(), nm1.get()) == 0) return true;
    }
    return false;
}

// Odd and no odd prime up to 1223 divides it.
inline bool NoSmallFactor(mpz_srcptr n) {
    static const std::vector<std::uint32_t> primes = PrimesUpTo(1223);
    if (mpz_even_p(n)) return false;
    for (std::size_t i = 1; i < primes.size(); ++i) {
        if (mpz_divisible_ui_p(n, primes[i])) return false;
    }
    return true;
}

inline bool ReferenceProbablePrime(mpz_srcptr n) { return NoSmallFactor(n) && StrongBase2(n); }

// The prime search from a given generator state: Park-Miller draws, word j of
// a candidate being the j-th draw, kept when it passes the reference test.
inline void ReferenceRandomPrime(std::uint32_t& state, std::uint32_t words, mpz_ptr out) {
    for (;;) {
        mpz_set_ui(out, 0);
        for (std::uint32_t j = 0; j < words; ++j) {
            state = static_cast<std::uint32_t>(std::uint64_t{state} * 16807 % 2147483647);
            Mpz word;
            mpz_set_ui(word.get(), state);
            mpz_mul_2exp(word.get(), word.get(), 32 * j);
            mpz_add(out, out, word.get());
        }
        if (ReferenceProbablePrime(out)) return;
    }
}

}  // namespace wordcrypt::testing
