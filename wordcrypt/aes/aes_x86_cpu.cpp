// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/aes/aes_x86_cpu.hpp"

#if defined(__x86_64__)
#include <cpuid.h>

namespace wordcrypt::AES::Impl {

namespace {

// Queries CPUID leaf 1, then XCR0, then leaf 7, and returns early with the remaining flags false
// when a step is unavailable; X86Cpu keeps the one result for its callers.
X86Features detect() {
    X86Features cpu;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return cpu;
    cpu.ssse3 = (c & bit_SSSE3) != 0;
    cpu.aesni = (c & bit_AES) != 0;
    cpu.pclmul = (c & bit_PCLMUL) != 0;
    // Without OSXSAVE, xgetbv below would raise an invalid-opcode exception.
    if ((c & bit_OSXSAVE) == 0) return cpu;
    // Taken now, because the leaf 7 query overwrites c.
    const bool avx = (c & bit_AVX) != 0;
    unsigned xcr0 = 0, xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return cpu;
    constexpr unsigned YmmState = (1U << 1) | (1U << 2);
    constexpr unsigned ZmmState = YmmState | (1U << 5) | (1U << 6) | (1U << 7);
    cpu.avx2 = avx && (xcr0 & YmmState) == YmmState && (b & bit_AVX2) != 0;
    cpu.vaes = cpu.aesni && cpu.avx2 && (c & bit_VAES) != 0;
    constexpr unsigned Avx512 = bit_AVX512F | bit_AVX512VL | bit_AVX512BW;
    // An XCR0 of 0x07 passes the YMM test (mask 0x06) but fails here (mask 0xE6).
    cpu.avx512 = (xcr0 & ZmmState) == ZmmState && (b & Avx512) == Avx512;
    cpu.vpclmul = cpu.pclmul && cpu.avx2 && (c & bit_VPCLMULQDQ) != 0;
    return cpu;
}

}  // namespace

const X86Features& X86Cpu() {
    // Initialised on the first call, and only once even when threads race.
    static const X86Features detected = detect();
    return detected;
}

}  // namespace wordcrypt::AES::Impl

#endif
