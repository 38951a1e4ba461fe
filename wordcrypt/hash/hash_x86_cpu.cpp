// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/hash/hash_x86_cpu.hpp"

#if defined(__x86_64__)
#include <cpuid.h>

namespace wordcrypt::Hash::Impl {

namespace {

// Reads CPUID leaves 1 and 7 and, for AVX2, the XCR0 register; each early return leaves the flags
// not yet decided false, and X86Cpu() keeps the result in a static.
X86Features detect() {
    X86Features cpu;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return cpu;
    const bool ssse3 = (c & bit_SSSE3) != 0;
    const bool sse41 = (c & bit_SSE4_1) != 0;
    const bool osxsave = (c & bit_OSXSAVE) != 0;
    const bool avx = (c & bit_AVX) != 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return cpu;
    cpu.sha = ssse3 && sse41 && (b & bit_SHA) != 0;
    if (!osxsave) return cpu;
    unsigned xcr0 = 0, xcr0High = 0;
    // XGETBV is an undefined instruction unless the system has enabled OSXSAVE, so the return
    // above must come first.
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    constexpr unsigned YmmState = (1U << 1) | (1U << 2);
    constexpr unsigned Avx2Bmi = bit_AVX2 | bit_BMI | bit_BMI2;
    cpu.avx2 = avx && (xcr0 & YmmState) == YmmState && (b & Avx2Bmi) == Avx2Bmi;
    return cpu;
}

}  // namespace

const X86Features& X86Cpu() {
    static const X86Features detected = detect();
    return detected;
}

}  // namespace wordcrypt::Hash::Impl

#endif
