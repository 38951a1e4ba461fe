// SPDX-License-Identifier: Apache-2.0
// The portable C++ forms of the hot kernels of kernels.hpp and of the
// Montgomery reduction of kernels_cpu.hpp (same contracts), on unsigned
// __int128 products. The Kernels:: entry points call these unless
// a processor-specific twin is chosen. They run the same instructions
// whatever the limbs hold (no branch and no address on a limb's value): the
// constant-time RSA private operation relies on it for the basecases and Redc.
#pragma once

#include "wordcrypt/bignum/kernels.hpp"

namespace wordcrypt::BigNum::Kernels::Portable {

Limb Mul1(Limb* r, const Limb* a, Size n, Limb b);
Limb AddMul1(Limb* r, const Limb* a, Size n, Limb b);
Limb SubMul1(Limb* r, const Limb* a, Size n, Limb b);
void MulBasecase(Limb* r, const Limb* a, Size an, const Limb* b, Size bn);
void SqrBasecase(Limb* r, const Limb* a, Size n);
Limb Redc(Limb* r, Limb* t, const Limb* m, Size n, Limb inv);

}  // namespace wordcrypt::BigNum::Kernels::Portable
