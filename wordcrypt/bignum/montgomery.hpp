// SPDX-License-Identifier: Apache-2.0
// Montgomery arithmetic modulo an odd natural number m of n limbs, with
// R = 2^(64n) (limbs as in bignum/kernels.hpp). A value x is held in the
// Montgomery domain as x R mod m, always reduced into [0, m): two values are
// equal exactly when their limbs are, so a caller compares with One() and
// MinusOne() by Kernels::Cmp.
//
// Internal to BigNum; the sibling modules (primes/, rsa/) include it for
// their fast paths. Like the kernels, a context takes no lock and lists no
// number. A context is used by one thread at a time (its products share the
// context's scratch); different contexts are independent.
//
// Unless an operation says otherwise, every limb array of a context's
// operations has n limbs, inputs lie in [0, m), and an output may be the same
// array as an input but must not otherwise overlap one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wordcrypt/bignum/kernels.hpp"
#include "wordcrypt/bignum/window_power.hpp"

namespace wordcrypt::BigNum::Montgomery {

using Kernels::Limb;
using Kernels::Size;

// -m0^-1 mod 2^64 for an odd limb m0.
Limb NegInverse(Limb m0);

// r[0 .. n-1] := q^-1 mod 2^(64n) for an odd q[0 .. n-1], one limb at a time.
// r, q and t (n limbs of scratch) overlap nothing.
void InverseLimbs(Limb* r, const Limb* q, Size n, Limb* t);

class Context {
public:
    // Limbs of storage a context of n limbs needs.
    static Size StorageLimbs(Size n);

    // A context for m[0 .. n-1]: n >= 1, m odd, m[n-1] != 0, m >= 3. The
    // modulus is copied. With `storage` (StorageLimbs(n) limbs that outlive
    // the context) the context allocates nothing; with nullptr it takes one
    // heap block of its own, and stops with the report for an invalid
    // location (#3) when the heap is exhausted.
    Context(const Limb* m, Size n, Limb* storage = nullptr);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Size Limbs() const { return n_; }
    const Limb* Modulus() const { return m_; }
    // 1 and m - 1 in the domain: R mod m and m - (R mod m).
    const Limb* One() const { return one_; }
    const Limb* MinusOne() const { return minusOne_; }

    // r := a R mod m, for a[0 .. an-1] of any value, an >= 1.
    void ToMont(Limb* r, const Limb* a, Size an);
    // r := a / R mod m: back from the domain.
    void FromMont(Limb* r, const Limb* a);

    // r := a b / R mod m (the product in the domain).
    void Mul(Limb* r, const Limb* a, const Limb* b);
    // r := a a / R mod m.
    void Sqr(Limb* r, const Limb* a);
    // r := 2a mod m (the same in and out of the domain).
    void Double(Limb* r, const Limb* a);

    // Limbs of scratch the powers need for an exponent of eBits bits.
    static Size PowerScratch(Size n, Size eBits);

    // r := a^e in the domain, a in the domain, e[0 .. en-1] any natural
    // number (en >= 1; e = 0 gives One()), by WindowPower. scratch has
    // PowerScratch(n, 64 en) limbs (or PowerScratch(n, bits of e)) and
    // overlaps nothing.
    void PowerInDomain(Limb* r, const Limb* a, const Limb* e, Size en, Limb* scratch);

    // r := base^e mod m in [0, m), base[0 .. bn-1] of any value (bn >= 1),
    // out of the domain at both ends. scratch as for PowerInDomain.
    void Power(Limb* r, const Limb* base, Size bn, const Limb* e, Size en, Limb* scratch);

    // r := 2^e in the domain, by squarings and doublings (no products); on
    // the IFMA path, for e of up to n limbs, in radix 2^52.
    void TwoToThe(Limb* r, const Limb* e, Size en);

private:
    // r := t / R mod m for t[0 .. 2n-1] < m R; t is overwritten.
    void reduce(Limb* r, Limb* t);
    // r := a[0 .. an-1] mod m, an >= n, by division; a must not be work_.
    void remainder(Limb* r, const Limb* a, Size an);

    Size n_;
    Limb inv_;        // -m^-1 mod 2^64
    // The unrolled product of a short modulus, else nullptr.
    void (*short_)(Limb* r, const Limb* a, const Limb* b, const Limb* m, Limb inv);
    Limb* owned_;     // the heap block when the context took one, else nullptr
    Limb* m_;         // n limbs
    Limb* r2_;        // R^2 mod m
    Limb* one_;       // R mod m
    Limb* minusOne_;  // m - (R mod m)
    Limb* x_;         // n limbs: a chunk of ToMont
    Limb* t_;         // 2n + 1 limbs: the double-length product
    Limb* ifma_;      // scratch of TwoToThe's radix-2^52 power, if the context's length takes it
    Limb* mInv_;      // -m^-1 mod R when the context reduces by products, else nullptr
    Limb* work_;      // product scratch of the kernels
};

}  // namespace wordcrypt::BigNum::Montgomery
