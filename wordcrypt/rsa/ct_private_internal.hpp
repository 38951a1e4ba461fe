// SPDX-License-Identifier: Apache-2.0
// The RSA private operation in constant time, on limb arrays (limbs as in
// bignum/kernels.hpp), for the C++ layer's RsaPrivateKey and its tests.
//
// CT: with respect to every secret (p, q, d, dp, dq, qinv, the blinding
// values and the blinded input) no branch is taken and no memory address is
// formed from its value. Only the lengths in limbs of n, p and q are
// revealed. The products are the fixed-length BMI2/ADX Montgomery products
// of ct_mont_x86_internal.hpp for the lengths they cover, otherwise the
// schoolbook kernels (MulBasecase, SqrBasecase) and the reduction Cpu().redc
// of the chosen kernel table, all of which run the same instructions
// whatever the limbs hold; neither the
// Karatsuba products (which compare halves) nor the IFMA power of the
// bignum/kernels_cpu.hpp table is used, so the IFMA table runs exactly the
// code of the bmi2-adx one here. Shown by tests/rsa_ct_check.cpp under
// valgrind's memcheck on the portable and the bmi2-adx tables.
//
// What is not constant time, by design: the inversion of the blinding value,
// which runs on u = r s mod n for a second random s and so sees only a value
// independent of r and of the key (declassified as such); the public
// exponent e and every length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "wordcrypt/bignum/kernels.hpp"
#include "wordcrypt/platform/wiping.hpp"
#include "wordcrypt/rsa/ct_mont_x86_internal.hpp"
#include "wordcrypt/rsa/ct_scan_avx2_internal.hpp"

namespace wordcrypt::RSAConstTime {

using BigNum::Kernels::Limb;
using BigNum::Kernels::Size;
using Limbs = Heap::WipedVector<Limb>;

// Montgomery arithmetic modulo an odd m > 1 of n limbs (top limb non-zero)
// whose value may be secret, R = 2^(64n). Values in the domain are fully
// reduced, in [0, m). Every operation's arrays have n limbs unless it says
// otherwise; an output may be an input. Operations that take `scratch` need
// ScratchLimbs() limbs of it, overlapping nothing else. A Modulus is not
// changed by its operations: one may serve several threads with their own
// scratch.
class Modulus {
public:
    Modulus() = default;
    // Copies m[0 .. n-1]; the caller guarantees m odd, m > 1 and m[n-1] != 0.
    Modulus(const Limb* m, Size n);

    Size Length() const { return n_; }
    const Limb* Value() const { return m_.data(); }
    // 1 in the domain: R mod m.
    const Limb* One() const { return one_.data(); }
    Size ScratchLimbs() const { return 3 * n_ + 1; }

    // r := a b / R mod m.
    void Mul(Limb* r, const Limb* a, const Limb* b, Limb* scratch) const;
    // r := a + b mod m and a - b mod m.
    void Add(Limb* r, const Limb* a, const Limb* b, Limb* scratch) const;
    void Sub(Limb* r, const Limb* a, const Limb* b, Limb* scratch) const;
    // r := x R mod m for x[0 .. xn-1] of any value and length (xn >= 1).
    void ToMont(Limb* r, const Limb* x, Size xn, Limb* scratch) const;
    // r := a / R mod m.
    void FromMont(Limb* r, const Limb* a, Limb* scratch) const;

    // Limbs of table scratch Power needs (besides ScratchLimbs()).
    Size PowerTableLimbs() const;
    // r := a^e in the domain for a secret e[0 .. en-1]: fixed windows of
    // PowerWindowBits over all 64 en bits, every table entry read by a full
    // masked scan for each window. table has PowerTableLimbs() limbs.
    void Power(Limb* r, const Limb* a, const Limb* e, Size en, Limb* table, Limb* scratch) const;
    // r := a^e in the domain for a public e[0 .. en-1] (square and multiply:
    // constant time in a, not in e). r must not be a.
    void PublicPower(Limb* r, const Limb* a, const Limb* e, Size en, Limb* scratch) const;
    // r := x^e mod m for a plain x < m (not in the domain) and a public odd
    // e[0 .. en-1]: x is brought into the domain once and the last product
    // takes it plain, which leaves the result plain (constant time in x, not
    // in e). scratch has ScratchLimbs() + n limbs; r must not be x.
    void PlainPublicPower(Limb* r, const Limb* x, const Limb* e, Size en, Limb* scratch) const;

private:
    Size n_ = 0;
    Limb inv_ = 0;  // -m^-1 mod 2^64
    // The fixed-length BMI2/ADX products for this length, chosen with the
    // kernel table when the Modulus is made; nullptr: the schoolbook path.
    const X86::FixedMont* fixed_ = nullptr;
    // The AVX2 table scan of Power, chosen the same way; nullptr: the
    // portable scan.
    X86::ScanFunction scan_ = nullptr;
    Limbs m_, r2_, one_;
};

inline constexpr unsigned PowerWindowBits = 5;

// The parts of a private key as limb arrays, checked by the caller (see
// RsaPrivateKey::check): n = p q with p and q odd primes, p > 1 and q > 1,
// dp = d mod (p - 1), dq = d mod (q - 1), qinv = q^-1 mod p and below p, e
// the public exponent.
struct KeyParts {
    std::span<const Limb> n, e, p, q, dp, dq, qinv;
};

// A private key made ready for the operation: the three moduli and the
// exponents widened to the primes' lengths. Immutable once made; several
// threads may run Private on one Key at once.
class Key {
public:
    explicit Key(const KeyParts& parts);

    Size ModulusLimbs() const { return n_.Length(); }
    // Random bytes Private needs for its blinding values.
    Size RandomBytes() const { return 2 * 8 * n_.Length(); }

    // out := in^d mod n for in[0 .. ModulusLimbs()-1] < n (the caller checks),
    // blinded by r^e with r and a second factor s drawn from `random`
    // (RandomBytes() bytes, fresh for every call), and checked: out^e mod n
    // must equal in. Returns false (out then holds zeros) when the check
    // fails (a computation fault) or, with a probability below 2^-1000 for
    // real keys, when the random values share a factor with n; the caller
    // tries again with fresh random bytes in the second case only if it
    // wishes. out has ModulusLimbs() limbs and may be in.
    bool Private(Limb* out, const Limb* in, std::span<const std::uint8_t> random) const;

    // r := x^e mod n for x < n (public operation; constant time in x).
    void Public(Limb* out, const Limb* in) const;

private:
    Modulus n_, p_, q_;
    Limbs e_, dp_, dq_, qinv_, qValue_;
};

// r[0 .. n-1] := the big-endian number of `bytes` (at most 8 n of them),
// by shifts alone (no branch on the bytes).
void LimbsFromBytes(Limb* r, Size n, std::span<const std::uint8_t> bytes);
// out := the low out.size() bytes of limbs[0 .. n-1], big-endian (zeros
// above the limbs), by shifts alone.
void BytesFromLimbs(std::span<std::uint8_t> out, const Limb* limbs, Size n);

// r := u^-1 mod m for an odd m of n limbs and u < m, by the binary extended
// Euclidean algorithm, its steps batched 31 at a time on approximations;
// false when gcd(u, m) != 1. Not constant time: for
// public or blinded values only.
bool InverseOdd(Limb* r, const Limb* u, const Limb* m, Size n);

}  // namespace wordcrypt::RSAConstTime
