// SPDX-License-Identifier: Apache-2.0
// What an x86-64 processor and its system offer the hash module's paths,
// read once (CPUID, and XGETBV for the registers the system saves): the one
// place where the module's paths learn the CPU flags they need.
#pragma once

namespace wordcrypt::Hash::Impl {

#if defined(__x86_64__)

struct X86Features {
    // The SHA extensions with the SSSE3 and SSE4.1 shuffles and blends
    // around them.
    bool sha = false;
    // AVX2, BMI1 and BMI2, and the system saves the YMM registers (XCR0 bits
    // 1 and 2).
    bool avx2 = false;
};

const X86Features& X86Cpu();

#endif

}  // namespace wordcrypt::Hash::Impl
