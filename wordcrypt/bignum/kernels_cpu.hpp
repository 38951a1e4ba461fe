// SPDX-License-Identifier: Apache-2.0
// The processor-dependent kernels behind one table of functions, chosen once
// at first use: the BMI2/ADX twins (kernels_x86.cpp) when the processor has
// both extensions, with the radix-2^52 Montgomery power
// (montgomery_ifma.hpp) too when it also has AVX-512F and IFMA and the
// operating system saves the ZMM state, the portable C++ forms
// (kernels_portable.hpp) otherwise. The Kernels:: entry points of the hot
// kernels and the Montgomery context call through it; nothing else tests a
// processor flag.
//
// The environment variable WORDCRYPT_BIGNUM_KERNELS, read at the first use,
// forces a table by its name ("portable", or "bmi2-adx": the BMI2/ADX
// kernels without the IFMA power; "best" or empty: the default), writing one
// line on the standard error for a name it does not know or a path the
// processor lacks; Testing::UsePath switches later.
#pragma once

#include <string_view>

#include "wordcrypt/bignum/kernels.hpp"

namespace wordcrypt::BigNum::Kernels {

struct CpuKernels {
    const char* name;  // "portable", "bmi2-adx", "bmi2-adx-ifma"
    Limb (*mul1)(Limb* r, const Limb* a, Size n, Limb b);
    Limb (*addMul1)(Limb* r, const Limb* a, Size n, Limb b);
    Limb (*subMul1)(Limb* r, const Limb* a, Size n, Limb b);
    void (*mulBasecase)(Limb* r, const Limb* a, Size an, const Limb* b, Size bn);
    void (*sqrBasecase)(Limb* r, const Limb* a, Size n);
    // Montgomery reduction (REDC) for an odd m[0 .. n-1] and inv = -m^-1 mod
    // 2^64: r[0 .. n-1] plus the returned carry (0 or 1) times 2^(64n) is
    // (t + q m) / 2^(64n) for the q < 2^(64n) that makes it exact. t[0 .. 2n-1]
    // is overwritten; r overlaps neither t nor m.
    Limb (*redc)(Limb* r, Limb* t, const Limb* m, Size n, Limb inv);
    // The modulus length in limbs from which the Montgomery context reduces
    // by products (Kernels::RedcProducts) rather than by redc: where the
    // products' Karatsuba and wrapped forms beat redc's n^2 limb products
    // on this path (measured beside each table).
    Size redcProductsFrom;
    // Montgomery::Ifma::Power and Montgomery::Ifma::TwoToThe on the IFMA
    // path, else nullptr.
    void (*power52)(Limb* r, const Limb* a, const Limb* m, Size n, const Limb* e, Size bits, Limb* scratch);
    void (*twoToThe52)(Limb* r, const Limb* m, Size n, const Limb* e, Size bits, Limb* scratch);
};

// The chosen table.
const CpuKernels& Cpu();

// The name of the chosen table, for reports.
inline const char* CpuPathName() { return Cpu().name; }

// The BMI2/ADX table, or nullptr when the processor (or the build's target)
// lacks those extensions.
const CpuKernels* X86Kernels();
// The BMI2/ADX table with the IFMA power, or nullptr when the processor lacks
// BMI2, ADX, AVX-512F or IFMA or the operating system does not save the ZMM
// state.
const CpuKernels* IfmaKernels();

namespace Testing {
// Chooses the table by name ("portable", "bmi2-adx", "bmi2-adx-ifma", or
// "best" for the fastest the processor has); returns false, changing nothing, for a name it does not
// know or a path the processor lacks. Not to be called while another thread
// uses the kernels.
bool UsePath(std::string_view name);
// The names of the paths this processor can run, the portable one first.
std::string_view AvailablePath(unsigned index);
}  // namespace Testing

}  // namespace wordcrypt::BigNum::Kernels
