// SPDX-License-Identifier: Apache-2.0
// SHA-256, SHA-512 and HMAC-SHA-256 next to OpenSSL's EVP interface, ours and
// OpenSSL's registered in turn for each size so that they run interleaved in
// one run; each checks before timing that both give the same digest.
// Names: <SHA256|SHA512|HMAC-SHA256>/<ours|portable|openssl>/<bytes>: "ours" is the path
// the processor chooses (or WORDCRYPT_HASH_IMPL forces), "portable" the
// portable path in the same run. OpenSSL's own processor-specific code is
// masked only by OPENSSL_ia32cap in the environment of a whole run, e.g.
//   WORDCRYPT_HASH_IMPL=portable OPENSSL_ia32cap="~0x1000020000000000:~0x20000128"
//   wordcrypt_bench --benchmark_filter='^(SHA|HMAC)'
// (scripts/bench-report.py runs that pass too).
// (SSSE3 and AVX in the first word; SHA, AVX2, BMI1 and BMI2 in the second).
// HMAC: the key (32 bytes) is set up in every operation on both sides.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/common.hpp"
#include "wordcrypt/hash/hash.hpp"
#include "wordcrypt/hash/hash_impl.hpp"
#include "wordcrypt/wordcrypt.hpp"

namespace wordcrypt::bench {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Message(std::size_t n) {
    Bytes m(n);
    for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<std::uint8_t>(i * 167 + 13);
    return m;
}

void Throughput(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void Register(const Plan& plan, const std::string& name, std::function<void(benchmark::State&)> body) {
    Timed(benchmark::RegisterBenchmark(name.c_str(), std::move(body)), plan, 0.2);
}

Bytes OpenSslDigest(const EVP_MD* md, EVP_MD_CTX* ctx, const Bytes& m) {
    Bytes out(EVP_MD_get_size(md));
    EVP_DigestInit_ex2(ctx, md, nullptr);
    EVP_DigestUpdate(ctx, m.data(), m.size());
    EVP_DigestFinal_ex(ctx, out.data(), nullptr);
    return out;
}

// Our digest on `path` (nullptr: the one in use) against OpenSSL's.
template <class H, class Path>
void OursDigest(benchmark::State& state, const Path* path, const Path& (*active)(), std::size_t n,
                const EVP_MD* md) {
    const Path& before = active();
    if (path != nullptr) Hash::Impl::Force(*path);
    const Bytes m = Message(n);
    const auto first = H::hash(m);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (Bytes(first.begin(), first.end()) != OpenSslDigest(md, ctx.get(), m))
        state.SkipWithError("digest differs from OpenSSL's");
    for (auto _ : state) {
        auto d = H::hash(m);
        benchmark::DoNotOptimize(d);
    }
    Throughput(state, n);
    Hash::Impl::Force(before);
}

void OpenSslDigestRun(benchmark::State& state, std::size_t n, const EVP_MD* md) {
    const Bytes m = Message(n);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    Bytes out(EVP_MD_get_size(md));
    for (auto _ : state) {
        EVP_DigestInit_ex2(ctx.get(), md, nullptr);
        EVP_DigestUpdate(ctx.get(), m.data(), m.size());
        EVP_DigestFinal_ex(ctx.get(), out.data(), nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    Throughput(state, n);
}

// OpenSSL 3's fastest way to a MAC per message: one EVP_MAC_CTX, initialised
// with the key for each message.
struct OpenSslMac {
    OpenSslMac() : mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr)), ctx(EVP_MAC_CTX_new(mac)) {
        params[0] = OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0);
        params[1] = OSSL_PARAM_construct_end();
    }
    ~OpenSslMac() {
        EVP_MAC_CTX_free(ctx);
        EVP_MAC_free(mac);
    }
    OpenSslMac(const OpenSslMac&) = delete;
    OpenSslMac& operator=(const OpenSslMac&) = delete;

    void run(const Bytes& key, const Bytes& m, std::uint8_t* out) {
        std::size_t length = 0;
        EVP_MAC_init(ctx, key.data(), key.size(), params);
        EVP_MAC_update(ctx, m.data(), m.size());
        EVP_MAC_final(ctx, out, &length, 32);
    }

    char digest[8] = "SHA256";
    EVP_MAC* mac;
    EVP_MAC_CTX* ctx;
    OSSL_PARAM params[2];
};

void RegisterDigests(const Plan& plan) {
    const std::size_t sizes[] = {64, 1024, std::size_t{1} << 20};
    for (const std::size_t n : sizes) {
        const std::string size = std::to_string(n);
        Register(plan, "SHA256/ours/" + size, [n](benchmark::State& s) {
            OursDigest<Sha256, Hash::Impl::Sha256Path>(s, nullptr, Hash::Impl::Active256, n, EVP_sha256());
        });
        Register(plan, "SHA256/openssl/" + size,
                 [n](benchmark::State& s) { OpenSslDigestRun(s, n, EVP_sha256()); });
        Register(plan, "SHA256/portable/" + size, [n](benchmark::State& s) {
            OursDigest<Sha256>(s, Hash::Impl::GetSha256Portable(), Hash::Impl::Active256, n, EVP_sha256());
        });
    }
    for (const std::size_t n : sizes) {
        const std::string size = std::to_string(n);
        Register(plan, "SHA512/ours/" + size, [n](benchmark::State& s) {
            OursDigest<Sha512, Hash::Impl::Sha512Path>(s, nullptr, Hash::Impl::Active512, n, EVP_sha512());
        });
        Register(plan, "SHA512/openssl/" + size,
                 [n](benchmark::State& s) { OpenSslDigestRun(s, n, EVP_sha512()); });
        Register(plan, "SHA512/portable/" + size, [n](benchmark::State& s) {
            OursDigest<Sha512>(s, Hash::Impl::GetSha512Portable(), Hash::Impl::Active512, n, EVP_sha512());
        });
    }
}

void RegisterHmac(const Plan& plan) {
    const Bytes key = Message(32);
    Register(plan, "HMAC-SHA256/ours/64", [key](benchmark::State& state) {
        const Bytes m = Message(64);
        const auto first = hmac<Sha256>(key, m);
        OpenSslMac peer;
        Bytes theirs(32);
        peer.run(key, m, theirs.data());
        if (Bytes(first.begin(), first.end()) != theirs) state.SkipWithError("MAC differs from OpenSSL's");
        for (auto _ : state) {
            auto mac = hmac<Sha256>(key, m);
            benchmark::DoNotOptimize(mac);
        }
        Throughput(state, 64);
    });
    Register(plan, "HMAC-SHA256/openssl/64", [key](benchmark::State& state) {
        const Bytes m = Message(64);
        OpenSslMac peer;
        Bytes out(32);
        for (auto _ : state) {
            peer.run(key, m, out.data());
            benchmark::DoNotOptimize(out.data());
        }
        Throughput(state, 64);
    });
}

}  // namespace

void RegisterHash(const Plan& plan) {
    RegisterDigests(plan);
    RegisterHmac(plan);
}

}  // namespace wordcrypt::bench
