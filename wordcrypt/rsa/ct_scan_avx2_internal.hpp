// SPDX-License-Identifier: Apache-2.0
// The masked table scan of the constant-time power (ct_private_internal.hpp)
// with AVX2: four limbs of every entry a load, 32 limbs of the result held
// in registers while the entries pass. The portable twin is the scan in
// ct_private.cpp.
//
// CT: every entry is read in full whatever the index; the index only forms
// the masks (no branch, no address from it), and the masks are wiped before
// the scan returns. Shown by tests/rsa_ct_check.cpp under valgrind's
// memcheck on the bmi2-adx table, which runs this path on a processor with
// AVX2.
#pragma once

#include "wordcrypt/bignum/kernels.hpp"

namespace wordcrypt::RSAConstTime::X86 {

using BigNum::Kernels::Limb;
using BigNum::Kernels::Size;

// out[0 .. n-1] := entry `index` of table[0 .. entries n - 1] (entries of n
// limbs, entries at most 32, index < entries), out not in the table.
using ScanFunction = void (*)(Limb* out, const Limb* table, Size entries, Size n, Limb index);

// The AVX2 scan when the processor and the system have AVX2 and the chosen
// big-number kernel table (bignum/kernels_cpu.hpp) is a BMI2/ADX one, so
// that WORDCRYPT_BIGNUM_KERNELS=portable runs the portable scan; nullptr
// otherwise.
ScanFunction ScanAvx2();

}  // namespace wordcrypt::RSAConstTime::X86
