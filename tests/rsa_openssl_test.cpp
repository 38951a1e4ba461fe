// SPDX-License-Identifier: Apache-2.0
// RSA against OpenSSL's libcrypto. Keys of 2 to 64 words are made by
// RSA_Generate and checked by RSA_check_key (p and q prime, n = p q,
// d e = 1 mod lcm(p - 1, q - 1), dp, dq and qinv). For every key, raw
// encryption m^e mod n is compared with BN_mod_exp and with RSA_public_encrypt
// without padding, and CRT decryption with BN_mod_exp to the power d and with
// RSA_private_decrypt without padding, which OpenSSL computes from the key's
// p, q, dp, dq and qinv.
//
// Every key has its own generator seed, derived from the test seed (fixed
// and printed; WORDCRYPT_TEST_SEED overrides it), the key size and the key's
// index among those of its size, so that each key can be reproduced alone.
// Keys of 16, 32 and 64 words are made from three seeds each. A seed for
// which 65537 divides p - 1 or q - 1 stops the test with "Poorly chosen e.
// Try again." and status 9, as RSA_Generate specifies; choose another.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/platform/console.hpp"
#include "wordcrypt/rsa/rsa.hpp"
#include "wordcrypt/rsa/rsagenerate.hpp"
#include "wordcrypt/rsa/rsakeys.hpp"
#include "wordcrypt/support/randcard.hpp"
#include "tests/common/bignum_fixtures.hpp"
#include "tests/common/key_holder.hpp"
#include "tests/common/seed.hpp"

