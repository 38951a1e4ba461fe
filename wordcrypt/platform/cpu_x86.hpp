// SPDX-License-Identifier: Apache-2.0
// What an x86-64 processor and its system offer the library's vector and
// crypto-instruction paths (AES blocks, GHASH, SHA-2), read once: CPUID, and
// XGETBV for the registers the system saves. Private to the library and its
// tests; each path's Get function consults it, nothing else does.
#pragma once

namespace wordcrypt::Cpu {

#if defined(__x86_64__)

struct X86Features {
    bool ssse3 = false;
    bool aesni = false;
    bool pclmul = false;
    // The SHA extensions, with the SSSE3 and SSE4.1 shuffles and blends
    // around them.
    bool sha = false;
    // AVX2, and the system saves the YMM registers (XCR0 bits 1 and 2).
    bool avx2 = false;
    // AVX2 with BMI1 and BMI2.
    bool avx2Bmi = false;
    bool vaes = false;     // with AES-NI and AVX2
    bool vpclmul = false;  // with PCLMULQDQ and AVX2
    // F, VL and BW, and the system saves the ZMM and mask registers (XCR0
    // bits 1, 2 and 5 to 7).
    bool avx512 = false;
};

const X86Features& X86();

#endif

}  // namespace wordcrypt::Cpu
