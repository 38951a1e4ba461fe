// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/hash/hash_x86_cpu.hpp"

#if defined(__x86_64__)
#include <cpuid.h>

namespace wordcrypt::Hash::Impl {

namespace {

X86Features detect() {
    X86Features cpu;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return cpu;
    const bool ssse3 = (c & bit_SSSE3) != 0;
    const bool sse41 = (c & bit_SSE4_1) != 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return cpu;
    cpu.sha = ssse3 && sse41 && (b & bit_SHA) != 0;
    return cpu;
}

}  // namespace

const X86Features& X86Cpu() {
    static const X86Features detected = detect();
    return detected;
}

}  // namespace wordcrypt::Hash::Impl

#endif
