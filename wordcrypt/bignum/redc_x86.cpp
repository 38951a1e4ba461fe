// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/bignum/redc_x86.hpp"

#if defined(__x86_64__) && defined(__GNUC__)

namespace wordcrypt::BigNum::Kernels {

// Row i adds q m at t + i for q = t[i] inv, which clears t[i]; the row's
// carry limb is kept there (as Portable::Redc does) and added with the high
// half at the end: r := t[n .. 2n-1] + t[0 .. n-1]. Within a row the carry
// flag chains each product's low limb with the previous high limb and the
// overflow flag adds t; the loops count with lea and jrcxz, which leave both
// flags alone. A row takes the n mod 4 single limbs first, then blocks of 4.
__attribute__((target("bmi2,adx"))) Limb RedcBmi2Adx(Limb* r, Limb* t, const Limb* m, Size n, Limb inv) {
    Limb carry;
    Limb lo0;
    Limb hi0;
    Limb lo1;
    const Limb* mp;
    Limb* tp;
    Size rows = n;
    Size count;
    const Size singles = n & 3;
    const Size blocks = n >> 2;
    __asm__ volatile(
        "1:\n\t"
        "movq (%[t]), %%rdx\n\t"
        "imulq %[inv], %%rdx\n\t"
        "movq %[m], %[mp]\n\t"
        "movq %[t], %[tp]\n\t"
        "movq %[singles], %%rcx\n\t"
        "xorl %k[carry], %k[carry]\n\t"
        "jrcxz 3f\n"
        "2:\n\t"
        "mulx (%[mp]), %[lo0], %[hi0]\n\t"
        "adcx %[carry], %[lo0]\n\t"
        "adox (%[tp]), %[lo0]\n\t"
        "movq %[lo0], (%[tp])\n\t"
        "movq %[hi0], %[carry]\n\t"
        "leaq 8(%[mp]), %[mp]\n\t"
        "leaq 8(%[tp]), %[tp]\n\t"
        "leaq -1(%%rcx), %%rcx\n\t"
        "jrcxz 3f\n\t"
        "jmp 2b\n"
        "3:\n\t"
        "movq %[blocks], %%rcx\n\t"
        "jrcxz 5f\n"
        "4:\n\t"
        "mulx (%[mp]), %[lo0], %[hi0]\n\t"
        "adcx %[carry], %[lo0]\n\t"
        "adox (%[tp]), %[lo0]\n\t"
        "movq %[lo0], (%[tp])\n\t"
        "mulx 8(%[mp]), %[lo1], %[carry]\n\t"
        "adcx %[hi0], %[lo1]\n\t"
        "adox 8(%[tp]), %[lo1]\n\t"
        "movq %[lo1], 8(%[tp])\n\t"
        "mulx 16(%[mp]), %[lo0], %[hi0]\n\t"
        "adcx %[carry], %[lo0]\n\t"
        "adox 16(%[tp]), %[lo0]\n\t"
        "movq %[lo0], 16(%[tp])\n\t"
        "mulx 24(%[mp]), %[lo1], %[carry]\n\t"
        "adcx %[hi0], %[lo1]\n\t"
        "adox 24(%[tp]), %[lo1]\n\t"
        "movq %[lo1], 24(%[tp])\n\t"
        "leaq 32(%[mp]), %[mp]\n\t"
        "leaq 32(%[tp]), %[tp]\n\t"
        "leaq -1(%%rcx), %%rcx\n\t"
        "jrcxz 5f\n\t"
        "jmp 4b\n"
        "5:\n\t"
        "movl $0, %k[lo0]\n\t"
        "adcx %[lo0], %[carry]\n\t"
        "adox %[lo0], %[carry]\n\t"
        "movq %[carry], (%[t])\n\t"
        "leaq 8(%[t]), %[t]\n\t"
        "decq %[rows]\n\t"
        "jnz 1b\n\t"
        // %[t] is now the high half; %[tp] := the low half, holding the
        // rows' carries.
        "movq %[rowsAll], %%rcx\n\t"
        "leaq (,%%rcx,8), %[tp]\n\t"
        "negq %[tp]\n\t"
        "addq %[t], %[tp]\n\t"
        "clc\n"
        "6:\n\t"
        "movq (%[t]), %[lo0]\n\t"
        "adcq (%[tp]), %[lo0]\n\t"
        "movq %[lo0], (%[r])\n\t"
        "leaq 8(%[t]), %[t]\n\t"
        "leaq 8(%[tp]), %[tp]\n\t"
        "leaq 8(%[r]), %[r]\n\t"
        "leaq -1(%%rcx), %%rcx\n\t"
        "jrcxz 7f\n\t"
        "jmp 6b\n"
        "7:\n\t"
        "movl $0, %k[carry]\n\t"
        "adcl $0, %k[carry]\n\t"
        : [carry] "=&r"(carry), [lo0] "=&r"(lo0), [hi0] "=&r"(hi0), [lo1] "=&r"(lo1), [mp] "=&r"(mp),
          [tp] "=&r"(tp), [t] "+r"(t), [r] "+r"(r), [rows] "+r"(rows), "=&c"(count)
        : [m] "m"(m), [inv] "m"(inv), [singles] "m"(singles), [blocks] "m"(blocks), [rowsAll] "m"(n)
        : "rdx", "cc", "memory");
    return carry;
}

}  // namespace wordcrypt::BigNum::Kernels

#endif
