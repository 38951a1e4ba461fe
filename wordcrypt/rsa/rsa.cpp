// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/rsa/rsa.hpp"

#include <algorithm>
#include <utility>

#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/bignum/kernels.hpp"
#include "wordcrypt/rsa/crt_ifma.hpp"

namespace wordcrypt::RSA {

using namespace BigNum;

namespace {

bool initialised = false;

using BigNum::Kernels::Limb;
using BigNum::Kernels::Size;

// True when both half-size powers of c can take the IFMA path: every operand
// non-negative, p and q odd and of 16 limbs, dp and dq of at most 16.
bool fitsDualPower(BN c, const RSAKeys::RSAKeyType& key) {
    const auto limbs = [](BN A) { return BigNum::Kernels::LimbsFor(Deref(A).nwords); };
    for (BN A : {c, key.p, key.q, key.dp, key.dq}) {
        if (Deref(A).negative) return false;
    }
    if (limbs(key.p) != Ifma::PrimeLimbs || limbs(key.q) != Ifma::PrimeLimbs) return false;
    return (Deref(key.p).val[0] & 1) != 0 && (Deref(key.q).val[0] & 1) != 0 && limbs(key.dp) <= Ifma::PrimeLimbs &&
           limbs(key.dq) <= Ifma::PrimeLimbs && Ifma::Available();
}

// m1 := c^dp mod p and m2 := c^dq mod q by the IFMA path, as new numbers.
// Heap exhaustion is reported as CopyBN reports it, as on the path through
// ModularPower.
void dualPower(BN c, const RSAKeys::RSAKeyType& key, BN& m1, BN& m2) {
    const BNrecord& cr = Deref(c);
    const Size cn = BigNum::Kernels::LimbsFor(cr.nwords);
    BigNum::LimbScratch space(cn + 6 * Ifma::PrimeLimbs, true);
    Limb* const cl = space.get();
    Limb* const p = cl + cn;
    Limb* const q = p + Ifma::PrimeLimbs;
    Limb* const dp = q + Ifma::PrimeLimbs;
    Limb* const dq = dp + Ifma::PrimeLimbs;
    Limb* const r1 = dq + Ifma::PrimeLimbs;
    Limb* const r2 = r1 + Ifma::PrimeLimbs;
    std::fill(p, r1, Limb{0});
    BigNum::Kernels::LoadLimbs(cr.val, cr.nwords, cl);
    for (const auto& [number, limbs] : {std::pair{key.p, p}, {key.q, q}, {key.dp, dp}, {key.dq, dq}}) {
        BigNum::Kernels::LoadLimbs(Deref(number).val, Deref(number).nwords, limbs);
    }
    Ifma::DualPower(r1, r2, cl, cn, dp, Ifma::PrimeLimbs, dq, Ifma::PrimeLimbs, p, q);
    m1 = BigNum::NewFromLimbs(r1, Ifma::PrimeLimbs, false, true);
    m2 = BigNum::NewFromLimbs(r2, Ifma::PrimeLimbs, false, true);
}

}  // namespace

void Init() {
    if (initialised) return;
    initialised = true;
    BigNum::Init();
    RSAKeys::Init();
}

BN Encrypt(BN m, RSAKeys::RSAKeyType key) { return ModularPower(m, key.public_, key.n); }

BN Decrypt(BN c, RSAKeys::RSAKeyType key) {
    BN m1 = nullptr;
    BN m2 = nullptr;
    if (fitsDualPower(c, key)) {
        dualPower(c, key, m1, m2);
    } else {
        m1 = ModularPower(c, key.dp, key.p);
        m2 = ModularPower(c, key.dq, key.q);
    }
    BN diff = Diff(m1, m2);
    Discard(m1);
    BN product = Prod(key.qinv, diff);
    Discard(diff);

    // Divide truncates, so h has the sign of the product: negative when
    // m1 < m2, and then one addition of p makes it the least residue.
    BN quotient = nullptr;
    BN h = nullptr;
    Divide(product, key.p, quotient, h);
    Discard(quotient);
    Discard(product);
    if (Sign(h) < 0) {
        BN corrected = Sum(h, key.p);
        Discard(h);
        h = corrected;
    }
    BN hq = Prod(h, key.q);
    Discard(h);
    BN result = Sum(m2, hq);
    Discard(m2);
    Discard(hq);
    return result;
}

}  // namespace wordcrypt::RSA
