// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/platform/cpu_x86.hpp"

#if defined(__x86_64__)
#include <cpuid.h>

namespace wordcrypt::Cpu {

namespace {

// Gathers the feature flags from CPUID leaves 1 and 7, then XCR0, returning early with the
// remaining flags false when a source is unavailable. The accessor below caches the result.
X86Features detect() {
    X86Features cpu;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return cpu;
    cpu.ssse3 = (c & bit_SSSE3) != 0;
    cpu.aesni = (c & bit_AES) != 0;
    cpu.pclmul = (c & bit_PCLMUL) != 0;
    const bool sse41 = (c & bit_SSE4_1) != 0;
    const bool osxsave = (c & bit_OSXSAVE) != 0;
    const bool avx = (c & bit_AVX) != 0;
    // This call overwrites c, so the leaf 1 bits must be extracted before it.
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return cpu;
    cpu.sha = cpu.ssse3 && sse41 && (b & bit_SHA) != 0;
    // XGETBV faults unless the system has enabled OSXSAVE, so this return must precede it.
    if (!osxsave) return cpu;
    unsigned xcr0 = 0, xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    constexpr unsigned YmmState = (1U << 1) | (1U << 2);
    constexpr unsigned ZmmState = YmmState | (1U << 5) | (1U << 6) | (1U << 7);
    // Both state bits are required: an XCR0 of 3 masks to 2, not 6, and leaves avx2 false.
    cpu.avx2 = avx && (xcr0 & YmmState) == YmmState && (b & bit_AVX2) != 0;
    cpu.avx2Bmi = cpu.avx2 && (b & (bit_BMI | bit_BMI2)) == (bit_BMI | bit_BMI2);
    cpu.vaes = cpu.aesni && cpu.avx2 && (c & bit_VAES) != 0;
    cpu.vpclmul = cpu.pclmul && cpu.avx2 && (c & bit_VPCLMULQDQ) != 0;
    constexpr unsigned Avx512 = bit_AVX512F | bit_AVX512VL | bit_AVX512BW;
    cpu.avx512 = (xcr0 & ZmmState) == ZmmState && (b & Avx512) == Avx512;
    return cpu;
}

}  // namespace

const X86Features& X86() {
    static const X86Features detected = detect();
    return detected;
}

}  // namespace wordcrypt::Cpu

#endif
