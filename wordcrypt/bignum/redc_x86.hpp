// SPDX-License-Identifier: Apache-2.0
// Montgomery reduction (REDC) with MULX, ADCX and ADOX, the bmi2-adx twin
// of Portable::Redc (contract of CpuKernels::redc in kernels_cpu.hpp): every
// row of the reduction and the final addition run in one block of assembly,
// with no call between rows. Only X86Kernels() uses it, after CPUID has shown
// both extensions.
//
// CT: the instructions, their order and every address depend on n alone,
// never on the limbs of t, m or inv (no branch on a carry: carries pass
// through the flags and adc), so the reduction is constant time with
// respect to their values.
#pragma once

#include "wordcrypt/bignum/kernels.hpp"

namespace wordcrypt::BigNum::Kernels {

Limb RedcBmi2Adx(Limb* r, Limb* t, const Limb* m, Size n, Limb inv);

}  // namespace wordcrypt::BigNum::Kernels
