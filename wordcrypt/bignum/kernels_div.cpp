// SPDX-License-Identifier: Apache-2.0
// Division by invariant integers after N. Moller and T. Granlund, "Improved
// division by invariant integers" (IEEE Trans. Computers 60, 2011): a
// normalised divisor's reciprocal is computed once, and each quotient limb
// then costs two products instead of a hardware division.
#include <algorithm>
#include <bit>

#include "wordcrypt/bignum/kernels_div.hpp"
#include "wordcrypt/bignum/kernels_div_newton.hpp"

namespace wordcrypt::BigNum::Kernels {
namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr Limb High(Wide x) { return static_cast<Limb>(x >> LimbBits); }
constexpr Wide Join(Limb high, Limb low) { return (static_cast<Wide>(high) << LimbBits) | low; }

thread_local std::uint64_t addBacks = 0;

// floor((B^2 - 1) / d) - B for a normalised d (top bit set), B = 2^64.
Limb reciprocal(Limb d) { return static_cast<Limb>(Join(~d, ~Limb{0}) / d); }

// The 3/2 reciprocal floor((B^3 - 1) / (d1 B + d0)) - B for a normalised d1
// (the paper's Algorithm 6).
Limb reciprocal32(Limb d1, Limb d0) {
    Limb v = reciprocal(d1);
    Limb p = d1 * v + d0;
    if (p < d0) {
        --v;
        if (p >= d1) {
            --v;
            p -= d1;
        }
        p -= d1;
    }
    const Wide t = static_cast<Wide>(d0) * v;
    p += High(t);
    if (p < High(t)) {
        --v;
        if (p > d1 || (p == d1 && static_cast<Limb>(t) >= d0)) --v;
    }
    return v;
}

// Quotient of n1 B + n0 by a normalised d, with n1 < d; r := the remainder
// (the paper's Algorithm 4).
Limb divide21(Limb n1, Limb n0, Limb d, Limb v, Limb& r) {
    const Wide p = static_cast<Wide>(n1) * v + Join(n1 + 1, n0);
    Limb q = High(p);
    r = n0 - q * d;
    if (r > static_cast<Limb>(p)) {
        --q;
        r += d;
    }
    if (r >= d) {
        ++q;
        r -= d;
    }
    return q;
}

// Quotient of n2 B^2 + n1 B + n0 by d1 B + d0 (d1 normalised), with
// n2 B + n1 < d1 B + d0; r := the remainder (the paper's Algorithm 5).
Limb divide32(Limb n2, Limb n1, Limb n0, Limb d1, Limb d0, Limb v, Wide& r) {
    const Wide p = static_cast<Wide>(n2) * v + Join(n2, n1);
    Limb q = High(p);
    const Limb q0 = static_cast<Limb>(p);
    const Wide d = Join(d1, d0);
    r = Join(n1 - d1 * q, n0) - d - static_cast<Wide>(d0) * q;
    ++q;
    if (High(r) >= q0) {
        --q;
        r += d;
    }
    if (r >= d) {
        ++q;
        r -= d;
    }
    return q;
}

}  // namespace

void DivideSchoolbook(Limb* q, Limb* u, Size un, const Limb* d, Size dn) {
    const Limb d1 = d[dn - 1];
    const Limb d0 = d[dn - 2];
    const Limb v = reciprocal32(d1, d0);
    for (Size j = un - dn; j-- > 0;) {
        // The window u[j .. j+dn] is below d B.
        Limb* const w = u + j;
        const Limb n2 = w[dn];
        const Limb n1 = w[dn - 1];
        Limb qhat;
        if (n2 == d1 && n1 == d0) {
            // The estimate would overflow a limb; B - 1 is then exact.
            qhat = ~Limb{0};
            SubMul1(w, d, dn, qhat);
        } else {
            Wide r;
            qhat = divide32(n2, n1, w[dn - 2], d1, d0, v, r);
            const Limb borrow = dn > 2 ? SubMul1(w, d, dn - 2, qhat) : 0;
            const bool negative = r < borrow;
            r -= borrow;
            w[dn - 2] = static_cast<Limb>(r);
            w[dn - 1] = High(r);
            if (negative) {
                // The estimate from the top three limbs was one too large:
                // TAOCP 4.3.1, Algorithm D, step D6.
                ++addBacks;
                AddN(w, w, d, dn);
                --qhat;
            }
        }
        w[dn] = 0;
        if (q != nullptr) q[j] = qhat;
    }
}

