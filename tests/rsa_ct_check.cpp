// SPDX-License-Identifier: Apache-2.0
// Constant time of the RSA private operation, checked: the blinded CRT
// operation (rsa/ct_private_internal.hpp) runs with p, q, d mod (p - 1),
// d mod (q - 1), qinv, the input and the random bytes of the blinding marked
// undefined for valgrind's memcheck, which then reports every branch and
// every memory address that depends on them. Then the two uses of the C++
// layer: OAEP decryption (the private operation, then the decoding of
// cxx/rsa_padding_internal.hpp on the secret encoded message, released only
// after its check) and PSS signing (the encoding with a secret salt, then
// the private operation; the signature is public). Built with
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
#include "wordcrypt/cxx/rsa_padding_internal.hpp"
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

using Bytes = std::vector<std::uint8_t>;

// k big-endian bytes of the limbs, and back.
Bytes BytesOf(const Limbs& x, std::size_t k) {
    Bytes out(k);
    wordcrypt::RSAConstTime::BytesFromLimbs(out, x.data(), x.size());
    return out;
}
template <typename Container>
Limbs LimbsOf(const Container& bytes, std::size_t n) {
    Limbs out(n);
    wordcrypt::RSAConstTime::LimbsFromBytes(out.data(), n, bytes);
    return out;
}

using wordcrypt::Hash::Algorithm;
namespace Padding = wordcrypt::RsaPadding;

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

    // OAEP decryption of a ciphertext made here (128 bytes, SHA-256).
    const std::size_t k = 128;
    const Bytes message = {'s', 'e', 'c', 'r', 'e', 't'};
    const Bytes label = {'l'};
    const Bytes seed(32, 0x77);
    const Padding::Bytes em = Padding::OaepEncode({Algorithm::Sha256, Algorithm::Sha256}, k, message, label, seed);
    Limbs c(n.size());
    key.Public(c.data(), LimbsOf(em, n.size()).data());
    Limbs m(n.size());
    ok = key.Private(m.data(), c.data(), random) && ok;
    const Bytes decoded = BytesOf(m, k);  // secret: derived from the key
    auto plain = Padding::OaepDecode({Algorithm::Sha256, Algorithm::Sha256}, decoded, label);
    ok = ok && plain.has_value();
    if (plain) {
        VALGRIND_MAKE_MEM_DEFINED(plain->data(), plain->size());
        ok = ok && Bytes(plain->begin(), plain->end()) == message;
    }
    // A wrong label is refused, by the same code path.
    ok = ok && !Padding::OaepDecode({Algorithm::Sha256, Algorithm::Sha256}, decoded, message).has_value();

    // PSS signing with a secret salt (emBits = 1023).
    Bytes salt(32, 0x33);
    VALGRIND_MAKE_MEM_UNDEFINED(salt.data(), salt.size());
    const Bytes mHash(32, 0x44);
    const Padding::Bytes pss = Padding::PssEncode({Algorithm::Sha256, Algorithm::Sha256}, mHash, salt, 1023);
    Limbs signature(n.size());
    ok = key.Private(signature.data(), LimbsOf(pss, n.size()).data(), random) && ok;
    Public(signature);
    Limbs back(n.size());
    key.Public(back.data(), signature.data());
    Bytes encoded = BytesOf(back, k);
    ok = ok && Padding::PssVerify({Algorithm::Sha256, Algorithm::Sha256}, mHash, Bytes(encoded.begin(), encoded.end()),
                                  1023, 32);

    std::printf("RSA private operation, OAEP decryption and PSS signing on the %s kernels: %s\n", path,
                ok ? "right" : "WRONG");
    return ok ? 0 : 1;
}
