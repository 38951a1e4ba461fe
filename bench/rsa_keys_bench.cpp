// SPDX-License-Identifier: Apache-2.0
// RsaPrivateKey and RsaPublicKey against OpenSSL's EVP interface on the same
// keys: OAEP decryption and PSS signing (both sides constant time and
// blinded), OAEP encryption and PSS verification (SHA-256, MGF1-SHA-256,
// salt of 32 bytes), and key generation. Each operation is registered for
// ours and OpenSSL's side by side, so the two run one after the other in
// the same run. The keys are made once per size by OpenSSL and read by
// RsaPrivateKey::from_der from OpenSSL's PKCS #8.
//
// Key generation: ours by RsaPrivateKey::generate from an HmacDrbg seeded
// from the iteration's index (the same keys in every run), OpenSSL's by
// EVP_PKEY_keygen; 21 repetitions of one key each, the median reported.
// Miller-Rabin rounds: ours 5 per 1024-bit prime and 4 per 1536-bit prime
// (FIPS 186-5 table B.1); OpenSSL 3.0 tests its accepted primes with 64
// rounds (bn_mr_min_checks, primes up to 2048 bits) after trial division.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/common.hpp"
#include "wordcrypt/cxx/hash.hpp"
#include "wordcrypt/cxx/random.hpp"
#include "wordcrypt/cxx/rsa.hpp"

namespace wordcrypt::bench {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
struct CtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;

void Require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("OpenSSL: ") + what);
}

Pkey OpenSslKey(unsigned bits) {
    PkeyCtx ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
    EVP_PKEY* key = nullptr;
    Require(ctx && EVP_PKEY_keygen_init(ctx.get()) == 1 && EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), static_cast<int>(bits)) == 1 &&
                EVP_PKEY_keygen(ctx.get(), &key) == 1,
            "keygen");
    return Pkey(key);
}

Bytes Pkcs8Of(EVP_PKEY* key) {
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
    unsigned char* der = nullptr;
    const int length = i2d_PKCS8_PRIV_KEY_INFO(info, &der);
    Require(length > 0, "PKCS #8");
    Bytes out(der, der + length);
    OPENSSL_free(der);
    PKCS8_PRIV_KEY_INFO_free(info);
    return out;
}

// A context for `op` with OAEP or PSS over SHA-256.
PkeyCtx Context(EVP_PKEY* key, bool oaep, int (*init)(EVP_PKEY_CTX*)) {
    PkeyCtx ctx(EVP_PKEY_CTX_new(key, nullptr));
    Require(ctx && init(ctx.get()) == 1, "init");
    if (oaep) {
        Require(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) == 1 &&
                    EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) == 1 &&
                    EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) == 1,
                "OAEP");
    } else {
        Require(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PSS_PADDING) == 1 &&
                    EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) == 1 &&
                    EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.get(), 32) == 1,
                "PSS");
    }
    return ctx;
}

void Register(const std::string& name, const Plan& plan, std::function<void(benchmark::State&)> body) {
    Timed(benchmark::RegisterBenchmark(name.c_str(), std::move(body)), plan, 0.3)->Unit(benchmark::kMicrosecond);
}

