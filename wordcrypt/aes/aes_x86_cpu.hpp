// SPDX-License-Identifier: Apache-2.0
// What an x86-64 processor and its system offer the AES block code, read
// once (CPUID, and XGETBV for the registers the system saves): the one place
// where the module's implementations (block and GHASH) learn the CPU flags
// they need.
#pragma once

namespace wordcrypt::AES::Impl {

#if defined(__x86_64__)

struct X86Features {
    bool ssse3 = false;
    bool aesni = false;
    // The system saves the YMM registers too (XCR0 bits 1 and 2).
    bool avx2 = false;
    bool vaes = false;  // with AVX2
    // F, VL and BW, and the system saves the ZMM and mask registers (XCR0
    // bits 1, 2 and 5 to 7).
    bool avx512 = false;
    bool pclmul = false;
    bool vpclmul = false;  // with AVX2
};

const X86Features& X86Cpu();

#endif

}  // namespace wordcrypt::AES::Impl
