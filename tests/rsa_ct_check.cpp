// SPDX-License-Identifier: Apache-2.0
// Constant time of the RSA private operation, checked: the blinded CRT
// operation (rsa/ct_private_internal.hpp) runs with p, q, d mod (p - 1),
// d mod (q - 1), qinv, the input and the random bytes of the blinding marked
// undefined for valgrind's memcheck, which then reports every branch and
// every memory address that depends on them. Built with
// WORDCRYPT_CT_VALIDATION, so that the library's own Declassify marks (the
// blinded value handed to the inversion, the result of the check with e)
// take effect. Run it under `valgrind --error-exitcode=N` once per kernel
// table (WORDCRYPT_BIGNUM_KERNELS=portable, =bmi2-adx); without valgrind it
// checks only that the results are right.
//
// The key (1024 bits, e = 65537) is fixed: made by `openssl genpkey`, with
// the expected result computed as Python's pow(IN, d, N) when the test data
// was made (tests/data/rsa/ct_check_key.inc).
#include <valgrind/memcheck.h>

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "wordcrypt/bignum/kernels_cpu.hpp"
#include "wordcrypt/rsa/ct_private_internal.hpp"

namespace {

using wordcrypt::RSAConstTime::Limb;
using Limbs = std::vector<Limb>;

// The limbs of a hex text (most significant digit first).
Limbs FromHex(std::string_view hex) {
    Limbs out((hex.size() + 15) / 16, 0);
    for (std::size_t i = 0; i < hex.size(); ++i) {
        const char c = hex[hex.size() - 1 - i];
        const Limb digit = static_cast<Limb>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        out[i / 16] |= digit << (4 * (i % 16));
    }
    return out;
}

void Secret(Limbs& v) { VALGRIND_MAKE_MEM_UNDEFINED(v.data(), v.size() * sizeof(Limb)); }
void Public(Limbs& v) { VALGRIND_MAKE_MEM_DEFINED(v.data(), v.size() * sizeof(Limb)); }

}  // namespace

int main() {
    const char* path = wordcrypt::BigNum::Kernels::CpuPathName();
#include "tests/data/rsa/ct_check_key.inc"
    Limbs n = FromHex(N), e = FromHex(E), p = FromHex(P), q = FromHex(Q), dp = FromHex(DP), dq = FromHex(DQ),
          qinv = FromHex(QINV), in = FromHex(IN), expected = FromHex(OUT);
    in.resize(n.size());
    expected.resize(n.size());
    for (Limbs* secret : {&p, &q, &dp, &dq, &qinv}) Secret(*secret);
    const wordcrypt::RSAConstTime::Key key({n, e, p, q, dp, dq, qinv});
    std::vector<std::uint8_t> random(key.RandomBytes());
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<std::uint8_t>(i * 151 + 7);
    VALGRIND_MAKE_MEM_UNDEFINED(random.data(), random.size());
    Secret(in);
    Limbs out(n.size());
    bool ok = key.Private(out.data(), in.data(), random);
    Public(out);
    ok = ok && out == expected;
    std::printf("RSA private operation on the %s kernels: %s\n", path, ok ? "right" : "WRONG");
    return ok ? 0 : 1;
}
