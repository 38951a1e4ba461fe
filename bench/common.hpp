// SPDX-License-Identifier: Apache-2.0
// Shared pieces of the benchmarks: run plans, test numbers that all three
// implementations read from the same hex text, and small helpers.
#pragma once

#include <benchmark/benchmark.h>
#include <gmp.h>
#include <openssl/bn.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "wordcrypt/bignum/bignum.hpp"

namespace wordcrypt::bench {

// How much each benchmark runs. A smoke run (--smoke) runs every benchmark
// exactly once, to prove that the binary builds and runs.
struct Plan {
    bool smoke = false;
};

// Registers a benchmark that runs for at least `minTime` seconds (once in a
// smoke run).
benchmark::internal::Benchmark* Timed(benchmark::internal::Benchmark* b, const Plan& plan,
                                      double minTime);

// Registers a benchmark that runs exactly `iterations` times (once in a smoke
// run); for the slow operations, whose single call takes up to seconds.
benchmark::internal::Benchmark* Fixed(benchmark::internal::Benchmark* b, const Plan& plan,
                                      std::int64_t iterations);

// The two top bits of a random number: the top bit is always set; the second
// is random, clear or set. Of two numbers of equal length, one with "10" at
// the top is below one with "11".
enum class Top { Random, Clear, Set };

// Upper-case hex text of a random number of exactly `bits` bits (bits >= 2),
// from a generator seeded with `seed`: the same text on every run.
std::string RandomHex(std::uint32_t bits, std::uint64_t seed, Top second = Top::Random);

// One value in the three representations. Owns all three.
class TestNumber {
public:
    explicit TestNumber(const std::string& hex);
    ~TestNumber();
    TestNumber(const TestNumber&) = delete;
    TestNumber& operator=(const TestNumber&) = delete;

    BigNum::BN ours() const { return ours_; }
    const BIGNUM* openssl() const { return openssl_; }
    mpz_srcptr gmp() const { return gmp_; }
    const std::string& hex() const { return hex_; }

private:
    std::string hex_;
    BigNum::BN ours_ = nullptr;
    BIGNUM* openssl_ = nullptr;
    mpz_t gmp_;
};

// Upper-case hex text of a number without leading zeros (zero is "0"), the
// form in which results are compared.
std::string HexOf(BigNum::BN A);
std::string HexOf(const BIGNUM* A);
std::string HexOf(mpz_srcptr A);

// Ends the benchmark with an error unless `got` equals `want`; the check
// that every implementation measured computes the same thing.
void CheckEqual(benchmark::State& state, const std::string& got, const std::string& want);

// Counts the library's heap allocations over the timed loop and reports them
// per iteration as the counter "allocs_per_op".
class AllocationMeter {
public:
    AllocationMeter();
    void Report(benchmark::State& state) const;

private:
    std::uint64_t start_;
};

// GMP's base^exponent mod modulus, in HexOf's form.
std::string PowerReference(const TestNumber& base, const TestNumber& exponent, const TestNumber& modulus);

// Timed loops of base^exponent mod modulus in each implementation, each
// checked against `want` at the end; ours also reports its allocations.
void ModularPowerOurs(benchmark::State& state, const TestNumber& base, const TestNumber& exponent,
                      const TestNumber& modulus, const std::string& want);
void ModularPowerOpenSsl(benchmark::State& state, const TestNumber& base, const TestNumber& exponent,
                         const TestNumber& modulus, const std::string& want);
void ModularPowerGmp(benchmark::State& state, const TestNumber& base, const TestNumber& exponent,
                     const TestNumber& modulus, const std::string& want);

// While alive, standard output goes to /dev/null (the key generator writes
// its progress there).
class SilencedStdout {
public:
    SilencedStdout();
    ~SilencedStdout();
    SilencedStdout(const SilencedStdout&) = delete;
    SilencedStdout& operator=(const SilencedStdout&) = delete;

private:
    int saved_;
};

void RegisterAES(const Plan& plan);
// AES-GCM, AES-CTR and ECB/CBC with a key expanded once (gcm_bench.cpp).
void RegisterGCM(const Plan& plan);
void RegisterBigNum(const Plan& plan);
void RegisterPower(const Plan& plan);
void RegisterRSA(const Plan& plan);
void RegisterMemory(const Plan& plan);
// The C++ interface against the module calls it wraps (cxx_bench.cpp).
void RegisterLayer(const Plan& plan);
// The usage bookkeeping: Discard and threads (usage_bench.cpp).
void RegisterUsage(const Plan& plan);
// Products, division and decimal text of 10^4 to 10^7 digits (huge_bench.cpp).
void RegisterHuge(const Plan& plan);
// SHA-256, SHA-512 and HMAC-SHA-256 against OpenSSL (hash_bench.cpp).
void RegisterHash(const Plan& plan);
// RsaPrivateKey and RsaPublicKey against OpenSSL (rsa_keys_bench.cpp).
void RegisterRsaKeys(const Plan& plan);
// Number's integer interface against gmpxx's mpz_class (number_bench.cpp).
void RegisterNumber(const Plan& plan);
// The cost of a call at 64 to 16384 bits against GMP and gmpxx (call_bench.cpp).
void RegisterCalls(const Plan& plan);

}  // namespace wordcrypt::bench
