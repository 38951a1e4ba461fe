// SPDX-License-Identifier: Apache-2.0
// Random primes, RSA key generation and raw RSA operations against OpenSSL.
//
// Our random primes and keys depend on the candidates drawn, so their
// benchmarks set the generator's seed before every iteration from one fixed
// sequence: the mean is over as many seeds as iterations, and a run with the
// same iteration count draws the same candidates. Encryption and decryption
// use one key per size, made by OpenSSL, on both sides.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/common.hpp"
#include "wordcrypt/primes/primes.hpp"
#include "wordcrypt/rsa/rsa.hpp"
#include "wordcrypt/rsa/rsagenerate.hpp"
#include "wordcrypt/rsa/rsakeys.hpp"
#include "wordcrypt/support/randcard.hpp"

namespace wordcrypt::bench {
namespace {

// The k-th seed of the fixed sequence, always in [1, 2^31 - 2].
std::uint32_t SeedOf(std::int64_t k) {
    constexpr std::uint64_t modulus = 2147483647;
    return static_cast<std::uint32_t>((12345 + 7919 * static_cast<std::uint64_t>(k)) %
                                      (modulus - 1)) + 1;
}

// The number of seeds of the prime and key benchmarks: every mean is over
// the first Seeds of the sequence.
constexpr std::int64_t Seeds = 24;

std::string Name(const char* op, const char* impl, std::uint32_t words) {
    return std::string(op) + "/" + impl + "/" + std::to_string(words);
}

bool IsProbablePrime(BigNum::BN p) {
    mpz_t z;
    mpz_init_set_str(z, HexOf(p).c_str(), 16);
    const bool prime = mpz_probab_prime_p(z, 30) > 0;
    mpz_clear(z);
    return prime;
}

void RegisterRandomPrime(const Plan& plan, std::uint32_t words) {
    auto* ours = benchmark::RegisterBenchmark(
        Name("RandomPrime", "ours", words).c_str(), [words](benchmark::State& state) {
            BigNum::BN p = nullptr;
            std::int64_t k = 0;
            AllocationMeter meter;
            for (auto _ : state) {
                BigNum::Discard(p);
                RandCard::seed = SeedOf(k++);
                p = Primes::RandomPrime(words);
            }
            meter.Report(state);
            if (!IsProbablePrime(p)) state.SkipWithError("RandomPrime returned a composite");
            BigNum::Discard(p);
        });
    Fixed(ours, plan, Seeds)->Unit(benchmark::kMillisecond);

    auto* openssl = benchmark::RegisterBenchmark(
        Name("RandomPrime", "openssl", words).c_str(), [words](benchmark::State& state) {
            BIGNUM* p = BN_new();
            BN_CTX* ctx = BN_CTX_new();
            for (auto _ : state)
                BN_generate_prime_ex2(p, static_cast<int>(32 * words), 0, nullptr, nullptr,
                                      nullptr, ctx);
            BN_CTX_free(ctx);
            BN_free(p);
        });
    Timed(openssl, plan, 0.5)->Unit(benchmark::kMillisecond);
}

// The key is consistent: n = p q, and 2 survives encryption and decryption
// with the private exponent.
bool IsConsistent(const RSAKeys::RSAKeyType& key) {
    TestNumber n(HexOf(key.n)), e(HexOf(key.public_)), d(HexOf(key.private_));
    TestNumber p(HexOf(key.p)), q(HexOf(key.q));
    mpz_t pq, two, c, m;
    mpz_inits(pq, c, m, nullptr);
    mpz_init_set_ui(two, 2);
    mpz_mul(pq, p.gmp(), q.gmp());
    mpz_powm(c, two, e.gmp(), n.gmp());
    mpz_powm(m, c, d.gmp(), n.gmp());
    const bool ok = mpz_cmp(pq, n.gmp()) == 0 && mpz_cmp_ui(e.gmp(), 65537) == 0 &&
                    mpz_cmp_ui(m, 2) == 0;
    mpz_clears(pq, two, c, m, nullptr);
    return ok;
}

void RegisterGenerate(const Plan& plan, std::uint32_t words) {
    auto* ours = benchmark::RegisterBenchmark(
        Name("RSA_Generate", "ours", words).c_str(), [words](benchmark::State& state) {
            RSAKeys::RSAKeyType key{};
            std::int64_t k = 0;
            AllocationMeter meter;
            {
                // The generator writes its progress lines on standard output.
                SilencedStdout quiet;
                for (auto _ : state) {
                    RSAKeys::DiscardKey(key);
                    RandCard::seed = SeedOf(k++);
                    key = RSAGenerate::RSA_Generate(words);
                }
            }
            meter.Report(state);
            if (!IsConsistent(key)) state.SkipWithError("RSA_Generate made an inconsistent key");
            RSAKeys::DiscardKey(key);
        });
    Fixed(ours, plan, Seeds)->Unit(benchmark::kMillisecond);

    auto* openssl = benchmark::RegisterBenchmark(
        Name("RSA_Generate", "openssl", words).c_str(), [words](benchmark::State& state) {
            EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
            BIGNUM* e = BN_new();
            BN_set_word(e, 65537);
            EVP_PKEY_keygen_init(ctx);
            EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, static_cast<int>(32 * words));
            EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, e);
            for (auto _ : state) {
                EVP_PKEY* pkey = nullptr;
                EVP_PKEY_generate(ctx, &pkey);
                EVP_PKEY_free(pkey);
            }
            BN_free(e);
            EVP_PKEY_CTX_free(ctx);
        });
    // A 2048-bit key takes OpenSSL 0.1 to 0.5 s, so its mean needs a longer run.
    Timed(openssl, plan, words >= 64 ? 5.0 : 1.0)->Unit(benchmark::kMillisecond);
}

