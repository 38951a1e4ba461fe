// SPDX-License-Identifier: Apache-2.0
// Constant time of the schoolbook kernels and the reduction of each kernel
// table (MulBasecase, SqrBasecase, Cpu().redc), which the constant-time RSA
// private operation builds on, checked: they run with their operands and the
// modulus marked undefined for valgrind's memcheck, which then reports every
// branch and every memory address that depends on them. The lengths cover
// the unrolled column forms and the ones made of them (24 and 32 limbs: the
// halves of 3072- and 4096-bit keys), the rows around them and odd lengths.
// Built with WORDCRYPT_CT_VALIDATION (so the bmi2-adx table is chosen under
// valgrind); run it under `valgrind --error-exitcode=N` once per kernel table
// (WORDCRYPT_BIGNUM_KERNELS=portable, =bmi2-adx). Without valgrind it checks
// only that the square equals the product of a number by itself and the
// reduction equals the one by products (kernels.hpp), whose correctness
// against GMP the kernel tests show.
#include <valgrind/memcheck.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "wordcrypt/bignum/kernels.hpp"
#include "wordcrypt/bignum/kernels_cpu.hpp"
#include "wordcrypt/bignum/montgomery.hpp"

namespace {

namespace K = wordcrypt::BigNum::Kernels;
using K::Limb;
using K::Size;
using Limbs = std::vector<Limb>;

void Secret(Limbs& v) { VALGRIND_MAKE_MEM_UNDEFINED(v.data(), v.size() * sizeof(Limb)); }
void Public(Limbs& v) { VALGRIND_MAKE_MEM_DEFINED(v.data(), v.size() * sizeof(Limb)); }

Limbs Random(std::mt19937_64& rng, Size n) {
    Limbs v(n);
    for (Limb& x : v) x = rng();
    return v;
}

}  // namespace

int main() {
    std::mt19937_64 rng(20261230);
    bool ok = true;
    for (const Size n : {Size{1}, Size{2}, Size{3}, Size{4}, Size{5}, Size{6}, Size{8}, Size{12}, Size{15}, Size{16},
                         Size{17}, Size{23}, Size{24}, Size{25}, Size{31}, Size{32}, Size{33}}) {
        Limbs a = Random(rng, n);
        Limbs b = Random(rng, n);
        Limbs m = Random(rng, n);
        m[0] |= 1;
        m[n - 1] |= Limb{1} << 63;
        Limbs t = Random(rng, 2 * n);
        t[2 * n - 1] = m[n - 1] - 1;  // t < m 2^(64n)
        // The reduction by products, on public values, to compare with.
        Limbs inverse(n);
        Limbs work(n);
        wordcrypt::BigNum::Montgomery::InverseLimbs(inverse.data(), m.data(), n, work.data());
        for (Limb& x : inverse) x = ~x;
        K::Add1(inverse.data(), inverse.data(), n, 1);
        Limbs expected(n);
        Limbs scratch(K::RedcProductsScratch(n));
        const Limb expectedCarry = K::RedcProducts(expected.data(), t.data(), m.data(), inverse.data(), n, scratch.data());
        const Limb inv = wordcrypt::BigNum::Montgomery::NegInverse(m[0]);

        Limb secretInv = inv;
        VALGRIND_MAKE_MEM_UNDEFINED(&secretInv, sizeof secretInv);
        for (Limbs* secret : {&a, &b, &m, &t}) Secret(*secret);
        Limbs product(2 * n);
        Limbs square(2 * n);
        Limbs self(2 * n);
        Limbs reduced(n);
        K::MulBasecase(product.data(), a.data(), n, b.data(), n);
        K::MulBasecase(self.data(), a.data(), n, a.data(), n);
        K::SqrBasecase(square.data(), a.data(), n);
        Limb carry = K::Cpu().redc(reduced.data(), t.data(), m.data(), n, secretInv);
        for (Limbs* result : {&product, &square, &self, &reduced}) Public(*result);
        VALGRIND_MAKE_MEM_DEFINED(&carry, sizeof carry);
        ok = ok && square == self && reduced == expected && carry == expectedCarry;
    }
    std::printf("%s: kernels of %s\n", ok ? "ok" : "WRONG RESULT", K::CpuPathName());
    return ok ? 0 : 1;
}
