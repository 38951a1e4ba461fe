// SPDX-License-Identifier: Apache-2.0
// Limb arrays handed to GMP's mpn functions as the kernel tests' second
// implementation (64-bit limbs on both sides), and the limb values that
// stress carries. Only for tests that link GMP.
#pragma once

#include <gmp.h>

#include <vector>

#include "wordcrypt/bignum/kernels.hpp"

namespace wordcrypt::testing {

using Limbs = std::vector<BigNum::Kernels::Limb>;

static_assert(sizeof(mp_limb_t) == sizeof(BigNum::Kernels::Limb), "GMP must use 64-bit limbs here");

inline constexpr BigNum::Kernels::Limb Ones = ~BigNum::Kernels::Limb{0};
inline constexpr BigNum::Kernels::Limb Top = BigNum::Kernels::Limb{1} << 63;

inline mp_limb_t* M(Limbs& v) { return reinterpret_cast<mp_limb_t*>(v.data()); }
inline const mp_limb_t* M(const Limbs& v) { return reinterpret_cast<const mp_limb_t*>(v.data()); }

// q d + (d - 1) in q.size() + d.size() limbs (below (q + 1) d, so it fits):
// a dividend whose quotient and remainder are known by construction.
inline Limbs ProductPlusLargestRemainder(const Limbs& q, const Limbs& d) {
    const mp_size_t qn = static_cast<mp_size_t>(q.size());
    const mp_size_t dn = static_cast<mp_size_t>(d.size());
    Limbs a(q.size() + d.size());
    if (qn >= dn) {
        mpn_mul(M(a), M(q), qn, M(d), dn);
    } else {
        mpn_mul(M(a), M(d), dn, M(q), qn);
    }
    Limbs dMinus1 = d;
    mpn_sub_1(M(dMinus1), M(dMinus1), dn, 1);
    mpn_add(M(a), M(a), qn + dn, M(dMinus1), dn);
    return a;
}

}  // namespace wordcrypt::testing