// One RSA key made by OpenSSL, in both representations, with a message below
// n and its ciphertext.
struct KeyFixture {
    explicit KeyFixture(std::uint32_t words) {
        const int bits = static_cast<int>(32 * words);
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, bits);
        EVP_PKEY_generate(ctx, &pkey);
        EVP_PKEY_CTX_free(ctx);
        for (const char* name : {OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_E,
                                 OSSL_PKEY_PARAM_RSA_D, OSSL_PKEY_PARAM_RSA_FACTOR1,
                                 OSSL_PKEY_PARAM_RSA_FACTOR2, OSSL_PKEY_PARAM_RSA_EXPONENT1,
                                 OSSL_PKEY_PARAM_RSA_EXPONENT2,
                                 OSSL_PKEY_PARAM_RSA_COEFFICIENT1}) {
            BIGNUM* value = nullptr;
            EVP_PKEY_get_bn_param(pkey, name, &value);
            parts.push_back(std::make_unique<TestNumber>(HexOf(value)));
            BN_free(value);
        }
        key = {parts[0]->ours(), parts[1]->ours(), parts[2]->ours(), parts[3]->ours(),
               parts[4]->ours(), parts[5]->ours(), parts[6]->ours(), parts[7]->ours()};
        message = std::make_unique<TestNumber>(RandomHex(bits - 1, 8000 + words));
        mpz_t c;
        mpz_init(c);
        mpz_powm(c, message->gmp(), parts[1]->gmp(), parts[0]->gmp());
        cipher = std::make_unique<TestNumber>(HexOf(c));
        mpz_clear(c);
        size = static_cast<std::size_t>(EVP_PKEY_get_size(pkey));
    }
    ~KeyFixture() { EVP_PKEY_free(pkey); }
    KeyFixture(const KeyFixture&) = delete;
    KeyFixture& operator=(const KeyFixture&) = delete;

    // Big-endian bytes of x, as long as n.
    std::vector<std::uint8_t> Bytes(const TestNumber& x) const {
        std::vector<std::uint8_t> bytes(size);
        BN_bn2binpad(x.openssl(), bytes.data(), static_cast<int>(size));
        return bytes;
    }

    EVP_PKEY* pkey = nullptr;
    std::vector<std::unique_ptr<TestNumber>> parts;  // n, e, d, p, q, dp, dq, qinv
    RSAKeys::RSAKeyType key{};                       // views of parts' numbers
    std::unique_ptr<TestNumber> message, cipher;
    std::size_t size = 0;
};

// A raw (unpadded) RSA operation through OpenSSL's EVP interface.
void OpenSSLRaw(benchmark::State& state, const KeyFixture& k, bool decrypt) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(k.pkey, nullptr);
    if (decrypt)
        EVP_PKEY_decrypt_init(ctx);
    else
        EVP_PKEY_encrypt_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING);
    const std::vector<std::uint8_t> in = k.Bytes(decrypt ? *k.cipher : *k.message);
    const std::vector<std::uint8_t> want = k.Bytes(decrypt ? *k.message : *k.cipher);
    std::vector<std::uint8_t> out(k.size);
    for (auto _ : state) {
        std::size_t outlen = out.size();
        if (decrypt)
            EVP_PKEY_decrypt(ctx, out.data(), &outlen, in.data(), in.size());
        else
            EVP_PKEY_encrypt(ctx, out.data(), &outlen, in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    if (out != want) state.SkipWithError("result differs from the reference value");
    EVP_PKEY_CTX_free(ctx);
}

void RegisterCrypt(const Plan& plan, std::uint32_t words) {
    const auto k = std::make_shared<const KeyFixture>(words);
    auto* encrypt = benchmark::RegisterBenchmark(
        Name("RSA_Encrypt", "ours", words).c_str(), [k](benchmark::State& state) {
            BigNum::BN c = nullptr;
            AllocationMeter meter;
            for (auto _ : state) {
                BigNum::Discard(c);
                c = RSA::Encrypt(k->message->ours(), k->key);
            }
            meter.Report(state);
            CheckEqual(state, HexOf(c), k->cipher->hex());
            BigNum::Discard(c);
        });
    Timed(encrypt, plan, 0.5)->Unit(benchmark::kMillisecond);
    auto* decrypt = benchmark::RegisterBenchmark(
        Name("RSA_Decrypt", "ours", words).c_str(), [k](benchmark::State& state) {
            BigNum::BN m = nullptr;
            AllocationMeter meter;
            for (auto _ : state) {
                BigNum::Discard(m);
                m = RSA::Decrypt(k->cipher->ours(), k->key);
            }
            meter.Report(state);
            CheckEqual(state, HexOf(m), k->message->hex());
            BigNum::Discard(m);
        });
    Timed(decrypt, plan, 0.5)->Unit(benchmark::kMillisecond);

    Timed(benchmark::RegisterBenchmark(
              Name("RSA_Encrypt", "openssl", words).c_str(),
              [k](benchmark::State& state) { OpenSSLRaw(state, *k, false); }),
          plan, 0.2)
        ->Unit(benchmark::kMillisecond);
    Timed(benchmark::RegisterBenchmark(
              Name("RSA_Decrypt", "openssl", words).c_str(),
              [k](benchmark::State& state) { OpenSSLRaw(state, *k, true); }),
          plan, 0.2)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

void RegisterRSA(const Plan& plan) {
    for (std::uint32_t words : {8U, 16U, 32U}) RegisterRandomPrime(plan, words);
    for (std::uint32_t words : {16U, 32U, 64U}) RegisterGenerate(plan, words);
    for (std::uint32_t words : {16U, 32U, 64U}) RegisterCrypt(plan, words);
}

}  // namespace wordcrypt::bench
