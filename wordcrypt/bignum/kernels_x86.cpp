// SPDX-License-Identifier: Apache-2.0
// BMI2/ADX twins of the hot kernels: mulx gives the 128-bit product without
// touching the flags, so adcx (carry flag) and adox (overflow flag) run two
// carry chains through one pass. The loops count with lea and jrcxz, which
// leave both flags alone. Only X86Kernels() is called from outside, and only
// after CPUID has shown both extensions.
#include "wordcrypt/bignum/kernels_cpu.hpp"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>

#if defined(WORDCRYPT_CT_VALIDATION)
#include <valgrind/valgrind.h>
#endif

#include "wordcrypt/bignum/kernels_portable.hpp"
#include "wordcrypt/bignum/montgomery_ifma.hpp"

namespace wordcrypt::BigNum::Kernels {
namespace {

// r[0 .. n-1] := a x b; returns the high limb. Four limbs a pass after the
// n mod 4 single ones.
__attribute__((target("bmi2,adx"))) Limb mul1(Limb* r, const Limb* a, Size n, Limb b) {
    Limb carry;
    Limb lo0;
    Limb hi0;
    Limb lo1;
    Size count = n & 3;
    Size blocks = n >> 2;
    __asm__ volatile(
        "xorl %k[carry], %k[carry]\n\t"
        "jrcxz 2f\n"
        "1:\n\t"
        "mulx (%[a]), %[lo0], %[hi0]\n\t"
        "adcx %[carry], %[lo0]\n\t"
        "movq %[lo0], (%[r])\n\t"
        "movq %[hi0], %[carry]\n\t"
        "leaq 8(%[a]), %[a]\n\t"
        "leaq 8(%[r]), %[r]\n\t"
        "leaq -1(%%rcx), %%rcx\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n"
        "2:\n\t"
        "movq %[blocks], %%rcx\n\t"
        "jrcxz 4f\n"
        "3:\n\t"
        "mulx (%[a]), %[lo0], %[hi0]\n\t"
        "adcx %[carry], %[lo0]\n\t"
        "movq %[lo0], (%[r])\n\t"
        "mulx 8(%[a]), %[lo1], %[carry]\n\t"
        "adcx %[hi0], %[lo1]\n\t"
        "movq %[lo1], 8(%[r])\n\t"
        "mulx 16(%[a]), %[lo0], %[hi0]\n\t"
        "adcx %[carry], %[lo0]\n\t"
        "movq %[lo0], 16(%[r])\n\t"
        "mulx 24(%[a]), %[lo1], %[carry]\n\t"
        "adcx %[hi0], %[lo1]\n\t"
        "movq %[lo1], 24(%[r])\n\t"
        "leaq 32(%[a]), %[a]\n\t"
        "leaq 32(%[r]), %[r]\n\t"
        "leaq -1(%%rcx), %%rcx\n\t"
        "jrcxz 4f\n\t"
        "jmp 3b\n"
        "4:\n\t"
        "movl $0, %k[lo0]\n\t"
        "adcx %[lo0], %[carry]\n\t"
        : [carry] "=&r"(carry), [lo0] "=&r"(lo0), [hi0] "=&r"(hi0), [lo1] "=&r"(lo1), [r] "+r"(r),
          [a] "+r"(a), "+c"(count)
        : [blocks] "r"(blocks), "d"(b)
        : "cc", "memory");
    return carry;
}

// r[0 .. n-1] += a x b; returns the carry limb. The carry flag chains each
// product's low limb with the previous high limb, the overflow flag adds r.
__attribute__((target("bmi2,adx"))) Limb addMul1(Limb* r, const Limb* a, Size n, Limb b) {
    Limb carry;
    Limb lo0;
    Limb hi0;
    Limb lo1;
    Size count = n & 3;
    Size blocks = n >> 2;
    __asm__ volatile(
        "xorl %k[carry], %k[carry]\n\t"
        "jrcxz 2f\n"
        "1:\n\t"
        "mulx (%[a]), %[lo0], %[hi0]\n\t"
        "adcx %[carry], %[lo0]\n\t"
        "adox (%[r]), %[lo0]\n\t"
        "movq %[lo0], (%[r])\n\t"
        "movq %[hi0], %[carry]\n\t"
        "leaq 8(%[a]), %[a]\n\t"
        "leaq 8(%[r]), %[r]\n\t"
        "leaq -1(%%rcx), %%rcx\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n"
        "2:\n\t"
        "movq %[blocks], %%rcx\n\t"
        "jrcxz 4f\n"
        "3:\n\t"
        "mulx (%[a]), %[lo0], %[hi0]\n\t"
        "adcx %[carry], %[lo0]\n\t"
        "adox (%[r]), %[lo0]\n\t"
        "movq %[lo0], (%[r])\n\t"
        "mulx 8(%[a]), %[lo1], %[carry]\n\t"
        "adcx %[hi0], %[lo1]\n\t"
        "adox 8(%[r]), %[lo1]\n\t"
        "movq %[lo1], 8(%[r])\n\t"
        "mulx 16(%[a]), %[lo0], %[hi0]\n\t"
        "adcx %[carry], %[lo0]\n\t"
        "adox 16(%[r]), %[lo0]\n\t"
        "movq %[lo0], 16(%[r])\n\t"
        "mulx 24(%[a]), %[lo1], %[carry]\n\t"
        "adcx %[hi0], %[lo1]\n\t"
        "adox 24(%[r]), %[lo1]\n\t"
        "movq %[lo1], 24(%[r])\n\t"
        "leaq 32(%[a]), %[a]\n\t"
        "leaq 32(%[r]), %[r]\n\t"
        "leaq -1(%%rcx), %%rcx\n\t"
        "jrcxz 4f\n\t"
        "jmp 3b\n"
        "4:\n\t"
        "movl $0, %k[lo0]\n\t"
        "adcx %[lo0], %[carry]\n\t"
        "adox %[lo0], %[carry]\n\t"
        : [carry] "=&r"(carry), [lo0] "=&r"(lo0), [hi0] "=&r"(hi0), [lo1] "=&r"(lo1), [r] "+r"(r),
          [a] "+r"(a), "+c"(count)
        : [blocks] "r"(blocks), "d"(b)
        : "cc", "memory");
    return carry;
}

__attribute__((target("bmi2,adx"))) void mulBasecase(Limb* r, const Limb* a, Size an, const Limb* b, Size bn) {
    r[an] = mul1(r, a, an, b[0]);
    for (Size j = 1; j < bn; ++j) r[an + j] = addMul1(r + j, a, an, b[j]);
}

// r[0 .. 2n-1] := 2 r + the squares a[i]^2 at limbs 2i, 2i+1, in one pass:
// the carry flag doubles, the overflow flag adds the squares.
__attribute__((target("bmi2,adx"))) void doubleAddSquares(Limb* r, const Limb* a, Size n) {
    Limb lo;
    Limb hi;
    Limb x;
    __asm__ volatile(
        "xorl %k[x], %k[x]\n"
        "1:\n\t"
        "movq (%[a]), %%rdx\n\t"
        "mulx %%rdx, %[lo], %[hi]\n\t"
        "movq (%[r]), %[x]\n\t"
        "adcx %[x], %[x]\n\t"
        "adox %[lo], %[x]\n\t"
        "movq %[x], (%[r])\n\t"
        "movq 8(%[r]), %[x]\n\t"
        "adcx %[x], %[x]\n\t"
        "adox %[hi], %[x]\n\t"
        "movq %[x], 8(%[r])\n\t"
        "leaq 8(%[a]), %[a]\n\t"
        "leaq 16(%[r]), %[r]\n\t"
        "leaq -1(%%rcx), %%rcx\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n"
        "2:\n\t"
        : [lo] "=&r"(lo), [hi] "=&r"(hi), [x] "=&r"(x), [r] "+r"(r), [a] "+r"(a), "+c"(n)
        :
        : "rdx", "cc", "memory");
}

// The cross products a[i] a[j] (i < j) once, then doubled with the squares
// added on the diagonal.
__attribute__((target("bmi2,adx"))) void sqrBasecase(Limb* r, const Limb* a, Size n) {
    if (n == 1) {
        Portable::SqrBasecase(r, a, n);
        return;
    }
    r[0] = 0;
    r[n] = mul1(r + 1, a + 1, n - 1, a[0]);
    for (Size i = 1; i + 1 < n; ++i) r[n + i] = addMul1(r + 2 * i + 1, a + i + 1, n - 1 - i, a[i]);
    r[2 * n - 1] = 0;
    doubleAddSquares(r, a, n);
}

Limb redc(Limb* r, Limb* t, const Limb* m, Size n, Limb inv) {
    for (Size i = 0; i < n; ++i) t[i] = addMul1(t + i, m, n, t[i] * inv);
    return AddN(r, t + n, t, n);
}

// The reduction by products wins from 128 limbs here: measured on the EPYC
// build machine (g++ 12 -O2, odd moduli with the top bit set, best of 7),
// RedcProducts / redc at n = 64: 1.27, 96: 1.07, 128: 0.96, 192: 0.86,
// 256: 0.75. (The IFMA power takes the moduli up to 64 limbs itself.)
constexpr Size RedcProductsFrom = 128;
static_assert(RedcProductsFrom >= RedcProductsMinLimbs);

constexpr CpuKernels X86 = {
    "bmi2-adx", mul1, addMul1, Portable::SubMul1, mulBasecase, sqrBasecase, redc, RedcProductsFrom, nullptr, nullptr,
};

constexpr CpuKernels X86Ifma = {
    "bmi2-adx-ifma",  mul1,        addMul1, Portable::SubMul1, mulBasecase, sqrBasecase, redc, RedcProductsFrom,
    Montgomery::Ifma::Power, Montgomery::Ifma::TwoToThe,
};

bool hasBmi2Adx() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    constexpr unsigned Bmi2 = 1U << 8;
    constexpr unsigned Adx = 1U << 19;
#if defined(WORDCRYPT_CT_VALIDATION)
    // valgrind's processor model hides ADX, whose instructions it runs: the
    // constant-time checks take BMI2 alone there, to check these kernels.
    if (RUNNING_ON_VALGRIND) return (ebx & Bmi2) != 0;
#endif
    return (ebx & Bmi2) != 0 && (ebx & Adx) != 0;
}

// CPUID leaf 7 for AVX-512F and IFMA, and XGETBV (after CPUID leaf 1 has
// shown OSXSAVE) for the operating system's saving of the SSE, AVX, opmask
// and both halves of the ZMM registers (XCR0 bits 1, 2, 5, 6, 7).
bool hasAvx512Ifma() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    constexpr unsigned OsXsave = 1U << 27;
    if ((ecx & OsXsave) == 0) return false;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    constexpr unsigned Avx512F = 1U << 16;
    constexpr unsigned Avx512Ifma = 1U << 21;
    if ((ebx & Avx512F) == 0 || (ebx & Avx512Ifma) == 0) return false;
    unsigned xcr0 = 0;
    unsigned xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    constexpr unsigned ZmmState = (1U << 1) | (1U << 2) | (1U << 5) | (1U << 6) | (1U << 7);
    return (xcr0 & ZmmState) == ZmmState;
}

}  // namespace

const CpuKernels* X86Kernels() {
    static const bool available = hasBmi2Adx();
    return available ? &X86 : nullptr;
}

const CpuKernels* IfmaKernels() {
    static const bool available = hasBmi2Adx() && hasAvx512Ifma();
    return available ? &X86Ifma : nullptr;
}

}  // namespace wordcrypt::BigNum::Kernels

#else

namespace wordcrypt::BigNum::Kernels {

const CpuKernels* X86Kernels() { return nullptr; }
const CpuKernels* IfmaKernels() { return nullptr; }

}  // namespace wordcrypt::BigNum::Kernels

#endif