namespace {

// u[0 .. an] := a << s, d' := d << s for the shift s that sets the top bit of
// d; returns s. u has an + 1 limbs, dn' dn limbs.
unsigned normalise(Limb* u, const Limb* a, Size an, Limb* dnorm, const Limb* d, Size dn) {
    const auto s = static_cast<unsigned>(std::countl_zero(d[dn - 1]));
    if (s == 0) {
        std::copy(d, d + dn, dnorm);
        std::copy(a, a + an, u);
        u[an] = 0;
    } else {
        LShift(dnorm, d, dn, s);
        u[an] = LShift(u, a, an, s);
    }
    return s;
}

bool useNewton(Size an, Size dn) {
    return dn >= Newton::DivNewtonThreshold && an - dn + 1 >= dn;
}

void divRem(Limb* q, Limb* r, const Limb* a, Size an, const Limb* d, Size dn, Limb* scratch) {
    Limb* const dnorm = scratch;
    Limb* const u = scratch + dn;
    const unsigned s = normalise(u, a, an, dnorm, d, dn);
    // u[an] < 2^s <= d'[dn-1], so the top dn limbs of u are below d'.
    if (dn < DivRecursiveThreshold) {
        DivideSchoolbook(q, u, an + 1, dnorm, dn);
    } else {
        Limb* const quotient = q != nullptr ? q : u + an + 1;
        Limb* const rest = q != nullptr ? u + an + 1 : quotient + (an - dn + 1);
        if (useNewton(an, dn)) {
            Newton::Divide(quotient, u, an + 1, dnorm, dn, rest);
        } else {
            DivideRecursive(quotient, u, an + 1, dnorm, dn, rest);
        }
    }
    if (s == 0) {
        std::copy(u, u + dn, r);
    } else {
        RShift(r, u, dn, s);
    }
}

// q[0 .. n-1] := a div d (skipped when q is nullptr), returns a mod d; the
// dividend is shifted as d is normalised, limb by limb on the way.
Limb divRem1(Limb* q, const Limb* a, Size n, Limb d) {
    const auto s = static_cast<unsigned>(std::countl_zero(d));
    const Limb dn = d << s;
    const Limb v = reciprocal(dn);
    Limb r = s == 0 ? 0 : a[n - 1] >> (LimbBits - s);
    for (Size i = n; i-- > 0;) {
        const Limb low = s == 0 ? a[i] : (a[i] << s) | (i > 0 ? a[i - 1] >> (LimbBits - s) : 0);
        const Limb digit = divide21(r, low, dn, v, r);
        if (q != nullptr) q[i] = digit;
    }
    return r >> s;
}

}  // namespace

namespace Testing {
std::uint64_t AddBackCount() { return addBacks; }
}  // namespace Testing

Limb DivRem1(Limb* q, const Limb* a, Size n, Limb d) { return divRem1(q, a, n, d); }

Limb Mod1(const Limb* a, Size n, Limb d) { return divRem1(nullptr, a, n, d); }

// The recursive division takes room for the quotient too, for Mod.
Size DivScratch(Size an, Size dn) {
    const Size schoolbook = dn + an + 1;
    if (dn < DivRecursiveThreshold) return schoolbook;
    if (useNewton(an, dn)) return schoolbook + (an - dn + 1) + Newton::DivideScratch(an + 1, dn);
    return schoolbook + (an - dn + 1) + DivideRecursiveScratch(dn);
}

void DivRem(Limb* q, Limb* r, const Limb* a, Size an, const Limb* d, Size dn, Limb* scratch) {
    divRem(q, r, a, an, d, dn, scratch);
}

void Mod(Limb* r, const Limb* a, Size an, const Limb* d, Size dn, Limb* scratch) {
    divRem(nullptr, r, a, an, d, dn, scratch);
}

}  // namespace wordcrypt::BigNum::Kernels
