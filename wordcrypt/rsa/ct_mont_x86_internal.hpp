// SPDX-License-Identifier: Apache-2.0
// Montgomery products of moduli of a fixed length (8, 16, 24, 32, 48 or 64
// limbs: the primes and moduli of 1024- to 4096-bit keys) with BMI2 and ADX,
// for the constant-time private operation (ct_private_internal.hpp). Every
// row of the product, of the square's cross products and of the reduction is
// one straight block of mulx, adcx and adox whose length is fixed when it is
// compiled, with no loop or call inside a row. The portable twin is the
// schoolbook path of Modulus::Mul on the chosen kernel table.
//
// CT: the same instructions run and the same addresses are formed whatever
// the limbs of a, b and m hold; the final subtraction of m is always formed
// and chosen by a mask. Shown by tests/rsa_ct_check.cpp under valgrind's
// memcheck on the bmi2-adx table.
#pragma once

#include "wordcrypt/bignum/kernels.hpp"

namespace wordcrypt::RSAConstTime::X86 {

using BigNum::Kernels::Limb;
using BigNum::Kernels::Size;

struct FixedMont {
    // r := a b / 2^(64n) mod m for a, b < m, fully reduced; inv = -m^-1 mod
    // 2^64, m odd with its top limb non-zero. t is 2n limbs of scratch that
    // overlaps nothing else; r may be a or b.
    void (*mul)(Limb* r, const Limb* a, const Limb* b, const Limb* m, Limb inv, Limb* t);
    // r := a^2 / 2^(64n) mod m, the same way.
    void (*sqr)(Limb* r, const Limb* a, const Limb* m, Limb inv, Limb* t);
};

// The kernels for moduli of n limbs when the chosen big-number kernel table
// (bignum/kernels_cpu.hpp) is a BMI2/ADX one and n is one of the lengths
// above; nullptr otherwise (the caller then runs its portable twin).
const FixedMont* FixedMontFor(Size n);

}  // namespace wordcrypt::RSAConstTime::X86