void RegisterSize(const Plan& plan, unsigned bits) {
    Pkey key = OpenSslKey(bits);
    const Bytes pkcs8 = Pkcs8Of(key.get());
    auto ours = std::make_shared<RsaPrivateKey>(RsaPrivateKey::from_der(pkcs8));
    auto openssl = std::shared_ptr<EVP_PKEY>(key.release(), EVP_PKEY_free);
    const Bytes message(32, 0x5a);
    const std::string size = "/" + std::to_string(bits);

    // OAEP: a ciphertext made by OpenSSL, decrypted by both.
    Bytes ciphertext(ours->size());
    {
        PkeyCtx ctx = Context(openssl.get(), true, EVP_PKEY_encrypt_init);
        std::size_t length = ciphertext.size();
        Require(EVP_PKEY_encrypt(ctx.get(), ciphertext.data(), &length, message.data(), message.size()) == 1,
                "encrypt");
    }
    Register("RsaOaepDecrypt/ours" + size, plan, [ours, ciphertext](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(ours->decrypt_oaep(ciphertext));
    });
    Register("RsaOaepDecrypt/openssl" + size, plan, [openssl, ciphertext](benchmark::State& state) {
        PkeyCtx ctx = Context(openssl.get(), true, EVP_PKEY_decrypt_init);
        Bytes out(ciphertext.size());
        for (auto _ : state) {
            std::size_t length = out.size();
            Require(EVP_PKEY_decrypt(ctx.get(), out.data(), &length, ciphertext.data(), ciphertext.size()) == 1,
                    "decrypt");
        }
    });
    // PSS signing of a message's SHA-256 (ours hashes the 32-byte message too).
    const auto digest = Sha256::hash(message);
    Register("RsaPssSign/ours" + size, plan, [ours, message](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(ours->sign_pss(message));
    });
    Register("RsaPssSign/openssl" + size, plan, [openssl, digest](benchmark::State& state) {
        PkeyCtx ctx = Context(openssl.get(), false, EVP_PKEY_sign_init);
        Bytes sig(EVP_PKEY_get_size(openssl.get()));
        for (auto _ : state) {
            std::size_t length = sig.size();
            Require(EVP_PKEY_sign(ctx.get(), sig.data(), &length, digest.data(), digest.size()) == 1, "sign");
        }
    });
    const Bytes signature = ours->sign_pss(message);
    const auto pub = std::make_shared<RsaPublicKey>(ours->public_key());
    Register("RsaPssVerify/ours" + size, plan, [pub, message, signature](benchmark::State& state) {
        for (auto _ : state) {
            if (!pub->verify_pss(message, signature)) state.SkipWithError("verify failed");
        }
    });
    Register("RsaPssVerify/openssl" + size, plan, [openssl, digest, signature](benchmark::State& state) {
        PkeyCtx ctx = Context(openssl.get(), false, EVP_PKEY_verify_init);
        for (auto _ : state) {
            if (EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), digest.data(), digest.size()) != 1) {
                state.SkipWithError("verify failed");
            }
        }
    });
    Register("RsaOaepEncrypt/ours" + size, plan, [pub, message](benchmark::State& state) {
        SystemRandom random;
        for (auto _ : state) benchmark::DoNotOptimize(pub->encrypt_oaep(message, random));
    });
    Register("RsaOaepEncrypt/openssl" + size, plan, [openssl, message](benchmark::State& state) {
        PkeyCtx ctx = Context(openssl.get(), true, EVP_PKEY_encrypt_init);
        Bytes out(EVP_PKEY_get_size(openssl.get()));
        for (auto _ : state) {
            std::size_t length = out.size();
            Require(EVP_PKEY_encrypt(ctx.get(), out.data(), &length, message.data(), message.size()) == 1,
                    "encrypt");
        }
    });
}

void RegisterKeyGeneration(const Plan& plan, unsigned bits) {
    const std::string size = "/" + std::to_string(bits);
    const int repetitions = plan.smoke ? 1 : 21;
    benchmark::RegisterBenchmark(("RsaKeyGeneration/ours" + size).c_str(),
                                 [bits](benchmark::State& state) {
                                     static std::uint8_t index = 0;
                                     for (auto _ : state) {
                                         std::array<std::uint8_t, 32> seed{};
                                         seed[0] = index++;
                                         HmacDrbg drbg(seed);
                                         benchmark::DoNotOptimize(RsaPrivateKey::generate(bits, drbg));
                                     }
                                 })
        ->Iterations(1)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("RsaKeyGeneration/openssl" + size).c_str(),
                                 [bits](benchmark::State& state) {
                                     for (auto _ : state) benchmark::DoNotOptimize(OpenSslKey(bits));
                                 })
        ->Iterations(1)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

void RegisterRsaKeys(const Plan& plan) {
    for (const unsigned bits : {2048u, 3072u, 4096u}) RegisterSize(plan, bits);
    for (const unsigned bits : {2048u, 3072u}) RegisterKeyGeneration(plan, bits);
}

}  // namespace wordcrypt::bench