namespace wordcrypt {
namespace {

using BigNum::BN;
using RSAKeys::RSAKeyType;
using testing::FromHexText;
using testing::Held;
using testing::HeldKey;
using testing::HexText;

constexpr std::uint64_t DefaultSeed = 20261230;

struct KeyCase {
    std::uint32_t words;
    std::uint32_t index;  // among the keys of this size
};

// Every size up to 16 words, odd ones included (p and q then differ in
// length), and larger keys; three keys each of 16, 32 and 64 words.
const std::vector<KeyCase> KeyCases = [] {
    std::vector<KeyCase> cases;
    for (const std::uint32_t words : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 32, 64}) {
        const std::uint32_t count = words == 16 || words == 32 || words == 64 ? 3 : 1;
        for (std::uint32_t index = 0; index < count; ++index) cases.push_back(KeyCase{words, index});
    }
    return cases;
}();

// The RandCard seed for a key: splitmix64 of the test seed, the key size and
// the index, brought into the generator's working range [1, 2^31 - 2].
std::uint32_t KeySeed(std::uint64_t testSeed, KeyCase key) {
    std::uint64_t z = testSeed + 0x9E3779B97F4A7C15u * key.words + 0xD1B54A32D192ED03u * key.index;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    return static_cast<std::uint32_t>(1 + z % 2147483646u);
}

// ---- OpenSSL and BigNum bridges ------------------------------------------------------

struct BignumFree {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bignum = std::unique_ptr<BIGNUM, BignumFree>;

struct RsaFree {
    void operator()(::RSA* r) const { RSA_free(r); }
};
using Rsa = std::unique_ptr<::RSA, RsaFree>;

struct ContextFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

std::string HexOf(const BIGNUM* value) {
    char* text = BN_bn2hex(value);
    std::string hex(text);
    OPENSSL_free(text);
    return hex;
}

// Our number through ToHex, read by OpenSSL.
Bignum ToOpenSSL(BN value) {
    const std::string hex = HexText(value);
    BIGNUM* result = nullptr;
    EXPECT_GT(BN_hex2bn(&result, hex.c_str()), 0) << hex;
    return Bignum(result);
}

// OpenSSL's number through its hex text, read by FromHex.
BN FromOpenSSL(const BIGNUM* value) {
    return FromHexText(HexOf(value));
}

std::string HexOf(BN value) { return HexOf(ToOpenSSL(value).get()); }

// An OpenSSL key holding copies of our key's eight numbers; qinv is
// OpenSSL's iqmp, the inverse of q modulo p, as in our record.
Rsa ToOpenSSL(const RSAKeyType& key) {
    Rsa rsa(RSA_new());
    EXPECT_EQ(RSA_set0_key(rsa.get(), ToOpenSSL(key.n).release(), ToOpenSSL(key.public_).release(),
                           ToOpenSSL(key.private_).release()),
              1);
    EXPECT_EQ(RSA_set0_factors(rsa.get(), ToOpenSSL(key.p).release(), ToOpenSSL(key.q).release()), 1);
    EXPECT_EQ(RSA_set0_crt_params(rsa.get(), ToOpenSSL(key.dp).release(), ToOpenSSL(key.dq).release(),
                                  ToOpenSSL(key.qinv).release()),
              1);
    return rsa;
}

using RawOperation = int (*)(int, const unsigned char*, unsigned char*, ::RSA*, int);

// OpenSSL's raw RSA operation on x < n, as big-endian blocks of RSA_size bytes.
Bignum RawRsa(RawOperation operation, const BIGNUM* x, ::RSA* rsa) {
    const int size = RSA_size(rsa);
    std::vector<unsigned char> in(static_cast<std::size_t>(size));
    std::vector<unsigned char> out(static_cast<std::size_t>(size));
    EXPECT_EQ(BN_bn2binpad(x, in.data(), size), size);
    EXPECT_EQ(operation(size, in.data(), out.data(), rsa, RSA_NO_PADDING), size);
    return Bignum(BN_bin2bn(out.data(), size, nullptr));
}

// ---- The messages --------------------------------------------------------------------

Bignum RandomBelow(const BIGNUM* bound, std::mt19937_64& rng) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(BN_num_bytes(bound)) + 8);
    for (auto& b : bytes) b = static_cast<unsigned char>(rng());
    Bignum value(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
    std::unique_ptr<BN_CTX, ContextFree> ctx(BN_CTX_new());
    EXPECT_EQ(BN_nnmod(value.get(), value.get(), bound, ctx.get()), 1);
    return value;
}

Bignum Plus(const BIGNUM* a, BN_ULONG w) {
    Bignum sum(BN_dup(a));
    EXPECT_EQ(BN_add_word(sum.get(), w), 1);
    return sum;
}

Bignum Minus(const BIGNUM* a, BN_ULONG w) {
    Bignum difference(BN_dup(a));
    EXPECT_EQ(BN_sub_word(difference.get(), w), 1);
    return difference;
}

// Messages below n: 0, 1, 2 and n - 1, then random ones.
std::vector<Bignum> Messages(const BIGNUM* n, std::mt19937_64& rng) {
    std::vector<Bignum> messages;
    for (const BN_ULONG small : {0, 1, 2}) {
        Bignum value(BN_new());
        EXPECT_EQ(BN_set_word(value.get(), small), 1);
        messages.push_back(std::move(value));
    }
    messages.push_back(Minus(n, 1));
    for (int i = 0; i < 6; ++i) messages.push_back(RandomBelow(n, rng));
    return messages;
}

// Inputs at or above n, which Encrypt reduces modulo n: n, n + 1, and n plus
// a random number below n.
std::vector<Bignum> OversizedMessages(const BIGNUM* n, std::mt19937_64& rng) {
    std::vector<Bignum> messages;
    messages.push_back(Bignum(BN_dup(n)));
    messages.push_back(Plus(n, 1));
    Bignum above = RandomBelow(n, rng);
    EXPECT_EQ(BN_add(above.get(), above.get(), n), 1);
    messages.push_back(std::move(above));
    return messages;
}

// A prime drawn with Rand(count): count words, each in [1, 2^31 - 1].
void ExpectWords(const BIGNUM* prime, std::uint32_t count, const char* name) {
    const int bits = BN_num_bits(prime);
    EXPECT_GT(bits, 32 * static_cast<int>(count) - 32) << name << " has " << count << " words";
    EXPECT_LE(bits, 32 * static_cast<int>(count) - 1) << name << " has " << count << " words";
}

// ---- The test ------------------------------------------------------------------------

class RsaAgainstOpenSSL : public ::testing::TestWithParam<KeyCase> {};

TEST_P(RsaAgainstOpenSSL, GeneratedKeyEncryptionAndCrtDecryptionMatchLibcrypto) {
    const std::uint32_t words = GetParam().words;
    RSAGenerate::Init();
    RSA::Init();
    const std::uint64_t testSeed = testing::TestSeed(DefaultSeed);
    RandCard::seed = KeySeed(testSeed, GetParam());
    std::cout << "[ key      ] " << words << " words, RandCard seed " << RandCard::seed << '\n';
    std::mt19937_64 rng(testSeed ^ (words + 1000 * GetParam().index));
    const std::uint32_t before = BigNum::ReadUsage().BNcount;
    {
        const HeldKey key(RSAGenerate::RSA_Generate(words));
        Console::Flush();
        const Rsa rsa = ToOpenSSL(key.get());
        ASSERT_EQ(RSA_check_key(rsa.get()), 1) << "OpenSSL rejects the generated key";
        EXPECT_EQ(HexOf(RSA_get0_e(rsa.get())), "010001") << "the fixed public exponent 65537";
        const BIGNUM* n = RSA_get0_n(rsa.get());
        const BIGNUM* p = RSA_get0_p(rsa.get());
        const BIGNUM* q = RSA_get0_q(rsa.get());
        ExpectWords(p, words / 2, "p");
        ExpectWords(q, words - words / 2, "q");
        std::unique_ptr<BN_CTX, ContextFree> ctx(BN_CTX_new());

        for (const Bignum& m : Messages(n, rng)) {
            SCOPED_TRACE("m = " + HexOf(m.get()));
            const Held ours(FromOpenSSL(m.get()));
            const Held c(RSA::Encrypt(ours.get(), key.get()));
            Bignum expected(BN_new());
            ASSERT_EQ(BN_mod_exp(expected.get(), m.get(), RSA_get0_e(rsa.get()), n, ctx.get()), 1);
            EXPECT_EQ(HexOf(c.get()), HexOf(expected.get())) << "Encrypt against BN_mod_exp";
            EXPECT_EQ(HexOf(c.get()), HexOf(RawRsa(RSA_public_encrypt, m.get(), rsa.get()).get()))
                << "Encrypt against RSA_public_encrypt";

            const Held decrypted(RSA::Decrypt(c.get(), key.get()));
            const Bignum cipher = ToOpenSSL(c.get());
            Bignum power(BN_new());
            ASSERT_EQ(BN_mod_exp(power.get(), cipher.get(), RSA_get0_d(rsa.get()), n, ctx.get()), 1);
            EXPECT_EQ(HexOf(decrypted.get()), HexOf(power.get())) << "Decrypt against BN_mod_exp to d";
            EXPECT_EQ(HexOf(decrypted.get()), HexOf(RawRsa(RSA_private_decrypt, cipher.get(), rsa.get()).get()))
                << "Decrypt against RSA_private_decrypt";
            EXPECT_EQ(HexOf(decrypted.get()), HexOf(m.get())) << "Decrypt undoes Encrypt";
        }
        for (const Bignum& m : OversizedMessages(n, rng)) {
            SCOPED_TRACE("m = " + HexOf(m.get()));
            const Held ours(FromOpenSSL(m.get()));
            const Held c(RSA::Encrypt(ours.get(), key.get()));
            Bignum expected(BN_new());
            ASSERT_EQ(BN_mod_exp(expected.get(), m.get(), RSA_get0_e(rsa.get()), n, ctx.get()), 1);
            EXPECT_EQ(HexOf(c.get()), HexOf(expected.get())) << "Encrypt reduces m modulo n";
        }
    }
    EXPECT_EQ(BigNum::ReadUsage().BNcount, before) << "every number made was released";
}

std::string KeyName(const ::testing::TestParamInfo<KeyCase>& info) {
    return "words" + std::to_string(info.param.words) + "_key" + std::to_string(info.param.index);
}

void PrintTo(const KeyCase& key, std::ostream* os) { *os << key.words << " words, key " << key.index; }

INSTANTIATE_TEST_SUITE_P(Keys, RsaAgainstOpenSSL, ::testing::ValuesIn(KeyCases), KeyName);

}  // namespace
}  // namespace wordcrypt
