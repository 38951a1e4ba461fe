// SPDX-License-Identifier: Apache-2.0
// Rows unrolled by the assembler (.rept over a length given as a constant),
// two limbs a repetition so that the high limbs alternate between two
// registers: mulx leaves the flags alone, adcx chains each low limb with the
// previous high one on the carry flag and adox adds the row below on the
// overflow flag. Only FixedMontFor is called from outside, and it returns
// these kernels only when the chosen table is a BMI2/ADX one.
#include "wordcrypt/rsa/ct_mont_x86_internal.hpp"

#include <string_view>
#include <utility>

#include "wordcrypt/bignum/kernels_cpu.hpp"
#include "wordcrypt/platform/consttime.hpp"

namespace wordcrypt::RSAConstTime::X86 {

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

__extension__ typedef unsigned __int128 Wide;

// r[0 .. L-1] += a[0 .. L-1] x b; returns the carry limb.
template <Size L>
__attribute__((target("bmi2,adx"), always_inline)) inline Limb addMulRow(Limb* r, const Limb* a, Limb b) {
    static_assert(L >= 1);
    Limb lo;
    Limb hiA;
    Limb hiB;
    __asm__ volatile(
        "xorl %k[hiA], %k[hiA]\n\t"
        ".set wcRow, 0\n\t"
        ".rept %c[pairs]\n\t"
        "mulx wcRow(%[a]), %[lo], %[hiB]\n\t"
        "adcx %[hiA], %[lo]\n\t"
        "adox wcRow(%[r]), %[lo]\n\t"
        "movq %[lo], wcRow(%[r])\n\t"
        "mulx wcRow+8(%[a]), %[lo], %[hiA]\n\t"
        "adcx %[hiB], %[lo]\n\t"
        "adox wcRow+8(%[r]), %[lo]\n\t"
        "movq %[lo], wcRow+8(%[r])\n\t"
        ".set wcRow, wcRow+16\n\t"
        ".endr\n\t"
        ".if %c[odd]\n\t"
        "mulx wcRow(%[a]), %[lo], %[hiB]\n\t"
        "adcx %[hiA], %[lo]\n\t"
        "adox wcRow(%[r]), %[lo]\n\t"
        "movq %[lo], wcRow(%[r])\n\t"
        "movq %[hiB], %[hiA]\n\t"
        ".endif\n\t"
        "movl $0, %k[lo]\n\t"
        "adcx %[lo], %[hiA]\n\t"
        "adox %[lo], %[hiA]\n\t"
        : [lo] "=&r"(lo), [hiA] "=&r"(hiA), [hiB] "=&r"(hiB)
        : [r] "r"(r), [a] "r"(a), "d"(b), [pairs] "i"(L / 2), [odd] "i"(L & 1)
        : "cc", "memory");
    return hiA;
}

// r[0 .. 2N-1] := 2 r + the squares a[i]^2 at limbs 2i, 2i+1: the carry flag
// doubles, the overflow flag adds the squares. The sum is a^2 < 2^(128 N)
// when r holds the cross products, so nothing is carried out.
template <Size N>
__attribute__((target("bmi2,adx"), always_inline)) inline void doubleAddSquares(Limb* r, const Limb* a) {
    Limb lo;
    Limb hi;
    Limb x;
    __asm__ volatile(
        "xorl %k[x], %k[x]\n\t"
        ".set wcSq, 0\n\t"
        ".rept %c[count]\n\t"
        "movq wcSq(%[a]), %%rdx\n\t"
        "mulx %%rdx, %[lo], %[hi]\n\t"
        "movq 2*wcSq(%[r]), %[x]\n\t"
        "adcx %[x], %[x]\n\t"
        "adox %[lo], %[x]\n\t"
        "movq %[x], 2*wcSq(%[r])\n\t"
        "movq 2*wcSq+8(%[r]), %[x]\n\t"
        "adcx %[x], %[x]\n\t"
        "adox %[hi], %[x]\n\t"
        "movq %[x], 2*wcSq+8(%[r])\n\t"
        ".set wcSq, wcSq+8\n\t"
        ".endr\n\t"
        : [lo] "=&r"(lo), [hi] "=&r"(hi), [x] "=&r"(x)
        : [r] "r"(r), [a] "r"(a), [count] "i"(N)
        : "rdx", "cc", "memory");
}

// d[0 .. N-1] := x - m; returns the borrow.
template <Size N>
__attribute__((target("bmi2,adx"), always_inline)) inline Limb subRow(Limb* d, const Limb* x, const Limb* m) {
    Limb v;
    Limb borrow;
    __asm__ volatile(
        "xorl %k[borrow], %k[borrow]\n\t"
        ".set wcSub, 0\n\t"
        ".rept %c[count]\n\t"
        "movq wcSub(%[x]), %[v]\n\t"
        "sbbq wcSub(%[m]), %[v]\n\t"
        "movq %[v], wcSub(%[d])\n\t"
        ".set wcSub, wcSub+8\n\t"
        ".endr\n\t"
        "adcl %k[borrow], %k[borrow]\n\t"
        : [v] "=&r"(v), [borrow] "=&r"(borrow)
        : [d] "r"(d), [x] "r"(x), [m] "r"(m), [count] "i"(N)
        : "cc", "memory");
    return borrow;
}

// r := t / 2^(64N) mod m for t[0 .. 2N-1] < m 2^(64N), reduced once more by
// a masked subtraction; t is overwritten.
template <Size N>
__attribute__((target("bmi2,adx"), always_inline)) inline void reduce(Limb* r, Limb* t, const Limb* m, Limb inv) {
    Limb carry = 0;  // above t[N + i - 1], at most 1
    for (Size i = 0; i < N; ++i) {
        const Limb high = addMulRow<N>(t + i, m, t[i] * inv);
        const Wide sum = static_cast<Wide>(t[N + i]) + high + carry;
        t[N + i] = static_cast<Limb>(sum);
        carry = static_cast<Limb>(sum >> 64);
    }
    // The value (t[N ..] + carry 2^(64N)) is below 2m; t[0 .. N-1] takes
    // its difference with m.
    const Limb borrow = subRow<N>(t, t + N, m);
    const Limb mask = ConstTime::MaskFromBit<Limb>((carry | (borrow ^ 1)) & 1);
    for (Size i = 0; i < N; ++i) r[i] = ConstTime::Select(mask, t[i], t[N + i]);
}

template <Size N>
__attribute__((target("bmi2,adx"))) void mul(Limb* r, const Limb* a, const Limb* b, const Limb* m, Limb inv,
                                             Limb* t) {
    for (Size i = 0; i < N; ++i) t[i] = 0;
    for (Size j = 0; j < N; ++j) t[N + j] = addMulRow<N>(t + j, a, b[j]);
    reduce<N>(r, t, m, inv);
}

// Row i of the cross products: a[i+1 .. N-1] a[i] at limbs 2i+1 up, its
// carry at limb N + i, which no earlier row has reached.
template <Size N, Size... I>
__attribute__((target("bmi2,adx"), always_inline)) inline void crossRows(Limb* t, const Limb* a,
                                                                        std::index_sequence<I...>) {
    ((t[N + I] = addMulRow<N - 1 - I>(t + 2 * I + 1, a + I + 1, a[I])), ...);
}

template <Size N>
__attribute__((target("bmi2,adx"))) void sqr(Limb* r, const Limb* a, const Limb* m, Limb inv, Limb* t) {
    for (Size i = 0; i < N; ++i) t[i] = 0;
    crossRows<N>(t, a, std::make_index_sequence<N - 1>{});
    t[2 * N - 1] = 0;
    doubleAddSquares<N>(t, a);
    reduce<N>(r, t, m, inv);
}

template <Size N>
constexpr FixedMont Kernels = {mul<N>, sqr<N>};

}  // namespace

const FixedMont* FixedMontFor(Size n) {
    if (!std::string_view(BigNum::Kernels::CpuPathName()).starts_with("bmi2-adx")) return nullptr;
    switch (n) {
        case 8: return &Kernels<8>;
        case 16: return &Kernels<16>;
        case 24: return &Kernels<24>;
        case 32: return &Kernels<32>;
        case 48: return &Kernels<48>;
        case 64: return &Kernels<64>;
        default: return nullptr;
    }
}
#else
const FixedMont* FixedMontFor(Size) { return nullptr; }
#endif

}  // namespace wordcrypt::RSAConstTime::X86
